// The user's settings accessor: an empty table is told once and gets a record at its defaults;
// values round-trip and a value written elsewhere is read at once; no database reads as
// defaults.
#include <gtest/gtest.h>

#include "NX_Common_V1/NX_Filter.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceDbTesting.h"
#include "platform/os/plat_folders.h"
#include "platform/win/plat_msgbox.h"
#include "testing/MessageBoxScript.h"

namespace {

using tovalo::testing::DeviceDbTest;
using tovalo::testing::MessageBoxScript;

constexpr int32_t kInvoicePermission = 383;
constexpr int32_t kInvoicePrefix = 384;
constexpr int32_t kCompanyName = 310;

class UserConfigTest : public DeviceDbTest {
 protected:
  int32_t Rows() {
    NX_Recordset set(new NX_Filter(m_schema.FindTableById(UCFG_TABLE), -1));
    NX_Status status;
    EXPECT_TRUE(set.OpenDefault(status)) << status.Description().c_str();
    return set.GetCount(status);
  }
};

TEST_F(UserConfigTest, AnEmptyTableIsToldOnceAndGetsARecordAtItsDefaults) {
  AP_UserConfig config;
  {
    MessageBoxScript boxes;
    boxes.Expect("User Configuration", "UserConfigRec is being created on pda!!!!", plat::IDOK);
    config.Init(m_schema);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].owner, 0u);
    EXPECT_EQ(plat::MessageBoxLayout(boxes.Calls()[0].flags), plat::MB_OK);
  }
  MessageBoxScript noBoxes;
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(config.GetInt(kInvoicePermission), 0);
  NX_String prefix;
  config.GetString(kInvoicePrefix, prefix);
  EXPECT_TRUE(prefix.IsEmpty());
}

TEST_F(UserConfigTest, ValuesRoundTripAndAChangeMadeElsewhereIsReadAtOnce) {
  MessageBoxScript boxes;
  boxes.Expect("User Configuration", plat::IDOK);
  AP_UserConfig config;
  config.Init(m_schema);
  config.SetInt(kInvoicePermission, 0x10201);
  config.SetString(kInvoicePrefix, "INV-");
  EXPECT_EQ(config.GetInt(kInvoicePermission), 0x10201);
  NX_String text;
  config.GetString(kInvoicePrefix, text);
  EXPECT_EQ(text, "INV-");

  // A sync rewrites the record through a record set of its own.
  {
    NX_Recordset set(new NX_Filter(m_schema.FindTableById(UCFG_TABLE), UCFG_REC_ID));
    NX_Status status;
    ASSERT_TRUE(set.OpenDefault(status));
    set.FieldById(kCompanyName)->SetString(NX_String("Northwind Traders"));
    set.FieldById(kInvoicePermission)->SetI32(1);
    ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
  }
  config.GetString(kCompanyName, text);
  EXPECT_EQ(text, "Northwind Traders");
  EXPECT_EQ(config.GetInt(kInvoicePermission), 1);
  EXPECT_EQ(Rows(), 1);
}

// A device root that cannot hold the database: gets answer the defaults, sets change nothing,
// and no box is shown.
TEST_F(UserConfigTest, NoDatabaseReadsAsDefaults) {
  const std::string notAFolder = m_device.Temp().WriteFile("plain-file", "");
  plat::SetDeviceRoot(notAFolder);
  MessageBoxScript noBoxes;
  AP_UserConfig config;
  config.Init(m_schema);
  config.SetInt(kInvoicePermission, 7);
  EXPECT_EQ(config.GetInt(kInvoicePermission), 0);
  NX_String text("x");
  config.GetString(kInvoicePrefix, text);
  EXPECT_TRUE(text.IsEmpty());
  NX_Recordset set;
  EXPECT_FALSE(config.OpenRecord(set));
}

}  // namespace
