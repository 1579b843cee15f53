#include "Pda/core/AP_Screens.h"

void AP_AddResources(plat::HINSTANCE) {
  // No screen has resources yet; each adds its own here.
}

const std::vector<NX_ScreenInfo>& AP_Screens() {
  static const std::vector<NX_ScreenInfo> screens;
  return screens;
}
