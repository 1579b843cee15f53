#include "NX_Common_V1/NX_App.h"

#include <atomic>

#include "platform/win/plat_queue.h"
#include "platform/win/plat_resources.h"

namespace {
std::atomic<NX_App*> g_current{nullptr};
}  // namespace

NX_App::NX_App() : NX_App(new NX_Scanner) {}

NX_App::NX_App(NX_Scanner* scanner) : m_scanner(scanner ? scanner : new NX_Scanner) {
  g_current.store(this);
}

NX_App::~NX_App() {
  NX_App* self = this;
  g_current.compare_exchange_strong(self, nullptr);
  DropAccelerators();
  delete m_scanner;
}

NX_App* NX_App::Current() {
  return g_current.load();
}

int32_t NX_App::Execute(plat::HINSTANCE instance, plat::HINSTANCE, const char* commandLine,
                        int32_t showCommand) {
  m_instance = instance;
  m_commandLine = commandLine;
  m_showCommand = showCommand;
  DropAccelerators();
  return Run();
}

int32_t NX_App::Run() {
  NX_Status status;
  OnStart(status);
  if (status.Failed()) return 0;
  LoadSettings(status);
  if (status.Failed()) return 0;
  Initialize(status);
  if (status.Failed()) return 0;
  int32_t result = MessageLoop();
  OnExit();
  Shutdown();
  return result;
}

int32_t NX_App::MessageLoop() {
  // Registered as the thread's loop, so messages handled while this loop waits (a test
  // driver's actions) get the same accelerator translation.
  plat::MessageLoopScope loop([this](plat::MSG& message) { DispatchOneMessage(message); });
  plat::MSG message;
  int32_t got;
  while ((got = plat::GetMessage(&message, 0, 0, 0)) > 0) DispatchOneMessage(message);
  return got == 0 ? static_cast<int32_t>(message.wParam) : 0;
}

void NX_App::LoadAccelerators(uint32_t resourceId) {
  DropAccelerators();
  m_accelerators = plat::LoadAccelerators(m_instance, resourceId);
}

plat::LRESULT NX_App::DispatchOneMessage(plat::MSG& message) {
  if (m_accelerators) {
    int32_t translated = plat::TranslateAccelerator(message.hwnd, m_accelerators, &message);
    if (translated) return translated;
  }
  plat::TranslateMessage(&message);
  return plat::DispatchMessage(&message);
}

void NX_App::DropAccelerators() {
  if (m_accelerators) plat::DestroyAcceleratorTable(m_accelerators);
  m_accelerators = 0;
}
