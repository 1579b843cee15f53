// The record checks the editors share, on device databases made by the builder: the state or
// province code of an address, the unique name of a customer, item or vendor, and the keyed
// lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_RecordChecks.h"
#include "Pda/core/tests/DeviceDbTesting.h"
#include "platform/os/plat_folders.h"
#include "platform/win/plat_msgbox.h"
#include "testing/FaultyFiles.h"
#include "testing/MessageBoxScript.h"
#include "testing/device/DeviceDbBuilder.h"

namespace {

using tovalo::testing::DeviceDbBuilder;
using tovalo::testing::DeviceDbTest;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::Origin;

constexpr int32_t kCustomer = 1900;
constexpr int32_t kCustomerRecId = 1901;
constexpr int32_t kCustomerFullName = 1910;
constexpr int32_t kVendor = 6900;
constexpr int32_t kVendorRecId = 6901;
constexpr int32_t kVendorName = 6909;
constexpr int32_t kServiceItem = 4900;
constexpr int32_t kServiceRecId = 4901;
constexpr int32_t kServiceFullName = 4911;

// A code is valid when it is one whole code of its country's list, in any letter case; the
// empty text, and any text of a country without a list, are valid.
TEST(StateCodeTest, ACodeIsValidWhenItIsOneWholeCodeOfItsCountry) {
  struct Row {
    int32_t country;
    const char* text;
    bool valid;
  };
  const Row rows[] = {
      {840, "NY", true},  {840, "ny", true},   {840, "Wy", true},  {840, "AK", true},
      {840, "WY", true},  {840, "PR", true},   {840, "ON", false}, {840, "A", false},
      {840, "K,A", false}, {840, "AK,AL", false}, {840, "NYC", false}, {840, " NY", false},
      {840, "", true},    {124, "on", true},   {124, "ON", true},  {124, "AB", true},
      {124, "YT", true},  {124, "NY", false},  {124, "NSW", false}, {124, "B,M", false},
      {124, "N", false},  {124, "", true},     {36, "NSW", true},  {36, "anything", true},
      {0, "x", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IsValidStateCode(row.country, row.text), row.valid)
        << "country " << row.country << " text '" << row.text << "'";
  }
}

// Both lists hold every code they name, and nothing between two codes.
TEST(StateCodeTest, EveryCodeOfBothListsIsValidForItsCountryOnly) {
  const std::string us =
      "AK,AL,AZ,AR,CA,CO,CT,DE,DC,FM,FL,GA,GU,HI,ID,IL,IN,IA,KS,KY,LA,ME,MH,MD,MA,MI,MN,MS,MO,MT,"
      "NE,NV,NH,NJ,NM,NY,NC,ND,MP,OH,OK,OR,PW,PA,PR,RI,SC,SD,TN,TX,UT,VT,VI,VA,WA,WV,WI,WY";
  const std::string canada = "AB,BC,MB,NB,NF,NT,NS,NU,ON,PE,QC,SK,YT";
  for (const auto& [country, list, other] :
       {std::tuple{840, us, canada}, std::tuple{124, canada, us}}) {
    for (size_t start = 0; start < list.size(); start += 3) {
      const std::string code = list.substr(start, 2);
      const int32_t otherCountry = country == 840 ? 124 : 840;
      EXPECT_TRUE(IsValidStateCode(country, code.c_str())) << code;
      // NT (Canada) is no US code, and no Canadian code is a US one except by chance: check by
      // the other list itself.
      EXPECT_EQ(IsValidStateCode(otherCountry, code.c_str()),
                ("," + other + ",").find("," + code + ",") != std::string::npos)
          << code;
    }
  }
}

class RecordChecksTest : public DeviceDbTest {
 protected:
  DeviceDbBuilder m_db;
};

TEST_F(RecordChecksTest, AUniqueNameIsTheRecordsOwnOrNoOnesAtAll) {
  const int32_t acme = m_db.AddCustomer("Acme");
  const int32_t store = m_db.AddJob(acme, "Store 5");
  m_db.AddCustomer("Old Name", {{"IsActive", "0"}});
  MessageBoxScript noBoxes;
  NX_Status status;
  // The record itself, saved again under its name.
  EXPECT_TRUE(CheckUniqueName(status, kCustomer, kCustomerRecId, acme, kCustomerFullName,
                              "Acme", "customer"));
  EXPECT_TRUE(CheckUniqueName(status, kCustomer, kCustomerRecId, store, kCustomerFullName,
                              "Acme:Store 5", "customer"));
  // A name no one has; a job's full name is not its own name; an inactive record is not in
  // the name index.
  EXPECT_TRUE(CheckUniqueName(status, kCustomer, kCustomerRecId, 0, kCustomerFullName, "Acme Ltd",
                              "customer"));
  EXPECT_TRUE(CheckUniqueName(status, kCustomer, kCustomerRecId, 0, kCustomerFullName, "Store 5",
                              "customer"));
  EXPECT_TRUE(CheckUniqueName(status, kCustomer, kCustomerRecId, 0, kCustomerFullName, "Old Name",
                              "customer"));
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_TRUE(noBoxes.Calls().empty());
}

// Another record's name, also in another letter case, is refused in the box that names the
// kind twice; the status stays clear, so the save only stops.
TEST_F(RecordChecksTest, AnotherRecordsNameIsRefusedWhateverItsCase) {
  const int32_t acme = m_db.AddCustomer("Acme");
  m_db.AddJob(acme, "Store 5");
  const int32_t supply = m_db.AddVendor("Maple Supply");
  m_db.AddItem(ItemKind::ItemService, "Labour");
  struct Row {
    int32_t table;
    int32_t recIdField;
    int32_t nameField;
    const char* name;
    const char* kind;
  };
  const Row rows[] = {
      {kCustomer, kCustomerRecId, kCustomerFullName, "Acme", "customer"},
      {kCustomer, kCustomerRecId, kCustomerFullName, "ACME:store 5", "customer"},
      {kVendor, kVendorRecId, kVendorName, "maple supply", "vendor"},
      {kServiceItem, kServiceRecId, kServiceFullName, "LABOUR", "item"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MessageBoxScript boxes;
    const std::string text = std::string("The ") + row.kind + " name must be unique.  A " +
                             row.kind + " with the same name already exists.";
    boxes.Expect("Unique name required", text, plat::IDOK);
    NX_Status status;
    EXPECT_FALSE(CheckUniqueName(status, row.table, row.recIdField, 0x40000001, row.nameField,
                                 row.name, row.kind));
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].owner, 0u);
    EXPECT_EQ(plat::MessageBoxLayout(boxes.Calls()[0].flags), plat::MB_OK);
  }
  // The vendor itself under another case of its own name passes.
  MessageBoxScript noBoxes;
  NX_Status status;
  EXPECT_TRUE(CheckUniqueName(status, kVendor, kVendorRecId, supply, kVendorName, "MAPLE SUPPLY",
                              "vendor"));
}

// A database that cannot be opened answers false with the failure in the status and no box;
// so does a table or field that does not exist.
TEST_F(RecordChecksTest, AFailureToOpenAnswersFalseWithTheStatus) {
  m_db.AddCustomer("Acme");
  {
    MessageBoxScript noBoxes;
    NX_Status status;
    EXPECT_FALSE(CheckUniqueName(status, 12345, 12346, 0, 12350, "Acme", "customer"));
    EXPECT_TRUE(status.Failed());
    NX_Status fieldStatus;
    EXPECT_FALSE(CheckUniqueName(fieldStatus, kCustomer, kCustomerRecId, 0, 1999, "Acme",
                                 "customer"));
    EXPECT_TRUE(fieldStatus.Failed());
  }
  const std::string notAFolder = m_device.Temp().WriteFile("plain-file", "");
  plat::SetDeviceRoot(notAFolder);
  MessageBoxScript noBoxes;
  NX_Status status;
  EXPECT_FALSE(CheckUniqueName(status, kCustomer, kCustomerRecId, 0, kCustomerFullName, "Acme",
                               "customer"));
  EXPECT_TRUE(status.Failed());
}

// A read of the device database fails at every point of the check in turn: the check answers
// false with the failure in its status and no box, or, when the fault came after its reads, the
// answer it gives without faults. It never lets a duplicate pass.
TEST_F(RecordChecksTest, AReadFailingAnywhereNeverLetsADuplicatePass) {
  const int32_t acme = m_db.AddCustomer("Acme");
  for (int32_t i = 0; i < 20; ++i) m_db.AddJob(acme, "Job " + std::to_string(i));
  std::vector<std::string> captions;
  const plat::MessageBoxHandler previous =
      plat::SetMessageBoxHandler([&captions](const plat::MessageBoxCall& call) {
        captions.push_back(call.caption);
        return plat::IDOK;
      });
  int32_t failures = 0;
  bool reachedTheEnd = false;
  for (int read = 1; read < 400 && !reachedTheEnd; ++read) {
    for (const std::string name : {"ACME:JOB 7", "Acme:Job 70"}) {
      SCOPED_TRACE(testing::Message() << "read " << read << " " << name);
      const bool duplicate = name == "ACME:JOB 7";
      captions.clear();
      tovalo::testing::FaultyFiles faults("Tovalo.mrx");
      faults.ShortRead(read, 0);
      NX_Status status;
      const bool unique = CheckUniqueName(status, kCustomer, kCustomerRecId, 0, kCustomerFullName,
                                          name.c_str(), "customer");
      if (status.Failed()) {
        ++failures;
        EXPECT_FALSE(unique);
        EXPECT_TRUE(captions.empty());
        continue;
      }
      EXPECT_EQ(unique, !duplicate);
      EXPECT_EQ(captions, duplicate ? std::vector<std::string>{"Unique name required"}
                                    : std::vector<std::string>{});
      reachedTheEnd = reachedTheEnd || faults.Reads() < read;
    }
  }
  plat::SetMessageBoxHandler(previous);
  EXPECT_TRUE(reachedTheEnd);
  EXPECT_GT(failures, 0);
}

// The keyed lookup stands the set on the record (a hit, by RecId or by another indexed key),
// answers false with the status clear on a miss and false with the status set on a failure.
TEST_F(RecordChecksTest, SeekRecordHitsMissesAndFails) {
  const int32_t acme = m_db.AddCustomer("Acme");
  const int32_t store = m_db.AddJob(acme, "Store 5");
  m_db.AddCustomer("Beta");
  {
    NX_Status status;
    NX_Recordset set;
    ASSERT_TRUE(SeekRecord(status, set, kCustomer, kCustomerRecId, store));
    EXPECT_EQ(set.FieldById(kCustomerFullName)->Text(), "Acme:Store 5");
    // By the parent index: the first job of Acme.
    ASSERT_TRUE(SeekRecord(status, set, kCustomer, 1912, acme));
    EXPECT_EQ(set.FieldById(kCustomerRecId)->GetI32(), store);
    EXPECT_TRUE(status.IsGood());

    EXPECT_FALSE(SeekRecord(status, set, kCustomer, kCustomerRecId, 0x40000000));
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();

    EXPECT_FALSE(SeekRecord(status, set, 12345, 12346, acme));
    EXPECT_TRUE(status.Failed());
    NX_Status fieldStatus;
    EXPECT_FALSE(SeekRecord(fieldStatus, set, kCustomer, 1999, acme));
    EXPECT_TRUE(fieldStatus.Failed());
  }  // the database is closed again

  const std::string notAFolder = m_device.Temp().WriteFile("plain-file", "");
  plat::SetDeviceRoot(notAFolder);
  NX_Status openStatus;
  NX_Recordset other;
  EXPECT_FALSE(SeekRecord(openStatus, other, kCustomer, kCustomerRecId, acme));
  EXPECT_TRUE(openStatus.Failed());
}

}  // namespace
