// The number series of the numbered transactions and the deletion of a transaction with its
// lines.
#include <gtest/gtest.h>

#include <string>

#include "Pda/transactions/AP_TxnNumbers.h"
#include "Pda/transactions/tests/TxnTesting.h"
#include "testing/FaultyFiles.h"

namespace {

using tovalo::testing::FaultyFiles;
using tovalo::testing::TxnDbTest;

// Checks the functions that hand out, return and learn transaction numbers, and DeleteTxn, which
// removes a header with its lines. A series is a prefix and a counter in the user config, and the
// counter holds the next number to give out. NextTxnNumber and GiveBackTxnNumber move it by one,
// while StoreTxnNumber sets both parts from a saved number. The deletion tests work on two headers
// and three lines, and the last one repeats the deletion with a later write failing each time.
constexpr int32_t kInvoicePrefix = 384;
constexpr int32_t kInvoiceNo = 381;

class TxnNumbersTest : public TxnDbTest {
 protected:
  std::string Prefix(int32_t field = kInvoicePrefix) {
    NX_String text;
    m_config.GetString(field, text);
    return text.c_str();
  }
};

// Taking a number joins prefix and counter and then raises the counter: "INV" and 41 give INV41
// and leave 42. Giving it back lowers the counter to 41.
TEST_F(TxnNumbersTest, NextAndGiveBackWalkTheSeries) {
  struct Case {
    const char* prefix;
    int32_t counter;
    const char* number;
  };
  const Case cases[] = {{"INV", 41, "INV41"}, {"", 41, "41"}, {"SO-", 100, "SO-100"}};
  for (const Case& c : cases) {
    m_config.SetString(kInvoicePrefix, c.prefix);
    m_config.SetInt(kInvoiceNo, c.counter);
    EXPECT_EQ(NextTxnNumber(8100), c.number);
    EXPECT_EQ(m_config.GetInt(kInvoiceNo), c.counter + 1);
    GiveBackTxnNumber(8100);
    EXPECT_EQ(m_config.GetInt(kInvoiceNo), c.counter);
  }
}

TEST_F(TxnNumbersTest, EachKindHasItsOwnSeriesAndOtherTablesNone) {
  struct Series {
    int32_t table, prefixField, counterField;
  };
  const Series series[] = {{7300, 353, 349}, {7700, 375, 372}, {8100, 384, 381}, {8500, 450, 447}};
  // All the series are seeded before a number is taken, each counter with its own table id. Table
  // 7300 must then give K7300 and leave 7301, so a mix-up between two series shows at once.
  for (const Series& s : series) {
    m_config.SetString(s.prefixField, "K");
    m_config.SetInt(s.counterField, s.table);
  }
  for (const Series& s : series) {
    NX_String expected;
    expected.Format("K%ld", static_cast<long>(s.table));
    EXPECT_EQ(NextTxnNumber(s.table), expected);
    EXPECT_EQ(m_config.GetInt(s.counterField), s.table + 1);
  }
  // Table 8900 has no series: giving back and storing change nothing, and the next number is
  // empty.
  GiveBackTxnNumber(8900);
  StoreTxnNumber(8900, "X77");
  EXPECT_TRUE(NextTxnNumber(8900).IsEmpty());
  for (const Series& s : series) {
    EXPECT_EQ(m_config.GetInt(s.counterField), s.table + 1);
    EXPECT_EQ(Prefix(s.prefixField), "K");
  }
}

TEST_F(TxnNumbersTest, StoreLearnsTheSeriesFromTheSavedNumber) {
  struct Case {
    const char* saved;
    const char* prefix;
    int32_t counter;
  };
  // The trailing digits become the counter plus one, and the text before them the prefix, cut to
  // five characters. So SO-0099 gives SO- and 100, INVOICE12 gives INVOI and 13, and ABC, without
  // digits, starts at 1. 2147483646 still has a successor that fits; 2147483647, a longer number
  // or an empty one leaves the old series alone.
  const Case cases[] = {
      {"SO-0099", "SO-", 100},
      {"2005", "", 2006},
      {"ABC", "ABC", 1},
      {"INVOICE12", "INVOI", 13},
      {"2147483646", "", INT32_MAX},
      {"999999999999", "OLD", 7},
      {"2147483647", "OLD", 7},
      {"", "OLD", 7},
  };
  for (const Case& c : cases) {
    m_config.SetString(kInvoicePrefix, "OLD");
    m_config.SetInt(kInvoiceNo, 7);
    StoreTxnNumber(8100, c.saved);
    EXPECT_EQ(Prefix(), c.prefix) << c.saved;
    EXPECT_EQ(m_config.GetInt(kInvoiceNo), c.counter) << c.saved;
  }
  // The leading zeros are not kept: the number after SO-0099 is SO-100.
  StoreTxnNumber(8100, "SO-0099");
  EXPECT_EQ(NextTxnNumber(8100), "SO-100");
}

class DeleteTxnTest : public TxnDbTest {
 protected:
  void SetUp() override {
    Add(8100, {{8101, "1000"}, {8119, "INV1"}});
    Add(8100, {{8101, "2000"}, {8119, "INV2"}});
    Add(8300, {{8301, "1001"}, {8309, "1000"}});
    Add(8300, {{8301, "1002"}, {8309, "1000"}});
    Add(8300, {{8301, "2001"}, {8309, "2000"}});
  }
  size_t Count(int32_t table) { return Records(table).size(); }
  void Reset() {
    for (int32_t table : {8100, 8300}) {
      NX_Recordset set(new NX_Filter(m_schema.FindTableById(table), -1));
      NX_Status status;
      // ASSERT_TRUE needs a void function and on failure leaves only Reset, not the test that
      // called it.
      ASSERT_TRUE(set.OpenDefault(status) && set.DeleteAll(status)) << status.Description().c_str();
    }
    SetUp();
  }
};

TEST_F(DeleteTxnTest, DeletesTheHeaderAndOnlyItsLines) {
  NX_Status status;
  EXPECT_TRUE(DeleteTxn(status, 1000, 8100, 8300)) << status.Description().c_str();
  EXPECT_EQ(Count(8100), 1u);
  ASSERT_EQ(Count(8300), 1u);
  EXPECT_EQ(Records(8300)[0][0], "2001");
}

TEST_F(DeleteTxnTest, AHeaderWithoutLinesIsDeletedWithSuccess) {
  Add(8100, {{8101, "3000"}});
  NX_Status status;
  EXPECT_TRUE(DeleteTxn(status, 3000, 8100, 8300));
  EXPECT_EQ(Count(8100), 2u);
  EXPECT_EQ(Count(8300), 3u);
}

TEST_F(DeleteTxnTest, AnUnknownRecordIdDeletesNothing) {
  NX_Status status;
  // An unknown id returns false with a good status, so a caller must look at the status to tell it
  // from a failed deletion.
  EXPECT_FALSE(DeleteTxn(status, 4242, 8100, 8300));
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(Count(8100), 2u);
  EXPECT_EQ(Count(8300), 3u);
}

// A disk that fails at each write in turn: the deletion stops with the status set, and what is
// left is whole records: the header stays when its delete failed, and a line delete that failed
// leaves that line and those after it.
TEST_F(DeleteTxnTest, AFailingWriteStopsWithTheStatus) {
  // Each round starts from fresh records and fails write n. The loop ends at the first n the
  // deletion does not reach, which means it ran without a fault.
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    Reset();
    NX_Status status;
    bool deleted;
    bool faultFired;
    {
      FaultyFiles faults("Tovalo.mrx");
      faults.FailWrite(n);
      deleted = DeleteTxn(status, 1000, 8100, 8300);
      // Read while the fault object still exists; its scope ends before the records are counted.
      faultFired = faults.Writes() >= n;
    }
    if (!faultFired) {
      EXPECT_TRUE(deleted);
      // Ending above 3 shows that at least three writes were made to fail before the clean round.
      EXPECT_GT(n, 3);
      break;
    }
    if (deleted) {
      // A failed write that ends a change (its journal made inert) fails no delete: the next
      // change commits it with its own.
      EXPECT_TRUE(status.IsGood());
    } else {
      EXPECT_TRUE(status.Failed());
    }
    const size_t headers = Count(8100);
    const size_t lines = Count(8300);
    // While the header is there, no line may be gone. Once it is deleted, one to three lines may
    // be left, as the line of header 2000 must survive.
    EXPECT_TRUE(headers == 2 ? lines == 3 : headers == 1 && lines >= 1) << headers << lines;
    // Stops the loop if the write count never falls behind n.
    ASSERT_LT(n, 200);
  }
}

}  // namespace
