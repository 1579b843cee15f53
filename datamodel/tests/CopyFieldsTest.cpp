// The copy flag of the device dictionary: it marks exactly the fields of the copy lists, every
// listed id is a device field of its table, and only the device dictionary carries it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "datamodel/CopyFields.h"
#include "datamodel/tests/SchemaDataTesting.h"
#include "testing/JobFieldNames.h"

namespace {

std::set<std::string> FlaggedNames(int16_t tableId) {
  std::set<std::string> names;
  for (const NX_SchemaFieldRow& row : Rows(PdaFieldDictionary)) {
    if (row.tableId == tableId && (row.flags & AP_FIELD_COPY)) names.insert(row.name);
  }
  return names;
}

std::set<int16_t> DeviceFieldIds(int16_t tableId) {
  std::set<int16_t> ids;
  for (const NX_SchemaFieldRow& row : Rows(PdaFieldDictionary)) {
    if (row.tableId == tableId) ids.insert(row.fieldId);
  }
  return ids;
}

TEST(CopyFieldsTest, EveryListedIdIsADeviceFieldOfItsTable) {
  for (const AP_CopyList& list : AP_CopyLists) {
    const std::set<int16_t> fields = DeviceFieldIds(list.tableId);
    ASSERT_FALSE(fields.empty()) << list.tableId;
    for (int16_t id : list.fieldIds) EXPECT_TRUE(fields.count(id)) << list.tableId << " " << id;
  }
}

// A new job takes over these customer fields and no others (not the name, parent, level,
// balances or job fields).
TEST(CopyFieldsTest, ACustomerCopyTakesTheJobFieldsOnly) {
  EXPECT_EQ(FlaggedNames(1900), tovalo::testing::JobFieldNames());
}

// A transaction copy takes the whole record but what identifies, dates, numbers, prints or
// signs the old transaction.
TEST(CopyFieldsTest, ATransactionCopyLeavesOutWhatBelongsToTheOldTransaction) {
  struct Case {
    int16_t tableId;
    std::set<std::string> leftOut;
  };
  const std::set<std::string> header = {"RecId",     "SyncFlags", "TxnNumber",
                                        "TxnDate",   "RefNumber", "DueDate",
                                        "IsPrinted", "KeepOpen",  "IsToBePrinted"};
  auto with = [](std::set<std::string> names, std::initializer_list<const char*> more) {
    names.insert(more.begin(), more.end());
    return names;
  };
  const Case cases[] = {
      {7300, with(header, {"ShipDate"})},
      {7700, with(header, {"Signature"})},
      {8100, with(header, {"ShipDate", "AppliedAmount", "BalanceRemaining",
                           "SuggestedDiscountAmount", "SuggestedDiscountDate", "Signature"})},
      {8500, with(header, {"ExpectedDate"})},
      {7500, {"RecId", "SyncFlags", "HeaderRef_RecId", "ServiceDate"}},
      {7900, {"RecId", "SyncFlags", "HeaderRef_RecId"}},
      {8300, {"RecId", "SyncFlags", "HeaderRef_RecId", "ServiceDate"}},
      {8700, {"RecId", "SyncFlags", "HeaderRef_RecId", "ServiceDate"}},
  };
  for (const Case& c : cases) {
    std::set<std::string> expected;
    for (const NX_SchemaFieldRow& row : Rows(PdaFieldDictionary)) {
      if (row.tableId == c.tableId && !c.leftOut.count(row.name)) expected.insert(row.name);
    }
    EXPECT_EQ(FlaggedNames(c.tableId), expected) << c.tableId;
  }
}

TEST(CopyFieldsTest, OnlyTheDeviceDictionaryCarriesTheFlagAndOnlyOnListedTables) {
  std::set<int16_t> listed;
  for (const AP_CopyList& list : AP_CopyLists) listed.insert(list.tableId);
  for (const NX_SchemaFieldRow& row : Rows(PdaFieldDictionary)) {
    if (!listed.count(row.tableId)) {
      EXPECT_EQ(row.flags & AP_FIELD_COPY, 0) << row.fieldId;
    }
  }
  for (const NX_SchemaFieldRow* dictionary : {UsrFieldDictionary, SvrFieldDictionary}) {
    for (const NX_SchemaFieldRow& row : Rows(dictionary)) {
      EXPECT_EQ(row.flags & AP_FIELD_COPY, 0) << row.fieldId;
    }
  }
}

TEST(CopyFieldsTest, IdentitiesOfTheDesktopAreNeverCopied) {
  EXPECT_FALSE(AP_IsCopiedField(8100, 8105, "TxnID"));
  EXPECT_FALSE(AP_IsCopiedField(8300, 8306, "TxnLineID"));
  EXPECT_TRUE(AP_IsCopiedField(8100, 8110, "CustomerRef_RecId"));
  EXPECT_FALSE(AP_IsCopiedField(6900, 6909, "Name"));
}

}  // namespace
