/*
 * Puts names under a temporary folder, which the handheld build also makes its device root until
 * the destructor body runs, before m_temp goes.
 */
#include "testing/SystemFolder.h"

#include "platform/os/plat_folders.h"

namespace tovalo::testing {

SystemFolder::SystemFolder() {
#ifdef NX_BUILD_PDA
  plat::SetDeviceRoot(m_temp.Path());
#endif
}

SystemFolder::~SystemFolder() {
#ifdef NX_BUILD_PDA
  plat::SetDeviceRoot("");
#endif
}

std::string SystemFolder::Path(const std::string& name) const {
#ifdef NX_BUILD_PDA
  return "\\" + name;
#else
  return m_temp.Path() + "/" + name;
#endif
}

}  // namespace tovalo::testing
