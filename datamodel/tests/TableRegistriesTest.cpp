/*
 * Pins the contents and order of the schema table registries. One helper reduces a registry to its
 * ids; the tests compare the device list with a literal order, then hold the user and server
 * registries against the device one. The last test walks every entry of kSchemaKinds to check that
 * ids and names agree across registries.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "datamodel/tests/SchemaDataTesting.h"

namespace {

std::vector<int16_t> Ids(const NX_SchemaTableRow* registry) {
  std::vector<int16_t> ids;
  for (const NX_SchemaTableRow& table : Rows(registry)) ids.push_back(table.id);
  return ids;
}

TEST(TableRegistriesTest, DeviceAndUserRegistriesListTheSameTablesInOrder) {
  const std::vector<int16_t> order = {100,  280,  290,  300,  480,  600,  1100, 1300, 1700, 2100,
                                      2300, 2500, 5500, 5900, 6100, 6300, 6500, 6700, 1500, 7100,
                                      6900, 4100, 4300, 4500, 4700, 5100, 5300, 3700, 3900, 2900,
                                      3000, 3500, 4900, 1900, 3100, 3300, 7150, 7200, 7300, 7500,
                                      7700, 7900, 8100, 8300, 8500, 8700, 8900};
  EXPECT_EQ(Ids(PdaTableRegistry), order);

  auto device = Rows(PdaTableRegistry);
  auto user = Rows(UsrTableRegistry);
  // Fatal on mismatch, because the loop indexes user by the size of device.
  ASSERT_EQ(user.size(), device.size());
  for (size_t i = 0; i < device.size(); ++i) {
    EXPECT_EQ(user[i].id, device[i].id);
    EXPECT_STREQ(user[i].name, device[i].name);
  }
}

TEST(TableRegistriesTest, ServerRegistryPutsItsOwnTablesBeforeTheAccountingTables) {
  auto server = Rows(SvrTableRegistry);
  ASSERT_EQ(server.size(), 47u);
  const std::vector<std::string> own = {"Control",    "UserConfig", "PrintInfo",
                                        "SyncWorker", "Conflict",   "QBCompany"};
  for (size_t i = 0; i < own.size(); ++i) EXPECT_EQ(server[i].name, own[i]);

  // The 41 accounting tables follow in the device order, from Account on.
  auto device = Rows(PdaTableRegistry);
  // Id 1100 stands at index 6 of the device order, which leaves 47 - 6 = 41 tables to compare.
  size_t account = 0;
  while (device[account].id != 1100) ++account;
  ASSERT_EQ(device.size() - account, 41u);
  for (size_t i = 0; i < 41; ++i) {
    EXPECT_EQ(server[own.size() + i].id, device[account + i].id);
    EXPECT_STREQ(server[own.size() + i].name, device[account + i].name);
  }
}

TEST(TableRegistriesTest, ATableHasOneIdAndOneNameEverywhere) {
  std::map<int16_t, std::string> nameOfId;
  for (const SchemaKind& kind : kSchemaKinds) {
    // Fresh for each registry: an id may recur in another registry but not within one.
    std::set<int16_t> ids;
    std::set<std::string> names;
    for (const NX_SchemaTableRow& table : Rows(kind.registry)) {
      EXPECT_TRUE(ids.insert(table.id).second) << kind.name << " " << table.id;
      // Tables are found by name without regard to case.
      EXPECT_TRUE(names.insert(Folded(table.name)).second) << kind.name << " " << table.name;
      // emplace keeps an existing entry, so known holds the name first seen for this id, and the
      // comparison below is case-sensitive.
      auto [known, added] = nameOfId.emplace(table.id, table.name);
      EXPECT_EQ(known->second, table.name) << table.id;
    }
    EXPECT_EQ(ids.size(), 47u) << kind.name;
  }
  // One registry already gives 47 ids, so the others together add just three.
  EXPECT_EQ(nameOfId.size(), 50u);
}

}  // namespace
