// The editors' record sets over the device database's invoices and invoice lines: the row
// buffer against a plain vector model, a save that fails in the middle and is run again, the
// master-detail document, and the like filter of the list screens' search.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_MasterDetailRecordset.h"
#include "NX_Common_V1/NX_RowBufferRecordset.h"
#include "Pda/core/tests/DeviceDbTesting.h"
#include "testing/FaultyFiles.h"

namespace {

using tovalo::testing::DeviceDbTest;
using tovalo::testing::FaultyFiles;
using Entry = NX_RowBufferRecordset::Entry;

// Numeric ids from the device schema. kInvoice, kLine and kCustomer go to FindTableById; the
// others are field ids within those tables and are good only on records of their own table.
constexpr int32_t kInvoice = 8100;
constexpr int32_t kInvoiceRecId = 8101;
constexpr int32_t kTxnNumber = 8109;
constexpr int32_t kLine = 8300;
constexpr int32_t kLineRecId = 8301;
constexpr int32_t kLineNo = 8307;
constexpr int32_t kHeaderRef = 8309;
constexpr int32_t kDesc = 8316;
constexpr int32_t kCustomer = 1900;
constexpr int32_t kCustomerName = 1909;
constexpr int32_t kCustomerParent = 1912;

// A stored line as read back: record id and description.
using StoredLine = std::pair<int32_t, std::string>;

// The helpers here write and read through short-lived record sets of their own, so a test compares
// the record set it is exercising with what the database holds and not with that set's own buffer.
class EditorRecordsetTest : public DeviceDbTest {
 protected:
  NX_SchemaTable* Table(int32_t id) { return m_schema.FindTableById(id); }
  const NX_SchemaField* Field(int32_t tableId, int32_t fieldId) {
    // The table pointer is used untested, so tableId must be an id the schema has.
    return Table(tableId)->FindFieldById(fieldId);
  }

  // The lines of one header, ordered by line number, as an editor filters them.
  NX_RowBufferRecordset* MakeLines(int32_t headerId) {
    // The condition is an exact match on the header reference, so headerId 0 selects the lines
    // that belong to no header. The caller takes over the returned pointer: tests put it in a
    // unique_ptr or hand it to a document's SetRecordsets.
    NX_FieldValue* condition = NX_Record::NewValue(Field(kLine, kHeaderRef));
    condition->SetI32(headerId);
    return new NX_RowBufferRecordset(
        new NX_Filter(Table(kLine), new NX_FilterWhereExact(condition), kHeaderRef));
  }

  // A failed ASSERT returns from this helper only. The test is then marked failed, but its body
  // runs on.
  void AddHeader(int32_t recId, const char* number) {
    NX_Recordset set(new NX_Filter(Table(kInvoice), -1));
    NX_Status status;
    ASSERT_TRUE(set.OpenDefault(status)) << status.Description().c_str();
    set.AddNew(status);
    set.FieldById(kInvoiceRecId)->SetI32(recId);
    set.FieldById(kTxnNumber)->SetString(NX_String(number));
    ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
  }

  // The header need not exist: the vector-model test stores lines under header ids for which no
  // invoice is ever added.
  void AddLine(int32_t headerId, int32_t recId, int32_t lineNo, const std::string& desc) {
    NX_Recordset set(new NX_Filter(Table(kLine), -1));
    NX_Status status;
    ASSERT_TRUE(set.OpenDefault(status)) << status.Description().c_str();
    set.AddNew(status);
    set.FieldById(kLineRecId)->SetI32(recId);
    set.FieldById(kLineNo)->SetI32(lineNo);
    set.FieldById(kHeaderRef)->SetI32(headerId);
    set.FieldById(kDesc)->SetString(NX_String(desc.c_str()));
    ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
  }

  // The stored lines of a header in line-number order, read through a record set of their own.
  std::vector<StoredLine> StoredLines(int32_t headerId) {
    std::unique_ptr<NX_RowBufferRecordset> lines(MakeLines(headerId));
    NX_Status status;
    std::vector<StoredLine> result;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return its vector.
    EXPECT_TRUE(lines->OpenDefault(status)) << status.Description().c_str();
    // The qualified calls pick the base class's moves, so the walk goes over the stored records
    // and not over buffered rows.
    for (lines->NX_Recordset::MoveFirst(status);
         status.IsGood() && !lines->IsBOF() && !lines->IsEOF();
         lines->NX_Recordset::MoveNext(status)) {
      NX_Record* record = lines->GetRecord();
      result.emplace_back(record->FieldById(kLineRecId, true)->GetI32(),
                          record->FieldById(kDesc, true)->Text().c_str());
    }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return result;
  }

  // Walks the whole set and counts the matches instead of stopping at the first, so a header
  // stored twice gives 2 and fails a test that expects 1.
  int32_t HeaderCount(int32_t recId) {
    NX_Recordset set(new NX_Filter(Table(kInvoice), kInvoiceRecId));
    NX_Status status;
    EXPECT_TRUE(set.OpenDefault(status));
    int32_t count = 0;
    for (set.MoveFirst(status); status.IsGood() && !set.IsBOF() && !set.IsEOF();
         set.MoveNext(status)) {
      if (set.FieldById(kInvoiceRecId)->GetI32() == recId) ++count;
    }
    return count;
  }

  // Inserts a row as the lines pages do: with its record id and description.
  void InsertLine(NX_RowBufferRecordset& lines, int32_t row, int32_t recId,
                  const std::string& desc) {
    // row may equal the current row count, which appends. Line number and header reference are
    // left unset here: the vector-model test fills them in before its save, while the document
    // tests rely on the link for the header reference.
    NX_Status status;
    ASSERT_TRUE(lines.InsertRow(status, row)) << status.Description().c_str();
    lines.EditFieldAt(status, row, Field(kLine, kLineRecId))->SetI32(recId);
    lines.EditFieldAt(status, row, Field(kLine, kDesc))->SetString(NX_String(desc.c_str()));
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  }

  std::string DescAt(NX_RowBufferRecordset& lines, int32_t row) {
    NX_Status status;
    const NX_FieldValue* value = lines.FieldAt(status, row, Field(kLine, kDesc));
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return value ? value->Text().c_str() : "<none>";
  }
};

// --- The buffer's order ---------------------------------------------------------------------

Entry MakeEntry(bool isNew, int32_t rowIndex, int32_t storedPosition, int32_t anchor) {
  // The values are set directly so that the order can be tested without a database. A rowIndex of
  // -1 marks a deleted row and a storedPosition of -1 an inserted one; anchor is the stored
  // position an inserted row stands before.
  Entry entry;
  entry.isNew = isNew;
  entry.rowIndex = rowIndex;
  entry.storedPosition = storedPosition;
  entry.anchor = anchor;
  return entry;
}

// Two live rows compare by row, so row 1 comes before row 2 although their stored positions are 5
// and 3. A deleted row has no row index, so its stored position is compared with the other's
// stored position or anchor: deleted record 2 follows an inserted row anchored at 2 and precedes
// one anchored at 3.
TEST(RowBufferOrderTest, LiveRowsByRowIndexDeletedRowsByStoredPosition) {
  struct Case {
    const char* what;
    Entry a;
    Entry b;
    bool before;
  };
  const Case cases[] = {
      {"live stored rows by row", MakeEntry(false, 1, 5, -1), MakeEntry(false, 2, 3, -1), true},
      {"live rows, later row", MakeEntry(false, 4, 0, -1), MakeEntry(true, 3, -1, 0), false},
      {"inserted before a stored row", MakeEntry(true, 0, -1, 0), MakeEntry(false, 1, 0, -1), true},
      {"deleted rows by position", MakeEntry(false, -1, 1, -1), MakeEntry(false, -1, 2, -1), true},
      {"deleted after an earlier stored row", MakeEntry(false, -1, 3, -1),
       MakeEntry(false, 2, 2, -1), false},
      {"deleted before a later stored row", MakeEntry(false, -1, 3, -1), MakeEntry(false, 2, 4, -1),
       true},
      {"inserted before the deleted record it stood before", MakeEntry(true, 1, -1, 2),
       MakeEntry(false, -1, 2, -1), true},
      {"deleted record before a row inserted after it", MakeEntry(false, -1, 2, -1),
       MakeEntry(true, 2, -1, 3), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NX_RowBufferRecordset::BufferedBefore(c.a, c.b), c.before) << c.what;
    // The order must be strict: when a comes before b, b must not come before a. Cases expected to
    // be false are checked one way only.
    if (c.before) {
      EXPECT_FALSE(NX_RowBufferRecordset::BufferedBefore(c.b, c.a)) << c.what;
    }
  }
}

// --- The row buffer against a vector model --------------------------------------------------

TEST_F(EditorRecordsetTest, RowOperationsMatchAVectorModelAndTheSaveStoresIt) {
  // One visible row as the buffer should show it. Deleted rows are simply erased from the model,
  // so a vector index is always the expected row number.
  struct ModelRow {
    int32_t stored;  // stored position, -1 for an inserted row
    std::string desc;
  };
  // Runs on across all seeds, so no inserted id repeats. Stored lines take headerId * 10 + i,
  // which stays below 10360 here and cannot meet the ids from 50000 up.
  int32_t nextRecId = 50000;
  for (uint32_t seed = 1; seed <= 36; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Each seed gets its own header, because lines saved by earlier seeds stay in the database and
    // must fall outside this seed's filter.
    const int32_t headerId = 1000 + static_cast<int32_t>(seed);
    // Over 36 seeds the remainder takes each value from 0 to 5 six times, so buffers over an empty
    // set are covered as well.
    const int32_t storedCount = static_cast<int32_t>(seed % 6);
    std::vector<ModelRow> model;
    for (int32_t i = 0; i < storedCount; ++i) {
      AddLine(headerId, headerId * 10 + i, i, 's' + std::to_string(i));
      model.push_back({i, 's' + std::to_string(i)});
    }
    auto lines = std::unique_ptr<NX_RowBufferRecordset>(MakeLines(headerId));
    NX_Status status;
    ASSERT_TRUE(lines->OpenDefault(status)) << status.Description().c_str();

    // Seeding with the loop number makes the sequence repeatable: the seed in a failure's trace is
    // enough to run the same steps again.
    std::mt19937 random(seed);
    for (int step = 0; step < 24; ++step) {
      const auto count = static_cast<int32_t>(model.size());
      const uint32_t op = random() % 3;
      // 0 inserts, 1 deletes and 2 edits. With no rows there is nothing to delete or edit, so
      // every draw becomes an insert.
      if (op == 0 || count == 0) {
        // The extra 1 lets an insert land behind the last row: with 3 rows the result is 0 to 3.
        // Delete and edit below draw from existing rows only.
        const auto row = static_cast<int32_t>(random() % static_cast<uint32_t>(count + 1));
        const std::string desc = 'n' + std::to_string(nextRecId);
        InsertLine(*lines, row, nextRecId++, desc);
        model.insert(model.begin() + row, {-1, desc});
      } else {
        const auto row = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
        if (op == 1) {
          ASSERT_TRUE(lines->DeleteRow(status, row)) << status.Description().c_str();
          model.erase(model.begin() + row);
        } else {
          const std::string desc = 'e' + std::to_string(step);
          lines->EditFieldAt(status, row, Field(kLine, kDesc))->SetString(NX_String(desc.c_str()));
          model[static_cast<size_t>(row)].desc = desc;
        }
      }
      ASSERT_EQ(lines->GetCount(status), static_cast<int32_t>(model.size())) << "step " << step;
      for (size_t row = 0; row < model.size(); ++row) {
        const auto r = static_cast<int32_t>(row);
        // A stored row keeps its original position however many rows are inserted or deleted
        // around it. With stored rows 0, 1, 2, an insert at row 0 and a delete of row 2 leave the
        // positions -1, 0, 2.
        ASSERT_EQ(lines->StoredPositionOf(status, r), model[row].stored)
            << "step " << step << " row " << row;
        ASSERT_EQ(DescAt(*lines, r), model[row].desc) << "step " << step << " row " << row;
      }
      // Deleted stored rows stay buffered, inserted ones leave no trace when deleted.
      for (const Entry& entry : lines->Entries()) ASSERT_FALSE(entry.isNew && entry.IsDeleted());
    }

    // The editor numbers the lines before the save; the stored lines then read as the model.
    for (size_t row = 0; row < model.size(); ++row) {
      // Stored rows are renumbered too, since inserts and deletes have shifted them; StoredLines
      // reads by line number and would otherwise return another order than the model's.
      lines->EditFieldAt(status, static_cast<int32_t>(row), Field(kLine, kLineNo))
          ->SetI32(static_cast<int32_t>(row));
      // No master-detail document is involved here to supply the header reference, and without it
      // the inserted lines would not pass the filter in StoredLines.
      lines->EditFieldAt(status, static_cast<int32_t>(row), Field(kLine, kHeaderRef))
          ->SetI32(headerId);
    }
    ASSERT_TRUE(lines->SaveRows(status)) << status.Description().c_str();
    // A finished save leaves nothing pending, so saving again would have no change to repeat.
    EXPECT_TRUE(lines->Entries().empty());
    std::vector<std::string> expected;
    for (const ModelRow& row : model) expected.push_back(row.desc);
    auto descs = [](const std::vector<StoredLine>& stored) {
      std::vector<std::string> result;
      for (const StoredLine& line : stored) result.push_back(line.second);
      return result;
    };
    EXPECT_EQ(descs(StoredLines(headerId)), expected);
    lines.reset();
    // Every record set of the file is closed now: the next one reads it from disk again.
    EXPECT_EQ(descs(StoredLines(headerId)), expected);
  }
}

TEST_F(EditorRecordsetTest, SaveRefusesANewRowWithoutRecordIdBeforeWritingAnything) {
  AddLine(7, 70, 0, "kept");
  std::unique_ptr<NX_RowBufferRecordset> lines(MakeLines(7));
  NX_Status status;
  ASSERT_TRUE(lines->OpenDefault(status));
  ASSERT_TRUE(lines->DeleteRow(status, 0));
  // InsertRow is called directly because InsertLine would set the record id that has to be missing
  // here.
  ASSERT_TRUE(lines->InsertRow(status, 0));
  EXPECT_FALSE(lines->SaveRows(status));
  EXPECT_TRUE(status.Failed());
  EXPECT_EQ(StoredLines(7), (std::vector<StoredLine>{{70, "kept"}}));
  // One entry for the deleted stored row and one for the inserted row: the refused save keeps
  // both, so the user's changes are still pending.
  EXPECT_EQ(lines->Entries().size(), 2u);
}

// --- A save that fails in the middle --------------------------------------------------------

TEST_F(EditorRecordsetTest, ASecondSaveAfterAFaultWritesExactlyThePendingChanges) {
  // These two flags prove that the faults took effect. Without them the test would also pass if no
  // write ever failed, or if every failure came before a line had been stored.
  bool sawFailure = false;
  bool sawLinesHalfSaved = false;
  // Each round fails one write further on than the last. The loop normally ends at the break, once
  // a save finishes before reaching the chosen write; 400 is just an upper bound.
  for (int failAt = 1; failAt < 400; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt));
    const int32_t headerId = 2000 + failAt;
    // Ids stay apart between rounds: header 2001 uses 20010 to 20016 and header 2002 starts at
    // 20020.
    const int32_t base = headerId * 10;
    AddHeader(headerId, "A");
    const char* descs[] = {"a", "b", "c", "d"};
    for (int32_t i = 0; i < 4; ++i) AddLine(headerId, base + i, i * 2, descs[i]);

    NX_MasterDetailRecordset document;
    document.SetRecordsets(new NX_BoundRecordset(new NX_Filter(Table(kInvoice), kInvoiceRecId)),
                           MakeLines(headerId));
    document.AddLink(Field(kInvoice, kInvoiceRecId), Field(kLine, kHeaderRef));
    NX_Status status;
    ASSERT_TRUE(document.OpenDefault(status)) << status.Description().c_str();
    // The invoice set also holds the headers of earlier rounds, so the document must be moved to
    // this round's header before anything is edited.
    ASSERT_TRUE(document.FindRecId(status, headerId));
    NX_RowBufferRecordset& lines = *document.Lines();
    document.FieldById(kTxnNumber)->SetString(NX_String("B"));
    InsertLine(lines, 0, base + 5, "new first");  // new, a, b, c, d
    // Row numbers count the rows as the previous step left them: row 2 is b here, and after the
    // delete row 2 is c. Between them the steps leave an insert at each end, an edit and two
    // deletes of stored rows pending.
    ASSERT_TRUE(lines.DeleteRow(status, 2));      // new, a, c, d
    lines.EditFieldAt(status, 2, Field(kLine, kDesc))->SetString(NX_String("C"));
    InsertLine(lines, 4, base + 6, "new last");  // new, a, C, d, new
    ASSERT_TRUE(lines.DeleteRow(status, 3));     // new, a, C, new

    bool saved = false;
    bool failed = false;  // the failing write was reached
    {
      // The faults last only for this block, so the second save below runs on working files. The
      // write count has to be read before the block ends.
      FaultyFiles faults("Tovalo.mrx");
      faults.FailWrite(failAt);
      saved = document.Update(status);
      failed = faults.Writes() >= failAt;
    }
    if (!saved) {
      sawFailure = true;
      const std::vector<StoredLine> before = {
          {base, "a"}, {base + 1, "b"}, {base + 2, "c"}, {base + 3, "d"}};
      // Any difference means that the failed save had already stored some of the line changes.
      // That is the hard case for the second save, which must finish the rest without inserting a
      // line again or deleting one twice.
      if (StoredLines(headerId) != before) {
        sawLinesHalfSaved = true;
      }
      // Clears the first attempt's failure so that the second save starts with a good status and
      // is judged by its own result.
      status.Reset();
      ASSERT_TRUE(document.Update(status)) << status.Description().c_str();
    }
    std::vector<StoredLine> stored = StoredLines(headerId);
    // Pairs sort by record id first. The inserted lines never got a line number, so their place in
    // line-number order is not something to test.
    std::sort(stored.begin(), stored.end());
    const std::vector<StoredLine> expected = {
        {base, "a"}, {base + 2, "C"}, {base + 5, "new first"}, {base + 6, "new last"}};
    ASSERT_EQ(stored, expected);
    // The header was edited and not added, so a retry that wrote it as a new record would make
    // this 2.
    ASSERT_EQ(HeaderCount(headerId), 1);
    ASSERT_FALSE(document.IsChanged());
    // A commit's last write (its journal made inert) that fails does not fail the save: the
    // next change goes on in the journal and commits both. Later writes are failed still.
    if (saved && !failed) break;
  }
  EXPECT_TRUE(sawFailure);
  EXPECT_TRUE(sawLinesHalfSaved);
}

TEST_F(EditorRecordsetTest, ANewTransactionSavedAgainAfterAFaultIsStoredOnce) {
  bool sawFailure = false;
  for (int failAt = 1; failAt < 400; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt));
    const int32_t headerId = 3000 + failAt;
    NX_MasterDetailRecordset document;
    // The lines start out filtered on header 0 because the new invoice has no record id yet.
    document.SetRecordsets(new NX_BoundRecordset(new NX_Filter(Table(kInvoice), kInvoiceRecId)),
                           MakeLines(0));
    document.AddLink(Field(kInvoice, kInvoiceRecId), Field(kLine, kHeaderRef));
    NX_Status status;
    ASSERT_TRUE(document.OpenDefault(status)) << status.Description().c_str();
    document.AddNew(status);
    // The record id must be set before Update, since the link hands it to the lines as their
    // header reference; the test never sets that field on the lines itself.
    document.FieldById(kInvoiceRecId)->SetI32(headerId);
    for (int32_t i = 0; i < 3; ++i) {
      InsertLine(*document.Lines(), i, headerId * 10 + i, 'l' + std::to_string(i));
    }

    bool saved = false;
    bool failed = false;  // the failing write was reached
    {
      FaultyFiles faults("Tovalo.mrx");
      faults.FailWrite(failAt);
      saved = document.Update(status);
      failed = faults.Writes() >= failAt;
    }
    if (!saved) {
      sawFailure = true;
      status.Reset();
      // The first attempt may have stored the header, and some lines, before it failed. The retry
      // must then carry on from there and not add them again, which the exact line list and the
      // header count of 1 check.
      ASSERT_TRUE(document.Update(status)) << status.Description().c_str();
    }
    std::vector<StoredLine> stored = StoredLines(headerId);
    std::sort(stored.begin(), stored.end());
    const int32_t base = headerId * 10;
    ASSERT_EQ(stored, (std::vector<StoredLine>{{base, "l0"}, {base + 1, "l1"}, {base + 2, "l2"}}));
    ASSERT_EQ(HeaderCount(headerId), 1);
    if (saved && !failed) break;  // as above: a failed commit write fails no save
  }
  EXPECT_TRUE(sawFailure);
}

// --- The master-detail document -------------------------------------------------------------

// A header record set that notes how many lines its header still had when it was deleted.
class WatchedHeader : public NX_BoundRecordset {
 public:
  WatchedHeader(NX_Filter* filter, std::function<int32_t(int32_t)> countLines)
      : NX_BoundRecordset(filter), m_countLines(std::move(countLines)) {}
  bool Delete(NX_Status& status) override {
    // Counted before the base class deletes, while the header's record id can still be read.
    // Counting afterwards could not show which of the two went first.
    linesAtDelete = m_countLines(StoredFieldById(kInvoiceRecId)->GetI32());
    return NX_BoundRecordset::Delete(status);
  }
  // -1 until Delete has run, so a delete that never reached the header is not mistaken for one
  // that found 0 lines.
  int32_t linesAtDelete = -1;

 private:
  std::function<int32_t(int32_t)> m_countLines;
};

class MasterDetailTest : public EditorRecordsetTest {
 protected:
  void Build(int32_t headerId) {
    // The document is given this record set, and m_header is kept beside it only so that tests can
    // look at linesAtDelete and the binding count.
    m_header = new WatchedHeader(
        new NX_Filter(Table(kInvoice), kInvoiceRecId),
        [this](int32_t recId) { return static_cast<int32_t>(StoredLines(recId).size()); });
    m_document.SetRecordsets(m_header, MakeLines(headerId));
    m_document.AddLink(Field(kInvoice, kInvoiceRecId), Field(kLine, kHeaderRef));
  }

  NX_MasterDetailRecordset m_document;
  WatchedHeader* m_header = nullptr;
};

TEST_F(MasterDetailTest, ANewHeaderSavesItsLinesWithItsRecordIdAndDeleteTakesLinesFirst) {
  AddLine(0, 900, 0, "stray");  // a line of no header
  Build(0);
  NX_Status status;
  ASSERT_TRUE(m_document.OpenDefault(status)) << status.Description().c_str();
  // No header yet: the lines are filtered to the key's default.
  auto* where = static_cast<NX_FilterWhereExact*>(m_document.Lines()->GetFilter()->GetWhere());
  EXPECT_EQ(where->FindCondition(Field(kLine, kHeaderRef))->GetI32(), 0);
  // The one row is the stray line, whose header reference is 0 as well.
  EXPECT_EQ(m_document.Lines()->GetCount(status), 1);

  m_document.AddNew(status);
  ASSERT_TRUE(m_document.Lines()->IsAdding());
  // The filter value is still 0 at this point, yet the stray line must not appear among the new
  // transaction's lines: while adding, the set shows inserted rows only.
  EXPECT_EQ(m_document.Lines()->GetCount(status), 0);
  m_document.FieldById(kInvoiceRecId)->SetI32(4242);
  for (int32_t i = 0; i < 3; ++i)
    InsertLine(*m_document.Lines(), i, 4300 + i, 'l' + std::to_string(i));
  EXPECT_TRUE(m_document.IsChanged());
  ASSERT_TRUE(m_document.Update(status)) << status.Description().c_str();

  EXPECT_EQ(HeaderCount(4242), 1);
  std::vector<StoredLine> stored = StoredLines(4242);
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<StoredLine>{{4300, "l0"}, {4301, "l1"}, {4302, "l2"}}));
  // The lines now follow the saved header.
  EXPECT_FALSE(m_document.Lines()->IsAdding());
  // The same condition object is read as before the save, so the document changes the filter's
  // value in place and does not build a new filter.
  EXPECT_EQ(where->FindCondition(Field(kLine, kHeaderRef))->GetI32(), 4242);
  EXPECT_EQ(m_document.Lines()->GetCount(status), 3);
  EXPECT_FALSE(m_document.IsChanged());

  ASSERT_TRUE(m_document.Delete(status)) << status.Description().c_str();
  // 0 shows that the lines were already gone when the header's Delete was called, so no moment
  // exists in which lines refer to a deleted header.
  EXPECT_EQ(m_header->linesAtDelete, 0);
  EXPECT_EQ(HeaderCount(4242), 0);
  EXPECT_EQ(StoredLines(0).size(), 1u);  // another header's line is untouched
}

TEST_F(MasterDetailTest, BindingsGoToTheRecordSetOfTheirTable) {
  Build(0);
  auto* number = new NX_FieldBinding(Field(kInvoice, kTxnNumber));
  number->SetCtrlId(10);
  auto* desc = new NX_FieldBinding(Field(kLine, kDesc));
  desc->SetCtrlId(20);
  // The line's binding is added first on purpose: the document still lists the header's bindings
  // before those of the lines, so index 0 is the invoice number.
  m_document.AddBinding(desc);
  m_document.AddBinding(number);
  EXPECT_EQ(m_header->BindingCount(), 1);
  EXPECT_EQ(m_document.Lines()->BindingCount(), 1);
  EXPECT_EQ(m_document.BindingCount(), 2);
  EXPECT_EQ(m_document.BindingAt(0), number);
  EXPECT_EQ(m_document.BindingAt(1), desc);
  EXPECT_EQ(m_document.FindBinding(20), desc);
  EXPECT_EQ(m_document.FindBinding(10), number);
  EXPECT_EQ(m_document.FindBinding(30), nullptr);
}

TEST_F(MasterDetailTest, ChangesShowAndDropWithTheBuffer) {
  AddHeader(77, "A");
  AddLine(77, 770, 0, "x");
  AddLine(77, 771, 1, "y");
  Build(77);
  NX_Status status;
  ASSERT_TRUE(m_document.OpenDefault(status)) << status.Description().c_str();
  NX_RowBufferRecordset& lines = *m_document.Lines();
  ASSERT_EQ(lines.GetCount(status), 2);
  EXPECT_FALSE(m_document.IsChanged());

  // Reading rows buffers nothing; an edit back to the stored value is no change.
  EXPECT_EQ(DescAt(lines, 1), "y");
  EXPECT_TRUE(lines.Entries().empty());
  // The buffer may hold an entry for the row after this, but IsChanged compares values and not the
  // mere presence of an entry.
  lines.EditFieldAt(status, 1, Field(kLine, kDesc))->SetString(NX_String("y"));
  EXPECT_FALSE(m_document.IsChanged());
  lines.EditFieldAt(status, 1, Field(kLine, kDesc))->SetString(NX_String("z"));
  EXPECT_TRUE(m_document.IsChanged());
  // Showing the record again discards what is buffered, so row 1 reads "y" from the database once
  // more.
  m_document.ShowRecord(true);
  EXPECT_TRUE(lines.Entries().empty());
  EXPECT_EQ(DescAt(lines, 1), "y");

  ASSERT_TRUE(lines.DeleteRow(status, 0));
  EXPECT_TRUE(m_document.IsChanged());
  m_document.ShowRecord(true);
  // The buffered delete was dropped just before, so this change comes from the header alone:
  // either side is enough to make the document changed.
  m_document.FieldById(kTxnNumber)->SetString(NX_String("B"));
  EXPECT_TRUE(m_document.IsChanged());
  m_document.ShowRecord(true);
  EXPECT_FALSE(m_document.IsChanged());

  m_document.AddNew(status);
  InsertLine(lines, 0, 9999, "pending");
  // Cancelling drops the pending line along with the new header. The counts below show that
  // neither reached the database and that header 77 kept both its lines.
  m_document.CancelNew(status);
  EXPECT_TRUE(lines.Entries().empty());
  EXPECT_FALSE(lines.IsAdding());
  EXPECT_EQ(HeaderCount(77), 1);
  EXPECT_EQ(StoredLines(77).size(), 2u);
}

// --- The like filter ------------------------------------------------------------------------

TEST_F(EditorRecordsetTest, LikeFilterMatchesAPrefixInAnyCase) {
  const NX_SchemaField* name = Field(kCustomer, kCustomerName);
  const NX_SchemaField* parent = Field(kCustomer, kCustomerParent);
  auto customer = [&](int32_t parentId, const char* text) {
    // The records exist in memory only; Compare is called on them directly, so no record set or
    // stored customer is needed.
    auto record = std::make_unique<NX_Record>();
    record->FieldByDef(name, true)->SetString(NX_String(text));
    record->FieldByDef(parent, true)->SetI32(parentId);
    return record;
  };
  NX_FilterWhereLike like(name, "jo");
  struct Case {
    const char* name;
    bool matches;
  };
  // "Bjorn" and "Mojo" contain the letters further in, which is not enough. "J" and the empty name
  // are shorter than the prefix and do not match either.
  const Case cases[] = {{"John", true},   {"JOANNE", true}, {"jo", true}, {"joe's", true},
                        {"Bjorn", false}, {"Mojo", false},  {"J", false}, {"", false}};
  for (const Case& c : cases) {
    // Compare returns 0 for a match, as comparison functions do, so the result must not be read as
    // a truth value.
    EXPECT_EQ(like.Compare(*customer(5, c.name)) == 0, c.matches) << c.name;
  }

  // A leading condition must be equal; the last one is the prefix.
  NX_FilterWhereLike ofParent;
  NX_FieldValue* equal = NX_Record::NewValue(parent);
  equal->SetI32(5);
  // The order of the AddCondition calls matters: parent goes in first and is compared for
  // equality, and the name, added last, becomes the prefix.
  ofParent.AddCondition(equal);
  NX_FieldValue* prefix = NX_Record::NewValue(name);
  prefix->SetString(NX_String("JO"));
  ofParent.AddCondition(prefix);
  EXPECT_EQ(ofParent.Compare(*customer(5, "john")), 0);
  // Each failing case breaks one condition while the other holds: first the wrong parent with a
  // fitting name, then the right parent with a name that does not start with the prefix.
  EXPECT_NE(ofParent.Compare(*customer(6, "john")), 0);
  EXPECT_NE(ofParent.Compare(*customer(5, "mojo")), 0);
  EXPECT_EQ(ofParent.FindCondition(parent), equal);

  // No conditions: every record.
  NX_FilterWhereLike all;
  EXPECT_EQ(all.Compare(*customer(1, "anything")), 0);
  EXPECT_EQ(all.FindCondition(name), nullptr);
}

}  // namespace
