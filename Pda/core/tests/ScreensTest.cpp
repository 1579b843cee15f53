// Every screen of the handheld, held to its resources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pda/core/AP_Screens.h"
#include "platform/win/plat_resources.h"

namespace {

TEST(ScreensTest, EveryScreenAgreesWithItsResources) {
  plat::HINSTANCE module = plat::CreateResourceModule("handheld-screens");
  AP_AddResources(module);
  EXPECT_EQ(NX_CheckScreens(module, AP_Screens()), std::vector<std::string>{});
}

}  // namespace
