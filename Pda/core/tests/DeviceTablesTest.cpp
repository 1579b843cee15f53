// Every table of the device schema opens through its opener in a fresh device database, and a
// record put into it is found through the RecId index and through each index the handheld's
// screens order or search by: a seek by the record's own keys, or for a lookup index a
// case-insensitive prefix of its key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbIndex.h"
#include "NX_Common_V1/NX_Filter.h"
#include "Pda/core/tests/DeviceDbTesting.h"
#include "datamodel/TableIndexes.h"
#include "datamodel/TableRegistries.h"

namespace {

using tovalo::testing::DeviceDbTest;

// The indexes the screens use, beside each table's RecId index. The Accounts list orders by
// FullName (1110) and AccountType (1115); the device file has no Name index (1109).
struct ScreenIndexes {
  int16_t tableId;
  std::vector<int16_t> ids;
};
const ScreenIndexes kScreenIndexes[] = {
    {1100, {1110, 1115}},
    {1900, {1969}},
    {6900, {6909, 6947}},
    {6300, {6309}},
    {7300, {7311, 7313, 7314, 7319, 7320, 7352, 7361, 7362, 7363}},
    {7700, {7710, 7712, 7713, 7716, 7717, 7738, 7747, 7748, 7749}},
    {8100, {8110, 8112, 8113, 8118, 8119, 8146, 8164, 8165, 8166}},
    {8500, {8510, 8511, 8517, 8518, 8540, 8546, 8547}},
    {8900, {8909, 8911, 8912, 8913}},
    {3300, {3305}},
    {2900, {2913, 2910, 2911, 2909, 2939, 2940, 2938}},
    {3000, {3013, 3010, 3011, 3009, 3039, 3040, 3038}},
    {3500, {3513, 3510, 3511, 3509, 3538, 3539, 3537}},
    {4900, {4913, 4910, 4911, 4909, 4938, 4939, 4937}},
    {3100, {3109, 3112}},
    {3700, {3709, 3710, 3736, 3737}},
    {3900, {3909}},
    {4100, {4109}},
    {4300, {4309}},
    {5300, {5309}},
    {5100, {5109, 5110}},
};

std::vector<int16_t> IndexesToSeek(int16_t tableId) {
  std::vector<int16_t> ids{static_cast<int16_t>(tableId + 1)};
  for (const ScreenIndexes& row : kScreenIndexes) {
    if (row.tableId == tableId) ids.insert(ids.end(), row.ids.begin(), row.ids.end());
  }
  return ids;
}

const AP_IndexDef* FindDef(int16_t tableId, int16_t indexId) {
  for (const AP_IndexDef& def : AP_IndexesOf(DB_P, tableId)) {
    if (def.id == indexId) return &def;
  }
  return nullptr;
}

class DeviceTablesTest : public DeviceDbTest, public ::testing::WithParamInterface<int16_t> {
 protected:
  // A record with a value in every field (the active flags set), RecId 0x40000001.
  void AddFilledRecord(NX_SchemaTable& table) {
    NX_Recordset set(new NX_Filter(&table, -1));
    NX_Status status;
    ASSERT_TRUE(set.OpenDefault(status)) << status.Description().c_str();
    set.AddNew(status);
    NX_SchemaIterator<NX_SchemaField> fields;
    for (table.GetFieldIterator(fields); fields.Get(); fields.Next()) {
      NX_FieldValue* value = set.FieldByDef(fields.Get());
      ASSERT_NE(value, nullptr);
      switch (fields.Get()->GetType()) {
        case NX_FT_TEXT:
          value->SetString(NX_String("Alpha"));
          break;
        case NX_FT_BOOL:
          value->SetBool(true);
          break;
        case NX_FT_DECIMAL:
        case NX_FT_DOUBLE:
          value->SetDouble(12.5);
          break;
        case NX_FT_BLOB:
          break;
        default:
          value->SetI32(fields.Get()->GetId() == table.GetId() + 1 ? 0x40000001 : 1);
      }
    }
    ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
  }
};

TEST_P(DeviceTablesTest, OpensAndFindsItsRecordThroughEachIndex) {
  NX_SchemaTable* table = m_schema.FindTableById(GetParam());
  ASSERT_NE(table, nullptr);
  SCOPED_TRACE(table->GetName());
  AddFilledRecord(*table);

  for (int16_t indexId : IndexesToSeek(GetParam())) {
    SCOPED_TRACE(indexId);
    const AP_IndexDef* def = FindDef(GetParam(), indexId);
    ASSERT_NE(def, nullptr) << "the opener does not build the index";
    const bool lookup =
        def->kind == AP_IndexKind::kLookup || def->kind == AP_IndexKind::kLookupActive;
    // A lookup orders only what a look-for filter selects: it is searched by prefix.
    NX_Recordset set(new NX_Filter(table, lookup ? GetParam() + 1 : indexId));
    NX_Status status;
    ASSERT_TRUE(set.OpenDefault(status)) << status.Description().c_str();
    ASSERT_FALSE(set.IsEOF()) << "the index does not hold the record";

    if (lookup) {
      NX_DbIndex* index = set.GetTable()->FindIndex(indexId);
      ASSERT_NE(index, nullptr);
      auto* prefixes = static_cast<NX_DbIndexLookup*>(index);
      ASSERT_GT(prefixes->SubIndexCount(), 1);
      int32_t hint = -1;
      EXPECT_EQ(prefixes->SubIndex(1)->CountForPrefix(status, NX_String("aL"), &hint), 1);
      hint = -1;
      EXPECT_EQ(prefixes->SubIndex(1)->CountForPrefix(status, NX_String("Be"), &hint), 0);
      EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
      continue;
    }
    const NX_FieldValue* keys[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < 3 && def->keys.fields[k] != 0; ++k) {
      keys[k] = set.FieldById(def->keys.fields[k]);
      ASSERT_NE(keys[k], nullptr);
    }
    set.MoveLast(status);
    EXPECT_TRUE(set.Seek(status, keys[0], keys[1], keys[2]));
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    EXPECT_EQ(set.FieldById(GetParam() + 1)->GetI32(), 0x40000001);
  }
}

std::vector<int16_t> DeviceTableIds() {
  std::vector<int16_t> ids;
  for (const NX_SchemaTableRow& row : PdaTableRegistry) {
    if (!NX_IsEndRow(row)) ids.push_back(row.id);
  }
  return ids;
}

INSTANTIATE_TEST_SUITE_P(Device, DeviceTablesTest, ::testing::ValuesIn(DeviceTableIds()),
                         [](const auto& info) { return 'T' + std::to_string(info.param); });

TEST(DeviceTablesListTest, TheDeviceSchemaHoldsTheFortySevenTablesOfTheRegistry) {
  EXPECT_EQ(DeviceTableIds().size(), 47u);
}

}  // namespace
