/*
 * Gives the window tests a runtime folder for messaging that lasts the whole run, a window that
 * logs what it receives, and a fixture that gathers driver failures. A recording window hands its
 * own address to CreateWindowEx; the procedure stores it in the window and uses it to find the
 * object for later messages. Log entries come from the same Command and Notify functions that
 * tests use in their expected lists, so both sides agree on the text.
 */
#include "platform/win/tests/WinTestSupport.h"

#include <memory>

#include "platform/win/plat_ipc.h"
#include "platform/win/plat_win_messages.h"
#include "testing/TempFolder.h"

namespace wintest {

using namespace plat;

namespace {

constexpr char kRecorderClass[] = "TestRecorder";

// Window messaging of the test program uses a runtime folder of its own, so tests never meet
// windows of other programs of the user.
class MessagingFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    m_folder = std::make_unique<tovalo::testing::TempFolder>();
    // GoogleTest sets environments up before the first test runs, so the folder is known before a
    // test body creates a window.
    SetWindowMessagingFolder(m_folder->Path() + "/run");
  }
  void TearDown() override {
    // Messaging ends while the object that owns its folder still exists.
    StopWindowMessaging();
    m_folder.reset();
  }

 private:
  std::unique_ptr<tovalo::testing::TempFolder> m_folder;
};

// GoogleTest takes ownership of the environment, so nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const g_messagingFolder =
    ::testing::AddGlobalTestEnvironment(new MessagingFolder);

}  // namespace

std::string Command(int32_t id, uint16_t code) {
  return "command " + std::to_string(id) + " " + std::to_string(code);
}

std::string Notify(int32_t id, int32_t code) {
  return "notify " + std::to_string(id) + " " + std::to_string(code);
}

RecordingWindow::RecordingWindow(const char* title, uint32_t style, HWND owner) {
  // The initialiser of the static runs once per process, so later windows reuse the first
  // registration.
  static bool registered = [] {
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = &RecordingWindow::Procedure;
    windowClass.lpszClassName = kRecorderClass;
    return RegisterClass(windowClass) != 0;
  }();
  EXPECT_TRUE(registered);
  m_handle = CreateWindowEx(0, kRecorderClass, title, style, 0, 0, 200, 200, owner, 0, 0, this);
}

RecordingWindow::~RecordingWindow() {
  if (IsWindow(m_handle)) DestroyWindow(m_handle);
}

HWND RecordingWindow::AddControl(const char* className, int32_t id, const char* text,
                                 uint32_t style, int32_t x, int32_t y, int32_t width,
                                 int32_t height) {
  return CreateWindowEx(0, className, text, style | WS_CHILD | WS_VISIBLE, x, y, width, height,
                        m_handle, static_cast<HMENU>(id), 0, nullptr);
}

LRESULT RecordingWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCT*>(lParam);
    SetWindowLong(window, GWL_USERDATA, reinterpret_cast<intptr_t>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLong(window, GWL_USERDATA));
  // Messages that come before WM_NCCREATE has stored the pointer get the default handling.
  if (!self) return DefWindowProc(window, message, wParam, lParam);
  if (message == WM_COMMAND) {
    self->m_log.Add(Command(LOWORD(wParam), HIWORD(wParam)));
  } else if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    self->m_log.Add(Notify(static_cast<int32_t>(header->idFrom), header->code));
  } else if (auto watched = self->m_watched.find(message); watched != self->m_watched.end()) {
    self->m_log.Add(watched->second);
  }
  if (auto action = self->m_actions.find(message); action != self->m_actions.end()) {
    action->second(wParam, lParam);
  }
  // The answer is looked up after the action, so an action may still set it for this very message.
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    auto answer = self->m_notifyAnswers.find(header->code);
    if (answer != self->m_notifyAnswers.end()) return answer->second;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

DriverFixture::DriverFixture()
    : m_driverOwner(std::make_unique<Driver>(
          [this](const std::string& failure) { m_failures.push_back(failure); })),
      m_driver(*m_driverOwner),
      m_module(CreateResourceModule("test")) {}

DriverFixture::~DriverFixture() {
  // The driver's callback writes to m_failures, so it must be gone before the list is checked.
  m_driverOwner.reset();  // reports the steps left over
  ExpectNoFailures();
}

void DriverFixture::ExpectNoFailures() {
  for (const std::string& failure : m_failures) ADD_FAILURE() << "driver: " << failure;
  m_failures.clear();
}

std::vector<std::string> DriverFixture::TakeFailures() {
  std::vector<std::string> failures;
  // The swap empties the list, so failures taken here are not reported again by the destructor.
  failures.swap(m_failures);
  return failures;
}

}  // namespace wintest
