/*
 * Prepares a program that has nobody at its screen: message boxes are answered by a handler that
 * looks at the caption and the button layout, and a simulated company can be made to end the
 * process after a chosen request. Both functions only register callbacks, so their effect comes
 * later, when a box is raised or a request is served.
 */
#include "Admin/AP_Unattended.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "Admin/AP_ServerPage.h"
#include "Admin/AP_SyncServer.h"
#include "NX_Common_V1/NX_Log.h"
#include "platform/win/plat_msgbox.h"

void AP_AnswerUnattendedBoxes() {
  plat::UseSafeMessageBoxDefaults();
  plat::SetMessageBoxHandler([](const plat::MessageBoxCall& call) {
    // Yes keeps the server and its devices' syncs running; after a failed restart on a new port
    // Yes takes back the change that failed.
    if ((call.caption == AP_kServerStopCaption || call.caption == AP_kServerSettingsCaption) &&
        plat::MessageBoxLayout(call.flags) == plat::MB_YESNO) {
      return plat::IDYES;
    }
    return plat::SafeMessageBoxAnswer(call.flags);
  });
}

void AP_InstallKillHook(plat::qb::SimulatedQuickBooks& quickBooks) {
  const char* setting = std::getenv("TOVALO_KILL_AFTER_QB_REQUEST");
  if (setting == nullptr || *setting == '\0') return;
  std::string kind = setting;
  int32_t occurrence = 1;
  // "CustomerAddRq:3" gives the kind "CustomerAddRq" and occurrence 3; without a colon the whole
  // text is the kind and occurrence stays 1.
  const size_t colon = kind.find(':');
  if (colon != std::string::npos) {
    occurrence = static_cast<int32_t>(std::strtol(kind.c_str() + colon + 1, nullptr, 10));
    kind.resize(colon);
  }
  LogPrintf("The program kills itself after the simulated company's request %s number %d.",
            kind.c_str(), static_cast<int>(occurrence));
  // Held by shared_ptr so that copies of the hook count on one counter.
  auto seen = std::make_shared<std::atomic<int32_t>>(0);
  quickBooks.SetServedHook([kind, occurrence, seen](const std::string& request) {
    // The kind is compared first, so requests of other kinds do not advance the counter.
    if (request == kind && ++*seen == occurrence) ::raise(SIGKILL);
  });
}
