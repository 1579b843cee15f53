/*
 * Checks the message queue: the order in which posted messages, the quit request and timers come
 * out, sends between threads, and the turning of keys into characters and commands. Timers run on
 * a virtual clock that moves only when a test advances it, while the threads wait in real time.
 * The fixture empties the queue before and after a test, so that leftovers of one do not show up
 * in the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/os/plat_clock.h"
#include "platform/win/plat_queue.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_window.h"
#include "platform/win/tests/WinTestSupport.h"

namespace {

using namespace plat;
using wintest::RecordingWindow;

// Reads what the queue holds now, as "message wParam" texts.
std::vector<std::string> Drain() {
  // Messages are removed but not dispatched, so no window procedure runs for them. PeekMessage
  // returns false on an empty queue instead of waiting, and it hands out WM_QUIT like any other
  // message.
  std::vector<std::string> seen;
  MSG message;
  while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
    seen.push_back(std::to_string(message.message) + " " + std::to_string(message.wParam));
  }
  return seen;
}

class QueueTest : public ::testing::Test {
 protected:
  QueueTest() : m_scoped(m_clock) { Drain(); }
  ~QueueTest() override { Drain(); }

  // Declared before m_scoped, which is built from it and has to be destroyed first.
  VirtualClock m_clock;
  ScopedClock m_scoped;
};

TEST_F(QueueTest, PostedMessagesComeBeforeTheQuitRequestAndTimersLast) {
  RecordingWindow window;
  SetTimer(window.Handle(), 7, 10, nullptr);
  m_clock.Advance(10);
  // Requested before the two posts, yet read after them. In the expected texts 1024 is WM_USER, 18
  // is WM_QUIT with the exit code 3, and 275 is WM_TIMER with the timer's id.
  PostQuitMessage(3);
  PostMessage(window.Handle(), WM_USER, 1, 0);
  PostMessage(0, WM_USER, 2, 0);
  EXPECT_EQ(Drain(), (std::vector<std::string>{"1024 1", "1024 2", "18 3", "275 7"}));
  KillTimer(window.Handle(), 7);
}

TEST_F(QueueTest, TimersFollowTheClockAndCoalesceMissedTicks) {
  RecordingWindow window;
  std::vector<uintptr_t> ticks;
  window.OnMessage(WM_TIMER, [&](WPARAM id, LPARAM) { ticks.push_back(id); });
  auto pump = [] {
    MSG message;
    while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) DispatchMessage(&message);
  };
  EXPECT_EQ(SetTimer(window.Handle(), 8765, 250, nullptr), 8765u);
  m_clock.Advance(249);
  pump();
  EXPECT_TRUE(ticks.empty());
  m_clock.Advance(1000);  // four intervals passed: one tick
  pump();
  EXPECT_EQ(ticks, (std::vector<uintptr_t>{8765}));
  // The next interval counts from the tick taken at 1249, not from multiples of 250: at 1498
  // nothing is due, and at 1499 the second tick comes.
  m_clock.Advance(249);
  pump();
  EXPECT_EQ(ticks.size(), 1u);
  m_clock.Advance(1);
  pump();
  EXPECT_EQ(ticks.size(), 2u);
  EXPECT_TRUE(KillTimer(window.Handle(), 8765));
  EXPECT_FALSE(KillTimer(window.Handle(), 8765));
  m_clock.Advance(1000);
  pump();
  EXPECT_EQ(ticks.size(), 2u);

  SetTimer(window.Handle(), 1234, 250, nullptr);
  DestroyWindow(window.Handle());  // its timers go with it
  m_clock.Advance(1000);
  EXPECT_TRUE(Drain().empty());
}

// Global because a TIMERPROC is a plain function pointer and its lambda cannot capture.
std::vector<uintptr_t> g_procTicks;

TEST_F(QueueTest, OnlyTheProcedureOfARunningTimerIsCalled) {
  RecordingWindow window;
  TIMERPROC proc = [](HWND, UINT, uintptr_t id, uint32_t) { g_procTicks.push_back(id); };
  TIMERPROC stranger = [](HWND, UINT, uintptr_t id, uint32_t) { g_procTicks.push_back(id + 1000); };
  g_procTicks.clear();
  SetTimer(window.Handle(), 5, 100, proc);
  m_clock.Advance(100);
  // A posted WM_TIMER with the id of a running timer but another procedure. If that procedure were
  // called, it would log 1005; only the 5 from the timer's own procedure is expected.
  PostMessage(window.Handle(), WM_TIMER, 5, reinterpret_cast<LPARAM>(stranger));
  MSG message;
  while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) DispatchMessage(&message);
  EXPECT_EQ(g_procTicks, (std::vector<uintptr_t>{5}));
  KillTimer(window.Handle(), 5);
}

// A window on a thread of its own that runs a message loop until WM_QUIT.
class WorkerWindow {
 public:
  // Returns once the window exists and has its procedure. With pump false the thread then reads no
  // messages until Release, which makes it a busy receiver.
  explicit WorkerWindow(WNDPROC procedure, bool pump = true) {
    std::promise<HWND> created;
    // Started in the body and not in the initializer list, because m_release is declared after
    // m_thread and the thread reads it.
    m_thread = std::thread([this, procedure, pump, &created] {
      // The class is registered once for all workers, so each sets its own procedure on its window
      // after creating it.
      static bool registered = [] {
        WNDCLASS windowClass;
        windowClass.lpfnWndProc = DefWindowProc;
        windowClass.lpszClassName = "WorkerWindow";
        return RegisterClass(windowClass) != 0;
      }();
      (void)registered;
      HWND window =
          CreateWindowEx(0, "WorkerWindow", "worker", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
      SetWindowLong(window, GWL_WNDPROC, reinterpret_cast<intptr_t>(procedure));
      created.set_value(window);
      while (!pump && !m_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      MSG message;
      while (GetMessage(&message, 0, 0, 0) > 0) DispatchMessage(&message);
    });
    m_window = created.get_future().get();
  }
  ~WorkerWindow() {
    // Must come before the join: a worker that is still held back would never reach GetMessage to
    // find the WM_QUIT.
    Release();
    PostMessage(m_window, WM_QUIT, 0, 0);
    m_thread.join();
  }
  void Release() { m_release.store(true); }
  HWND Handle() const { return m_window; }

 private:
  std::thread m_thread;
  HWND m_window = 0;
  std::atomic<bool> m_release{false};
};

HWND g_mainWindow = 0;
// Atomic because the worker's thread counts and the test's thread reads.
std::atomic<int> g_received{0};

TEST_F(QueueTest, ASendToAnotherThreadWaitsAndAnswersSendsBackMeanwhile) {
  RecordingWindow main;
  main.OnMessage(WM_USER + 2, [](WPARAM, LPARAM) {});
  g_mainWindow = main.Handle();
  WNDPROC mainProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_USER + 2) return 5;
    return DefWindowProc(window, message, wParam, lParam);
  };
  // The window now runs mainProc, whose 5 is the answer to the send that comes back.
  SetWindowLong(main.Handle(), GWL_WNDPROC, reinterpret_cast<intptr_t>(mainProc));
  WorkerWindow worker([](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    // Asks the sender's thread back while the sender waits.
    if (message == WM_USER + 1) return 10 + SendMessage(g_mainWindow, WM_USER + 2, 0, 0);
    return DefWindowProc(window, message, wParam, lParam);
  });
  // The worker adds 10 to the 5 it gets from this thread. If the sender did not serve sends while
  // it waits, the two threads would wait for each other forever.
  EXPECT_EQ(SendMessage(worker.Handle(), WM_USER + 1, 0, 0), 15);
  LRESULT result = 0;
  EXPECT_TRUE(SendMessageTimeout(worker.Handle(), WM_USER + 1, 0, 0, SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(result, 15);
}

TEST_F(QueueTest, ATimedSendToABusyThreadGivesUpAndIsWithdrawn) {
  g_received = 0;
  WorkerWindow worker(
      [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_USER + 3) ++g_received;
        return DefWindowProc(window, message, wParam, lParam);
      },
      false);
  // Starts at 1 so that the 0 below shows that a timeout writes the result.
  LRESULT result = 1;
  EXPECT_FALSE(SendMessageTimeout(worker.Handle(), WM_USER + 3, 0, 0, SMTO_NORMAL, 30, &result));
  EXPECT_EQ(result, 0);
  worker.Release();
  // This send is answered only after the worker pumps again, so by then a message left over from
  // the timed-out send would have been counted.
  EXPECT_TRUE(SendMessageTimeout(worker.Handle(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(g_received.load(), 0);  // the message that timed out never ran
}

TEST_F(QueueTest, ASendToAThreadThatEndsIsAnsweredZero) {
  std::promise<HWND> created;
  std::thread ending([&] {
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = DefWindowProc;
    windowClass.lpszClassName = "EndingWindow";
    RegisterClass(windowClass);
    created.set_value(
        CreateWindowEx(0, "EndingWindow", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr));
    // The thread never reads a message, so a send that arrives during this pause can only be
    // answered by the thread's end.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  });
  HWND window = created.get_future().get();
  EXPECT_EQ(SendMessage(window, WM_USER, 0, 0), 0);  // answered when the thread ends
  // Joined first, since the window goes with its thread and the checks below need it gone.
  ending.join();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(PostMessage(window, WM_USER, 0, 0));
}

TEST_F(QueueTest, GetMessageWakesForAPostFromAnotherThread) {
  RecordingWindow window;
  HWND handle = window.Handle();
  std::thread poster([handle] {
    // Gives the main thread time to be waiting in GetMessage on an empty queue, so that the post
    // has to wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessage(handle, WM_USER + 9, 42, 0);
  });
  MSG message;
  ASSERT_EQ(GetMessage(&message, 0, 0, 0), 1);
  EXPECT_EQ(message.message, WM_USER + 9);
  EXPECT_EQ(message.wParam, 42u);
  EXPECT_EQ(message.hwnd, handle);
  poster.join();
}

struct KeyCase {
  uint32_t key;
  bool shift;
  bool control;
  int32_t character;  // -1: none
};

TEST_F(QueueTest, KeysTypeCharactersWithShiftAndControl) {
  RecordingWindow window;
  const KeyCase cases[] = {
      {'A', false, false, 'a'},          {'A', true, false, 'A'},
      {'7', false, false, '7'},          {'7', true, false, '&'},
      {VK_OEM_MINUS, false, false, '-'}, {VK_OEM_PERIOD, false, false, '.'},
      {VK_TAB, false, false, 9},         {VK_RETURN, false, false, 13},
      {VK_BACK, false, false, 8},        {'C', false, true, 3},
      {VK_F1, false, false, -1},         {VK_LEFT, false, false, -1},
  };
  for (const KeyCase& test : cases) {
    SetKeyDown(VK_SHIFT, test.shift);
    SetKeyDown(VK_CONTROL, test.control);
    // The character has to come out before this older message, which shows that TranslateMessage
    // puts WM_CHAR at the front of the queue. For a key without a character, the WM_KEYUP is the
    // first thing read.
    PostMessage(window.Handle(), WM_KEYUP, 0, 0);  // queued ahead of the key
    MSG key{};
    key.hwnd = window.Handle();
    key.message = WM_KEYDOWN;
    key.wParam = test.key;
    EXPECT_EQ(TranslateMessage(&key), test.character >= 0) << test.key;
    MSG next;
    ASSERT_TRUE(PeekMessage(&next, 0, 0, 0, PM_REMOVE));
    if (test.character >= 0) {
      EXPECT_EQ(next.message, WM_CHAR) << test.key;
      EXPECT_EQ(next.wParam, static_cast<WPARAM>(test.character)) << test.key;
      ASSERT_TRUE(PeekMessage(&next, 0, 0, 0, PM_REMOVE));
    }
    EXPECT_EQ(next.message, WM_KEYUP);
  }
  // The key state outlasts this test, so both keys are let go again.
  SetKeyDown(VK_SHIFT, false);
  SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
}

TEST_F(QueueTest, AnAcceleratorSendsItsCommandInsteadOfTheKey) {
  RecordingWindow window;
  HINSTANCE module = CreateResourceModule("accelerators");
  // Entries with FVIRTKEY match a key code in WM_KEYDOWN, and Control must be held exactly when
  // FCONTROL is given. The entry without flags matches the character of a WM_CHAR, so the X key
  // going down does not trigger it.
  AddAcceleratorResource(module, 5,
                         {{FVIRTKEY | FCONTROL, 'S', 100}, {FVIRTKEY, VK_F1, 102}, {0, 'x', 101}});
  HACCEL table = LoadAccelerators(module, 5);
  ASSERT_NE(table, 0u);
  auto press = [&](UINT message, WPARAM key) {
    MSG msg{};
    msg.hwnd = window.Handle();
    msg.message = message;
    msg.wParam = key;
    return TranslateAccelerator(window.Handle(), table, &msg);
  };
  SetKeyDown(VK_CONTROL, true);
  EXPECT_EQ(press(WM_KEYDOWN, 'S'), 1);
  EXPECT_EQ(press(WM_KEYDOWN, VK_F1), 0);  // Ctrl is held, the entry wants it up
  SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(press(WM_KEYDOWN, 'S'), 0);
  EXPECT_EQ(press(WM_KEYDOWN, VK_F1), 1);
  EXPECT_EQ(press(WM_CHAR, 'x'), 1);
  EXPECT_EQ(press(WM_KEYDOWN, 'X'), 0);
  // Only the three presses that returned 1 sent a command.
  EXPECT_EQ(window.Messages().Entries(),
            (std::vector<std::string>{wintest::Command(100, 1), wintest::Command(102, 1),
                                      wintest::Command(101, 1)}));
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  // A destroyed table matches nothing, so the key is left to the caller.
  EXPECT_EQ(press(WM_KEYDOWN, VK_F1), 0);
}

}  // namespace
