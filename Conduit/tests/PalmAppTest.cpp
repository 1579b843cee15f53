// The simulated Palm application: device work marks what it creates and changes, and its start
// merges the parked transfer data.
#include "Conduit/tests/ConduitTestSupport.h"
#include "testing/palm/PalmApp.h"
#include "NX_Common_V1/NX_Filter.h"
#include "tools/palmstore/PalmStoreReader.h"

namespace {

using namespace conduittest;
using tovalo::testing::PalmApp;

class PalmAppTest : public PalmAdminTest {};

TEST_F(PalmAppTest, NewPalmsHandOutIdsFromTheFirstDeviceId) {
  NX_Status status;
  PalmApp app(PdaSchema);
  ASSERT_TRUE(app.CreateControl(status)) << status.Description().c_str();
  EXPECT_EQ(app.NextRecId(status), tovalo::testing::kPalmFirstDeviceRecId);
  const int32_t customer = app.AddCustomer(status, "Harbour Bakery");
  EXPECT_EQ(customer, tovalo::testing::kPalmFirstDeviceRecId) << status.Description().c_str();
}

}  // namespace
