// Window table, classes, creation and destruction, window words and texts.
#include "platform/win/plat_window.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/win/plat_gdi.h"
#include "platform/win/plat_pixels.h"
#include "platform/win/plat_win_internal.h"

namespace plat {
namespace winimpl {

// Keeps the process-wide tables of windows and window classes and takes windows through their
// life. CreateWindowEx finds a class, fills a record and enters it with AddWindow before it sends
// the creation messages; DestroyWindow sends its messages first and unlinks the record last. Calls
// that take a handle start from Lookup, which serves any thread, or LookupOwn, which finds just
// the windows of the calling thread. Each table has its own non-recursive mutex. It is released
// before a window procedure runs, because procedures call back into these functions.
static_assert(sizeof(uintptr_t) == 8, "handles carry the process id in their upper half");

namespace {

// The shared state behind all window handles. The map keeps the records alive, while the two
// vectors hold only handles of non-child windows and must change together with the map under the
// mutex.
struct Table {
  std::mutex mutex;
  std::unordered_map<HWND, WindowPtr> windows;
  std::vector<HWND> topLevel;  // creation order
  std::vector<HWND> zOrder;    // the topmost first
  // Copies of the top-level windows' texts. A window's own text is changed by its thread without
  // this mutex, so other threads read the title from here.
  std::unordered_map<HWND, std::string> titles;
  uint64_t next = 2;  // 1 is the desktop window's
};

// Never destroyed: thread states retire at thread exit, after static destructors may have run.
Table& GetTable() {
  static Table* table = new Table;
  return *table;
}

struct ClassTable {
  std::mutex mutex;
  std::vector<std::shared_ptr<WindowClass>> classes;
  // One counter for built-in and registered classes alike. It advances only when a class is really
  // added, so a refused registration uses up no number.
  ATOM nextAtom = 0xC000;
};

// Allocated once and never freed, for the same reason as the window table. The function-local
// static also makes the first use from several threads create a single table.
ClassTable& GetClasses() {
  static ClassTable* classes = new ClassTable;
  return *classes;
}

// Lower-cases one Windows-1252 byte without consulting the locale, so names compare alike on every
// system setup. Bytes that have no lower-case partner come back unchanged.
uint8_t FoldCase(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 32);
  // 0xD7 is the multiplication sign in the middle of the accented capitals; adding 32 would turn
  // it into the division sign 0xF7. A real letter such as 0xC4 becomes 0xE4.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<uint8_t>(c + 32);
  // These capitals lie outside the two regular ranges: three are 16 below their small letter, and
  // 0x9F pairs with 0xFF.
  switch (c) {
    case 0x8A:
      return 0x9A;
    case 0x8C:
      return 0x9C;
    case 0x8E:
      return 0x9E;
    case 0x9F:
      return 0xFF;
    default:
      return c;
  }
}

// Process id 1234 (0x4D2) gives 0x000004D200000000. The widening cast has to come before the
// shift, since shifting a 32-bit value by 32 is undefined.
uint64_t ProcessTag() {
  return static_cast<uint64_t>(getpid()) << 32;
}

// The caller must already hold table.mutex. That lets the registering functions test for a name
// and add it under one lock, so two threads cannot both add it.
std::shared_ptr<WindowClass> FindClassLocked(ClassTable& table, const std::string& name) {
  for (const auto& cls : table.classes) {
    if (EqualsNoCase(cls->name, name)) return cls;
  }
  return nullptr;
}

// Drops a window and its children from the table after their last messages.
void Unlink(const WindowPtr& window) {
  // Walks a copy, because each recursive call ends in RemoveWindow, which erases the child from
  // this very vector.
  for (HWND child : std::vector<HWND>(window->children)) {
    if (WindowPtr record = Lookup(child)) Unlink(record);
  }
  // Code further up the stack may still hold the record. The flag makes CallProc ignore it and
  // lets CreateWindowEx notice that the window has gone.
  window->destroyed = true;
  RemoveWindow(window->handle);
}

}  // namespace

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// Orders by folded byte value and not by language rules: '_' (0x5F) sorts before 'A', which folds
// to 0x61. When one text is the beginning of the other, the shorter comes first.
int CompareNoCase(const std::string& a, const std::string& b) {
  size_t count = std::min(a.size(), b.size());
  for (size_t i = 0; i < count; ++i) {
    uint8_t x = FoldCase(static_cast<uint8_t>(a[i]));
    uint8_t y = FoldCase(static_cast<uint8_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The lower half is 2, which AddWindow cannot hand out because its counter starts at 2 and yields
// 4 first. The desktop has no record, so Lookup finds nothing and callers must test for this
// handle themselves.
HWND DesktopHandle() {
  return static_cast<HWND>(ProcessTag() | (1u << 1));
}

HWND NormalizeHandle(HWND window) {
  return window & ~static_cast<HWND>(1);
}

// Compares just the process half. A true result does not mean that the window exists or ever did.
bool IsLocalHandle(HWND window) {
  window = NormalizeHandle(window);
  return window != 0 && (window & 0xFFFFFFFF00000000ULL) == ProcessTag();
}

// Returns a shared reference taken under the lock. The record stays valid after the window leaves
// the table, so a caller that has run other code in between must check destroyed.
WindowPtr Lookup(HWND window) {
  window = NormalizeHandle(window);
  if (window == 0) return nullptr;
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.windows.find(window);
  return found == table.windows.end() ? nullptr : found->second;
}

// The gate for reading or changing window state. A window of another thread gives the same null as
// a missing one.
WindowPtr LookupOwn(HWND window) {
  WindowPtr record = Lookup(window);
  if (!record || !IsCurrentThread(record->thread)) return nullptr;
  return record;
}

// Returns a snapshot, so callers can run window procedures while walking it. Handles in it may go
// stale meanwhile and need a fresh Lookup.
std::vector<HWND> TopLevelWindows() {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.topLevel;
}

namespace {

// The windows of the list (top-level windows in some order) that belong to the thread.
std::vector<HWND> OfThread(const std::vector<HWND> Table::*list, const ThreadPtr& thread) {
  std::vector<HWND> result;
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // The member pointer picks the list to walk, so one loop serves both creation order and Z order
  // and keeps whichever order it was given.
  for (HWND window : table.*list) {
    auto found = table.windows.find(window);
    if (found != table.windows.end() && found->second->thread == thread) result.push_back(window);
  }
  return result;
}

}  // namespace

std::vector<HWND> ThreadTopLevelWindows(const ThreadPtr& thread) {
  return OfThread(&Table::topLevel, thread);
}

std::vector<HWND> ThreadZOrder(const ThreadPtr& thread) {
  return OfThread(&Table::zOrder, thread);
}

void BringToTop(HWND window) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto at = std::find(table.zOrder.begin(), table.zOrder.end(), NormalizeHandle(window));
  // Rotating moves the one handle to the front and keeps the rest in order: A, B, C with C raised
  // becomes C, A, B. Child windows are not in the list and are left alone.
  if (at != table.zOrder.end()) std::rotate(table.zOrder.begin(), at, at + 1);
}

std::string PublishedTitle(HWND window) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.titles.find(NormalizeHandle(window));
  return found == table.titles.end() ? std::string() : found->second;
}

void PublishTitle(HWND window, const std::string& title) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Without the check, a title published after the window's removal would stay in the map for
  // good, since RemoveWindow has already run.
  if (table.windows.count(window)) table.titles[window] = title;
}

// The handle the next AddWindow will give out, without using it up. As the counter only rises,
// windows added so far have smaller handles and later ones have this value or a greater one.
HWND NextHandleWatermark() {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  return static_cast<HWND>(ProcessTag() | (table.next << 1));
}

// Gives the record its handle and links it into the lists under a single lock. Style, parent and
// text must be set beforehand, because they decide where it is linked and what title is published.
// The first window gets 2 << 1 = 4 in its lower half; the shift keeps bit 0 clear.
HWND AddWindow(const WindowPtr& window) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  HWND handle = static_cast<HWND>(ProcessTag() | (table.next++ << 1));
  window->handle = handle;
  table.windows[handle] = window;
  if (window->style & WS_CHILD) {
    auto parent = table.windows.find(window->parent);
    // New children go to the end, so the vector is in creation order, and GetWindow walks siblings
    // in that order.
    if (parent != table.windows.end()) parent->second->children.push_back(handle);
  } else {
    table.topLevel.push_back(handle);
    table.zOrder.insert(table.zOrder.begin(), handle);
    table.titles[handle] = window->text;
  }
  return handle;
}

// Expects the handle exactly as stored, with bit 0 clear. An unknown handle is ignored, so a
// second removal does no harm.
void RemoveWindow(HWND window) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.windows.find(window);
  if (found == table.windows.end()) return;
  // Erasing the map entry may drop the last other reference, and the parent handle is still needed
  // below.
  WindowPtr record = found->second;
  table.windows.erase(found);
  table.titles.erase(window);
  std::erase(table.topLevel, window);
  std::erase(table.zOrder, window);
  auto parent = table.windows.find(record->parent);
  if (parent != table.windows.end()) {
    auto& siblings = parent->second->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
  }
}

// Discards what a thread leaves behind without sending any message, so the windows do not hear
// WM_DESTROY.
void DropThreadWindows(const ThreadPtr& thread) {
  Table& table = GetTable();
  // Records are collected here and taken apart after the lock is released. Destroying a control or
  // a surface may run code that needs the table, which would deadlock on the held mutex.
  std::vector<WindowPtr> dropped;
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    for (auto it = table.windows.begin(); it != table.windows.end();) {
      if (it->second->thread == thread) {
        dropped.push_back(it->second);
        table.titles.erase(it->first);
        HWND handle = it->first;
        std::erase(table.topLevel, handle);
        std::erase(table.zOrder, handle);
        it = table.windows.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const WindowPtr& window : dropped) {
    window->destroyed = true;
    window->control.reset();
    DropWindowSurface(window->handle);
  }
}

// The built-in classes are registered before the lock is taken, because RegisterBuiltIn locks the
// same mutex.
std::shared_ptr<const WindowClass> FindClass(const std::string& name) {
  RegisterBuiltInClasses();
  ClassTable& table = GetClasses();
  std::lock_guard<std::mutex> lock(table.mutex);
  return FindClassLocked(table, name);
}

// Does nothing if the name is already present, so it can be called repeatedly. The builtIn mark
// keeps UnregisterClass from removing the class.
void RegisterBuiltIn(const char* name, WNDPROC proc, uint32_t style) {
  ClassTable& table = GetClasses();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (FindClassLocked(table, name)) return;
  auto cls = std::make_shared<WindowClass>();
  cls->name = name;
  cls->proc = proc;
  cls->style = style;
  cls->builtIn = true;
  cls->atom = table.nextAtom++;
  table.classes.push_back(cls);
}

// Calls the procedure directly and does not check the thread; that is up to the caller. A
// destroyed window answers 0, which CreateWindowEx would read as a refusal for WM_NCCREATE but as
// success for WM_CREATE.
LRESULT CallProc(const WindowPtr& window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window || window->destroyed || !window->proc) return 0;
  WindowPtr keep = window;  // the procedure may destroy the window
  if (keep->messageLog) {
    MSG logged;
    logged.hwnd = keep->handle;
    logged.message = message;
    logged.wParam = wParam;
    logged.lParam = lParam;
    // Logged before the call, so messages sent from inside the procedure follow the one that
    // caused them.
    keep->messageLog->push_back(logged);
  }
  return keep->proc(keep->handle, message, wParam, lParam);
}

// The size includes the terminator: "Hello" with size 4 stores "Hel" and returns 3. The test for
// zero also keeps bufferSize - 1 from wrapping to a huge count.
LRESULT CopyText(const std::string& text, WPARAM bufferSize, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (!out || bufferSize == 0) return 0;
  size_t count = std::min<size_t>(text.size(), bufferSize - 1);
  std::memcpy(out, text.data(), count);
  out[count] = '\0';
  return static_cast<LRESULT>(count);
}

// Packs the control's id into the low word and the code into the high word, so id 100 with code 1
// arrives as 0x00010064. Ids are cut to 16 bits here, whereas SendNotify passes them whole.
LRESULT SendCommand(HWND control, uint16_t code) {
  WindowPtr window = LookupOwn(control);
  if (!window || !window->parent) return 0;
  return SendMessage(window->parent, WM_COMMAND,
                     MAKEWPARAM(static_cast<uint32_t>(window->id), code),
                     static_cast<LPARAM>(control));
}

// Fills in the header itself, so callers set only the fields that follow it in a larger record.
// The header must stay valid until the parent has answered.
LRESULT SendNotify(HWND control, int32_t code, NMHDR* header) {
  WindowPtr window = LookupOwn(control);
  if (!window || !window->parent) return 0;
  header->hwndFrom = control;
  header->idFrom = static_cast<uintptr_t>(window->id);
  header->code = code;
  return SendMessage(window->parent, WM_NOTIFY, static_cast<WPARAM>(window->id),
                     reinterpret_cast<LPARAM>(header));
}

// A window counts as its own descendant here; IsChild rules that case out. The climb ends at the
// first window without WS_CHILD, so an owned popup is no descendant of its owner.
bool IsDescendant(HWND ancestor, HWND window) {
  if (ancestor == 0) return false;
  for (WindowPtr record = Lookup(window); record; record = Lookup(record->parent)) {
    if (record->handle == NormalizeHandle(ancestor)) return true;
    if (!(record->style & WS_CHILD)) break;
  }
  return false;
}

}  // namespace winimpl

using namespace winimpl;

// Returns 0 for a missing name or procedure and for a name already taken, ignoring case. Built-in
// classes are registered first, so their names count as taken too.
ATOM RegisterClass(const WNDCLASS& windowClass) {
  if (!windowClass.lpszClassName || !*windowClass.lpszClassName || !windowClass.lpfnWndProc) {
    return 0;
  }
  RegisterBuiltInClasses();
  ClassTable& table = GetClasses();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (FindClassLocked(table, windowClass.lpszClassName)) return 0;
  auto cls = std::make_shared<WindowClass>();
  cls->name = windowClass.lpszClassName;
  cls->style = windowClass.style;
  cls->proc = windowClass.lpfnWndProc;
  cls->instance = windowClass.hInstance;
  cls->icon = windowClass.hIcon;
  cls->iconSm = windowClass.hIconSm;
  cls->cursor = windowClass.hCursor;
  cls->background = windowClass.hbrBackground;
  cls->atom = table.nextAtom++;
  table.classes.push_back(cls);
  return cls->atom;
}

// Built-in classes are passed over, and for them the result is false. Existing windows do not
// prevent the removal.
bool UnregisterClass(const char* className, HINSTANCE instance) {
  if (!className) return false;
  ClassTable& table = GetClasses();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (auto it = table.classes.begin(); it != table.classes.end(); ++it) {
    if (!(*it)->builtIn && EqualsNoCase((*it)->name, className)) {
      table.classes.erase(it);  // windows of the class keep their copy
      return true;
    }
  }
  return false;
}

bool GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* out) {
  if (!className || !out) return false;
  std::shared_ptr<const WindowClass> cls = FindClass(className);
  if (!cls) return false;
  *out = WNDCLASS{};
  out->style = cls->style;
  out->lpfnWndProc = cls->proc;
  out->hInstance = cls->instance;
  out->hIcon = cls->icon;
  out->hIconSm = cls->iconSm;
  out->hCursor = cls->cursor;
  out->hbrBackground = cls->background;
  // Points at the caller's own string, not at the table's copy, so it lasts only as long as the
  // caller keeps that string.
  out->lpszClassName = className;
  return true;
}

int32_t GetClassName(HWND window, char* buffer, int32_t bufferSize) {
  WindowPtr record = Lookup(window);  // the class never changes: any thread may ask
  // A negative size has to stop here, because the cast to WPARAM below would turn it into a huge
  // buffer size.
  if (!record || bufferSize <= 0) return 0;
  return static_cast<int32_t>(CopyText(record->cls->name, static_cast<WPARAM>(bufferSize),
                                       reinterpret_cast<LPARAM>(buffer)));
}

// Returns 0 if the class is unknown, the parent or owner belongs to another thread, a procedure
// refuses the window, or the window is destroyed while its first messages run. The record is in
// the table before the first message, so the procedure can already use its handle.
HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* windowName, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent,
                    HMENU menuOrId, HINSTANCE instance, void* param) {
  if (!className) return 0;
  std::shared_ptr<const WindowClass> cls = FindClass(className);
  if (!cls) return 0;
  if (NormalizeHandle(parent) == DesktopHandle()) {
    if (style & WS_CHILD) return 0;
    parent = 0;  // a top-level window of the desktop has no owner
  }
  const ThreadPtr& thread = CurrentThread();
  auto window = std::make_shared<Window>();
  window->cls = cls;
  window->thread = thread;
  window->proc = cls->proc;
  // The window stays hidden while it is being created. The requested bit remains in the local
  // style, which CREATESTRUCT reports and the end of this function acts on.
  window->style = style & ~WS_VISIBLE;
  window->exStyle = exStyle;
  window->instance = instance;
  window->text = windowName ? windowName : "";
  if (style & WS_CHILD) {
    WindowPtr parentRecord = LookupOwn(parent);
    if (!parentRecord || parentRecord->destroying) return 0;
    window->parent = parentRecord->handle;
    // For a child this argument is its id. For a top-level window it is only handed on in
    // CREATESTRUCT.
    window->id = static_cast<intptr_t>(menuOrId);
    // Only x and width are tested for the default value, and each decides for its partner as well:
    // with x at CW_USEDEFAULT, the y passed in is ignored.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
  } else {
    if (parent) {
      // An owner is always a top-level window: when a control inside a dialog is passed, the
      // dialog becomes the owner.
      HWND top = GetTopLevelWindow(parent);
      if (!LookupOwn(top)) return 0;
      window->owner = top;
    }
    RECT area;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    bool handheld = GetScreenProfile() == ScreenProfile::kHandheld;
    if (x == CW_USEDEFAULT) {
      x = handheld ? area.left : 40;
      y = handheld ? area.top : 40;
    }
    if (width == CW_USEDEFAULT) {
      // A handheld window fills the work area. With an area from (0, 20) to (240, 300) it gets 240
      // by 280; on other profiles it gets 640 by 480.
      width = handheld ? area.right - area.left : 640;
      height = handheld ? area.bottom - area.top : 480;
    }
  }
  // Negative sizes count as zero here, so right and bottom cannot fall below left and top.
  // CREATESTRUCT still carries the size as it was passed.
  window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  window->restoreRect = window->rect;
  HWND handle = AddWindow(window);

  CREATESTRUCT create;
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = menuOrId;
  create.hwndParent = parent;
  create.cx = width;
  create.cy = height;
  create.x = x;
  create.y = y;
  create.style = style;
  create.lpszName = windowName;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  LPARAM createParam = reinterpret_cast<LPARAM>(&create);
  // If WM_NCCREATE is refused, WM_CREATE is not sent. The window is in the table by now, so a
  // refusal goes through DestroyWindow, and the procedure still hears WM_DESTROY and WM_NCDESTROY.
  if (CallProc(window, WM_NCCREATE, 0, createParam) == 0 ||
      CallProc(window, WM_CREATE, 0, createParam) == -1) {
    DestroyWindow(handle);
    return 0;
  }
  if (window->destroyed) return 0;
  SIZE client = ClientSize(*window);
  CallProc(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.cx, client.cy));
  RECT insets = NonClientInsets(*window);
  // Reports the corner of the client area, not of the frame: left 40 with an inset of 3 gives 43.
  // Negative positions survive the packing, as -5 is stored as 0xFFFB and GET_X_LPARAM restores
  // the sign.
  CallProc(window, WM_MOVE, 0,
           MAKELPARAM(static_cast<uint32_t>(window->rect.left + insets.left),
                      static_cast<uint32_t>(window->rect.top + insets.top)));
  if (window->destroyed) return 0;
  if (style & WS_VISIBLE) {
    if (style & WS_CHILD) {
      // A child is only marked visible, and it is queued for painting just when its ancestors are
      // visible too. A top-level window takes the ShowWindow path instead.
      window->style |= WS_VISIBLE;
      if (IsWindowVisible(handle)) InvalidateShown(window);
    } else {
      ShowWindow(handle, SW_SHOW);
    }
  }
  return window->destroyed ? 0 : handle;
}

namespace {

// The child list is copied after the window's own WM_DESTROY, since that handler may have
// destroyed some children. Setting destroying on each child makes a DestroyWindow call on it from
// a handler return false, so the message is not sent twice.
void SendDestroy(const WindowPtr& window) {
  CallProc(window, WM_DESTROY, 0, 0);
  for (HWND child : std::vector<HWND>(window->children)) {
    if (WindowPtr record = Lookup(child); record && !record->destroying) {
      record->destroying = true;
      SendDestroy(record);
    }
  }
}

// Works from the innermost children outwards, so WM_NCDESTROY is the last message a parent gets
// after its children are done. The window's timers are removed before that message.
void SendNcDestroy(const WindowPtr& window) {
  for (HWND child : std::vector<HWND>(window->children)) {
    if (WindowPtr record = Lookup(child)) SendNcDestroy(record);
  }
  CurrentThread()->timers.erase(
      std::remove_if(CurrentThread()->timers.begin(), CurrentThread()->timers.end(),
                     [&](const Timer& timer) { return timer.window == window->handle; }),
      CurrentThread()->timers.end());
  CallProc(window, WM_NCDESTROY, 0, 0);
  ForgetPaint(window);
}

}  // namespace

// Works only on the calling thread's windows. The destroying flag is set before anything else, so
// a handler that calls this again for the same window gets false instead of starting over.
bool DestroyWindow(HWND handle) {
  WindowPtr window = LookupOwn(handle);
  if (!window || window->destroying) return false;
  window->destroying = true;
  const ThreadPtr& thread = CurrentThread();

  // Owned windows go first.
  if (!(window->style & WS_CHILD)) {
    // The list is a copy, so the recursive calls may change the table. Each call first destroys
    // the windows owned by that window, which clears whole chains of owners.
    for (HWND other : ThreadTopLevelWindows(thread)) {
      WindowPtr record = Lookup(other);
      if (record && record->owner == window->handle) DestroyWindow(other);
    }
  }
  // As it is hidden, an active window hands the activation on (WM_ACTIVATE to both) before
  // it hears WM_DESTROY.
  std::vector<HWND> zOrder = ThreadZOrder(thread);
  CaptureLost(window->handle, false);
  if (window->style & WS_VISIBLE) window->style &= ~WS_VISIBLE;
  if (thread->active == window->handle) ActivateFallback(window, zOrder);
  FocusLost(window);
  SendDestroy(window);
  // Both message rounds need the window in the table, because DefWindowProc and most other calls
  // find it by handle. Unlink therefore has to come last.
  SendNcDestroy(window);
  Unlink(window);
  // A handler may have made the window active again during the messages above. The stale handle is
  // cleared before another window is chosen from the order saved earlier.
  if (thread->active == window->handle) {
    thread->active = 0;
    ActivateFallback(window, zOrder);
  }
  return true;
}

bool IsWindow(HWND window) {
  // The placeholder is tested before normalizing, which would change -1 to a value ending in FE.
  // It would then pass as a handle of another process and be asked about there.
  if (window == 0 || window == kNoWindowPlaceholder) return false;
  if (NormalizeHandle(window) == DesktopHandle()) return true;
  if (!IsLocalHandle(window)) return RemoteIsWindow(window);
  return Lookup(window) != nullptr;
}

bool IsChild(HWND parent, HWND window) {
  return NormalizeHandle(parent) != NormalizeHandle(window) && IsDescendant(parent, window);
}

// An owned window without WS_POPUP gives 0 here, although GetWindow with GW_OWNER still returns
// its owner.
HWND GetParent(HWND window) {
  WindowPtr record = LookupOwn(window);
  if (!record) return 0;
  if (record->style & WS_CHILD) return record->parent;
  return (record->style & WS_POPUP) ? record->owner : 0;
}

HWND GetTopLevelWindow(HWND window) {
  WindowPtr record = Lookup(window);
  while (record && (record->style & WS_CHILD)) record = Lookup(record->parent);
  return record ? record->handle : 0;
}

// The neighbours of a child are its parent's children in creation order; those of a top-level
// window are the same thread's windows, topmost first. With siblings A, B, C, GW_HWNDNEXT of B is
// C, and of C it is 0.
HWND GetWindow(HWND window, UINT relation) {
  WindowPtr record = LookupOwn(window);
  if (!record) return 0;
  if (relation == GW_CHILD) return record->children.empty() ? 0 : record->children.front();
  if (relation == GW_OWNER) return record->owner;
  std::vector<HWND> siblings;
  if (record->style & WS_CHILD) {
    if (WindowPtr parent = Lookup(record->parent)) siblings = parent->children;
  } else {
    siblings = ThreadZOrder(record->thread);
  }
  auto at = std::find(siblings.begin(), siblings.end(), record->handle);
  if (siblings.empty() || at == siblings.end()) return 0;
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings.front();
    case GW_HWNDLAST:
      return siblings.back();
    case GW_HWNDNEXT:
      return at + 1 == siblings.end() ? 0 : *(at + 1);
    case GW_HWNDPREV:
      return at == siblings.begin() ? 0 : *(at - 1);
    default:
      return 0;
  }
}

// Supplies the behaviour for messages a procedure passes on, and the window state for text and
// font lives here. Messages not listed answer 0, as does a window of another thread.
LRESULT DefWindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr window = LookupOwn(handle);
  if (!window) return 0;
  switch (message) {
    case WM_NCCREATE:
      return 1;
    case WM_SETTEXT:
      window->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      // Keeps the copy that other threads read in step with the text. Children have no published
      // title.
      if (!(window->style & WS_CHILD)) PublishTitle(window->handle, window->text);
      return 1;
    case WM_GETTEXT:
      return CopyText(window->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(window->text.size());
    case WM_SETFONT:
      window->font = static_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return static_cast<LRESULT>(window->font);
    case WM_CLOSE:
      DestroyWindow(handle);
      return 0;
    case WM_CANCELMODE:
      CaptureLost(window->handle, true);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // The empty paint cycle marks the area as painted; otherwise WM_PAINT would keep coming
      // back.
      BeginPaint(handle, &paint);
      EndPaint(handle, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      // What was painted on the window is erased with its class background (white for none).
      RECT area;
      // Without a clip box from the device context, the whole client area is erased.
      if (!GetClipBox(static_cast<HDC>(wParam), &area)) GetClientRect(handle, &area);
      bool erased =
          EraseWindowSurface(window->handle, ClientSize(*window), area, window->cls->background);
      return erased || window->cls->background ? 1 : 0;
    }
    case WM_ACTIVATE:
      // Focus moves to the window only if it is not already inside it, so a child that took the
      // focus during activation keeps it.
      if (LOWORD(wParam) != WA_INACTIVE && !window->minimized &&
          !IsDescendant(window->handle, GetFocus())) {
        SetFocus(window->handle);
      }
      return 0;
    default:
      return 0;
  }
}

// Runs the procedure without CallProc, so a message that a replaced procedure passes on to the
// former one is not logged a second time.
LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!procedure) return 0;
  return procedure(window, message, wParam, lParam);
}

intptr_t GetWindowLong(HWND handle, int32_t index) {
  WindowPtr window = LookupOwn(handle);
  if (!window) return 0;
  switch (index) {
    case GWL_WNDPROC:
      return reinterpret_cast<intptr_t>(window->proc);
    case GWL_HINSTANCE:
      return static_cast<intptr_t>(window->instance);
    case GWL_HWNDPARENT:
      return static_cast<intptr_t>(window->owner);
    case GWL_STYLE:
      return static_cast<intptr_t>(window->style);
    case GWL_EXSTYLE:
      return static_cast<intptr_t>(window->exStyle);
    case GWL_USERDATA:
      return window->userData;
    case GWL_ID:
      return window->id;
    default:
      break;
  }
  // The dialog words exist only for dialogs; other windows answer 0. A result of 0 can thus be a
  // stored value or a failure.
  if (!window->dialog) return 0;
  switch (index) {
    case DWL_MSGRESULT:
      return window->dlgMsgResult;
    case DWL_DLGPROC:
      return reinterpret_cast<intptr_t>(window->dlgProc);
    case DWL_USER:
      return window->dlgUser;
    default:
      return 0;
  }
}

intptr_t SetWindowLong(HWND handle, int32_t index, intptr_t value) {
  WindowPtr window = LookupOwn(handle);
  if (!window) return 0;
  intptr_t previous = GetWindowLong(handle, index);
  switch (index) {
    case GWL_WNDPROC:
      // A null procedure is refused and the current one stays. The former procedure is returned so
      // that the new one can pass messages on to it through CallWindowProc.
      if (value) window->proc = reinterpret_cast<WNDPROC>(value);
      return value ? previous : 0;
    case GWL_HINSTANCE:
      window->instance = static_cast<HINSTANCE>(value);
      return previous;
    case GWL_HWNDPARENT:
      if (!(window->style & WS_CHILD)) window->owner = GetTopLevelWindow(static_cast<HWND>(value));
      return previous;
    case GWL_STYLE:
      // Only the value is stored. No message is sent and the window lists are not touched, so
      // showing and hiding belong to ShowWindow.
      window->style = static_cast<uint32_t>(value);
      return previous;
    case GWL_EXSTYLE:
      window->exStyle = static_cast<uint32_t>(value);
      return previous;
    case GWL_USERDATA:
      window->userData = value;
      return previous;
    case GWL_ID:
      window->id = value;
      return previous;
    default:
      break;
  }
  if (!window->dialog) return 0;
  switch (index) {
    case DWL_MSGRESULT:
      window->dlgMsgResult = value;
      return previous;
    case DWL_DLGPROC:
      window->dlgProc = reinterpret_cast<DLGPROC>(value);
      return previous;
    case DWL_USER:
      window->dlgUser = value;
      return previous;
    default:
      return 0;
  }
}

// Goes through the window's procedure, so a control can store or refuse the text in its own way.
// Null is sent as an empty text.
bool SetWindowText(HWND window, const char* text) {
  if (!LookupOwn(window)) return false;
  // Controls answer a negative value (CB_ERR) when they refuse the text.
  return SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) > 0;
}

int32_t GetWindowText(HWND window, char* buffer, int32_t bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  // Cleared first, so the caller finds a valid empty string even when the window is missing or its
  // procedure writes nothing.
  buffer[0] = '\0';
  if (!LookupOwn(window)) return 0;
  return static_cast<int32_t>(SendMessage(window, WM_GETTEXT, static_cast<WPARAM>(bufferSize),
                                          reinterpret_cast<LPARAM>(buffer)));
}

int32_t GetWindowTextLength(HWND window) {
  if (!LookupOwn(window)) return 0;
  return static_cast<int32_t>(SendMessage(window, WM_GETTEXTLENGTH, 0, 0));
}

// Asks for the length, then reads into one byte more for the terminator: 5 characters use a buffer
// of 6. The final size follows the count actually copied, which the procedure may make smaller
// than announced.
std::string GetWindowTextString(HWND window) {
  int32_t length = GetWindowTextLength(window);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int32_t copied = GetWindowText(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(copied, 0)));
  return text;
}

// Covers the top-level windows of all threads in this process, in creation order. No lock is held
// during the callback, so it may destroy windows, and those are skipped. The result is true even
// if the callback stops the walk.
bool EnumWindows(WNDENUMPROC procedure, LPARAM lParam) {
  if (!procedure) return false;
  for (HWND window : TopLevelWindows()) {
    if (Lookup(window) && !procedure(window, lParam)) break;
  }
  return true;
}

uint32_t GetWindowThreadProcessId(HWND window, uint32_t* processId) {
  WindowPtr record = Lookup(window);
  if (processId) *processId = record ? static_cast<uint32_t>(getpid()) : 0;
  return record ? record->thread->id : 0;
}

uint32_t GetCurrentUiThreadId() {
  return CurrentThread()->id;
}

// Null leaves out that condition, and the oldest matching window wins. The published title is
// compared because the window may belong to another thread.
HWND winimpl::FindLocalWindow(const char* className, const char* windowName) {
  std::string wantedClass = className ? className : "";
  std::string wantedTitle = windowName ? windowName : "";
  for (HWND window : TopLevelWindows()) {
    WindowPtr record = Lookup(window);
    if (!record) continue;
    if (className && !EqualsNoCase(record->cls->name, wantedClass)) continue;
    if (windowName && !EqualsNoCase(PublishedTitle(window), wantedTitle)) continue;
    return window;
  }
  return 0;
}

// Windows of this process take precedence; other processes are asked only when none matches here.
HWND FindWindow(const char* className, const char* windowName) {
  HWND local = FindLocalWindow(className, windowName);
  return local ? local : RemoteFind(className, windowName);
}

HWND GetDesktopWindow() {
  return DesktopHandle();
}

bool InitCommonControlsEx(const void*) {
  RegisterBuiltInClasses();
  return true;
}

bool LogMessages(HWND handle, bool on) {
  WindowPtr window = LookupOwn(handle);
  if (!window) return false;
  if (on) {
    // Switching on twice keeps what has been logged so far, while switching off discards it. Read
    // the log with LoggedMessages first.
    if (!window->messageLog) window->messageLog = std::make_unique<std::vector<MSG>>();
  } else {
    window->messageLog.reset();
  }
  return true;
}

std::vector<MSG> LoggedMessages(HWND handle) {
  WindowPtr window = LookupOwn(handle);
  if (!window || !window->messageLog) return {};
  return *window->messageLog;
}

}  // namespace plat
