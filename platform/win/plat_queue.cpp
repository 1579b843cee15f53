// Per-thread message queues: posting, sending within and across threads, retrieval, timers,
// keyboard state, accelerators, the idle hook and the registered loops.
#include "platform/win/plat_queue.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>

#include "platform/os/plat_clock.h"
#include "platform/os/plat_handle.h"
#include "platform/win/plat_win_internal.h"

namespace plat {
namespace winimpl {

namespace {

// Gives each thread a message queue and moves messages between threads. A thread's state is made
// on first use and retired at its exit. Posted messages wait in one list, while sends and tasks
// from other threads wait in another that is served first; quit, paint and timer messages are made
// up only when the queue is read. A thread waiting for an answer keeps serving sends made to it.
// The lists are guarded by the thread's mutex, but its timers and idle hook are used by the thread
// itself, without a lock.
std::atomic<uint32_t> g_nextThreadId{1};

// Hands the result to a waiting sender. Result and state are set under the sender's mutex, so the
// change cannot slip in between its check of the state and its wait. A posted task has no sender
// and needs no answer.
void Complete(const std::shared_ptr<SentMessage>& sent, LRESULT result) {
  if (!sent->sender) return;
  std::lock_guard<std::mutex> lock(sent->sender->mutex);
  sent->result = result;
  sent->state.store(SentMessage::kDone);
  sent->sender->wake.notify_all();
}

// Shuts a thread's queue down. Clearing alive under the lock makes later posts and sends fail, and
// what was already queued is taken out in the same step so that nothing is left between the two.
void Retire(const ThreadPtr& thread) {
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> lock(thread->mutex);
    thread->alive = false;
    pending.swap(thread->incoming);
    thread->posted.clear();
  }
  // Senders still waiting get 0 instead of hanging. This runs after the lock is released because
  // Complete takes the sender's mutex, and two threads' mutexes are not to be held together.
  for (const auto& sent : pending) Complete(sent, 0);
  thread->timers.clear();
  thread->idle = nullptr;
  DropThreadWindows(thread);
  Handle event = thread->waitEvent.exchange(kInvalidHandle);
  if (event != kInvalidHandle) CloseHandle(event);
}

// Its destructor runs at thread exit and retires the queue; a thread that never used one has no
// state to retire.
struct ThreadHolder {
  ThreadPtr state;
  ~ThreadHolder() {
    if (state) Retire(state);
  }
};

thread_local ThreadHolder t_thread;

// Wakes a thread that waits in MsgWaitForMultipleObjects for its queue.
void WakeWaiter(const ThreadPtr& target) {
  Handle event = target->waitEvent.load();
  if (event != kInvalidHandle) SetEvent(event);
}

// Puts a send or task in the target's list; false once the target has retired. Two wake-ups are
// needed: the condition variable for WaitMessage and SendAcross, and the event for
// MsgWaitForMultipleObjects.
bool Enqueue(const ThreadPtr& target, const std::shared_ptr<SentMessage>& sent) {
  {
    std::lock_guard<std::mutex> lock(target->mutex);
    if (!target->alive) return false;
    target->incoming.push_back(sent);
    target->wake.notify_all();
  }
  WakeWaiter(target);
  return true;
}

// Sends to another thread of this process and waits, answering sends to this thread
// meanwhile; timeout < 0 waits until answered.
bool SendAcross(const ThreadPtr& target, const std::shared_ptr<SentMessage>& sent,
                int64_t timeoutMillis, LRESULT* result) {
  const ThreadPtr& sender = CurrentThread();
  // Set before queueing, since the target may answer at once and Complete needs to know whom to
  // wake.
  sent->sender = sender;
  if (!Enqueue(target, sent)) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  std::unique_lock<std::mutex> lock(sender->mutex);
  while (sent->state.load() != SentMessage::kDone) {
    if (!sender->incoming.empty()) {
      // The target's procedure may send back to this thread, and both would hang if that went
      // unanswered. The lock is released because ProcessIncomingSends takes it again and runs
      // window procedures.
      lock.unlock();
      ProcessIncomingSends();
      lock.lock();
      continue;
    }
    if (timeoutMillis < 0) {
      // Posts and other sends share this condition variable, so a wake-up proves nothing; the loop
      // tests the state again.
      sender->wake.wait(lock);
      continue;
    }
    if (sender->wake.wait_until(lock, deadline) == std::cv_status::timeout &&
        sent->state.load() != SentMessage::kDone) {
      // The own mutex is let go before the target's is taken, so two threads sending to each other
      // cannot block here.
      lock.unlock();
      std::lock_guard<std::mutex> targetLock(target->mutex);
      auto& queue = target->incoming;
      auto at = std::find(queue.begin(), queue.end(), sent);
      // Still queued means not started, so the message is withdrawn and will not run. If the
      // target has already taken it, it runs to its end and the result goes unread; the shared
      // pointer keeps the record alive for that.
      if (at != queue.end()) {
        queue.erase(at);
        sent->state.store(SentMessage::kWithdrawn);
      }
      return false;
    }
  }
  if (result) *result = sent->result;
  return true;
}

bool SendAcross(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam,
                int64_t timeoutMillis, LRESULT* result) {
  auto sent = std::make_shared<SentMessage>();
  sent->window = window->handle;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  return SendAcross(window->thread, sent, timeoutMillis, result);
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
  // Two zeros mean no filter.
  if (filterMin == 0 && filterMax == 0) return true;
  return message >= filterMin && message <= filterMax;
}

// Finds the next message in a fixed order: pending sends are run first, then come posted messages,
// quit, paint and timers. With remove false the message found stays where it is.
bool PeekInternal(MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
  ProcessIncomingSends();
  const ThreadPtr& thread = CurrentThread();
  filter = NormalizeHandle(filter);
  {
    std::lock_guard<std::mutex> lock(thread->mutex);
    for (auto it = thread->posted.begin(); it != thread->posted.end(); ++it) {
      if ((filter == 0 || it->hwnd == filter) && InRange(it->message, filterMin, filterMax)) {
        *out = *it;
        if (remove) thread->posted.erase(it);
        return true;
      }
    }
    // Looked at after the posted list, so messages posted before the quit are read first. A filter
    // on a window hides it.
    if (thread->quit && filter == 0 && InRange(WM_QUIT, filterMin, filterMax)) {
      *out = MSG{};
      out->message = WM_QUIT;
      out->wParam = static_cast<WPARAM>(thread->quitCode);
      if (remove) thread->quit = false;
      return true;
    }
  }
  if (thread->paintPending > 0 && InRange(WM_PAINT, filterMin, filterMax)) {
    // A window with something to paint: WM_PAINT until it is validated.
    if (HWND window = WindowToPaint(thread, filter)) {
      *out = MSG{};
      out->hwnd = window;
      out->message = WM_PAINT;
      out->time = static_cast<uint32_t>(MonotonicMillis());
      return true;
    }
  }
  if (!InRange(WM_TIMER, filterMin, filterMax)) return false;
  int64_t now = MonotonicMillis();
  Timer* due = nullptr;
  for (Timer& timer : thread->timers) {
    // Of several due timers the one waiting longest goes first, so a fast timer cannot starve a
    // slow one.
    if (timer.due <= now && (filter == 0 || timer.window == filter) &&
        (!due || timer.due < due->due)) {
      due = &timer;
    }
  }
  if (!due) return false;
  *out = MSG{};
  out->hwnd = due->window;
  out->message = WM_TIMER;
  out->wParam = due->id;
  out->lParam = reinterpret_cast<LPARAM>(due->proc);
  out->time = static_cast<uint32_t>(now);
  // Counted from now and not from the old due time, so a late reader gets one message, not a
  // burst: with interval 100, due at 1000 and read at 1350, the next is due at 1450.
  if (remove) due->due = now + due->interval;
  return true;
}

bool RunIdle(const IdleContext& context) {
  // Copied, so the hook may replace itself while it runs.
  IdleHook hook = CurrentThread()->idle;
  return hook && hook(context);
}

// One key table for the whole process; atomic because threads may set and read it at once.
std::array<std::atomic<bool>, 256> g_keys{};

struct AcceleratorTables {
  std::mutex mutex;
  std::map<HACCEL, std::vector<ACCEL>> tables;
  // Counting starts above 0, which CreateAcceleratorTable returns for failure.
  HACCEL next = 0x10000;
};

AcceleratorTables& GetAccelerators() {
  static AcceleratorTables* tables = new AcceleratorTables;
  return *tables;
}

bool KeyDown(uint32_t key) {
  return key < g_keys.size() && g_keys[key].load();
}

// The character a key types on a US layout with the present shift and control state, or -1 for
// none.
int32_t CharacterForKey(uint32_t key) {
  bool shift = KeyDown(VK_SHIFT);
  bool control = KeyDown(VK_CONTROL);
  if (key >= 'A' && key <= 'Z') {
    // Control with a letter gives a control character: C becomes 3. Shift makes no difference
    // then.
    if (control) return static_cast<int32_t>(key - 'A' + 1);
    return static_cast<int32_t>(shift ? key : key + 32);
  }
  if (control) return -1;
  if (key >= '0' && key <= '9') {
    // Indexed by the digit: shift with 2 gives '@'.
    static const char kShifted[] = ")!@#$%^&*(";
    return shift ? kShifted[key - '0'] : static_cast<int32_t>(key);
  }
  switch (key) {
    case VK_SPACE:
      return ' ';
    case VK_OEM_MINUS:
      return shift ? '_' : '-';
    case VK_OEM_PERIOD:
      return shift ? '>' : '.';
    case VK_BACK:
      return 8;
    case VK_TAB:
      return 9;
    case VK_RETURN:
      return 13;
    case VK_ESCAPE:
      return 27;
    default:
      return -1;
  }
}

}  // namespace

const ThreadPtr& CurrentThread() {
  // Made on first use, so any thread can own windows or send without setting up first. The
  // reference stays good until the thread ends.
  if (!t_thread.state) {
    t_thread.state = std::make_shared<ThreadState>();
    t_thread.state->id = g_nextThreadId.fetch_add(1);
  }
  return t_thread.state;
}

bool IsCurrentThread(const ThreadPtr& thread) {
  return thread && thread == CurrentThread();
}

// Runs the sends and tasks that other threads have queued for this one. They are taken one at a
// time with the lock released during the call, because a procedure may send, post or come back
// into this function.
void ProcessIncomingSends() {
  const ThreadPtr& thread = CurrentThread();
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard<std::mutex> lock(thread->mutex);
      if (thread->incoming.empty()) return;
      sent = thread->incoming.front();
      thread->incoming.pop_front();
      // Marked under the same lock that a timed-out sender needs to withdraw it, so a message is
      // either taken or withdrawn, not both.
      sent->state.store(SentMessage::kTaken);
    }
    LRESULT result = 0;
    if (sent->task) {
      result = sent->task();
    } else if (WindowPtr window = LookupOwn(sent->window)) {
      result = CallProc(window, sent->message, sent->wParam, sent->lParam);
    }
    // Reached with 0 even when the window is gone; without it the sender would wait on.
    Complete(sent, result);
  }
}

// Queues a task with no one waiting for its result. It travels with the sends, so it runs ahead of
// posted messages; false means that the thread has retired and the task is dropped.
bool PostTask(const ThreadPtr& thread, std::function<LRESULT()> task) {
  auto sent = std::make_shared<SentMessage>();
  sent->task = std::move(task);
  return Enqueue(thread, sent);
}

// Runs a task on the given thread and waits for its result. A retired thread gives 0, which looks
// the same as a task that answered 0.
LRESULT SendTask(const ThreadPtr& thread, std::function<LRESULT()> task) {
  if (IsCurrentThread(thread)) return task();
  auto sent = std::make_shared<SentMessage>();
  sent->task = std::move(task);
  LRESULT result = 0;
  SendAcross(thread, sent, -1, &result);
  return result;
}

}  // namespace winimpl

using namespace winimpl;

LRESULT SendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (handle == 0 || handle == kNoWindowPlaceholder) return 0;
  if (!IsLocalHandle(handle)) {
    LRESULT result = 0;
    RemoteSend(handle, message, wParam, lParam, -1, &result);
    return result;
  }
  WindowPtr window = Lookup(handle);
  if (!window) return 0;
  // On the same thread the procedure is called directly, ahead of anything queued.
  if (IsCurrentThread(window->thread)) return CallProc(window, message, wParam, lParam);
  LRESULT result = 0;
  SendAcross(window, message, wParam, lParam, -1, &result);
  return result;
}

bool SendMessageTimeout(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                        UINT timeoutMillis, LRESULT* result) {
  // Cleared first, so a failed or timed-out send leaves 0.
  if (result) *result = 0;
  if (handle == 0 || handle == kNoWindowPlaceholder) return false;
  if (!IsLocalHandle(handle)) {
    return RemoteSend(handle, message, wParam, lParam, timeoutMillis, result);
  }
  WindowPtr window = Lookup(handle);
  if (!window) return false;
  // The timeout has no effect here: the call runs on this thread until it returns.
  if (IsCurrentThread(window->thread)) {
    LRESULT answer = CallProc(window, message, wParam, lParam);
    if (result) *result = answer;
    return true;
  }
  return SendAcross(window, message, wParam, lParam, timeoutMillis, result);
}

bool PostMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (handle == kNoWindowPlaceholder) return false;
  ThreadPtr thread;
  if (handle == 0) {
    // Without a window the message goes to the calling thread's own queue.
    thread = CurrentThread();
  } else if (!IsLocalHandle(handle)) {
    return RemotePost(handle, message, wParam, lParam);
  } else {
    WindowPtr window = Lookup(handle);
    if (!window) return false;
    thread = window->thread;
  }
  MSG posted;
  posted.hwnd = NormalizeHandle(handle);
  posted.message = message;
  posted.wParam = wParam;
  posted.lParam = lParam;
  posted.time = static_cast<uint32_t>(MonotonicMillis());
  {
    std::lock_guard<std::mutex> lock(thread->mutex);
    if (!thread->alive) return false;
    thread->posted.push_back(posted);
    thread->wake.notify_all();
  }
  WakeWaiter(thread);
  return true;
}

void PostQuitMessage(int32_t exitCode) {
  const ThreadPtr& thread = CurrentThread();
  std::lock_guard<std::mutex> lock(thread->mutex);
  // A flag and not a queue entry, so it is delivered after the posted messages; a second call just
  // replaces the exit code. No wake-up is needed, as the thread is running this very call.
  thread->quit = true;
  thread->quitCode = exitCode;
}

// Returns 1 for a message, 0 for WM_QUIT and -1 for a null pointer or a window LookupOwn does not
// find, so a loop testing only for non-zero would not stop on the error.
int32_t GetMessage(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  if (!message) return -1;
  if (window && !LookupOwn(window)) return -1;
  for (;;) {
    if (PeekInternal(message, window, filterMin, filterMax, true)) {
      return message->message == WM_QUIT ? 0 : 1;
    }
    // A hook that answers true has more to do: messages are looked at again before it gets another
    // turn, and the thread does not sleep meanwhile.
    if (RunIdle(IdleContext{})) continue;
    WaitMessage();
  }
}

bool PeekMessage(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
  if (!message) return false;
  return PeekInternal(message, window, filterMin, filterMax, (remove & PM_REMOVE) != 0);
}

// Sleeps until there may be something to read. With a timer running it can return with nothing
// ready, so the caller has to look at the queue again.
bool WaitMessage() {
  const ThreadPtr& thread = CurrentThread();
  ProcessIncomingSends();
  int64_t nextDue = INT64_MAX;
  // Read after the sends have run, since they may have set or stopped timers.
  for (const Timer& timer : thread->timers) nextDue = std::min(nextDue, timer.due);
  std::unique_lock<std::mutex> lock(thread->mutex);
  auto ready = [&] { return !thread->posted.empty() || !thread->incoming.empty() || thread->quit; };
  if (ready()) return true;
  if (nextDue == INT64_MAX) {
    thread->wake.wait(lock, ready);
    return true;
  }
  // The clock may be virtual and advanced elsewhere: look again at least every 50 ms.
  int64_t wait = std::clamp<int64_t>(nextDue - MonotonicMillis(), 0, 50);
  thread->wake.wait_for(lock, std::chrono::milliseconds(wait), ready);
  return true;
}

bool TranslateMessage(const MSG* message) {
  if (!message || message->message != WM_KEYDOWN) return false;
  int32_t character = CharacterForKey(static_cast<uint32_t>(message->wParam));
  if (character < 0) return false;
  WindowPtr window = Lookup(message->hwnd);
  const ThreadPtr& thread = window ? window->thread : CurrentThread();
  // The character message keeps the key message's window, lParam and time.
  MSG typed = *message;
  typed.message = WM_CHAR;
  typed.wParam = static_cast<WPARAM>(character);
  std::lock_guard<std::mutex> lock(thread->mutex);
  if (!thread->alive) return false;
  thread->posted.push_front(typed);  // read before anything queued behind the key
  return true;
}

LRESULT DispatchMessage(const MSG* message) {
  if (!message) return 0;
  if (message->message == WM_TIMER && message->lParam) {
    // Only a procedure of a running timer is called: a posted WM_TIMER cannot name code.
    const ThreadPtr& thread = CurrentThread();
    auto proc = reinterpret_cast<TIMERPROC>(message->lParam);
    // Window, id and procedure must all match, so a timer stopped after its message was read is
    // not called any more.
    bool known = std::any_of(thread->timers.begin(), thread->timers.end(), [&](const Timer& t) {
      return t.window == NormalizeHandle(message->hwnd) && t.id == message->wParam &&
             t.proc == proc;
    });
    if (known) proc(message->hwnd, WM_TIMER, message->wParam, message->time);
    return 0;
  }
  WindowPtr window = LookupOwn(message->hwnd);
  if (!window) return 0;
  return CallProc(window, message->message, message->wParam, message->lParam);
}

uintptr_t SetTimer(HWND handle, uintptr_t id, UINT intervalMillis, TIMERPROC procedure) {
  const ThreadPtr& thread = CurrentThread();
  handle = NormalizeHandle(handle);
  if (handle && !LookupOwn(handle)) return 0;
  auto find = [&](uintptr_t wanted) {
    return std::find_if(thread->timers.begin(), thread->timers.end(), [&](const Timer& timer) {
      return timer.window == handle && timer.id == wanted;
    });
  };
  // Without a window the caller's id counts only if it names a running timer; otherwise a new one
  // is given out.
  if (!handle && (id == 0 || find(id) == thread->timers.end())) id = thread->nextThreadTimerId++;
  // Intervals below 10 ms are raised to 10, so a timer of 0 does not keep the queue busy.
  uint32_t interval = std::max<uint32_t>(intervalMillis, 10);
  int64_t due = MonotonicMillis() + interval;
  auto existing = find(id);
  if (existing != thread->timers.end()) {
    // Setting a running timer again replaces its interval and procedure and starts its time
    // afresh.
    existing->interval = interval;
    existing->proc = procedure;
    existing->due = due;
  } else {
    thread->timers.push_back(Timer{handle, id, interval, procedure, due});
  }
  // 0 means failure to the caller, so a window's timer with id 0 answers 1; its id is still 0 for
  // KillTimer.
  return id ? id : 1;
}

bool KillTimer(HWND handle, uintptr_t id) {
  const ThreadPtr& thread = CurrentThread();
  handle = NormalizeHandle(handle);
  auto at = std::find_if(thread->timers.begin(), thread->timers.end(), [&](const Timer& timer) {
    return timer.window == handle && timer.id == id;
  });
  if (at == thread->timers.end()) return false;
  // Timer messages are made when the queue is read, so removing the entry leaves none of them
  // waiting.
  thread->timers.erase(at);
  return true;
}

int16_t GetKeyState(int32_t virtualKey) {
  // -32768 sets just the high bit, which callers test as a negative value; the toggle bit is not
  // reported.
  return KeyDown(static_cast<uint32_t>(virtualKey)) ? static_cast<int16_t>(-32768) : 0;
}

int16_t GetAsyncKeyState(int32_t virtualKey) {
  return GetKeyState(virtualKey);
}

void SetKeyDown(uint32_t virtualKey, bool down) {
  if (virtualKey < g_keys.size()) g_keys[virtualKey].store(down);
}

HACCEL CreateAcceleratorTable(const ACCEL* entries, int32_t count) {
  if (!entries || count <= 0) return 0;
  AcceleratorTables& tables = GetAccelerators();
  std::lock_guard<std::mutex> lock(tables.mutex);
  HACCEL handle = tables.next++;
  // The entries are copied, so the caller's array need not outlive the call.
  tables.tables[handle] = std::vector<ACCEL>(entries, entries + count);
  return handle;
}

bool DestroyAcceleratorTable(HACCEL table) {
  AcceleratorTables& tables = GetAccelerators();
  std::lock_guard<std::mutex> lock(tables.mutex);
  return tables.tables.erase(table) != 0;
}

int32_t TranslateAccelerator(HWND window, HACCEL table, const MSG* message) {
  if (!window || !message) return 0;
  std::vector<ACCEL> entries;
  {
    AcceleratorTables& tables = GetAccelerators();
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto found = tables.tables.find(table);
    if (found == tables.tables.end()) return 0;
    // Copied so that the lock is free while WM_COMMAND runs; its handler may create or destroy
    // tables.
    entries = found->second;
  }
  bool keyDown = message->message == WM_KEYDOWN;
  if (!keyDown && message->message != WM_CHAR) return 0;
  for (const ACCEL& entry : entries) {
    bool virtualKey = (entry.fVirt & FVIRTKEY) != 0;
    // Virtual-key entries match WM_KEYDOWN and character entries match WM_CHAR.
    if (virtualKey != keyDown || entry.key != message->wParam) continue;
    // Modifiers must match exactly: an entry for Ctrl+S does not fire while Shift is down too.
    if (virtualKey && (((entry.fVirt & FSHIFT) != 0) != KeyDown(VK_SHIFT) ||
                       ((entry.fVirt & FCONTROL) != 0) != KeyDown(VK_CONTROL) ||
                       ((entry.fVirt & FALT) != 0) != KeyDown(VK_MENU))) {
      continue;
    }
    // The 1 in the high word marks the command as coming from an accelerator. The first matching
    // entry wins, and the message counts as handled whatever the command answers.
    SendMessage(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
    return 1;
  }
  return 0;
}

namespace {

// The kinds of input the thread's queue holds now.
uint32_t QueuedInput(const ThreadPtr& thread) {
  uint32_t kinds = 0;
  {
    std::lock_guard<std::mutex> lock(thread->mutex);
    for (const MSG& message : thread->posted) {
      if (message.message >= WM_KEYDOWN && message.message <= WM_KEYLAST) {
        kinds |= QS_KEY;
      } else if (message.message == WM_MOUSEMOVE) {
        kinds |= QS_MOUSEMOVE;
      } else if (message.message > WM_MOUSEMOVE && message.message <= WM_MOUSELAST) {
        kinds |= QS_MOUSEBUTTON;
      } else {
        kinds |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
      }
    }
    // A pending quit is reported as a posted message, so a waiter with that mask wakes for it.
    if (thread->quit) kinds |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!thread->incoming.empty()) kinds |= QS_SENDMESSAGE;
  }
  if (thread->paintPending > 0 && WindowToPaint(thread, 0)) kinds |= QS_PAINT;
  int64_t now = MonotonicMillis();
  for (const Timer& timer : thread->timers) {
    if (timer.due <= now) kinds |= QS_TIMER;
  }
  return kinds;
}

}  // namespace

uint32_t MsgWaitForMultipleObjects(uint32_t count, const Handle* handles, bool waitAll,
                                   uint32_t timeoutMillis, uint32_t wakeMask) {
  // The wake event takes one slot of the wait, so count must stay below the maximum.
  if (waitAll || count >= kMaximumWaitObjects || (count > 0 && !handles)) return kWaitFailed;
  const ThreadPtr& thread = CurrentThread();
  Handle event = thread->waitEvent.load();
  if (event == kInvalidHandle) {
    event = CreateEvent(false, false);
    // Stored before the queue is examined: a message arriving after that look sets the event and
    // ends the wait. It is kept for later calls until Retire closes it.
    thread->waitEvent.store(event);
  }
  std::vector<Handle> waited(handles, handles + count);
  waited.push_back(event);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  for (;;) {
    // The caller's handles are polled first, so a signalled one wins over waiting input.
    uint32_t result = count > 0 ? WaitForObjects(handles, count, false, 0) : kWaitTimeout;
    if (result != kWaitTimeout) return result;
    // Whatever the queue holds counts, old or new. Sends are reported but not run here, so the
    // caller must read its queue to answer them.
    if (QueuedInput(thread) & wakeMask) return kWaitObject0 + count;
    // The clock may be virtual and advanced elsewhere: look at the timers at least every
    // 50 ms.
    int64_t slice = INT64_MAX;
    for (const Timer& timer : thread->timers) {
      slice = std::min(slice, std::clamp<int64_t>(timer.due - MonotonicMillis(), 0, 50));
    }
    if (timeoutMillis != kInfinite) {
      // Rounded up, since a remainder of 0.4 ms cut to 0 would end the wait too early.
      auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return kWaitTimeout;
      slice = std::min<int64_t>(slice, left.count());
    }
    uint32_t wait = slice == INT64_MAX ? kInfinite : static_cast<uint32_t>(slice);
    result = WaitForObjects(waited.data(), waited.size(), false, wait);
    // The event or the end of a slice only starts another round, which checks handles, input and
    // time again.
    if (result == kWaitFailed || result < kWaitObject0 + count) return result;
  }
}

IdleHook SetIdleHook(IdleHook hook) {
  IdleHook previous = std::move(CurrentThread()->idle);
  CurrentThread()->idle = std::move(hook);
  return previous;
}

// Makes this the thread's innermost loop and remembers the one around it. Scopes must end in
// reverse order on the thread that made them, since the destructor puts the outer loop back.
MessageLoopScope::MessageLoopScope(std::function<void(MSG&)> dispatch, HWND dialog)
    : m_dispatch(std::move(dispatch)), m_dialog(dialog) {
  const ThreadPtr& thread = CurrentThread();
  m_outer = thread->loop;
  thread->loop = this;
}

MessageLoopScope::~MessageLoopScope() {
  CurrentThread()->loop = m_outer;
}

MessageLoopScope* CurrentMessageLoop() {
  return CurrentThread()->loop;
}

// Lets code that pumps messages inside another loop treat them as that loop would; with no loop
// registered, the usual translate and dispatch apply.
void DispatchAsCurrentLoop(MSG& message) {
  if (MessageLoopScope* loop = CurrentMessageLoop()) {
    loop->Dispatch(message);
    return;
  }
  TranslateMessage(&message);
  DispatchMessage(&message);
}

}  // namespace plat
