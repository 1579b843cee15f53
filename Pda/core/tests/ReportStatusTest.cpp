/*
 * Checks how a status is reported: a good one answers true without a box, while a failed one shows
 * its description in a topmost box with only an OK button and answers false.
 */
#include <gtest/gtest.h>

#include "NX_Common_V1/NX_Status.h"
#include "Pda/core/AP_MessageBox.h"
#include "platform/win/plat_msgbox.h"
#include "testing/MessageBoxScript.h"

namespace {

using tovalo::testing::MessageBoxScript;

TEST(ReportStatusTest, AFailureIsShownWithoutOwnerOrCaptionAndAnswersFalse) {
  MessageBoxScript boxes;
  NX_Status good;
  EXPECT_TRUE(AP_ReportStatus(good));

  NX_Status failed;
  failed.SetDescription("Unable to open table 300.");
  // Expected only now, so the good status above had no box to use.
  boxes.Expect("", "Unable to open table 300.", plat::IDOK);
  EXPECT_FALSE(AP_ReportStatus(failed));
  ASSERT_EQ(boxes.Calls().size(), 1u);
  EXPECT_EQ(boxes.Calls()[0].owner, 0u);
  EXPECT_EQ(plat::MessageBoxLayout(boxes.Calls()[0].flags), plat::MB_OK);
  EXPECT_TRUE(boxes.Calls()[0].flags & plat::MB_TOPMOST);
}

}  // namespace
