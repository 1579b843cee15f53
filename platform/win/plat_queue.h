// Message queues of the window layer: one per thread, created on first use.
//
// Thread rules: PostMessage and SendMessage may be called from any thread. A send to a window
// of the calling thread calls its procedure at once; a send to another thread's window is
// queued there and the sender waits, answering sends addressed to itself meanwhile, so two
// threads that send to each other do not deadlock. The receiving thread handles queued sends
// whenever it reads its queue (GetMessage, PeekMessage, WaitMessage) or waits in a send of its
// own. Everything else here works on the calling thread's queue only.
//
// Retrieval order: sent messages, posted messages (input included), the quit request, WM_PAINT
// for a window with something to paint, timers.
// Timers run on the platform clock (plat_clock.h): a timer that fell behind delivers one
// WM_TIMER and is then due a full interval later (ticks are coalesced, never caught up).
//
// Loops: modal loops and the idle hook. When a loop of a thread would block (GetMessage with
// an empty queue, the modal loop of a dialog), the thread's idle hook is asked first; the test
// driver installs one that plays its script. Loops register themselves, so the driver can
// process messages as the innermost loop would (the dialog manager's keys in a modal loop).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/os/plat_handle.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_win_types.h"

namespace plat {

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
// A send that gives up after timeoutMillis of real time. On time-out the message is withdrawn
// when the receiver has not taken it yet; once taken it runs to its end and its result is
// dropped, so a timed send must not carry pointers to the caller's memory. Answers false on
// time-out or when the window is gone.
bool SendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                        UINT timeoutMillis, LRESULT* result);
// Posts to the window's thread (window 0: the calling thread). A window of another process
// is reached through plat_ipc.h.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int32_t exitCode);

// Waits for a message; answers 0 for WM_QUIT (wParam holds the exit code), 1 otherwise, -1
// when the filter window is not one of this thread's windows.
int32_t GetMessage(MSG* message, HWND window, UINT filterMin, UINT filterMax);
bool PeekMessage(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT remove);
// Blocks until a message can be read (queued sends are handled meanwhile).
bool WaitMessage();
// Makes WM_CHAR from WM_KEYDOWN for the keys that type a character (letters and digits with
// the Shift state, space, minus, point, Backspace, Tab, Enter, Escape); the character is
// posted behind the key. Answers whether it posted one.
bool TranslateMessage(const MSG* message);
// Hands the message to its window's procedure, or WM_TIMER with a timer procedure (lParam) to
// that procedure.
LRESULT DispatchMessage(const MSG* message);

// Kinds of queued input for MsgWaitForMultipleObjects.
constexpr uint32_t QS_KEY = 0x0001;
constexpr uint32_t QS_MOUSEMOVE = 0x0002;
constexpr uint32_t QS_MOUSEBUTTON = 0x0004;
constexpr uint32_t QS_POSTMESSAGE = 0x0008;
constexpr uint32_t QS_TIMER = 0x0010;
constexpr uint32_t QS_PAINT = 0x0020;
constexpr uint32_t QS_SENDMESSAGE = 0x0040;
constexpr uint32_t QS_HOTKEY = 0x0080;
constexpr uint32_t QS_ALLPOSTMESSAGE = 0x0100;
constexpr uint32_t QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr uint32_t QS_INPUT = QS_MOUSE | QS_KEY;
constexpr uint32_t QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr uint32_t QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

// Waits, up to timeoutMillis of real time (kInfinite: no limit), for any of the handles
// (plat_handle.h) or for input of the kinds of wakeMask in the calling thread's queue; a wait
// for all handles (waitAll) is not offered and fails. Answers kWaitObject0 + the index of a
// signalled handle, kWaitObject0 + count when input is waiting, kWaitTimeout or kWaitFailed. Input
// that is already queued counts, not only input that arrived during the wait; nothing is removed or
// dispatched (sent messages too wait for the caller's next look at its queue). Timers are seen on
// the layer's clock.
uint32_t MsgWaitForMultipleObjects(uint32_t count, const Handle* handles, bool waitAll,
                                   uint32_t timeoutMillis, uint32_t wakeMask);

// Starts or restarts a timer. With a window, the id is the window's timer id and the answer;
// without one a new id is answered. Intervals below 10 ms count as 10 ms.
uintptr_t SetTimer(HWND window, uintptr_t id, UINT intervalMillis, TIMERPROC procedure);
bool KillTimer(HWND window, uintptr_t id);

// Keyboard state. Keys are held by the test driver (SetKeyDown); a held key reads with the
// high bit set (negative).
int16_t GetKeyState(int32_t virtualKey);
int16_t GetAsyncKeyState(int32_t virtualKey);
void SetKeyDown(uint32_t virtualKey, bool down);

// Accelerator tables.
constexpr uint8_t FVIRTKEY = 0x01;
constexpr uint8_t FNOINVERT = 0x02;
constexpr uint8_t FSHIFT = 0x04;
constexpr uint8_t FCONTROL = 0x08;
constexpr uint8_t FALT = 0x10;
struct ACCEL {
  uint8_t fVirt = 0;
  uint16_t key = 0;
  uint16_t cmd = 0;
};
HACCEL CreateAcceleratorTable(const ACCEL* entries, int32_t count);
bool DestroyAcceleratorTable(HACCEL table);
// A WM_KEYDOWN (virtual-key entries, matching Shift and Ctrl exactly) or WM_CHAR (character
// entries) that matches an entry is sent to the window as WM_COMMAND (high word 1) and
// answers 1; the caller must then not dispatch the message.
int32_t TranslateAccelerator(HWND window, HACCEL table, const MSG* message);

struct MessageBoxCall;

// Where a loop stands when it would block.
struct IdleContext {
  HWND dialog = 0;  // the dialog of a modal loop, 0 for GetMessage
  bool modal = false;
  // When the waiting dialog is a message box (plat_msgbox.h): the box. A hook that does not
  // answer it leaves it to the message-box handler or the default.
  const MessageBoxCall* box = nullptr;
};
// Answers true when it did something (the loop reads its queue again), false to let the loop
// wait. Installed per thread; answers the previous hook.
using IdleHook = std::function<bool(const IdleContext&)>;
IdleHook SetIdleHook(IdleHook hook);

// Registers a message loop of the calling thread for its lifetime: the driver then hands
// messages to dispatch, as the loop would. Modal dialog loops register themselves; a program's
// main loop may register its own (to translate its accelerators).
class MessageLoopScope {
 public:
  MessageLoopScope(std::function<void(MSG&)> dispatch, HWND dialog = 0);
  MessageLoopScope(const MessageLoopScope&) = delete;
  MessageLoopScope& operator=(const MessageLoopScope&) = delete;
  ~MessageLoopScope();

  void End() { m_ended = true; }
  bool Ended() const { return m_ended; }
  HWND Dialog() const { return m_dialog; }
  MessageLoopScope* Outer() const { return m_outer; }
  void Dispatch(MSG& message) const { m_dispatch(message); }

 private:
  std::function<void(MSG&)> m_dispatch;
  HWND m_dialog;
  bool m_ended = false;
  MessageLoopScope* m_outer = nullptr;
};
// The innermost registered loop of the calling thread, null when none.
MessageLoopScope* CurrentMessageLoop();
// Handles one message as the innermost loop would: its dispatcher, else TranslateMessage and
// DispatchMessage.
void DispatchAsCurrentLoop(MSG& message);

}  // namespace plat
