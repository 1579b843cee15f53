// The database check: a clean file, and files damaged in each way the check looks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Db.h"
#include "testing/DbTestSchema.h"
#include "testing/DbTestSupport.h"
#include "testing/MessageBoxScript.h"
#include "testing/MrxReader.h"

namespace {

using namespace tovalo::testing;

// Indexes of the checked table, in collection order: a 32-bit index on RecId (rows 0 and 1), a
// plain index that leaves out names starting with 'X' (row 2) and an index of positions
// (row 3).
NX_DbTable* OpenChecked(NX_Status& status, const NX_TableCreate& reference) {
  // A table that is already open is handed back as it stands, so its indexes are not added a
  // second time.
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  // The order of the AddIndex calls fixes the row numbers that the tests pass to EditIndexRow.
  // This index takes two rows, slot ids in row 0 and their values in row 1, so three indexes make
  // four rows. They are all added before Open.
  table->AddIndex(new NX_DbIndexInt32(table, 1901, 1901));
  auto* names = new TestSlotIndex(table, 1911);
  // The filter returns true for a record the index keeps. A record without the field gives null
  // here and is kept; of the four customers only "Xenia" is left out, which the check counts as
  // Excluded(1).
  names->SetFilter([](NX_Record& record) {
    NX_FieldValue* name = record.FieldById(1911, false);
    return !name || name->Text()[0] != 'X';
  });
  table->AddIndex(names);
  auto* positions = new TestSlotIndex(table, 1950);
  // With direct off, the entries are positions instead of slot ids, and the check reports on them
  // in its "offset style" messages.
  positions->SetDirect(false);
  positions->SetFilter([](NX_Record&) { return false; });  // its row is written by the tests
  table->AddIndex(positions);
  table->Open(status, reference);
  return table;
}

// A checker that writes its report to a file, as the application's validation does.
class FileCheck : public NX_DbCheck {
 public:
  // Mode "w+b" empties an earlier report, so the file holds the lines of one check only. A failed
  // open is a non-fatal expectation because ASSERT macros return from the function, which a
  // constructor does not allow.
  explicit FileCheck(const NX_Path& path) {
    NX_Status status;
    EXPECT_TRUE(ReportFile().OpenPath(status, path, "w+b")) << status.Description().c_str();
  }
};

// Builds a small database, lets each test damage it, runs the check and compares the report. The
// usual order is BuildClean, then a change to the file's bytes or to an index row, then Check and
// Errors. GoogleTest makes a new fixture for each test, so no damage carries over.
class DbCheckTest : public ::testing::Test {
 protected:
  DbCheckTest() {
    // OpenChecked is registered as the opener of both tables, because the check is given only the
    // schema and must meet the same indexes that OpenTable sets up.
    m_rows.Table(1900, "Customer", &OpenChecked)
        .Field(1900, 1901, "RecId", NX_FT_I32)
        .Field(1900, 1911, "Name", NX_FT_TEXT)
        .Field(1900, 1912, "Town", NX_FT_TEXT);
    // The payment table reuses field ids 1901 and 1911, since OpenChecked builds its indexes on
    // those ids whatever the table.
    m_rows.Table(8900, "TenLetters", &OpenChecked)
        .Field(8900, 1901, "RecId", NX_FT_I32)
        .Field(8900, 1911, "Name", NX_FT_TEXT)
        .Field(8900, 8917, "CreditCardNumber", NX_FT_TEXT, 41)
        .Field(8900, 8918, "ExpirationDate", NX_FT_DATE);
    m_rows.Build();
  }

  NX_Ptr<NX_DbTable> OpenTable(int32_t tableId) {
    NX_Status status;
    NX_DbDbTableCreate reference(&m_rows.TableById(tableId), m_folder.SystemPath("db.mrx"), true);
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    // The list stays locked from the search for an open table until the result is held in an
    // NX_Ptr, so no other thread that takes this lock can open or drop the table in between.
    NX_AutoLock lock(list.GetLock());
    NX_Ptr<NX_DbTable> table(OpenChecked(status, reference));
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return table;
  }

  // Customers 1 to 4 (the third one left out of the name index) and one payment with a card.
  void BuildClean() {
    NX_Status status;
    NX_Ptr<NX_DbTable> customers = OpenTable(1900);
    const char* names[] = {"Adams", "Baker", "Xenia", "Young"};
    for (int32_t i = 0; i < 4; ++i) {
      NX_Record record(customers.Get());
      record.FieldById(1901, true)->SetI32(i + 1);
      record.FieldById(1911, true)->SetString(names[i]);
      // The comma and the quotes make the "Record detail" lines show their quoting: the town comes
      // out as "Ely, ""Cambs""".
      record.FieldById(1912, true)->SetString("Ely, \"Cambs\"");
      ASSERT_TRUE(customers->Insert(status, record)) << status.Description().c_str();
      // The slot id is known only once Insert has succeeded. Entry i belongs to the customer with
      // RecId i + 1, so entry 1 is Baker and entry 3 is Young.
      m_customerSlots.push_back(NX_DbTable::UniqueIdOf(record));
    }
    // The index of positions: one run per record.
    ASSERT_TRUE(EditIndexRow(status, *customers, 3, [](std::vector<uint32_t>& entries) {
      entries = {0, 1, 2, 3};
    }));
    NX_Ptr<NX_DbTable> payments = OpenTable(8900);
    NX_Record payment(payments.Get());
    payment.FieldById(1901, true)->SetI32(1);
    payment.FieldById(1911, true)->SetString("Adams");
    // These are 19 characters, spaces included, so the masked text has 15 stars before 1234.
    payment.FieldById(8917, true)->SetString("4111 1111 1111 1234");
    // A date other than zero, so that the masking test can see it blanked.
    payment.FieldById(8918, true)->SetI32(1100000000);
    ASSERT_TRUE(payments->Insert(status, payment)) << status.Description().c_str();
    // A deleted record, so the file has a free list.
    NX_Record gone(payments.Get());
    gone.FieldById(1901, true)->SetI32(2);
    ASSERT_TRUE(payments->Insert(status, gone));
    ASSERT_TRUE(payments->Remove(status, gone));
  }

  // Runs the check on db.mrx and returns the report's lines without their line ends. It also sets
  // m_errors, which Errors compares with the lines it finds.
  std::vector<std::string> Check(NX_Status& status) {
    {
      // The checker lives in its own block, so it is destroyed before the report file is read
      // below.
      FileCheck check(m_folder.SystemPath("report.txt"));
      NX_DbDbTableCreate reference(m_folder.SystemPath("db.mrx"), true);
      // When the check itself fails, its status goes into the report too. The count is taken
      // afterwards, so it covers whatever ReportStatus adds.
      if (!check.CheckDatabase(status, m_rows.Schema(), reference)) check.ReportStatus(status);
      m_errors = check.ErrorCount();
    }
    // Lines end with CR LF (a status text may hold line feeds of its own).
    std::vector<std::string> lines;
    const std::string report = TempFolder::ReadFile(m_folder.HostPath("report.txt"));
    size_t start = 0;
    // Each turn takes the text up to the next CR LF and steps over both characters. Text after the
    // last CR LF is not returned, but it leaves start short of the report's size: "a\r\nb" ends
    // with start 3 and size 4, and the expectation below fails.
    for (size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(report.substr(start, end - start));
    }
    EXPECT_EQ(start, report.size()) << "the report ends with a whole line";
    return lines;
  }

  std::vector<std::string> Errors(const std::vector<std::string>& lines) {
    std::vector<std::string> errors;
    for (const std::string& line : lines) {
      // The prefix is 10 characters long. Searching backwards from position 0 can match only at
      // the start of the line, so the words inside a line do not count.
      if (line.rfind("**Error** ", 0) == 0) errors.push_back(line.substr(10));
    }
    // The checker's own count must agree with the lines written, so the lines passed in have to
    // come from the latest Check.
    EXPECT_EQ(static_cast<int32_t>(errors.size()), m_errors);
    return errors;
  }

  std::string Host() { return m_folder.HostPath("db.mrx"); }
  // Parses the file with the test reader, giving offsets and slot ids to aim the damage at and to
  // build the expected messages from.
  MrxFile Read() {
    MrxFile file;
    std::string error;
    EXPECT_TRUE(ReadMrx(Host(), file, error)) << error;
    return file;
  }

  DbTestSchema m_rows;
  DbTestFolder m_folder;
  std::vector<int32_t> m_customerSlots;
  int32_t m_errors = 0;
};

TEST_F(DbCheckTest, ACleanFileGivesContextLinesOnly) {
  BuildClean();
  NX_Status status;
  const std::vector<std::string> lines = Check(status);
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  // The whole report is compared, order included. The dashes shrink as the table name grows, so
  // IndexRows starts in the same column for both tables. The removed payment is not counted, hence
  // Records(1).
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "  ",
                       "Checking Database File '" +
                           std::string(m_folder.SystemPath("db.mrx").CStr()) + "'",
                       "<Customer>",
                       "<Customer> ------------------- IndexRows(4), Records(4).",
                       "<TenLetters>",
                       "<TenLetters> ----------------- IndexRows(4), Records(1).",
                   }));
  EXPECT_EQ(m_errors, 0);
}

TEST_F(DbCheckTest, AMissingFileIsCreatedAndReportedEmpty) {
  // BuildClean is not called, so no file exists yet when Check opens the path.
  NX_Status status;
  const std::vector<std::string> lines = Check(status);
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(lines[3], "<Customer> ------------------- IndexRows(4), Records(0).");
  EXPECT_TRUE(Errors(lines).empty());
  EXPECT_TRUE(std::filesystem::exists(Host()));
}

// A file that never got its header is reported as what it is, and left as it is.
TEST_F(DbCheckTest, AnEmptyFileIsReportedAndLeftAlone) {
  m_folder.Folder().WriteFile("db.mrx", "");
  NX_Status status;
  EXPECT_EQ(Errors(Check(status)),
            std::vector<std::string>{"'" + std::string(m_folder.SystemPath("db.mrx").CStr()) +
                                     "' is an empty database file: it was never completed."});
  // Damage that the check finds is a result, not a failure of the check, so the status stays good.
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(std::filesystem::file_size(Host()), 0u);
}

// The file's length against its header's end of file. A record added and removed under one
// cache use leaves its space, never written, past the file's end: sound. Bytes past the end of
// file, or a file that ends inside its last slot in use, are reported.
TEST_F(DbCheckTest, AFileThatRunsPastItsEndOrIsCutShortIsReported) {
  BuildClean();
  {
    // A record longer than any other, added last: the last slot in use.
    NX_Status status;
    NX_Ptr<NX_DbTable> payments = OpenTable(8900);
    NX_Record last(payments.Get());
    last.FieldById(1901, true)->SetI32(3);
    // At 600 letters the record is far larger than the removed payment's space, so it goes to the
    // end of the file; the assertion on lastEnd confirms that.
    last.FieldById(1911, true)->SetString(std::string(600, 'L').c_str());
    ASSERT_TRUE(payments->Insert(status, last)) << status.Description().c_str();
  }
  {
    // Insert and Remove must both fall inside this use. The slot is then given up before it is
    // written, yet the end of file in the header has already moved past it.
    NX_DbCacheUse use(2);
    NX_Status status;
    NX_Ptr<NX_DbTable> customers = OpenTable(1900);
    NX_Record passing(customers.Get());
    passing.FieldById(1901, true)->SetI32(9);
    passing.FieldById(1911, true)->SetString("Passing through");
    ASSERT_TRUE(customers->Insert(status, passing));
    ASSERT_TRUE(customers->Remove(status, passing));
    customers = nullptr;
    // End is called explicitly because a destructor could not hand back a failed write.
    ASSERT_TRUE(use.End(status)) << status.Description().c_str();
  }
  const MrxFile built = Read();
  const uint32_t endOfFile = built.endOfFile;
  const uint64_t length = built.bytes.size();
  ASSERT_LT(length, endOfFile) << "the freed space lies past the file's end";
  // The last slot in use is a record's: its read fails once the file is cut inside it.
  uint32_t lastEnd = 0;
  std::string lastRead;
  // Finds the slot in use that ends furthest into the file, over all tables, and builds the
  // message expected when it cannot be read. The index i is the slot's place in the table's offset
  // collection, index rows included.
  for (const MrxTable& table : built.tables) {
    for (size_t i = 0; i < table.records.size(); ++i) {
      const MrxSlot& slot = table.records[i].slot;
      if (slot.offset + slot.allocated <= lastEnd) continue;
      lastEnd = slot.offset + slot.allocated;
      lastRead = "<" + table.name + "> SlotRead() of SlotId(" + std::to_string(slot.id) +
                 ") at Offset(" + std::to_string(i) + ") returned failed status.";
    }
  }
  // The file must end exactly where this record ends, or cutting one byte off would not reach it.
  ASSERT_EQ(lastEnd, length) << "the last slot in use is a record";
  const std::string original = TempFolder::ReadFile(Host());
  const std::string path = m_folder.SystemPath("db.mrx").CStr();
  const std::string longer = "'" + path + "' is %s bytes long, longer than its end of file " +
                             std::to_string(endOfFile) +
                             ": the bytes after it are no part of the database.";
  // Takes the bytes added to the built file, not the new length. For endOfFile + 1 - length, the
  // message therefore gives endOfFile + 1 as the file's length.
  auto longerBy = [&](uint64_t bytes) {
    std::string text = longer;
    return text.replace(text.find("%s"), 2, std::to_string(length + bytes));
  };
  struct Case {
    const char* name;
    uint64_t newLength;
    std::vector<std::string> errors;
  };
  // The limit is tested from both sides: a length equal to the end of file is accepted, one byte
  // more is reported. The cut file gives two errors, first the record that cannot be read, then
  // the length.
  const Case cases[] = {
      {"as left by the use", length, {}},
      {"up to the end of file", endOfFile, {}},
      {"one byte past the end of file", endOfFile + 1,
       {longerBy(endOfFile + 1 - length)}},
      {"grown to 2 GiB", 0x7FFFFFFF, {longerBy(0x7FFFFFFF - length)}},
      {"cut inside the last record", length - 1,
       {lastRead, "'" + path + "' is " + std::to_string(length - 1) +
            " bytes long and was cut short: its slots in use end at " + std::to_string(length) +
            "."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the original bytes, since resizing a shortened file would not bring
    // back what was cut off.
    m_folder.Folder().WriteFile("db.mrx", original);
    std::filesystem::resize_file(Host(), c.newLength);
    NX_Status status;
    EXPECT_EQ(Errors(Check(status)), c.errors);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    EXPECT_EQ(std::filesystem::file_size(Host()), c.newLength) << "the check changes nothing";
  }
}

TEST_F(DbCheckTest, SlotsThatCannotBeReadOrDoNotMatchTheirEntries) {
  BuildClean();
  const MrxTable customers = *Read().Table("Customer");
  const std::string original = TempFolder::ReadFile(Host());
  // The first four entries of the collection are the index rows, so the records start at 4 and
  // entry 5 is Baker.
  const uint32_t second = customers.records[5].slot.offset;  // the second record
  const int32_t secondId = customers.records[5].slot.id;

  PatchFileU32LE(Host(), second, 0);  // start magic
  NX_Status status;
  std::vector<std::string> lines = Check(status);
  EXPECT_TRUE(status.IsGood());
  std::vector<std::string> errors = Errors(lines);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "<Customer> SlotRead() of SlotId(" + std::to_string(secondId) +
                           ") at Offset(5) returned failed status.");
  const auto at = std::find(lines.begin(), lines.end(), "**Error** " + errors[0]);
  ASSERT_NE(at + 1, lines.end());
  // Only the start is compared, because the offset follows. The detail line must come directly
  // after its error.
  EXPECT_EQ(at[1].rfind("    StatusDesc [Invalid 'magic start number' for slot at offset ", 0), 0u)
      << at[1];

  m_folder.Folder().WriteFile("db.mrx", original);
  // The slot header keeps the slot's id 12 bytes in. The slot can still be read, but its id no
  // longer agrees with the collection entry that led to it.
  PatchFileU32LE(Host(), second + 12, 77);  // another slot id
  lines = Check(status);
  errors = Errors(lines);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "<Customer> SlotRead() of SlotId(" + std::to_string(secondId) +
                           ") returned record with SlotId(77) - OffsetCollIdx(5) FileOffset(" +
                           std::to_string(second) + ").");
  const auto hex = std::find(lines.begin(), lines.end(), "**Error** " + errors[0]) + 1;
  EXPECT_EQ(hex->substr(0, 12), "00 00 00 02 ");  // RecId 2, big-endian, in hexadecimal
}

TEST_F(DbCheckTest, ARecordSlotThatIsAlsoFreeIsReportedWithItsBytesHidingCardData) {
  BuildClean();
  const MrxFile file = Read();
  const MrxRecord& payment = file.Table("TenLetters")->records[4];
  std::vector<MrxPair> pairs = file.freelist.pairs;
  // A free list pair is a length and an offset. This one names the whole space of a payment that
  // is still in use.
  pairs.push_back({payment.slot.allocated, payment.slot.offset});
  RewriteMrxList(Host(), file.freelist, pairs);
  NX_Status status;
  const std::vector<std::string> lines = Check(status);
  const std::vector<std::string> errors = Errors(lines);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "<TenLetters> SlotId(" + std::to_string(payment.slot.id) +
                           ") is also in free list - OffsetCollIdx(4) FileOffset(" +
                           std::to_string(payment.slot.offset) + ").");
  const std::string hex = *(std::find(lines.begin(), lines.end(), "**Error** " + errors[0]) + 1);
  // The card number shows only its last four digits, the expiry date nothing.
  EXPECT_NE(hex.find("2A 2A 2A 2A 2A 2A 2A 2A 2A 2A 2A 2A 2A 2A 2A 31 32 33 34 00"),
            std::string::npos)
      << hex;
  // These are the codes of "4111", the digits that must not appear.
  EXPECT_EQ(hex.find("34 31 31 31"), std::string::npos) << hex;
  // Four bytes in hexadecimal with three spaces between them take 11 characters. The expiry date
  // is the last field, so its zeros end the dump.
  EXPECT_EQ(hex.substr(hex.size() - 11), "00 00 00 00") << hex;
}

TEST_F(DbCheckTest, DuplicatedEntriesOfTheOffsetCollection) {
  BuildClean();
  const MrxTable customers = *Read().Table("Customer");
  std::vector<MrxPair> pairs = customers.coll.pairs;
  // Entry 6 keeps its own offset and changes only its id, so two entries now claim the same slot
  // id.
  pairs[6].first = pairs[5].first;  // the third record's entry names the second's id
  RewriteMrxList(Host(), customers.coll, pairs);
  NX_Status status;
  const std::vector<std::string> lines = Check(status);
  const std::vector<std::string> errors = Errors(lines);
  const std::string id = std::to_string(pairs[5].first);
  ASSERT_FALSE(errors.empty());
  // Only the first error is fixed here; the same damage may lead to more.
  EXPECT_EQ(errors[0],
            "<Customer> SlotId(" + id + ") at Offset(6) is duplicated in table offset coll.");
  EXPECT_NE(
      std::find(lines.begin(), lines.end(),
                "<Customer> SlotId(" + id + ") Record detail [2,Baker,\"Ely, \"\"Cambs\"\"\"]"),
      lines.end());
}

TEST_F(DbCheckTest, AnEntryOutOfSequenceEndsTheWalkWhenItsRecordCannotBeFound) {
  BuildClean();
  const MrxTable customers = *Read().Table("Customer");
  std::vector<MrxPair> pairs = customers.coll.pairs;
  // Entry 4 now holds the second customer's id and entry 5 the first one's. The ids fall at entry
  // 5, and that is the entry reported.
  std::swap(pairs[4], pairs[5]);
  RewriteMrxList(Host(), customers.coll, pairs);
  MessageBoxScript boxes;
  // The failed read brings up a message box. The script answers it with OK, so the test does not
  // wait for a user.
  boxes.Expect("Fatal Error", plat::IDOK);
  NX_Status status;
  const std::vector<std::string> errors = Errors(Check(status));
  // Here the check cannot go on, so unlike the other damage this one fails the status.
  EXPECT_TRUE(status.Failed());
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "<Customer> SlotId(" + std::to_string(pairs[5].first) +
                           ") at Offset(5) is out of sequence in table offset coll.");
  EXPECT_EQ(errors[1].rfind("Table 'Customer'\nSlot ", 0), 0u);  // the failed read, reported
}

TEST_F(DbCheckTest, DirectIndexRowsAgainstTheRecords) {
  BuildClean();
  NX_Status status;
  {
    NX_Ptr<NX_DbTable> table = OpenTable(1900);
    // The name index loses Baker, gains a slot id the table lacks and holds Young twice.
    const auto baker = static_cast<uint32_t>(m_customerSlots[1]);
    const auto young = static_cast<uint32_t>(m_customerSlots[3]);
    // The row starts as Adams, Baker, Young, without the filtered Xenia. After the edit it is
    // Adams, Young, 999, Young: Young stands at locations 1 and 3, and 4 entries plus 1 excluded
    // make 5 against 4 records.
    ASSERT_TRUE(EditIndexRow(status, *table, 2, [&](std::vector<uint32_t>& entries) {
      entries.erase(std::find(entries.begin(), entries.end(), baker));
      entries.push_back(999);
      entries.push_back(young);
    }));
  }
  const std::vector<std::string> lines = Check(status);
  EXPECT_TRUE(status.IsGood());
  const std::string index = "<Customer> Index [id=1911 name=Name]";
  const std::string baker = std::to_string(m_customerSlots[1]);
  const std::string young = std::to_string(m_customerSlots[3]);
  EXPECT_EQ(Errors(lines),
            (std::vector<std::string>{
                index + " SlotId(999) is in index but not in offset coll.",
                index + " SlotId(" + baker + ") is at OffsetCollIdx(5) but not in index.",
                index + " IdxSlotCount(4) + Excluded(1) = (5) does not match RecordCount(4).",
                index + " SlotId(" + young + ") is duplicated in index at locations (1) and (3).",
            }));
  EXPECT_NE(
      std::find(lines.begin(), lines.end(),
                "<Customer> SlotId(" + baker + ") Record detail [2,Baker,\"Ely, \"\"Cambs\"\"\"]"),
      lines.end());
}

TEST_F(DbCheckTest, Int32IndexRows) {
  BuildClean();
  const std::string index = "<Customer> Index [id=1901 name=RecId]";
  const std::string young = std::to_string(m_customerSlots[3]);
  struct Case {
    const char* what;
    // Edits row 0, the slot ids; a null function leaves the row as it is.
    std::function<void(std::vector<uint32_t>&)> ids;
    // Edits row 1, the values, which start as 1, 2, 3, 4. The swap gives 1, 3, 2, 4, out of
    // sequence at location 2; the copy gives 1, 2, 2, 4, repeated at location 2.
    std::function<void(std::vector<uint32_t>&)> values;
    // If only the value row is short, the two rows disagree, 4 against 3. If both lose their last
    // entry they agree with each other, and the loss shows only against the records: Young, at
    // collection entry 7, is missing.
    std::vector<std::string> errors;
  } cases[] = {
      {"value row short of one",
       nullptr,
       [](std::vector<uint32_t>& v) { v.pop_back(); },
       {index + "  of type IndexInt32 has rows missmatch. IdxOffsetCount(4) IdxValueCount(3).",
        index + " IdxRecordCount(3), ***of the value row***, does not match RecordCount(4)."}},
      {"values out of sequence",
       nullptr,
       [](std::vector<uint32_t>& v) { std::swap(v[1], v[2]); },
       {index + " IndexInt32 Value(2) at location 2 is out of sequence."}},
      {"values repeated in the first index",
       nullptr,
       [](std::vector<uint32_t>& v) { v[2] = v[1]; },
       {index + " IndexInt32 Value(2) is duplicated at location 2."}},
      {"a record missing from both rows",
       [](std::vector<uint32_t>& ids) { ids.pop_back(); },
       [](std::vector<uint32_t>& v) { v.pop_back(); },
       {index + " IdxOffsetCount(3) does not match RecordCount(4).",
        index + " SlotId(" + young + ") is at OffsetCollIdx(7) but not in index.",
        index + " IdxRecordCount(3) + Excluded(0) = (3) does not match RecordCount(4)."}},
  };
  const std::string original = TempFolder::ReadFile(Host());
  for (const Case& c : cases) {
    m_folder.Folder().WriteFile("db.mrx", original);
    NX_Status status;
    {
      // The table is released at the end of this block, before Check opens the file again.
      NX_Ptr<NX_DbTable> table = OpenTable(1900);
      if (c.ids) {
        ASSERT_TRUE(EditIndexRow(status, *table, 0, c.ids));
      }
      if (c.values) {
        ASSERT_TRUE(EditIndexRow(status, *table, 1, c.values));
      }
    }
    EXPECT_EQ(Errors(Check(status)), c.errors) << c.what;
  }
}

TEST_F(DbCheckTest, IndexRowsOfPositions) {
  BuildClean();
  NX_Status status;
  {
    NX_Ptr<NX_DbTable> table = OpenTable(1900);
    ASSERT_TRUE(EditIndexRow(status, *table, 3, [](std::vector<uint32_t>& entries) {
      // One entry for each fault: the second 2 repeats at location 2, the 1 at location 3 comes
      // after a 2, and 9 lies beyond the four records.
      entries = {0, 2, 2, 1, 9};
    }));
  }
  // The name is empty because the Customer table has no field 1950.
  const std::string index = "<Customer> Index [id=1950 name=]";
  EXPECT_EQ(
      Errors(Check(status)),
      (std::vector<std::string>{
          index + " with offset style has IdxOffsetValue(2) duplicated at location 2.",
          index + " with offset style has IdxOffsetValue(1) out of sequence at location 3.",
          index +
              " with offset style, has offset values that exceed the count in the source index.",
      }));
}

TEST_F(DbCheckTest, IndexesWhoseRowsTheFileLacks) {
  {
    // A file whose table was made by an opener without indexes.
    NX_Status status;
    NX_DbDbTableCreate reference(&m_rows.TableById(1900), m_folder.SystemPath("db.mrx"), true);
    NX_PtrArray& list = NX_DbTable::OpenTableList();
    NX_AutoLock lock(list.GetLock());
    // This opener adds no indexes, so the new table gets no index rows and its slot count is 0.
    // Check later opens it through OpenChecked, whose indexes expect rows 0 to 3.
    NX_Ptr<NX_DbTable> table(NX_DbFileTableOpen(status, reference));
    ASSERT_TRUE(status.IsGood());
  }
  NX_Status status;
  const std::vector<std::string> errors = Errors(Check(status));
  // The 32-bit index needs rows 0 and 1, so the message names row 1, the higher one. The error is
  // searched for in the list, because other errors may stand beside it.
  EXPECT_NE(std::find(errors.begin(), errors.end(),
                      "<Customer> Index [id=1901 name=RecId] is not in db. IndexRecIdx(1) >= "
                      "TableSlotCount(0)."),
            errors.end());
  EXPECT_NE(std::find(errors.begin(), errors.end(),
                      "<Customer> Index [id=1911 name=Name] is not in db. IndexRecordIdx(2) >= "
                      "TableSlotCount(0)."),
            errors.end());
}

TEST(DbCheckMaskTest, CardNumbersKeepOnlyTheirLastFourDigits) {
  DbTestSchema rows;
  rows.Table(8900, "ReceivePayment")
      .Field(8900, 8911, "CustomerName", NX_FT_TEXT)
      .Field(8900, 8917, "CreditCardNumber", NX_FT_TEXT, 41)
      .Field(8900, 8918, "ExpirationDate", NX_FT_DATE);
  NX_SchemaTable& table = rows.TableById(8900);
  // All but the last four characters become stars, separators too: 16 digits give 12 stars, and 19
  // characters with dashes give 15. A number of four characters or fewer, such as "12", has
  // nothing to hide and stays.
  struct Case {
    const char* number;
    const char* masked;
  } cases[] = {{"4111111111111234", "************1234"},
               {"4111-1111-1111-1234", "***************1234"},
               {"12", "12"},
               {"", ""}};
  for (const Case& c : cases) {
    NX_Record record;
    // The name contains 4111 to show that masking goes by field and not by content: it must come
    // through unchanged.
    record.FieldByDef(table.FieldForId(8911), true)->SetString("Adams 4111");
    record.FieldByDef(table.FieldForId(8917), true)->SetString(c.number);
    record.FieldByDef(table.FieldForId(8918), true)->SetI32(1100000000);
    // The result is true even for the empty number, where the expiry date is still there to be
    // cleared.
    EXPECT_TRUE(NX_DbMaskCardData(record));
    EXPECT_STREQ(record.FieldById(8917, false)->Text().c_str(), c.masked);
    EXPECT_EQ(record.FieldById(8918, false)->GetI32(), 0);
    EXPECT_STREQ(record.FieldById(8911, false)->Text().c_str(), "Adams 4111");
  }
}

}  // namespace
