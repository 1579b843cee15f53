// Index rows in the file (growth, cleared entries, byte order, damaged rows), prefix runs,
// the lookup's choice of level, and filtered indexes that live for one cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_DbCheck.h"
#include "NX_Common_V1/NX_DbIndex.h"
#include "testing/DbContactFixture.h"
#include "testing/MrxReader.h"

namespace {

using namespace tovalo::testing;
namespace ct = tovalo::testing::contact;

// The bytes after a record slot's header and data length.
constexpr uint32_t kSlotDataOffset = 20;

class DbIndexTest : public DbContactFixture {
 protected:
  MrxFile ReadFile() {
    MrxFile file;
    std::string error;
    EXPECT_TRUE(ReadMrx(m_folder.HostPath("contacts.mrx"), file, error)) << error;
    return file;
  }

  std::vector<uint8_t> NameRow() {
    const MrxFile file = ReadFile();
    const MrxTable* contacts = file.Table("Contact");
    return contacts ? contacts->records[ct::kNameRow].data : std::vector<uint8_t>{};
  }

  static uint32_t WordLE(const std::vector<uint8_t>& data, size_t at) {
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
           static_cast<uint32_t>(data[at + 3]) << 24;
  }
  static uint32_t WordBE(const std::vector<uint8_t>& data, size_t at) {
    return static_cast<uint32_t>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 |
           data[at + 3];
  }
};

TEST_F(DbIndexTest, AFullRowDoublesAndKeepsItsOrderWithClearedEntriesBeyondTheCount) {
  NX_Ptr<NX_DbTable> table = OpenTable();
  std::vector<int32_t> slots;
  for (int32_t i = 0; i < 51; ++i) {
    // Names in falling order, so every insertion lands at the front of the Name row.
    char name[8];
    std::snprintf(name, sizeof name, "n%03d", 99 - i);
    slots.push_back(Add(*table, i + 1, name));
  }
  NX_Status status;
  NX_Record record(table.Get());
  ASSERT_TRUE(table->Read(status, slots[10], record));
  ASSERT_TRUE(table->Remove(status, record));
  Release(table);

  const MrxFile file = ReadFile();
  const MrxTable* contacts = file.Table("Contact");
  ASSERT_NE(contacts, nullptr);
  const std::vector<uint8_t>& row = contacts->records[ct::kNameRow].data;
  ASSERT_EQ(row.size(), 412u);
  EXPECT_EQ(WordLE(row, 0), static_cast<uint32_t>(ct::kName));
  EXPECT_EQ(WordLE(row, 4), 100u);
  ASSERT_EQ(WordLE(row, 8), 50u);
  std::vector<uint32_t> expected;
  for (int32_t i = 50; i >= 0; --i) {
    if (i != 10) expected.push_back(static_cast<uint32_t>(slots[static_cast<size_t>(i)]));
  }
  for (size_t i = 0; i < 50; ++i) EXPECT_EQ(WordLE(row, 12 + 4 * i), expected[i]) << i;
  for (size_t at = 12 + 4 * 50; at < row.size(); ++at) ASSERT_EQ(row[at], 0) << at;
  // A row that never filled keeps its first size.
  EXPECT_EQ(contacts->records[ct::kLikeRow].data.size(), 212u);
}

// Rows whose count or capacity does not fit are refused before use, with a status, and stay
// as they were.
TEST_F(DbIndexTest, DamagedRowsAreRefusedWithAStatus) {
  struct Damage {
    const char* what;
    uint32_t offset;  // in the row's data
    uint32_t value;
  };
  const Damage damages[] = {
      {"count above the capacity", 8, 51},
      {"capacity above the row's length", 4, 60},
      {"capacity below the row's length", 4, 10},
      {"count of all words", 8, 0xFFFFFFFF},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    {
      NX_Ptr<NX_DbTable> table = OpenTable();
      Add(*table, 1, "a");
      Release(table);
    }
    const MrxFile file = ReadFile();
    const MrxTable* contacts = file.Table("Contact");
    ASSERT_NE(contacts, nullptr);
    const uint32_t rowAt = contacts->records[ct::kNameRow].slot.offset + kSlotDataOffset;
    const std::string host = m_folder.HostPath("contacts.mrx");
    PatchFileU32LE(host, rowAt + damage.offset, damage.value);
    const std::vector<uint8_t> before = NameRow();

    NX_Status status;
    auto set = OpenSet(nullptr, ct::kName, status);
    EXPECT_EQ(std::string(status.Description().c_str())
                  .find("Invalid index row at position 2 "
                        "of table 'Contact' in database"),
              0u)
        << status.Description().c_str();
    {
      NX_Ptr<NX_DbTable> table = OpenTable();
      NX_Status insert;
      NX_Record record(table.Get());
      record.FieldById(ct::kName, true)->SetString("b");
      EXPECT_FALSE(table->Insert(insert, record));
      Release(table);
    }
    set.reset();
    EXPECT_EQ(NameRow(), before);
    std::remove(host.c_str());
  }
}

// A table class that does not keep host order writes its row words big-endian.
NX_DbTable* OpenBigEndianContact(NX_Status& status, const NX_TableCreate& reference) {
  class BigEndianTable : public NX_DbFileTable {
   public:
    bool HostByteOrder() const override { return false; }
  };
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new BigEndianTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  table->AddIndex(new NX_DbIndexInt32(table, ct::kRecId, ct::kRecId));
  table->AddIndex(new NX_DbIndexSingle(table, ct::kName, ct::kName));
  table->Open(status, reference);
  return table;
}

TEST(DbIndexByteOrderTest, ATableOutsideHostOrderKeepsItsRowWordsBigEndian) {
  DbTestSchema rows;
  rows.Table(ct::kTable, "Contact", &OpenBigEndianContact)
      .Field(ct::kTable, ct::kRecId, "RecId", NX_FT_I32)
      .Field(ct::kTable, ct::kName, "Name", NX_FT_TEXT, 41);
  NX_SchemaTable* schemaTable = &rows.TableById(ct::kTable);
  DbTestFolder folder;
  NX_Status status;
  {
    auto set = std::make_unique<NX_Recordset>(new NX_Filter(schemaTable, ct::kName));
    NX_DbDbTableCreate reference(schemaTable, folder.SystemPath("big.mrx"), true);
    ASSERT_TRUE(set->Open(status, reference)) << status.Description().c_str();
    for (int32_t recId : {300, -2, 7}) {
      set->AddNew(status);
      set->FieldById(ct::kRecId)->SetI32(recId);
      set->FieldById(ct::kName)->SetString(recId == 7 ? "a" : "b");
      ASSERT_TRUE(set->Update(status)) << status.Description().c_str();
    }
    set->MoveFirst(status);
    EXPECT_EQ(set->FieldById(ct::kRecId)->GetI32(), 7);
  }
  MrxFile file;
  std::string error;
  ASSERT_TRUE(ReadMrx(folder.HostPath("big.mrx"), file, error)) << error;
  const std::vector<uint8_t>& values = file.Table("Contact")->records[1].data;
  auto be = [&](size_t at) {
    return static_cast<uint32_t>(values[at]) << 24 | values[at + 1] << 16 | values[at + 2] << 8 |
           values[at + 3];
  };
  EXPECT_EQ(be(0), static_cast<uint32_t>(ct::kRecId));
  EXPECT_EQ(be(4), 50u);
  EXPECT_EQ(be(8), 3u);
  EXPECT_EQ(static_cast<int32_t>(be(12)), -2);
  EXPECT_EQ(be(16), 7u);
  EXPECT_EQ(be(20), 300u);
}

TEST_F(DbIndexTest, PrefixRunsIgnoreLetterCaseAndCountTheirRecords) {
  NX_Ptr<NX_DbTable> table = OpenTable();
  Add(*table, 1, "Abcde");
  const int32_t second = Add(*table, 2, "ABCxy");
  Add(*table, 3, "abd");
  Add(*table, 4, "Zed", 0, false);  // inactive: not in the lookup
  auto* lookup = static_cast<NX_DbIndexLookup*>(table->FindIndex(ct::kLookupIndex));
  ASSERT_NE(lookup, nullptr);
  NX_DbIndexLike* level3 = lookup->SubIndex(2);
  EXPECT_EQ(IndexRowEntries(*table, ct::kLookupRows + 2), (std::vector<uint32_t>{0, 2}));
  NX_Status status;
  int32_t hint = -1;
  EXPECT_EQ(level3->CountForPrefix(status, "abc", &hint), 2);
  EXPECT_EQ(hint, 0);
  EXPECT_EQ(level3->CountForPrefix(status, "ABD", &hint), 1);
  EXPECT_EQ(hint, 1);
  EXPECT_EQ(level3->CountForPrefix(status, "zed", &hint), 0);
  EXPECT_EQ(hint, -1);
  EXPECT_EQ(level3->RangeForPrefix(status, "abc", 1, &hint), second);
  EXPECT_EQ(level3->RangeForPrefix(status, "abq", 0, &hint), 0);
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  Release(table);
}

TEST_F(DbIndexTest, ALookupCursorTakesTheLevelOfThePrefixLength) {
  NX_Ptr<NX_DbTable> table = OpenTable();
  for (const char* name : {"ab", "Abc", "abd", "b"}) Add(*table, 0, name);
  auto* lookup = static_cast<NX_DbIndexLookup*>(table->FindIndex(ct::kLookupIndex));
  struct Case {
    const char* prefix;
    int32_t level;
    int32_t count;
  };
  const Case cases[] = {
      {"", 1, 0},  // an empty prefix takes the first level, where no run is empty
      {"A", 1, 3},   {"ab", 2, 3},
      {"abc", 3, 1}, {"ABCDEFGH", 3, 1},  // longer than the levels: the last level
      {"x", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    NX_Status status;
    auto set = OpenSet(WhereText(ct::kName, c.prefix), ct::kLookupIndex, status);
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    auto* cursor = static_cast<NX_DbCursor*>(set->GetCursor());
    EXPECT_EQ(cursor->GetIndex(), lookup->SubIndex(c.level - 1));
    EXPECT_EQ(set->GetCount(status), c.count);
    EXPECT_EQ(set->IsBOF(), c.count == 0);
  }
  // Without a WHERE part a lookup serves nothing.
  NX_Status status;
  OpenSet(nullptr, ct::kLookupIndex, status);
  EXPECT_TRUE(status.Failed());
  Release(table);
}

TEST_F(DbIndexTest, AFilteredIndexLivesWithItsCursorAndRebuildsAfterChanges) {
  NX_Ptr<NX_DbTable> table = OpenTable();
  Add(*table, 1, "a", 1);
  Add(*table, 2, "b", 2);
  Add(*table, 3, "c", 1);
  const int32_t indexes = table->Indexes().Count();
  NX_Status status;
  {
    auto set = OpenSet(WhereNumber(ct::kCode, 1), ct::kCode, status);
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    auto* cursor = static_cast<NX_DbCursor*>(set->GetCursor());
    EXPECT_TRUE(cursor->GetIndex()->IsA("NX_DbIndexVirtualInt32"));
    EXPECT_EQ(table->Indexes().Count(), indexes + 1);
    EXPECT_EQ(set->GetCount(status), 2);

    // A change through the table empties the list; the next read builds it again.
    Add(*table, 4, "d", 1);
    auto* filtered = static_cast<NX_DbIndexVirtual*>(cursor->GetIndex());
    EXPECT_FALSE(filtered->IsBuilt());
    EXPECT_EQ(set->GetCount(status), 3);
    set->MoveLast(status);
    EXPECT_EQ(set->FieldById(ct::kRecId)->GetI32(), 4);
    // A record changed out of the range leaves it; the set stands before it.
    set->FieldById(ct::kCode)->SetI32(5);
    EXPECT_TRUE(set->Update(status)) << status.Description().c_str();
    EXPECT_EQ(set->GetCount(status), 2);
    EXPECT_EQ(set->FieldById(ct::kRecId)->GetI32(), 3);
  }
  EXPECT_EQ(table->Indexes().Count(), indexes);

  // Filtered views of a single and a distinct index.
  auto byName = OpenSet(WhereText(ct::kName, "B"), ct::kName, status);
  EXPECT_TRUE(static_cast<NX_DbCursor*>(byName->GetCursor())->GetIndex()->IsA("NX_DbIndexVirtual"));
  EXPECT_EQ(byName->GetCount(status), 1);
  Add(*table, 5, "b", 0);
  auto distinct = OpenSet(WhereText(ct::kName, "b"), ct::kDistinctNameIndex, status);
  EXPECT_TRUE(static_cast<NX_DbCursor*>(distinct->GetCursor())
                  ->GetIndex()
                  ->IsA("NX_DbIndexExclusiveVirtual"));
  EXPECT_EQ(distinct->GetCount(status), 1);
  EXPECT_EQ(byName->GetCount(status), 2);
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  Release(table);
}

// A WHERE part finds the records that pass in the order of the index it is ordered by, whether
// its conditions follow that index's keys (a search) or not (every record tested).
TEST_F(DbIndexTest, AWhereSelectsTheRecordsThatPassInTheOrderOfAnyIndex) {
  NX_Ptr<NX_DbTable> table = OpenTable();
  Add(*table, 1, "delta", 2, true, "Oslo");
  Add(*table, 2, "alpha", 1, true, "Rome");
  Add(*table, 3, "charlie", 2, true, "Rome");
  Add(*table, 4, "bravo", 3, true, "Oslo");
  Add(*table, 5, "echo", 2, true, "Bern");
  struct Case {
    std::vector<std::pair<int32_t, const char*>> conditions;  // field id, value text
    int32_t orderBy;
    std::vector<int32_t> recIds;
  };
  const Case cases[] = {
      // The link field, ordered by the record id, by itself, by a text and by a second key.
      {{{ct::kCode, "2"}}, ct::kRecId, {1, 3, 5}},
      {{{ct::kCode, "2"}}, ct::kCode, {3, 1, 5}},
      {{{ct::kCode, "2"}}, ct::kName, {3, 1, 5}},
      {{{ct::kCode, "2"}}, ct::kCity, {5, 1, 3}},
      {{{ct::kCode, "9"}}, ct::kRecId, {}},
      // The key of the index, and a text key under other orders.
      {{{ct::kName, "delta"}}, ct::kName, {1}},
      {{{ct::kName, "delta"}}, ct::kRecId, {1}},
      {{{ct::kName, "charlie"}}, ct::kCode, {3}},
      {{{ct::kName, "bravo"}}, ct::kDistinctNameIndex, {4}},
      // Another field.
      {{{ct::kCity, "Oslo"}}, ct::kCity, {1, 4}},
      {{{ct::kCity, "Rome"}}, ct::kRecId, {2, 3}},
      {{{ct::kCity, "Rome"}}, ct::kName, {2, 3}},
      {{{ct::kCity, "Oslo"}}, ct::kDistinctNameIndex, {4, 1}},
      // Two conditions: both keys in order, the keys the other way round, a key and another.
      {{{ct::kCode, "2"}, {ct::kName, "delta"}}, ct::kCode, {1}},
      {{{ct::kName, "echo"}, {ct::kCode, "2"}}, ct::kCode, {5}},
      {{{ct::kCity, "Oslo"}, {ct::kCode, "3"}}, ct::kCity, {4}},
      {{{ct::kCode, "2"}, {ct::kCity, "Rome"}}, ct::kCode, {3}},
  };
  for (const Case& c : cases) {
    auto* where = new NX_FilterWhereExact();
    std::string what;
    for (const auto& [fieldId, text] : c.conditions) {
      NX_FieldValue* condition = NX_Record::NewValue(m_schemaTable->FindFieldById(fieldId));
      if (condition->GetType() == NX_FT_I32) {
        condition->SetI32(std::stoi(text));
      } else {
        condition->SetString(NX_String(text));
      }
      where->AddCondition(condition);
      what += std::to_string(fieldId) + "=" + text + " ";
    }
    what += "by " + std::to_string(c.orderBy);
    NX_Status status;
    auto set = OpenSet(where, c.orderBy, status);
    ASSERT_TRUE(status.IsGood()) << what << ": " << status.Description().c_str();
    std::vector<int32_t> recIds;
    for (; !set->IsBOF() && !set->IsEOF() && status.IsGood(); set->MoveNext(status)) {
      recIds.push_back(set->FieldById(ct::kRecId)->GetI32());
    }
    EXPECT_TRUE(status.IsGood()) << what << ": " << status.Description().c_str();
    EXPECT_EQ(recIds, c.recIds) << what;
    EXPECT_EQ(set->GetCount(status), static_cast<int32_t>(c.recIds.size())) << what;
  }
  Release(table);
}

}  // namespace

namespace {

class ReportCheck : public NX_DbCheck {
 public:
  explicit ReportCheck(const NX_Path& path) {
    NX_Status status;
    EXPECT_TRUE(ReportFile().OpenPath(status, path, "w+b")) << status.Description().c_str();
  }
};

// The rows the indexes keep are what the database check expects of each kind.
TEST_F(DbIndexTest, TheDatabaseCheckFindsNoFaultInRowsOfEveryKind) {
  {
    NX_Ptr<NX_DbTable> table = OpenTable();
    const char* names[] = {"Ab", "ab", "b", "Abc", "c", "B"};
    std::vector<int32_t> slots;
    for (int32_t i = 0; i < 6; ++i) slots.push_back(Add(*table, i + 1, names[i], i % 3, i != 2));
    NX_Status status;
    NX_Record record(table.Get());
    ASSERT_TRUE(table->Read(status, slots[1], record));
    ASSERT_TRUE(table->Remove(status, record));
    ASSERT_TRUE(table->Read(status, slots[3], record));
    record.FieldById(ct::kName, true)->SetString("zz");
    ASSERT_TRUE(table->Update(status, record)) << status.Description().c_str();
    Release(table);
  }
  NX_Status status;
  int32_t errors = -1;
  {
    ReportCheck check(m_folder.SystemPath("report.txt"));
    NX_DbDbTableCreate reference(m_path, true);
    EXPECT_TRUE(check.CheckDatabase(status, m_rows.Schema(), reference))
        << status.Description().c_str();
    errors = check.ErrorCount();
  }
  const std::string report = TempFolder::ReadFile(m_folder.HostPath("report.txt"));
  EXPECT_EQ(errors, 0) << report;
  EXPECT_NE(report.find("IndexRows(12), Records(5)"), std::string::npos) << report;
}

// A row that grows for an insert which then adds no entry (a record that joins the last run of
// a like index) still reaches the file at its new size: under a cache use the grown row used
// to wait in the cache larger than its space, and every later eviction and the commit failed.
TEST_F(DbIndexTest, ARowThatGrewForAnInsertThatAddedNoEntryIsCommitted) {
  NX_Status status;
  NX_Ptr<NX_DbTable> table = OpenTable();
  {
    NX_DbCacheUse use(2);
    // 50 names of 50 prefixes of two letters, in order: the like row is full.
    for (int32_t i = 0; i < 50; ++i) {
      const char name[] = {static_cast<char>('a' + i / 26), static_cast<char>('a' + i % 26), 'x',
                           '\0'};
      Add(*table, i + 1, name);
    }
    // Last in name order, in the last run: the row grows, no run starts.
    Add(*table, 51, "bxz");
    ASSERT_TRUE(use.End(status)) << status.Description().c_str();
  }
  Release(table);
  const MrxFile file = ReadFile();
  ASSERT_NE(file.Table("Contact"), nullptr);
  const std::vector<uint8_t>& row = file.Table("Contact")->records[ct::kLikeRow].data;
  ASSERT_EQ(row.size(), 412u);
  EXPECT_EQ(WordLE(row, 4), 100u);
  EXPECT_EQ(WordLE(row, 8), 50u);

  ReportCheck check(m_folder.SystemPath("report.txt"));
  NX_DbDbTableCreate reference(m_path, true);
  EXPECT_TRUE(check.CheckDatabase(status, m_rows.Schema(), reference))
      << status.Description().c_str();
  EXPECT_EQ(check.ErrorCount(), 0) << TempFolder::ReadFile(m_folder.HostPath("report.txt"));
}

// An update moves the record only in the indexes that read a field it changes: every other
// index row stays byte for byte as it was, the record keeps its other fields, and the database
// check finds the indexes in agreement with the records. An update of the notes, which no
// index reads, writes the record alone; one of the active flag takes the record out of the
// active-only indexes although none of them has it as a key.
TEST_F(DbIndexTest, AnUpdateTouchesOnlyTheIndexesThatReadAChangedField) {
  using ct::kCity, ct::kCode, ct::kName, ct::kNotes;
  struct Case {
    const char* what;
    int32_t field;
    const char* text;  // the new value of a text field, else null
    int32_t number;    // the new value of a number or flag
    std::vector<int32_t> mayChange;
    std::vector<int32_t> firstIn;  // rows of slot ids in which the record then stands first
  };
  const std::vector<int32_t> active = {ct::kActiveNameRow, ct::kLookupRows, ct::kLookupRows + 1,
                                       ct::kLookupRows + 2};
  std::vector<int32_t> name = {ct::kNameRow,   ct::kCodeNameRows, ct::kCodeNameRows + 1,
                               ct::kDistinctRow, ct::kLikeRow};
  name.insert(name.end(), active.begin(), active.end());
  const Case cases[] = {
      {"longer notes", kNotes, "notes that are longer than before", 0, {}, {}},
      {"notes of the same length", kNotes, "NOTES THAT ARE LONGER THAN BEFORE", 0, {}, {}},
      {"shorter notes", kNotes, "", 0, {}, {}},
      {"the active flag", ct::kActive, nullptr, 0, active, {}},
      {"the city", kCity, "Aberdeen", 0, {ct::kCityCodeRow}, {ct::kCityCodeRow}},
      {"the code", kCode, nullptr, -1,
       {ct::kCityCodeRow, ct::kCodeNameRows, ct::kCodeNameRows + 1},
       {ct::kCityCodeRow, ct::kCodeNameRows}},
      {"the name", kName, "Aaron", 0, name, {ct::kNameRow}},
  };
  const int32_t fields[] = {ct::kRecId, kName, kCode, ct::kActive, kCity, kNotes};
  NX_Ptr<NX_DbTable> table = OpenTable();
  std::vector<int32_t> slots;
  const char* const names[] = {"Ada", "Bo", "Cy", "Di", "Ed", "Flo", "Gus"};
  for (int32_t i = 0; i < 7; ++i) slots.push_back(Add(*table, i + 1, names[i], i % 3, true, "Lima"));
  auto fieldTexts = [&](int32_t slotId) {
    NX_Status status;
    NX_Record record(table.Get());
    EXPECT_TRUE(table->Read(status, slotId, record)) << status.Description().c_str();
    std::vector<std::string> texts;
    for (int32_t field : fields) texts.emplace_back(record.FieldById(field, true)->Text().c_str());
    return texts;
  };
  std::unique_ptr<NX_Recordset> set = OpenSet(ct::kRecId);
  ASSERT_TRUE(set);
  for (const bool underUse : {false, true}) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& change = cases[i];
      SCOPED_TRACE(std::string(change.what) + (underUse ? ", under a use" : ", outside any use"));
      const auto recId = static_cast<int32_t>(i % 7) + 1;
      const int32_t slotId = slots[static_cast<size_t>(recId - 1)];
      NX_Status status;
      std::optional<NX_DbCacheUse> use;
      if (underUse) use.emplace(2);
      // The record as the change finds it: with notes, and active.
      ASSERT_TRUE(set->FindRecId(status, recId));
      set->FieldById(kNotes)->SetString("notes of the record");
      set->FieldById(ct::kActive)->SetBool(true);
      ASSERT_TRUE(set->Update(status)) << status.Description().c_str();
      std::vector<std::vector<uint8_t>> rows;
      for (int32_t row = 0; row < ct::kRowCount; ++row) rows.push_back(IndexRowBytes(*table, row));
      std::vector<std::string> expected = fieldTexts(slotId);

      ASSERT_TRUE(set->FindRecId(status, recId));
      NX_FieldValue* value = set->FieldById(change.field);
      // Put back after the case, so that each case finds the records as they were made.
      std::unique_ptr<NX_FieldValue> original(NX_Record::NewValue(value->Definition()));
      original->Assign(*value);
      if (change.text) {
        value->SetString(change.text);
      } else if (change.field == ct::kActive) {
        value->SetBool(change.number != 0);
      } else {
        value->SetI32(change.number);
      }
      ASSERT_TRUE(set->Update(status)) << status.Description().c_str();
      if (use) {
        ASSERT_TRUE(use->End(status)) << status.Description().c_str();
      }

      for (int32_t row = 0; row < ct::kRowCount; ++row) {
        if (std::find(change.mayChange.begin(), change.mayChange.end(), row) !=
            change.mayChange.end()) {
          continue;
        }
        EXPECT_EQ(IndexRowBytes(*table, row), rows[static_cast<size_t>(row)]) << "row " << row;
      }
      const size_t changed = static_cast<size_t>(
          std::find(std::begin(fields), std::end(fields), change.field) - std::begin(fields));
      expected[changed] = NX_String(value->Text()).c_str();
      EXPECT_EQ(fieldTexts(slotId), expected);
      for (int32_t row : change.firstIn) {
        const std::vector<uint32_t> entries = IndexRowEntries(*table, row);
        EXPECT_TRUE(!entries.empty() && entries.front() == static_cast<uint32_t>(slotId))
            << "row " << row;
      }
      const std::vector<uint32_t> activeNames = IndexRowEntries(*table, ct::kActiveNameRow);
      const bool listed = std::find(activeNames.begin(), activeNames.end(),
                                    static_cast<uint32_t>(slotId)) != activeNames.end();
      EXPECT_EQ(listed, change.field != ct::kActive);
      std::string report;
      EXPECT_EQ(CheckDatabaseFile(m_folder, m_rows.Schema(), m_path, &report), 0) << report;
      if (HasFailure()) return;
      ASSERT_TRUE(set->FindRecId(status, recId));
      set->FieldById(change.field)->Assign(*original);
      ASSERT_TRUE(set->Update(status)) << status.Description().c_str();
    }
  }
  set.reset();
  Release(table);
}

}  // namespace

namespace {

// An index class of its own ordering, the way the application refines single indexes: names
// by their last letter.
class LastLetterIndex : public NX_DbIndexSingle {
 public:
  LastLetterIndex(NX_DbTable* table, int32_t indexId, int32_t keyField)
      : NX_DbIndexSingle(table, indexId, keyField) {}

  int32_t CompareKeys(NX_DbIndexSearch& search, uint32_t entry) override {
    if (!GetTable()->Read(search.status, static_cast<int32_t>(entry), *search.probe)) return 0;
    const NX_String wanted = search.key->FieldByDef(KeyField(0), true)->Text();
    const NX_String held = search.probe->FieldByDef(KeyField(0), true)->Text();
    const char a = wanted.IsEmpty() ? 0 : wanted.c_str()[wanted.GetLength() - 1];
    const char b = held.IsEmpty() ? 0 : held.c_str()[held.GetLength() - 1];
    return a < b ? -1 : (a > b ? 1 : 0);
  }
};

NX_DbTable* OpenLastLetter(NX_Status& status, const NX_TableCreate& reference) {
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  table->AddIndex(new NX_DbIndexInt32(table, ct::kRecId, ct::kRecId));
  table->AddIndex(new LastLetterIndex(table, ct::kName, ct::kName));
  table->Open(status, reference);
  return table;
}

TEST(DbIndexClassTest, AnIndexClassOrdersInsertsSeeksAndRemovalsByItsOwnComparison) {
  DbTestSchema rows;
  rows.Table(ct::kTable, "Contact", &OpenLastLetter)
      .Field(ct::kTable, ct::kRecId, "RecId", NX_FT_I32)
      .Field(ct::kTable, ct::kName, "Name", NX_FT_TEXT, 41);
  NX_SchemaTable* schemaTable = &rows.TableById(ct::kTable);
  DbTestFolder folder;
  NX_Status status;
  NX_Recordset set(new NX_Filter(schemaTable, ct::kName));
  NX_DbDbTableCreate reference(schemaTable, folder.SystemPath("last.mrx"), true);
  ASSERT_TRUE(set.Open(status, reference)) << status.Description().c_str();
  int32_t recId = 0;
  for (const char* name : {"xc", "ya", "zb", "wd"}) {
    set.AddNew(status);
    set.FieldById(ct::kRecId)->SetI32(++recId);
    set.FieldById(ct::kName)->SetString(name);
    ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
  }
  auto names = [&] {
    std::string all;
    for (set.MoveFirst(status); !set.IsEOF() && status.IsGood(); set.MoveNext(status)) {
      all += set.FieldById(ct::kName)->Text().c_str();
      all += ' ';
    }
    return all;
  };
  EXPECT_EQ(names(), "ya zb xc wd ");
  NX_Record key(set.GetTable());
  key.FieldById(ct::kName, true)->SetString("qb");
  EXPECT_TRUE(set.Seek(status, key.FieldById(ct::kName, false)));
  EXPECT_STREQ(set.FieldById(ct::kName)->Text().c_str(), "zb");
  // A changed key moves the record; a removed one leaves.
  set.FieldById(ct::kName)->SetString("ze");
  ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
  EXPECT_STREQ(set.FieldById(ct::kName)->Text().c_str(), "ze");
  EXPECT_EQ(set.GetPosition(), 3);
  ASSERT_TRUE(set.FindRecId(status, 2));
  ASSERT_TRUE(set.Delete(status)) << status.Description().c_str();
  EXPECT_EQ(names(), "xc wd ze ");
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
}

// The same index classes, except that a changed key takes the two steps of the base class:
// removal, then insertion.
template <class Index>
class TwoStepIndex : public Index {
 public:
  using Index::Index;
  void Update(NX_Status& status, NX_Record& record) override { NX_DbIndex::Update(status, record); }
};

constexpr int32_t kLastLetterIndex = 2190;

template <bool kTwoStep>
NX_DbTable* OpenMoving(NX_Status& status, const NX_TableCreate& reference) {
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  table->AddIndex(new NX_DbIndexInt32(table, ct::kRecId, ct::kRecId));
  if (kTwoStep) {
    table->AddIndex(new TwoStepIndex<NX_DbIndexSingle>(table, ct::kName, ct::kName, ct::kCode));
    table->AddIndex(new TwoStepIndex<LastLetterIndex>(table, kLastLetterIndex, ct::kName));
  } else {
    table->AddIndex(new NX_DbIndexSingle(table, ct::kName, ct::kName, ct::kCode));
    table->AddIndex(new LastLetterIndex(table, kLastLetterIndex, ct::kName));
  }
  table->Open(status, reference);
  return table;
}

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Moving an entry in one step must leave the row, and so the file, exactly as removal then
// insertion leave it: with many equal keys the place among them follows their slot ids, and
// an index class of its own ordering compares through its own rule.
TEST(DbIndexClassTest, AChangedKeyLeavesTheFileThatRemovalThenInsertionLeave) {
  for (const bool underUse : {false, true}) {
    SCOPED_TRACE(underUse ? "inside a cache use" : "outside any cache use");
    DbTestFolder folder;
    std::string paths[2];
    for (const bool twoStep : {false, true}) {
      DbTestSchema rows;
      rows.Table(ct::kTable, "Contact", twoStep ? &OpenMoving<true> : &OpenMoving<false>)
          .Field(ct::kTable, ct::kRecId, "RecId", NX_FT_I32)
          .Field(ct::kTable, ct::kName, "Name", NX_FT_TEXT, 41)
          .Field(ct::kTable, ct::kCode, "Code", NX_FT_I32);
      NX_SchemaTable* schemaTable = &rows.TableById(ct::kTable);
      const std::string name = twoStep ? "two.mrx" : "one.mrx";
      paths[twoStep ? 1 : 0] = folder.HostPath(name);
      NX_Status status;
      NX_Recordset set(new NX_Filter(schemaTable, ct::kRecId));
      NX_DbDbTableCreate reference(schemaTable, folder.SystemPath(name), true);
      ASSERT_TRUE(set.Open(status, reference)) << status.Description().c_str();
      std::unique_ptr<NX_DbCacheUse> use(underUse ? new NX_DbCacheUse(0) : nullptr);
      // Few distinct keys, in both letter cases, so most of them have equals.
      const char* names[] = {"a", "A", "ab", "aB", "b", "B", "ba", "cab", ""};
      std::mt19937 random(41);
      auto anyName = [&] { return names[random() % (sizeof names / sizeof names[0])]; };
      for (int32_t recId = 1; recId <= 120; ++recId) {
        set.AddNew(status);
        set.FieldById(ct::kRecId)->SetI32(recId);
        set.FieldById(ct::kName)->SetString(anyName());
        set.FieldById(ct::kCode)->SetI32(static_cast<int32_t>(random() % 3));
        ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
      }
      for (int32_t i = 0; i < 400; ++i) {
        ASSERT_TRUE(set.FindRecId(status, static_cast<int32_t>(random() % 120) + 1));
        set.FieldById(ct::kName)->SetString(anyName());
        if (i % 3 == 0) set.FieldById(ct::kCode)->SetI32(static_cast<int32_t>(random() % 3));
        ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
      }
      if (use) {
        ASSERT_TRUE(use->End(status)) << status.Description().c_str();
      }
    }
    const std::vector<char> one = FileBytes(paths[0]);
    EXPECT_FALSE(one.empty());
    EXPECT_TRUE(one == FileBytes(paths[1]));
  }
}

// What the indexes over long runs of equal keys compare: the comparisons of each index by its
// id, and whether they place records as rows written before equal keys followed slot ids did
// (where the search's probe order meets the key).
struct EqualKeys {
  std::map<int32_t, int64_t> comparisons;
  bool probeOrder = false;
};
EqualKeys g_equalKeys;

template <class Index>
class CountingIndex : public Index {
 public:
  using Index::Index;

 protected:
  int32_t CompareAt(NX_DbIndexSearch& search, int32_t position) override {
    ++g_equalKeys.comparisons[this->GetId()];
    if (!g_equalKeys.probeOrder) return Index::CompareAt(search, position);
    const int32_t slotId = search.slotId;
    search.slotId = -1;
    const int32_t result = Index::CompareAt(search, position);
    search.slotId = slotId;
    return result;
  }
};

NX_DbTable* OpenEqualKeys(NX_Status& status, const NX_TableCreate& reference) {
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  table->AddIndex(new NX_DbIndexInt32(table, ct::kRecId, ct::kRecId));
  table->AddIndex(new CountingIndex<NX_DbIndexInt32>(table, ct::kCode, ct::kCode));
  table->AddIndex(new CountingIndex<NX_DbIndexSingle>(table, ct::kName, ct::kName));
  table->Open(status, reference);
  return table;
}

// A load that gives each of many new records its own key out of one run of equal keys (every
// record holding 0 or the same name until then), and deletes the rest from inside the run:
// each update or removal finds the record's entry by one binary search of the keys and slot
// ids, not by walking the run. A row whose run was written in the probe order is still kept
// right, through its run.
TEST(DbIndexClassTest, ARecordInALongRunOfEqualKeysIsFoundWithoutWalkingTheRun) {
  constexpr int32_t kRecords = 1000;
  int32_t searchBound = 0;  // comparisons of one binary search of kRecords entries, and one
  while ((1 << searchBound) <= kRecords) ++searchBound;
  ++searchBound;
  for (const bool writtenBefore : {false, true}) {
    SCOPED_TRACE(writtenBefore ? "run written in the probe order" : "run in slot id order");
    DbTestSchema rows;
    rows.Table(ct::kTable, "Contact", &OpenEqualKeys)
        .Field(ct::kTable, ct::kRecId, "RecId", NX_FT_I32)
        .Field(ct::kTable, ct::kName, "Name", NX_FT_TEXT, 41)
        .Field(ct::kTable, ct::kCode, "Code", NX_FT_I32);
    NX_SchemaTable* schemaTable = &rows.TableById(ct::kTable);
    DbTestFolder folder;
    NX_Status status;
    const NX_Path path = folder.SystemPath("runs.mrx");
    {
      NX_Recordset set(new NX_Filter(schemaTable, ct::kRecId));
      NX_DbDbTableCreate reference(schemaTable, path, true);
      ASSERT_TRUE(set.Open(status, reference)) << status.Description().c_str();
      g_equalKeys = EqualKeys();
      g_equalKeys.probeOrder = writtenBefore;
      for (int32_t recId = 1; recId <= kRecords; ++recId) {
        set.AddNew(status);
        set.FieldById(ct::kRecId)->SetI32(recId);
        set.FieldById(ct::kName)->SetString("Customer");
        ASSERT_TRUE(set.Update(status)) << status.Description().c_str();  // Code left out: 0
      }
      g_equalKeys.probeOrder = false;
      {
        // A Find answers the first of the equal keys, by a search too.
        NX_Recordset byName(new NX_Filter(schemaTable, ct::kName));
        ASSERT_TRUE(byName.Open(status, reference)) << status.Description().c_str();
        NX_Record key(byName.GetTable());
        key.FieldById(ct::kName, true)->SetString("customer");
        const int64_t before = g_equalKeys.comparisons[ct::kName];
        ASSERT_TRUE(byName.Seek(status, key.FieldById(ct::kName, false)));
        EXPECT_EQ(byName.GetPosition(), 0);
        EXPECT_LE(g_equalKeys.comparisons[ct::kName] - before, 2 * searchBound);
      }
      std::map<int32_t, int64_t> most;
      for (int32_t recId = 1; recId <= kRecords; ++recId) {
        ASSERT_TRUE(set.FindRecId(status, recId)) << recId;
        const std::map<int32_t, int64_t> before = g_equalKeys.comparisons;
        if (recId % 2 == 1) {
          // Out of the run, as a load gives each record its number.
          char name[16];
          std::snprintf(name, sizeof name, "n%05d", kRecords - recId);
          set.FieldById(ct::kName)->SetString(name);
          set.FieldById(ct::kCode)->SetI32(recId);
          ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
        } else {
          ASSERT_TRUE(set.Delete(status)) << status.Description().c_str();
        }
        for (const auto& [index, count] : g_equalKeys.comparisons) {
          most[index] = std::max(most[index], count - before.at(index));
        }
      }
      if (!writtenBefore) {
        // A removal and an insertion in the 32-bit index, a location and a move in the other.
        EXPECT_LE(most[ct::kCode], 2 * searchBound);
        EXPECT_LE(most[ct::kName], 2 * searchBound);
      }
    }
    // Both indexes hold the records left, in order.
    std::string report;
    EXPECT_EQ(CheckDatabaseFile(folder, rows.Schema(), path, &report), 0) << report;
    for (const int32_t orderBy : {ct::kCode, ct::kName}) {
      NX_Recordset set(new NX_Filter(schemaTable, orderBy));
      NX_DbDbTableCreate reference(schemaTable, path, false);
      ASSERT_TRUE(set.Open(status, reference)) << status.Description().c_str();
      std::vector<int32_t> recIds;
      for (set.MoveFirst(status); !set.IsEOF() && !set.IsBOF() && status.IsGood();
           set.MoveNext(status)) {
        recIds.push_back(set.FieldById(ct::kRecId)->GetI32());
      }
      std::vector<int32_t> expected;
      for (int32_t recId = 1; recId <= kRecords; recId += 2) expected.push_back(recId);
      if (orderBy == ct::kName) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(recIds, expected) << "ordered by " << orderBy;
    }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  }
}

// Sort prefixes decide only what the comparison of the texts decides.
TEST(DbIndexClassTest, TextSortPrefixesOrderTextsAsTheirComparison) {
  DbTestSchema rows;
  rows.Table(ct::kTable, "Contact").Field(ct::kTable, ct::kName, "Name", NX_FT_TEXT, 41);
  const NX_SchemaField* field = rows.TableById(ct::kTable).FindFieldById(ct::kName);
  const char* texts[] = {"",         "a",        "A",         "ab",       "aB",
                         "abcdefgh", "ABCDEFGH", "abcdefghi", "abcdefgH", "abcdefgz",
                         "abcdefg",  "abcdefg ", "Z",         "z",        "[",
                         "_",        "`",        "@",         "\x7f",     "\xc3\xa9",
                         "\xc3\x89", "\xff",     "a b",       "a\x01",    "0123456789"};
  for (const char* x : texts) {
    for (const char* y : texts) {
      std::unique_ptr<NX_FieldValue> a(NX_Record::NewValue(field));
      std::unique_ptr<NX_FieldValue> b(NX_Record::NewValue(field));
      a->SetString(x);
      b->SetString(y);
      const int32_t order = a->Compare(*b);
      const uint64_t p = NX_DbTextSortPrefix(a->Text());
      const uint64_t q = NX_DbTextSortPrefix(b->Text());
      SCOPED_TRACE(std::string("'") + x + "' against '" + y + "'");
      if (order == 0) {
        EXPECT_EQ(p, q);
      }
      if (p != q) {
        EXPECT_EQ(p < q ? -1 : 1, order < 0 ? -1 : 1);
      }
    }
  }
}

#ifdef NX_BUILD_PDA
// The handheld's search: names that begin with a text, letter case ignored, in name order.
TEST_F(DbIndexTest, AWhereLikePartReadsTheNamesThatBeginWithItsText) {
  NX_Ptr<NX_DbTable> table = OpenTable();
  for (const char* name : {"Ab", "abc", "b", "ABD", "a", "Abz"}) Add(*table, 0, name);
  NX_Status status;
  auto set = OpenSet(new NX_FilterWhereLike(m_schemaTable->FindFieldById(ct::kName), "aB"),
                     ct::kName, status);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  std::string names;
  for (; !set->IsEOF() && status.IsGood(); set->MoveNext(status)) {
    names += set->FieldById(ct::kName)->Text().c_str();
    names += ' ';
  }
  EXPECT_EQ(names, "Ab abc ABD Abz ");
  Release(table);
}
#endif

}  // namespace
