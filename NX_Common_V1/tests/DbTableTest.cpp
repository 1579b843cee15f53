// Tables of a database file: opening, insert, update, remove and read, index rows, shared
// open tables, and records that cannot be found or read.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "testing/DbTestSchema.h"
#include "testing/DbTestSupport.h"
#include "testing/LogCapture.h"
#include "testing/MessageBoxScript.h"
#include "testing/MrxReader.h"

namespace {

using namespace tovalo::testing;

// The opener of the test table: a file table with a 32-bit index on its record id and a
// plain index, as the system's openers equip theirs.
NX_DbTable* OpenCustomer(NX_Status& status, const NX_TableCreate& reference) {
  // A table already open for this reference is shared, not opened twice. The local pointer lets go
  // on return, so the raw pointer relies on another holder. The caller has to take its own NX_Ptr
  // at once, as Open() does under the list's lock.
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  // The indexes go in before Open(), which gives each its rows in the file. This one keeps two
  // rows, slot ids and keys, and the plain index one, so a new table starts with three rows.
  table->AddIndex(new NX_DbIndexInt32(table, 1901, 1901));
  table->AddIndex(new TestSlotIndex(table, 1911));
  // The table is returned whatever the outcome. Only the status tells whether it opened, so the
  // caller has to check it.
  table->Open(status, reference);
  return table;
}

// Each test gets its own schema and folder. Tables and records a test holds are locals of its
// body, so they are gone before the schema they point to.
class DbTableTest : public ::testing::Test {
 protected:
  DbTableTest() {
    // The opener is registered with the table's definition because the record set test hands over
    // only a reference and never calls OpenCustomer() itself.
    m_rows.Table(1900, "Customer", &OpenCustomer)
        .Field(1900, 1901, "RecId", NX_FT_I32)
        .Field(1900, 1911, "Name", NX_FT_TEXT, 41)
        .Field(1900, 1912, "Notes", NX_FT_TEXT)
        .Field(1900, 1913, "Balance", NX_FT_DECIMAL, 2)
        .Field(1900, 1914, "Active", NX_FT_BOOL);
    // Points into m_rows, so it must not be used beyond the life of that member.
    m_schemaTable = &m_rows.TableById(1900);
  }

  // Finds or opens the table of the file. The create flag is about the file: with false the file
  // must be there already, but a table it lacks is still added to it.
  NX_Ptr<NX_DbTable> Open(const NX_Path& path, bool create = true) {
    NX_Status status;
    NX_DbDbTableCreate reference(m_schemaTable, path, create);
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    // The lock spans both the search in OpenCustomer() and the opening after it, so no other
    // holder of the lock can open the same table between the two steps.
    NX_AutoLock lock(list.GetLock());
    NX_Ptr<NX_DbTable> table(OpenCustomer(status, reference));
    // An EXPECT, since an ASSERT can't be used in a function that returns a value. After a failed
    // open the test goes on with the table it gets.
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return table;
  }

  // Adds the field to the record when it isn't there yet. Setting a value through this therefore
  // also decides which fields a later Update() writes, and reading through it yields a default
  // instead of a null pointer.
  NX_FieldValue* Value(NX_Record& record, int32_t id) { return record.FieldById(id, true); }

  // Sets only the record id and the name, leaving the other fields out of the record. Insert()
  // puts the new slot id into the record, and that is where the result comes from.
  int32_t InsertCustomer(NX_DbTable& table, int32_t recId, const char* name) {
    NX_Status status;
    NX_Record record(&table);
    Value(record, 1901)->SetI32(recId);
    Value(record, 1911)->SetString(name);
    EXPECT_TRUE(table.Insert(status, record)) << status.Description().c_str();
    return NX_DbTable::UniqueIdOf(record);
  }

  DbTestSchema m_rows;
  NX_SchemaTable* m_schemaTable = nullptr;
  DbTestFolder m_folder;
};

TEST_F(DbTableTest, ANewTableGetsItsSlotAndIndexRowsInAnExistingFile) {
  {
    NX_Status status;
    NX_Ptr<NX_DbFile> db = OpenSharedDatabase(status, m_folder.SystemPath("c.mrx"), true);
    // The block's end releases this hold on the file, which by then exists without a Customer
    // table. Open() below thus has to add the table to a file it didn't create.
    ASSERT_TRUE(db);
  }
  NX_Ptr<NX_DbTable> table = Open(m_folder.SystemPath("c.mrx"), false);
  ASSERT_TRUE(table);
  NX_Status status;
  EXPECT_EQ(table->IndexRowCount(), 3);
  // Index rows are stored as records of the table itself, so every count and position in these
  // tests includes the three of them.
  EXPECT_EQ(table->RecordCount(status), 3);  // only the index rows
  MrxFile file;
  std::string error;
  ASSERT_TRUE(ReadMrx(m_folder.HostPath("c.mrx"), file, error)) << error;
  const MrxTable* customer = file.Table("Customer");
  ASSERT_NE(customer, nullptr);
  EXPECT_EQ(customer->tableId, 1900u);
  ASSERT_EQ(customer->records.size(), 3u);
  for (const MrxRecord& row : customer->records) {
    // Four bytes each for id, capacity and count plus 50 entries of four bytes: 12 + 200 = 212.
    EXPECT_EQ(row.data.size(), 212u);  // index id, capacity 50, count 0, 50 entries
    EXPECT_EQ(row.slot.allocated, 240u);
    // The capacity starts at byte 4 and the count at byte 8. Both numbers fit their lowest byte,
    // so one byte is enough to compare.
    EXPECT_EQ(row.data[4], 50);
    EXPECT_EQ(row.data[8], 0);
  }
  // The id is stored low byte first: 1901 is 0x076D, so byte 0 holds 0x6D and byte 1 holds 0x07.
  // Row 1 belongs to the same index, which is why the plain index is looked for in row 2.
  EXPECT_EQ(customer->records[0].data[0] | customer->records[0].data[1] << 8, 1901);
  EXPECT_EQ(customer->records[2].data[0] | customer->records[2].data[1] << 8, 1911);
}

TEST_F(DbTableTest, InsertStoresEveryFieldAndGivesTheRecordItsSlotId) {
  NX_Ptr<NX_DbTable> table = Open(m_folder.SystemPath("c.mrx"));
  const int32_t slotId = InsertCustomer(*table, 10, "Smith");
  EXPECT_GT(slotId, 0);

  NX_Status status;
  // An empty record tied to the table; Read() has to create the values in it.
  NX_Record read(table.Get());
  ASSERT_TRUE(table->Read(status, slotId, read)) << status.Description().c_str();
  EXPECT_EQ(NX_DbTable::UniqueIdOf(read), slotId);
  EXPECT_STREQ(Value(read, 1911)->Text().c_str(), "Smith");
  EXPECT_STREQ(Value(read, 1912)->Text().c_str(), "");
  // A decimal left out of the insert comes back as null, not as zero, whereas a text left out
  // comes back empty.
  EXPECT_TRUE(Value(read, 1913)->AsDecimal()->IsNull());
  // Positions count from 0 and the index rows take 0 to 2, so the first customer is at 3.
  EXPECT_EQ(table->PositionOfSlotId(status, slotId), 3);

  // The indexes saw the record.
  EXPECT_EQ(IndexRowEntries(*table, 0), std::vector<uint32_t>{static_cast<uint32_t>(slotId)});
  // Row 1 holds the keys of the 32-bit index, here the record id 10. Rows 0 and 2 hold slot ids.
  EXPECT_EQ(IndexRowEntries(*table, 1), std::vector<uint32_t>{10});
  EXPECT_EQ(IndexRowEntries(*table, 2), std::vector<uint32_t>{static_cast<uint32_t>(slotId)});
}

// Inserts a full record, then updates it from a second record that holds only some fields. The
// name and the flag must survive because they are absent from the second one.
TEST_F(DbTableTest, UpdateChangesOnlyTheFieldsTheRecordHolds) {
  NX_Ptr<NX_DbTable> table = Open(m_folder.SystemPath("c.mrx"));
  NX_Status status;
  NX_Record full(table.Get());
  Value(full, 1901)->SetI32(5);
  Value(full, 1911)->SetString("Jones");
  Value(full, 1912)->SetString("first notes");
  Value(full, 1914)->SetBool(true);
  ASSERT_TRUE(table->Insert(status, full));
  const int32_t slotId = NX_DbTable::UniqueIdOf(full);

  NX_Record partial(table.Get());
  // The slot id in the unique id field is what ties this otherwise new record to the stored one.
  // Without it Update() has nothing to find the record by.
  partial.FieldByDef(NX_DbTable_UniqueId(), true)->SetU32(static_cast<uint32_t>(slotId));
  // Changes an indexed field from 5 to 3, so the key row has to follow as well.
  Value(partial, 1901)->SetI32(3);
  // Notes that make the record outgrow its space: the slot moves.
  const std::string notes(300, 'n');
  Value(partial, 1912)->SetString(notes.c_str());
  ASSERT_TRUE(table->Update(status, partial)) << status.Description().c_str();

  NX_Record read(table.Get());
  ASSERT_TRUE(table->Read(status, slotId, read));
  EXPECT_STREQ(Value(read, 1911)->Text().c_str(), "Jones");
  EXPECT_STREQ(Value(read, 1912)->Text().c_str(), notes.c_str());
  EXPECT_TRUE(Value(read, 1914)->GetBool());
  EXPECT_EQ(Value(read, 1901)->GetI32(), 3);
  EXPECT_EQ(IndexRowEntries(*table, 1), std::vector<uint32_t>{3});  // the changed key

  MrxFile file;
  std::string error;
  ASSERT_TRUE(ReadMrx(m_folder.HostPath("c.mrx"), file, error)) << error;
  // Moving a record rearranges space in the file. Each problem the layout check finds is reported
  // as a failure of its own.
  for (const std::string& problem : CheckMrxLayout(file)) ADD_FAILURE() << problem;
}

// A field written alone ends as Update would leave the record: in place when its length stays
// and no index reads it, else through the whole record (the indexes follow); with an expected
// value, only when the field holds it.
TEST_F(DbTableTest, UpdateFieldWritesOneFieldAsUpdateWouldWhenItHoldsTheExpectedValue) {
  NX_Ptr<NX_DbTable> table = Open(m_folder.SystemPath("c.mrx"));
  NX_Status status;
  NX_Record record(table.Get());
  Value(record, 1901)->SetI32(5);
  Value(record, 1911)->SetString("Jones");
  Value(record, 1912)->SetString("abc");
  Value(record, 1914)->SetBool(true);
  ASSERT_TRUE(table->Insert(status, record));
  const int32_t slotId = NX_DbTable::UniqueIdOf(record);
  // One case captures this string by reference, so it has to outlive the table of cases.
  const std::string grown(300, 'n');
  using Set = std::function<void(NX_FieldValue&)>;
  // The cases run in order on one record, each starting from what the last one left. The notes go
  // from "abc" to "xyz"; "def" is then refused as "abc" is no longer there; writing "xyz" again
  // changes nothing and reports no write. The flag turns false, the notes grow to 300 characters
  // while "xyz" is still expected, and the key goes from 5 to 3.
  const struct Case {
    int32_t field;
    Set value;
    Set expected;  // none: whatever the field holds
    bool written;
    bool fileGrows;
  } cases[] = {
      {1912, [](NX_FieldValue& v) { v.SetString("xyz"); }, nullptr, true, false},
      {1912, [](NX_FieldValue& v) { v.SetString("def"); },
       [](NX_FieldValue& v) { v.SetString("abc"); }, false, false},
      {1912, [](NX_FieldValue& v) { v.SetString("xyz"); }, nullptr, false, false},
      {1914, [](NX_FieldValue& v) { v.SetBool(false); }, [](NX_FieldValue& v) { v.SetBool(true); },
       true, false},
      {1912, [&grown](NX_FieldValue& v) { v.SetString(grown.c_str()); },
       [](NX_FieldValue& v) { v.SetString("xyz"); }, true, true},
      {1901, [](NX_FieldValue& v) { v.SetI32(3); }, [](NX_FieldValue& v) { v.SetI32(5); }, true,
       false},
  };
  // The texts the record should hold, carried from case to case so that each step also shows that
  // the fields it didn't touch are intact.
  std::map<int32_t, std::string> now;
  for (int32_t id : {1901, 1912, 1914}) now[id] = Value(record, id)->Text().c_str();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const NX_SchemaField* field = m_schemaTable->FindFieldById(c.field);
    NX_FieldValue value(field);
    c.value(value);
    NX_FieldValue expected(field);
    if (c.expected) c.expected(expected);
    const std::string before = TempFolder::ReadFile(m_folder.HostPath("c.mrx"));
    // Starts as the opposite of the expected answer, so a call that never sets it fails the check
    // below.
    bool written = !c.written;
    // A value that isn't written is no failure: the call still returns true with a good status,
    // and only the last argument tells the two outcomes apart.
    ASSERT_TRUE(table->UpdateField(status, slotId, *field, value,
                                   c.expected ? &expected : nullptr, &written))
        << status.Description().c_str();
    EXPECT_EQ(written, c.written);
    const std::string after = TempFolder::ReadFile(m_folder.HostPath("c.mrx"));
    if (!c.written) {
      // Compares the whole file byte by byte, so even a rewrite of the same length with other
      // content would show.
      EXPECT_EQ(after, before);
    }
    // Only the cases that must not grow the file are checked. Growth is allowed for the 300
    // characters but not demanded.
    if (!c.fileGrows) {
      EXPECT_EQ(after.size(), before.size());
    }
    if (c.written) now[c.field] = value.Text().c_str();
    NX_Record read(table.Get());
    ASSERT_TRUE(table->Read(status, slotId, read));
    EXPECT_STREQ(Value(read, 1911)->Text().c_str(), "Jones");
    for (const auto& [id, text] : now) EXPECT_EQ(Value(read, id)->Text().c_str(), text) << id;
  }
  EXPECT_EQ(IndexRowEntries(*table, 1), std::vector<uint32_t>{3});  // the changed key

  const std::string before = TempFolder::ReadFile(m_folder.HostPath("c.mrx"));
  NX_FieldValue value(m_schemaTable->FindFieldById(1912));
  value.SetString("lost");
  // No record has slot id 999. Unlike an unexpected value, a missing record makes the call return
  // false with a message, and the file stays as it was.
  EXPECT_FALSE(table->UpdateField(status, 999, *m_schemaTable->FindFieldById(1912), value));
  EXPECT_STREQ(status.Description().c_str(),
               "NX_DbTable::UpdateField() failed as existing record not found.");
  EXPECT_EQ(TempFolder::ReadFile(m_folder.HostPath("c.mrx")), before);
  MrxFile file;
  std::string error;
  ASSERT_TRUE(ReadMrx(m_folder.HostPath("c.mrx"), file, error)) << error;
  for (const std::string& problem : CheckMrxLayout(file)) ADD_FAILURE() << problem;
}

TEST_F(DbTableTest, UpdateOfAnUnknownRecordChangesNothing) {
  NX_Ptr<NX_DbTable> table = Open(m_folder.SystemPath("c.mrx"));
  InsertCustomer(*table, 1, "Kept");
  const std::string before = TempFolder::ReadFile(m_folder.HostPath("c.mrx"));
  NX_Status status;
  NX_Record stray(table.Get());
  // The table holds a single customer and its index rows, so 999 matches no slot. Update() must
  // refuse it and not insert it as a new record.
  stray.FieldByDef(NX_DbTable_UniqueId(), true)->SetU32(999);
  Value(stray, 1911)->SetString("Lost");
  EXPECT_FALSE(table->Update(status, stray));
  EXPECT_STREQ(status.Description().c_str(),
               "NX_DbTable::Update() failed as existing record not found.");
  EXPECT_EQ(TempFolder::ReadFile(m_folder.HostPath("c.mrx")), before);
}

TEST_F(DbTableTest, RemoveTakesTheRecordOutOfTableAndIndexes) {
  NX_Ptr<NX_DbTable> table = Open(m_folder.SystemPath("c.mrx"));
  const int32_t first = InsertCustomer(*table, 1, "A");
  const int32_t second = InsertCustomer(*table, 2, "B");
  NX_Status status;
  NX_Record record(table.Get());
  // The record is read first so that it carries the slot id and the values that Remove() gets to
  // work with.
  ASSERT_TRUE(table->Read(status, first, record));
  ASSERT_TRUE(table->Remove(status, record)) << status.Description().c_str();
  // Three index rows and two customers made five; one removal leaves four.
  EXPECT_EQ(table->RecordCount(status), 4);
  EXPECT_EQ(table->PositionOfSlotId(status, first), -1);
  // The second customer was at position 4 and moves up to 3, while its slot id stays the same.
  // Keep slot ids, not positions, across a removal.
  EXPECT_EQ(table->PositionOfSlotId(status, second), 3);
  EXPECT_EQ(IndexRowEntries(*table, 0), std::vector<uint32_t>{static_cast<uint32_t>(second)});
  EXPECT_EQ(IndexRowEntries(*table, 2), std::vector<uint32_t>{static_cast<uint32_t>(second)});
}

TEST_F(DbTableTest, ReadingASlotIdTheTableDoesNotHoldIsFatal) {
  NX_Ptr<NX_DbTable> table = Open(m_folder.SystemPath("c.mrx"));
  InsertCustomer(*table, 1, "A");
  const std::string text =
      "Table 'Customer'\nSlot 4242\nnot found!\n\nThis is a *fatal* error\nplease advise tech "
      "support\nwith the circumstances of\nthis error.";
  LogCapture log;
  // The expected box and its answer have to be scripted before the read, which shows the message
  // while it runs. The same text must reach the box and the status, and the log has to begin with
  // its first line.
  MessageBoxScript boxes;
  boxes.Expect("Fatal Error", text, plat::IDOK);
  NX_Status status;
  NX_Record record(table.Get());
  EXPECT_FALSE(table->Read(status, 4242, record));
  EXPECT_EQ(std::string(status.Description().c_str()), text);
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_EQ(log.Lines()[0].rfind("Table 'Customer'", 0), 0u) << log.Lines()[0];
  // A failed operation detaches the table; the next opener builds a fresh one.
  EXPECT_EQ(table->AsFileTable()->Database(), nullptr);
  // The old table is still held here, so getting a different one shows that the search no longer
  // offers a detached table. The inserted record is in the file: three index rows and one
  // customer.
  NX_Ptr<NX_DbTable> fresh = Open(m_folder.SystemPath("c.mrx"));
  EXPECT_NE(fresh.Get(), table.Get());
  EXPECT_EQ(fresh->RecordCount(status), 4);
}

TEST_F(DbTableTest, ARecordThatDoesNotDecodeFailsTheRead) {
  int32_t slotId = 0;
  uint32_t offset = 0;
  {
    NX_Ptr<NX_DbTable> table = Open(m_folder.SystemPath("c.mrx"));
    slotId = InsertCustomer(*table, 1, "Short");
    NX_DbFileTable* fileTable = table->AsFileTable();
    // Taken while the table is open and kept as a plain number, because the table has to be closed
    // before the file is patched from outside.
    offset = fileTable->TableSlot()->OffsetColl()->Find(slotId)->offset;
  }
  // The text of the name loses its NUL: the record runs past its bytes.
  MrxFile file;
  std::string error;
  ASSERT_TRUE(ReadMrx(m_folder.HostPath("c.mrx"), file, error));
  // Customers come after the index rows, so the last record is the one inserted. Only its length
  // is used, to size the fill.
  const std::vector<uint8_t>& data = file.Table("Customer")->records.back().data;
  std::string filled(data.size(), 'x');
  PatchFileBytes(m_folder.HostPath("c.mrx"), offset + 20, filled);

  // Opened again after the patch, so the read meets the changed bytes.
  NX_Ptr<NX_DbTable> table = Open(m_folder.SystemPath("c.mrx"));
  NX_Status status;
  NX_Record record(table.Get());
  // A value set beforehand shows that a failed read leaves the caller's record as it was, with no
  // half-decoded fields in it.
  Value(record, 1911)->SetString("untouched");
  EXPECT_FALSE(table->Read(status, slotId, record));
  EXPECT_NE(std::string(status.Description().c_str()).find("Invalid record in slot"),
            std::string::npos)
      << status.Description().c_str();
  EXPECT_STREQ(Value(record, 1911)->Text().c_str(), "untouched");
}

// A record set reads its first record whole when it opens, though it decodes the record only
// when it is first reached: the values are the ones the record had at the open, a record
// kept by pointer follows the moves, a damaged second record fails the move to it and leaves
// the first one's values, and a damaged first record fails the open.
TEST_F(DbTableTest, ARecordSetReadsItsFirstRecordWholeWhenItOpens) {
  std::map<int32_t, int32_t> slotIds;
  {
    NX_Ptr<NX_DbTable> table = Open(m_folder.SystemPath("c.mrx"));
    for (const auto& [recId, name] : std::map<int32_t, const char*>{{1, "Ann"}, {2, "Bob"}}) {
      slotIds[recId] = InsertCustomer(*table, recId, name);
    }
  }
  // Opens a set on the existing file. It returns the result of the open and leaves the checking to
  // the caller, since the last block expects a failure.
  auto open = [&](NX_Recordset& set, NX_Status& status) {
    set.AttachFilter(new NX_Filter(m_schemaTable, 1901));
    NX_DbDbTableCreate reference(m_schemaTable, m_folder.SystemPath("c.mrx"), false);
    return set.Open(status, reference);
  };
  auto text = [](NX_Recordset& set, int32_t fieldId) {
    // Without the create flag a missing field gives null, which becomes "(none)" so that the
    // comparison fails with a readable text.
    NX_FieldValue* value = set.FieldById(fieldId);
    return value ? std::string(value->Text().c_str()) : std::string("(none)");
  };
  {
    NX_Recordset set;
    NX_Status status;
    ASSERT_TRUE(open(set, status)) << status.Description().c_str();
    // The update goes through the very table the set reads from, so the set can't keep the old
    // values merely by having a different one open.
    NX_Ptr<NX_DbTable> table(set.GetTable());
    NX_Record changed(table.Get());
    ASSERT_TRUE(table->Read(status, slotIds[1], changed));
    Value(changed, 1911)->SetString("Changed");
    ASSERT_TRUE(table->Update(status, changed)) << status.Description().c_str();
    // This is the first time a field of the set is asked for, after the update has been stored.
    // "Ann" can only come from the bytes read at the open.
    EXPECT_EQ(text(set, 1911), "Ann");
    set.Refresh(status);
    EXPECT_EQ(text(set, 1911), "Changed");
    // A record read through a pointer kept across a move shows the record moved to.
    set.MoveNext(status);
    // The pointer is taken at the second record and kept. After MoveFirst() the same pointer gives
    // the first record's name.
    NX_Record* record = set.GetRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(Value(*record, 1911)->Text().c_str(), "Bob");
    set.MoveFirst(status);
    EXPECT_STREQ(Value(*record, 1911)->Text().c_str(), "Changed");
  }
  // Each record's text loses its NUL: the record runs past its bytes.
  auto damage = [&](int32_t recId) {
    MrxFile file;
    std::string error;
    ASSERT_TRUE(ReadMrx(m_folder.HostPath("c.mrx"), file, error)) << error;
    for (const auto& record : file.Table("Customer")->records) {
      // Matches by slot id, which also passes over the index rows.
      if (record.slot.id != slotIds[recId]) continue;
      PatchFileBytes(m_folder.HostPath("c.mrx"), record.slot.offset + 20,
                     std::string(record.data.size(), 'x'));
    }
  };
  // The second record goes first: the open must still succeed, as it reads only record 1, and the
  // error must appear at the move.
  damage(2);
  {
    NX_Recordset set;
    NX_Status status;
    ASSERT_TRUE(open(set, status)) << status.Description().c_str();
    set.MoveNext(status);
    EXPECT_NE(std::string(status.Description().c_str()).find("Invalid record in slot"),
              std::string::npos)
        << status.Description().c_str();
    EXPECT_EQ(text(set, 1901), "1");
    EXPECT_EQ(text(set, 1911), "Changed");
  }
  // Record 2 stays damaged, but now the open itself has to fail, before any move.
  damage(1);
  {
    NX_Recordset set;
    NX_Status status;
    EXPECT_FALSE(open(set, status));
    EXPECT_NE(std::string(status.Description().c_str()).find("Invalid record in slot"),
              std::string::npos)
        << status.Description().c_str();
  }
}

TEST_F(DbTableTest, ReferencesToOneFileFindOneOpenTable) {
  NX_Ptr<NX_DbTable> table = Open(m_folder.SystemPath("c.mrx"));
  std::string path = m_folder.SystemPath("c.mrx").CStr();
  // Searches from the end, so only the file name changes and not a folder that happens to contain
  // the same text.
  path.replace(path.rfind("c.mrx"), 5, "C.MRX");
  // A different case and a trailing backslash still name the same file, and the search must return
  // the very same table object.
  for (const std::string& other : {path, path + "\\"}) {
    NX_DbDbTableCreate reference(m_schemaTable, NX_Path(other.c_str()), false);
    EXPECT_EQ(NX_DbTable::FindOpenTable(reference).Get(), table.Get()) << other;
  }
  // The create flag doesn't matter to the search: it only looks among open tables and neither
  // makes the file nor opens it.
  NX_DbDbTableCreate elsewhere(m_schemaTable, m_folder.SystemPath("d.mrx"), true);
  EXPECT_EQ(NX_DbTable::FindOpenTable(elsewhere).Get(), nullptr);
  NX_TableCreate noPath(m_schemaTable, true);
  EXPECT_EQ(NX_DbTable::FindOpenTable(noPath).Get(), nullptr);
}

TEST_F(DbTableTest, ChangesUnderAUseReachTheFileWhenItEnds) {
  NX_Ptr<NX_DbTable> table = Open(m_folder.SystemPath("c.mrx"));
  NX_Status status;
  {
    // The inserts and the update below all fall within this use. End() is called explicitly
    // because its status tells whether the changes were written.
    NX_DbCacheUse batch(2);
    for (int32_t i = 0; i < 120; ++i) InsertCustomer(*table, i, "Batch");
    NX_Record record(table.Get());
    // Position 63 is the 61st customer, the one with record id 60, once the three index rows are
    // passed.
    ASSERT_TRUE(table->ReadAt(status, 3 + 60, record));
    Value(record, 1912)->SetString("changed in the batch");
    ASSERT_TRUE(table->Update(status, record)) << status.Description().c_str();
    ASSERT_TRUE(batch.End(status)) << status.Description().c_str();
  }
  // Without this the next Open() would find the table still open, and the test would not show that
  // the changes had reached the file.
  table = nullptr;  // the last reference closes the file
  NX_Ptr<NX_DbTable> reopened = Open(m_folder.SystemPath("c.mrx"), false);
  // 120 customers and three index rows.
  EXPECT_EQ(reopened->RecordCount(status), 123);
  NX_Record record(reopened.Get());
  ASSERT_TRUE(reopened->ReadAt(status, 63, record));
  EXPECT_STREQ(Value(record, 1912)->Text().c_str(), "changed in the batch");
  EXPECT_EQ(IndexRowEntries(*reopened, 1).size(), 120u);  // the row grew past 50 entries
  MrxFile file;
  std::string error;
  ASSERT_TRUE(ReadMrx(m_folder.HostPath("c.mrx"), file, error)) << error;
  for (const std::string& problem : CheckMrxLayout(file)) ADD_FAILURE() << problem;
}

}  // namespace
