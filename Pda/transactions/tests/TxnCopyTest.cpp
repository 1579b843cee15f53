// Copy of a transaction and Estimate to Invoice: the new records, the number, the remapped group
// lines, the marked-up rate, the boxes, the document, and a disk that fails at every write.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NX_Common_V1/NX_Date.h"
#include "Pda/transactions/AP_TxnCopy.h"
#include "Pda/transactions/AP_TxnNumbers.h"
#include "Pda/transactions/tests/TxnTesting.h"
#include "testing/FaultyFiles.h"

namespace {

using tovalo::testing::FaultyFiles;
using tovalo::testing::MessageBoxScript;
using tovalo::testing::TxnDbTest;

// Lowest id a record made on the device gets. The invoice and its lines set up below use ids under
// it (1000 to 1003), so an id at or above it marks a copy, and the first copy in a fresh database
// gets exactly this one.
constexpr int32_t kFirstId = CTRL_FIRST_DEVICE_REC_ID;

class TxnCopyTest : public TxnDbTest {
 protected:
  // A number series is a prefix field and a counter field. Invoices continue at INV41 (384 and
  // 381), estimates at EST7 (375 and 372). A copy joins the two into its number and moves the
  // counter on, from 41 to 42.
  TxnCopyTest() {
    m_config.SetString(384, "INV");
    m_config.SetInt(381, 41);
    m_config.SetString(375, "EST");
    m_config.SetInt(372, 7);
  }

  // 31 * 86400 is 31 days in seconds. The source has to carry another date than today, or a copy
  // that kept the old date would still pass the checks against Today().
  std::string LastMonth() { return NX_Date::Today().Minus(31 * 86400).FormatDate().c_str(); }
  std::string Today() { return NX_Date::Today().FormatDate().c_str(); }

  // The editor's document: a record set standing on the transaction.
  std::unique_ptr<NX_Recordset> Document(int32_t table, int32_t recId) {
    // In the tables used here the record id field is the table's id plus one, 8101 for 8100, so
    // the table number alone is enough to build the filter.
    auto document =
        std::make_unique<NX_Recordset>(new NX_Filter(m_schema.FindTableById(table), table + 1));
    NX_Status status;
    EXPECT_TRUE(document->OpenDefault(status) && document->FindRecId(status, recId));
    return document;
  }

  // The field's text form in the record with that id (empty when there is none).
  std::string Get(int32_t table, int32_t recId, int32_t fieldId) {
    // Opens a record set of its own on each call, so the text comes from the stored record and not
    // from a document the copy has moved. A missing field gives empty text too, so an expected ""
    // proves something only beside other fields of the same record.
    NX_Recordset set(new NX_Filter(m_schema.FindTableById(table), table + 1));
    NX_Status status;
    NX_String text;
    if (set.OpenDefault(status) && set.FindRecId(status, recId)) {
      if (NX_FieldValue* value = set.FieldById(fieldId)) value->GetString(text);
    }
    return text.c_str();
  }

  // An invoice dated last month, printed and signed, with an item group line and two members.
  void AddInvoice() {
    // The amounts belong together: 100.00 + 5.00 + 7.00 is 112.00, and less the 50.00 in 8152 that
    // leaves the 62.00 in 8153. A copy starts with nothing applied, so it must come out with 0.00
    // and 112.00.
    const std::string date = LastMonth();
    Add(8100, {{8101, "1000"},
               {8104, "0"},
               {8119, "INV7"},
               {8118, date.c_str()},
               {8112, "Acme"},
               {8137, date.c_str()},
               {8146, "100.00"},
               {8150, "5.00"},
               {8151, "7.00"},
               {8152, "50.00"},
               {8153, "62.00"},
               {8157, "0"},
               {8162, "1"},
               {8168, "~v1____1:abc"}});
    // The group line comes after its members, so a copy cannot rely on meeting it first.
    Add(8300,
        {{8301, "1002"}, {8309, "1000"}, {8307, "1"}, {8308, "1"}, {8315, "1003"}, {8317, "2"}});
    Add(8300,
        {{8301, "1001"}, {8309, "1000"}, {8307, "2"}, {8308, "1"}, {8315, "1003"}, {8317, "1"}});
    // Both members name this record in 8315 as 1003. The copy cannot keep that value; it has to
    // put the id of the copied group line there, or its members would still hang on the source's
    // group.
    Add(8300, {{8301, "1003"}, {8309, "1000"}, {8307, "3"}, {8308, "5"}, {8316, "Kit"}});
  }

  // Whole rows of the records a test added itself, copies left out. Taken before and after a copy
  // and compared, they show that no column of the source changed, however many copies the table
  // has gained.
  std::vector<std::vector<NX_String>> Source(int32_t table) {
    std::vector<std::vector<NX_String>> rows;
    for (auto& row : Records(table)) {
      // Column 0 holds the record id as text: 1000 is kept, a copy numbered kFirstId or higher is
      // dropped.
      if (std::stoll(row[0].c_str()) < kFirstId) rows.push_back(row);
    }
    return rows;
  }
};

// Copies once and checks the result from four sides: the returned id and the document, the number
// series, the new header and lines field by field, and the untouched source rows.
TEST_F(TxnCopyTest, ACopiedInvoiceIsANewUnsignedUnprintedInvoiceOfToday) {
  AddInvoice();
  const auto headersBefore = Source(8100);
  const auto linesBefore = Source(8300);
  const auto document = Document(8100, 1000);

  MessageBoxScript boxes;
  boxes.Expect("Copy Transaction", "Copy Completed !  New Transaction Number is INV41", plat::IDOK);
  // The arguments are the header table, its id field, the line's reference to the header, the line
  // table and that reference again. The new header's id is returned, or -1 on failure.
  const int32_t newId = AP_CopyTxn(8100, 8101, 8309, 8300, 8309, *document);
  ASSERT_EQ(newId, kFirstId);
  // The document is moved from 1000 to the copy, so whoever passed it in afterwards works on the
  // new transaction. The conversion of an estimate leaves its document in place.
  EXPECT_EQ(document->FieldById(8101)->GetI32(), newId);
  EXPECT_EQ(m_config.GetInt(381), 42);

  struct Expect {
    int32_t field;
    std::string text;
  };
  // Three groups of fields: taken over (8112, 8146), made new (number, date, 8104 as 16, 8157 set
  // for printing) and reset (the printed flag 8162, the signature 8168, 8137, the applied amount).
  // The balance 8153 is worked out afresh as 112.00, not copied as 62.00.
  const Expect header[] = {{8104, "16"},     {8119, "INV41"}, {8118, Today()}, {8112, "Acme"},
                           {8157, "1"},      {8162, "0"},     {8168, ""},      {8137, ""},
                           {8146, "100.00"}, {8152, "0.00"},  {8153, "112.00"}};
  for (const Expect& e : header) EXPECT_EQ(Get(8100, newId, e.field), e.text) << e.field;

  // Lines: ids in line order, the group parent pointing at the new group line.
  const int32_t group = newId + 3;
  const Expect lines[][4] = {
      {{8304, "16"}, {8309, std::to_string(newId)}, {8315, std::to_string(group)}, {8317, "2"}},
      {{8304, "16"}, {8309, std::to_string(newId)}, {8315, std::to_string(group)}, {8317, "1"}},
      {{8304, "16"}, {8309, std::to_string(newId)}, {8315, "0"}, {8316, "Kit"}},
  };
  EXPECT_EQ(Records(8300).size(), 6u);
  for (int i = 0; i < 3; ++i) {
    for (const Expect& e : lines[i]) EXPECT_EQ(Get(8300, newId + 1 + i, e.field), e.text) << i;
  }
  EXPECT_EQ(Source(8100), headersBefore);
  EXPECT_EQ(Source(8300), linesBefore);
}

// Runs the same small copy for all four kinds. A row gives what differs by kind; the other fields
// sit at fixed distances: id at header + 1, flags at header + 4, the line's header reference at
// line + 9.
TEST_F(TxnCopyTest, EveryKindIsCopiedIntoItsOwnTablesAndSeries) {
  struct Kind {
    int32_t header, line, prefixField, counterField, refNumber, txnDate, toBePrinted;
  };
  const Kind kinds[] = {{7300, 7500, 353, 349, 7320, 7319, 7356},
                        {7700, 7900, 375, 372, 7717, 7716, 7742},
                        {8100, 8300, 384, 381, 8119, 8118, 8157},
                        {8500, 8700, 450, 447, 8518, 8517, 8543}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.header);
    // Each kind starts its own series at K-5. A copy that drew on the series of a kind already
    // done would show K-6, since that counter has moved on.
    m_config.SetString(k.prefixField, "K-");
    m_config.SetInt(k.counterField, 5);
    const std::string id = std::to_string(k.header);
    const std::string date = LastMonth();
    Add(k.header, {{k.header + 1, id.c_str()}, {k.txnDate, date.c_str()}});
    Add(k.line, {{k.line + 1, "77"}, {k.line + 9, id.c_str()}, {k.line + 16, "Widget"}});
    const auto document = Document(k.header, k.header);
    MessageBoxScript boxes;
    boxes.Expect("Copy Transaction", "Copy Completed !  New Transaction Number is K-5", plat::IDOK);
    const int32_t newId =
        AP_CopyTxn(k.header, k.header + 1, k.line + 9, k.line, k.line + 9, *document);
    ASSERT_NE(newId, -1);
    EXPECT_EQ(Get(k.header, newId, k.refNumber), "K-5");
    EXPECT_EQ(Get(k.header, newId, k.txnDate), Today());
    EXPECT_EQ(Get(k.header, newId, k.toBePrinted), "1");
    EXPECT_EQ(Get(k.header, newId, k.header + 4), "16");
    // The only line takes the id after its header's, and its reference must name the new header
    // instead of the source's.
    EXPECT_EQ(Get(k.line, newId + 1, k.line + 9), std::to_string(newId));
    EXPECT_EQ(Get(k.line, newId + 1, k.line + 16), "Widget");
    EXPECT_EQ(m_config.GetInt(k.counterField), 6);
  }
}

// Adds the conversion call to the copy fixture, whose invoice series at INV41 supplies the number,
// although the source is an estimate.
class EstimateToInvoiceTest : public TxnCopyTest {
 protected:
  int32_t Convert(NX_Recordset& document) {
    // Estimate and invoice fields have different ids, so besides both sides' tables and key fields
    // the call needs two maps, one for headers and one for lines. Through them 7737 arrives in
    // 8151, for instance.
    return AP_CopyEstimateToInvoice(document, 7700, 7701, 7900, 7901, 7909, 8100, 8101, 8300, 8301,
                                    8309, AP_EstimateToInvoiceHeaderMap,
                                    AP_EstimateToInvoiceLineMap);
  }
};

TEST_F(EstimateToInvoiceTest, LinesCarryTheMarkedUpRateAndTheTotalsTheBalance) {
  Add(7700, {{7701, "500"},
             {7717, "EST3"},
             {7712, "Acme"},
             {7716, LastMonth().c_str()},
             {7732, "100.00"},
             {7736, "5.00"},
             {7737, "7.00"}});
  struct Line {
    const char* recId;
    const char* quantity;  // "" for no value
    const char* amount;
    const char* isPercent;
    const char* itemType;
    const char* rate;
    const char* parent;
    std::string expectedRate;
    std::string expectedParent;
  };
  const Line cases[] = {
      {"510", "4", "100.00", "0", "1", "9.00", "0", "25.00", "0"},
      {"511", "4", "100.00", "1", "1", "9.00", "0", "9.00", "0"},
      {"512", "4", "100.00", "0", "10", "9.00", "0", "9.00", "0"},
      {"513", "0", "100.00", "0", "1", "9.00", "0", "0.00", "0"},
      {"514", "", "30.00", "0", "1", "9.00", "515", "30.00", std::to_string(kFirstId + 6)},
      {"515", "3", "", "0", "5", "9.00", "0", "0.00", "0"},
  };
  for (const Line& l : cases) {
    // The line number comes from the element's address in the array, so the loop variable has to
    // stay a reference.
    const std::string lineNo = std::to_string(&l - cases + 1);
    Add(7900, {{7901, l.recId},
               {7909, "500"},
               {7907, lineNo.c_str()},
               {7917, l.quantity},
               {7923, l.amount},
               {7918, l.isPercent},
               {7908, l.itemType},
               {7919, l.rate},
               {7915, l.parent}});
  }
  const auto document = Document(7700, 500);
  MessageBoxScript boxes;
  boxes.Expect("Copy Estimate", "Estimate copied to Invoice !  New transaction number is INV41",
               plat::IDOK);
  const int32_t newId = Convert(*document);
  ASSERT_EQ(newId, kFirstId);
  // Unlike the plain copy, the conversion leaves the document on the estimate, 500.
  EXPECT_EQ(document->FieldById(7701)->GetI32(), 500);
  EXPECT_EQ(Get(8100, newId, 8151), "7.00");
  EXPECT_EQ(Get(8100, newId, 8152), "0.00");
  // The estimate stores no balance. It is worked out as 100.00 + 5.00 + 7.00 with nothing applied.
  EXPECT_EQ(Get(8100, newId, 8153), "112.00");
  EXPECT_EQ(Get(8100, newId, 8118), Today());
  EXPECT_EQ(Get(8100, newId, 8104), "16");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int32_t lineId = newId + 1 + static_cast<int32_t>(i);
    EXPECT_EQ(Get(8300, lineId, 8319), cases[i].expectedRate) << cases[i].recId;
    EXPECT_EQ(Get(8300, lineId, 8315), cases[i].expectedParent) << cases[i].recId;
    EXPECT_EQ(Get(8300, lineId, 8309), std::to_string(newId));
  }
}

// No lines is a valid source, not a failure: the same completion box appears and only a header is
// stored.
TEST_F(EstimateToInvoiceTest, AnEstimateWithoutLinesGivesAHeader) {
  Add(7700, {{7701, "500"}, {7712, "Acme"}});
  const auto document = Document(7700, 500);
  MessageBoxScript boxes;
  boxes.Expect("Copy Estimate", "Estimate copied to Invoice !  New transaction number is INV41",
               plat::IDOK);
  EXPECT_EQ(Convert(*document), kFirstId);
  EXPECT_EQ(Records(8100).size(), 1u);
  EXPECT_TRUE(Records(8300).empty());
}

// A disk that fails at each write in turn: a copy either completes or leaves nothing of itself,
// with "Copy Failed !" shown last; the source stays as it was. (A copy may also complete when
// the failed write was one the copy does not depend on.)
TEST_F(TxnCopyTest, AFailedCopyLeavesNothingBehind) {
  AddInvoice();
  const auto headersBefore = Source(8100);
  const auto linesBefore = Source(8300);
  size_t copies = 0;
  int failuresWithTheNumberTaken = 0;
  // Round n lets write n fail. The rounds end with the first one in which the copy made fewer than
  // n writes, so by then each of its writes has failed once.
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    const int32_t counterBefore = m_config.GetInt(381);
    // A fresh document each round, because a copy that completed has moved the previous one off
    // record 1000.
    const auto document = Document(8100, 1000);
    int32_t newId;
    bool faultFired;
    std::vector<plat::MessageBoxCall> calls;
    {
      // A failed open shows its status first; the last box tells the outcome.
      const plat::MessageBoxHandler previous =
          plat::SetMessageBoxHandler([&calls](const plat::MessageBoxCall& call) {
            // A script needs to know its boxes beforehand, and here their number depends on the
            // write that failed. So the calls are recorded and each is answered OK.
            calls.push_back(call);
            return plat::IDOK;
          });
      FaultyFiles faults("Tovalo.mrx");
      faults.FailWrite(n);
      newId = AP_CopyTxn(8100, 8101, 8309, 8300, 8309, *document);
      faultFired = faults.Writes() >= n;
      // The handler refers to this round's calls list, so it has to be taken out before that list
      // goes away.
      plat::SetMessageBoxHandler(previous);
    }
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().caption, "Copy Transaction");
    if (newId != -1) {
      ++copies;
    } else {
      EXPECT_EQ(calls.back().text, "Copy Failed !");
      // The number is taken before the header is stored and not given back.
      const int32_t counter = m_config.GetInt(381);
      EXPECT_TRUE(counter == counterBefore || counter == counterBefore + 1) << counter;
      // Counted so that the end can prove that some failures fell after the number was taken;
      // otherwise that branch might never have been reached.
      if (counter == counterBefore + 1) ++failuresWithTheNumberTaken;
    }
    EXPECT_EQ(Source(8100), headersBefore);
    EXPECT_EQ(Source(8300), linesBefore);
    // Completed rounds add up, failed ones add nothing. After two copies there must be 3 headers
    // and 3 + 3 * 2 = 9 lines.
    EXPECT_EQ(Records(8100).size(), 1 + copies);
    EXPECT_EQ(Records(8300).size(), 3 + 3 * copies);
    if (!faultFired) {
      EXPECT_NE(newId, -1);
      EXPECT_GT(failuresWithTheNumberTaken, 0);
      break;
    }
    // A bound in case the fault keeps firing, which would otherwise leave the loop without an end.
    ASSERT_LT(n, 400);
  }
}

TEST_F(TxnCopyTest, WithoutRecordIdsNothingIsCopied) {
  AddInvoice();
  // With no current control record the copy gets no new ids. It must fail before storing a record:
  // -1, the failure box, and the document still on 1000.
  AP_ControlRecord::SetCurrent(nullptr);
  const auto document = Document(8100, 1000);
  MessageBoxScript boxes;
  boxes.Expect("Copy Transaction", "Copy Failed !", plat::IDOK);
  EXPECT_EQ(AP_CopyTxn(8100, 8101, 8309, 8300, 8309, *document), -1);
  EXPECT_EQ(document->FieldById(8101)->GetI32(), 1000);
  EXPECT_EQ(Records(8100).size(), 1u);
  EXPECT_EQ(Records(8300).size(), 3u);
}

}  // namespace
