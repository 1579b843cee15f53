// The indexes against a model: random inserts, updates (key changes, and flag changes that move
// a record in or out of the active-only indexes) and removals on a table that carries one index
// of every kind. After every step each index row is compared with what the model says it must
// hold; every few hundred steps the file is closed and opened again, the stored records are
// compared with the model, and record sets read the table through every kind of cursor.
//
// The run is seeded and short; TOVALO_MODEL_STEPS and TOVALO_MODEL_SEED make a longer one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Recordset.h"
#include "testing/DbContactTable.h"
#include "testing/DbTestSupport.h"

namespace {

using namespace tovalo::testing;
namespace ct = tovalo::testing::contact;

struct Contact {
  int32_t recId = 0;
  std::string name;
  int32_t code = 0;
  bool active = false;
  std::string city;
  std::string notes;
};

int32_t EnvNumber(const char* name, int32_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

std::string Prefix(const std::string& text, int32_t level) {
  return text.substr(0, std::min<size_t>(text.size(), static_cast<size_t>(level)));
}

class DbIndexModelTest : public ::testing::Test {
 protected:
  DbIndexModelTest() : m_random(static_cast<uint32_t>(EnvNumber("TOVALO_MODEL_SEED", 7))) {
    AddContactTable(m_rows);
    m_schemaTable = &m_rows.TableById(ct::kTable);
    m_path = m_folder.SystemPath("model.mrx");
  }

  void OpenTable() {
    NX_Status status;
    NX_DbDbTableCreate reference(m_schemaTable, m_path, true);
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    m_table = OpenContact(status, reference);
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  }

  void CloseTable() {
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    m_table = nullptr;
  }

  // ---- random changes ----

  std::string RandomText(const char* alphabet, int32_t longest) {
    const int32_t length = static_cast<int32_t>(m_random() % static_cast<uint32_t>(longest + 1));
    const std::string letters(alphabet);
    std::string text;
    for (int32_t i = 0; i < length; ++i) text += letters[m_random() % letters.size()];
    return text;
  }

  void Randomize(Contact& contact, bool all) {
    // Few letters and short texts, so that keys and prefixes repeat in every letter case.
    if (all || m_random() % 2) contact.name = RandomText("aAbB", 3);
    if (all || m_random() % 3 == 0) contact.code = static_cast<int32_t>(m_random() % 7) - 3;
    if (all || m_random() % 3 == 0) contact.active = m_random() % 3 != 0;
    if (all || m_random() % 4 == 0) contact.city = RandomText("xX", 1);
    if (all || m_random() % 2) contact.notes = RandomText("notes", 6);
    // Now and then a record larger than a first read of its slot.
    if (m_random() % 16 == 0) contact.notes.assign(1000 + m_random() % 1000, 'n');
  }

  void Store(NX_Record& record, const Contact& contact) {
    record.FieldById(ct::kRecId, true)->SetI32(contact.recId);
    record.FieldById(ct::kName, true)->SetString(contact.name.c_str());
    record.FieldById(ct::kCode, true)->SetI32(contact.code);
    record.FieldById(ct::kActive, true)->SetBool(contact.active);
    record.FieldById(ct::kCity, true)->SetString(contact.city.c_str());
    record.FieldById(ct::kNotes, true)->SetString(contact.notes.c_str());
  }

  void InsertOne() {
    Contact contact;
    contact.recId = ++m_lastRecId;
    Randomize(contact, true);
    NX_Status status;
    NX_Record record(m_table.Get());
    Store(record, contact);
    ASSERT_TRUE(m_table->Insert(status, record)) << status.Description().c_str();
    m_model[NX_DbTable::UniqueIdOf(record)] = contact;
  }

  int32_t AnySlot() {
    auto it = m_model.begin();
    std::advance(it, static_cast<long>(m_random() % m_model.size()));
    return it->first;
  }

  void UpdateOne() {
    const int32_t slotId = AnySlot();
    Contact contact = m_model[slotId];
    Randomize(contact, false);
    NX_Status status;
    NX_Record record(m_table.Get());
    record.FieldByDef(NX_DbTable_UniqueId(), true)->SetU32(static_cast<uint32_t>(slotId));
    // Only some fields: the others keep their stored values.
    if (m_random() % 2) {
      Store(record, contact);
    } else {
      record.FieldById(ct::kName, true)->SetString(contact.name.c_str());
      record.FieldById(ct::kActive, true)->SetBool(contact.active);
      contact.code = m_model[slotId].code;
      contact.city = m_model[slotId].city;
      contact.notes = m_model[slotId].notes;
    }
    ASSERT_TRUE(m_table->Update(status, record)) << status.Description().c_str();
    m_model[slotId] = contact;
  }

  void RemoveOne() {
    const int32_t slotId = AnySlot();
    NX_Status status;
    NX_Record record(m_table.Get());
    ASSERT_TRUE(m_table->Read(status, slotId, record)) << status.Description().c_str();
    ASSERT_TRUE(m_table->Remove(status, record)) << status.Description().c_str();
    m_model.erase(slotId);
  }

  // ---- what the rows must hold ----

  std::vector<uint32_t> Row(int32_t position) { return IndexRowEntries(*m_table, position); }

  // The row holds exactly the wanted records, in an order the comparison allows.
  void ExpectOrdered(const char* what, const std::vector<uint32_t>& row,
                     const std::set<int32_t>& wanted,
                     const std::function<int32_t(const Contact&, const Contact&)>& compare) {
    std::set<int32_t> held;
    for (uint32_t slotId : row) held.insert(static_cast<int32_t>(slotId));
    ASSERT_EQ(held.size(), row.size()) << what << ": a slot id twice";
    ASSERT_EQ(held, wanted) << what;
    for (size_t i = 1; i < row.size(); ++i) {
      ASSERT_LE(
          compare(m_model[static_cast<int32_t>(row[i - 1])], m_model[static_cast<int32_t>(row[i])]),
          0)
          << what << ": out of order at " << i;
    }
  }

  // The value row of a 32-bit index carries the first key of each record.
  void ExpectValues(const char* what, const std::vector<uint32_t>& ids,
                    const std::vector<uint32_t>& values, int32_t Contact::*key) {
    ASSERT_EQ(ids.size(), values.size()) << what;
    for (size_t i = 0; i < ids.size(); ++i) {
      ASSERT_EQ(static_cast<int32_t>(values[i]), m_model[static_cast<int32_t>(ids[i])].*key)
          << what << " at " << i;
    }
  }

  // Where the runs of a source row start, runs being equal by the comparison.
  std::vector<uint32_t> RunStarts(const std::vector<uint32_t>& source,
                                  const std::function<bool(const Contact&, const Contact&)>& same) {
    std::vector<uint32_t> starts;
    for (size_t i = 0; i < source.size(); ++i) {
      if (i == 0 || !same(m_model[static_cast<int32_t>(source[i - 1])],
                          m_model[static_cast<int32_t>(source[i])])) {
        starts.push_back(static_cast<uint32_t>(i));
      }
    }
    return starts;
  }

  void CheckRows() {
    std::set<int32_t> all;
    std::set<int32_t> active;
    for (const auto& [slotId, contact] : m_model) {
      all.insert(slotId);
      if (contact.active) active.insert(slotId);
    }
    auto byName = [](const Contact& a, const Contact& b) { return CompareNoCase(a.name, b.name); };
    auto order = [](int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); };

    const std::vector<uint32_t> recIds = Row(ct::kRecIdRows);
    ExpectOrdered("RecId", recIds, all,
                  [&](const Contact& a, const Contact& b) { return order(a.recId, b.recId); });
    ExpectValues("RecId values", recIds, Row(ct::kRecIdRows + 1), &Contact::recId);

    const std::vector<uint32_t> names = Row(ct::kNameRow);
    ExpectOrdered("Name", names, all, byName);

    ExpectOrdered("City, Code", Row(ct::kCityCodeRow), all,
                  [&](const Contact& a, const Contact& b) {
                    const int32_t result = CompareNoCase(a.city, b.city);
                    return result != 0 ? result : order(a.code, b.code);
                  });

    const std::vector<uint32_t> codes = Row(ct::kCodeNameRows);
    ExpectOrdered("Code, Name", codes, all, [&](const Contact& a, const Contact& b) {
      const int32_t result = order(a.code, b.code);
      return result != 0 ? result : CompareNoCase(a.name, b.name);
    });
    ExpectValues("Code values", codes, Row(ct::kCodeNameRows + 1), &Contact::code);

    const std::vector<uint32_t> activeNames = Row(ct::kActiveNameRow);
    ExpectOrdered("active Name", activeNames, active, byName);

    EXPECT_EQ(Row(ct::kDistinctRow),
              RunStarts(names, [](const Contact& a,
                                  const Contact& b) { return CompareNoCase(a.name, b.name) == 0; }))
        << "distinct Name";
    auto samePrefix = [](int32_t level) {
      return [level](const Contact& a, const Contact& b) {
        return CompareNoCase(Prefix(a.name, level), Prefix(b.name, level)) == 0;
      };
    };
    EXPECT_EQ(Row(ct::kLikeRow), RunStarts(names, samePrefix(ct::kLikeLevel))) << "like Name";
    for (int32_t level = 1; level <= ct::kLookupLevels; ++level) {
      EXPECT_EQ(Row(ct::kLookupRows + level - 1), RunStarts(activeNames, samePrefix(level)))
          << "lookup level " << level;
    }
  }

  // ---- reading through record sets ----

  // The record ids a record set reads from first to last.
  std::vector<int32_t> ReadAll(NX_FilterWhere* where, int32_t orderBy) {
    NX_Status status;
    NX_Recordset set(new NX_Filter(m_schemaTable, where, orderBy));
    NX_DbDbTableCreate reference(m_schemaTable, m_path, true);
    EXPECT_TRUE(set.Open(status, reference)) << status.Description().c_str();
    std::vector<int32_t> recIds;
    EXPECT_EQ(set.GetCount(status), set.IsBOF() ? 0 : set.GetCount(status));
    for (; status.IsGood() && !set.IsEOF() && !set.IsBOF(); set.MoveNext(status)) {
      recIds.push_back(set.FieldById(ct::kRecId)->GetI32());
    }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return recIds;
  }

  std::vector<int32_t> RecIdsOf(const std::vector<uint32_t>& slotIds) {
    std::vector<int32_t> recIds;
    for (uint32_t slotId : slotIds) recIds.push_back(m_model[static_cast<int32_t>(slotId)].recId);
    return recIds;
  }

  NX_FilterWhereExact* Where(int32_t fieldId, const std::function<void(NX_FieldValue&)>& set) {
    NX_FieldValue* value = NX_Record::NewValue(m_schemaTable->FindFieldById(fieldId));
    set(*value);
    return new NX_FilterWhereExact(value);
  }

  void CheckRecordSets() {
    const std::vector<uint32_t> names = Row(ct::kNameRow);
    EXPECT_EQ(ReadAll(nullptr, ct::kName), RecIdsOf(names));
    EXPECT_EQ(ReadAll(nullptr, -1), RecIdsOf(Row(ct::kRecIdRows)));  // the first index serves

    const std::string name = m_model.empty() ? "a" : m_model[AnySlot()].name;
    std::vector<uint32_t> sameName;
    for (uint32_t slotId : names) {
      if (CompareNoCase(m_model[static_cast<int32_t>(slotId)].name, name) == 0) {
        sameName.push_back(slotId);
      }
    }
    auto byName = [&](NX_FieldValue& v) { v.SetString(name.c_str()); };
    EXPECT_EQ(ReadAll(Where(ct::kName, byName), ct::kName), RecIdsOf(sameName)) << name;
    const std::vector<int32_t> distinct = ReadAll(Where(ct::kName, byName), ct::kDistinctNameIndex);
    EXPECT_EQ(distinct, sameName.empty() ? std::vector<int32_t>{}
                                         : std::vector<int32_t>{RecIdsOf(sameName).front()});

    const int32_t code = static_cast<int32_t>(m_random() % 7) - 3;
    std::vector<uint32_t> sameCode;
    const std::vector<uint32_t> codes = Row(ct::kCodeNameRows);
    for (uint32_t slotId : codes) {
      if (m_model[static_cast<int32_t>(slotId)].code == code) sameCode.push_back(slotId);
    }
    EXPECT_EQ(ReadAll(Where(ct::kCode, [&](NX_FieldValue& v) { v.SetI32(code); }), ct::kCode),
              RecIdsOf(sameCode));

    // A lookup reads the active records that begin with the prefix, up to its levels.
    const std::string prefix = RandomText("ab", 4);
    std::vector<uint32_t> matching;
    const int32_t level =
        std::clamp<int32_t>(static_cast<int32_t>(prefix.size()), 1, ct::kLookupLevels);
    for (uint32_t slotId : Row(ct::kActiveNameRow)) {
      const std::string& text = m_model[static_cast<int32_t>(slotId)].name;
      if (CompareNoCase(Prefix(text, level), Prefix(prefix, level)) == 0) {
        matching.push_back(slotId);
      }
    }
    EXPECT_EQ(ReadAll(Where(ct::kName, [&](NX_FieldValue& v) { v.SetString(prefix.c_str()); }),
                      ct::kLookupIndex),
              RecIdsOf(matching))
        << "prefix '" << prefix << "'";

    // Seek stands on the first record of equal keys.
    NX_Status status;
    NX_Recordset set(new NX_Filter(m_schemaTable, ct::kName));
    NX_DbDbTableCreate reference(m_schemaTable, m_path, true);
    ASSERT_TRUE(set.Open(status, reference));
    NX_Record key(m_table.Get());
    key.FieldById(ct::kName, true)->SetString(name.c_str());
    EXPECT_EQ(set.Seek(status, key.FieldById(ct::kName, false)), !sameName.empty());
    if (!sameName.empty()) {
      const auto first = std::find(names.begin(), names.end(), sameName.front());
      EXPECT_EQ(set.GetPosition(), first - names.begin());
    }
  }

  void CheckStoredRecords() {
    for (const auto& [slotId, contact] : m_model) {
      NX_Status status;
      NX_Record record(m_table.Get());
      ASSERT_TRUE(m_table->Read(status, slotId, record)) << status.Description().c_str();
      EXPECT_EQ(record.FieldById(ct::kRecId, false)->GetI32(), contact.recId);
      EXPECT_STREQ(record.FieldById(ct::kName, false)->Text().c_str(), contact.name.c_str());
      EXPECT_EQ(record.FieldById(ct::kCode, false)->GetI32(), contact.code);
      EXPECT_EQ(record.FieldById(ct::kActive, false)->GetBool(), contact.active);
      EXPECT_STREQ(record.FieldById(ct::kNotes, false)->Text().c_str(), contact.notes.c_str());
    }
  }

  DbTestSchema m_rows;
  NX_SchemaTable* m_schemaTable = nullptr;
  DbTestFolder m_folder;
  NX_Path m_path;
  NX_Ptr<NX_DbTable> m_table;
  std::mt19937 m_random;
  std::map<int32_t, Contact> m_model;
  int32_t m_lastRecId = 0;
};

TEST_F(DbIndexModelTest, EveryIndexFollowsTheTableThroughRandomChanges) {
  const int32_t steps = EnvNumber("TOVALO_MODEL_STEPS", 900);
  const int32_t reopenEvery = 150;
  ASSERT_NO_FATAL_FAILURE(OpenTable());
  std::unique_ptr<NX_DbCacheUse> use;
  for (int32_t step = 1; step <= steps; ++step) {
    const uint32_t roll = m_random() % 100;
    const size_t size = m_model.size();
    if (size == 0 || (roll < 45 && size < 120)) {
      ASSERT_NO_FATAL_FAILURE(InsertOne());
    } else if (roll < 75) {
      ASSERT_NO_FATAL_FAILURE(UpdateOne());
    } else {
      ASSERT_NO_FATAL_FAILURE(RemoveOne());
    }
    ASSERT_NO_FATAL_FAILURE(CheckRows()) << "after step " << step;
    if (step % 50 == 0) {
      ASSERT_NO_FATAL_FAILURE(CheckRecordSets()) << "after step " << step;
    }
    if (step % reopenEvery == 0) {
      // Close and open the file again: the rows and records were stored. Every other stretch
      // runs inside a cache use, whose end writes the changes.
      use.reset();
      CloseTable();
      ASSERT_EQ(OpenDatabaseCount(), 0);
      if ((step / reopenEvery) % 2 == 1) use = std::make_unique<NX_DbCacheUse>(0);
      ASSERT_NO_FATAL_FAILURE(OpenTable());
      ASSERT_NO_FATAL_FAILURE(CheckRows()) << "after reopening at step " << step;
      ASSERT_NO_FATAL_FAILURE(CheckStoredRecords());
    }
  }
  use.reset();
  CloseTable();
}

}  // namespace
