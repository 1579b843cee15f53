/*
 * Drives the merge of a server-sent transfer file into the device database with hand-built bytes,
 * and checks the rows, status text and log it leaves. Small builders put together each record as a
 * header and a body, and Apply writes the bytes to the device's incoming path, opens a reader on
 * it and runs the transfer. The tests then read the tables back through the fixture's database.
 * The device folder and its database file are shared state within a test, so the table-driven
 * loops delete the database before each round. The last test covers removing the database for a
 * company change.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/sync/AP_UsrToPdaTfr.h"
#include "Pda/sync/tests/PdaSyncTesting.h"
#include "testing/LogCapture.h"
#include "testing/sync/TfrFileTesting.h"

namespace tovalo::testing {
namespace {

// Gives the value's four bytes, highest first: 1900 (0x076C) becomes 00 00 07 6C. The braced list
// keeps the zero bytes, which a C string would end at.
std::string Word(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

class UsrToPdaTfrTest : public PdaSyncTest {
 protected:
  // One incoming record: its header and the body the schema's encoding gives the values.
  std::string Record(int32_t tableId, int32_t recId, uint32_t flags, const FieldTexts& values) {
    // The body carries its own RecId when the values include it, so a caller can make it differ
    // from the header's.
    const std::string body = EncodedRecordOf(m_schema, tableId, values);
    return Raw(tableId, recId, flags, body);
  }
  // Header of four words (table, RecId, flags, body length), 16 bytes, then the body. A claimed
  // value of 0 or more replaces the true body length, so a header can lie about what follows; -1
  // means use the real size.
  static std::string Raw(int32_t tableId, int32_t recId, uint32_t flags, const std::string& body,
                         int64_t claimed = -1) {
    const auto length = static_cast<uint32_t>(claimed >= 0 ? claimed : int64_t(body.size()));
    return Word(static_cast<uint32_t>(tableId)) + Word(static_cast<uint32_t>(recId)) + Word(flags) +
           Word(length) + body;
  }
  std::string Customer(int32_t recId, uint32_t flags, const std::string& name) {
    return Record(1900, recId, flags, {{1901, std::to_string(recId)}, {1909, name}});
  }

  // Applies the bytes as the incoming file.
  bool Apply(NX_Status& status, const std::string& bytes) {
    {
      // The inner block closes the stream, so the bytes are flushed to the file before the reader
      // opens it.
      std::ofstream out(m_device.Native("UsrToPdaTfr.tfr"), std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    AP_TfrFileReader reader(PTH_UsrToPdaTfrPath());
    if (!reader.Open(status)) return false;
    AP_UsrToPdaTfr transfer(m_schema, &reader);
    const bool applied = transfer.SyncUsrToPda(status);
    // The returned bool and the status must agree on success and on failure.
    EXPECT_EQ(applied, status.IsGood());
    // Closed on every path: the file can be replaced at once.
    EXPECT_TRUE(std::filesystem::remove(m_device.Native("UsrToPdaTfr.tfr")));
    return applied;
  }

  // Renders each customer as "RecId:name", so one vector comparison covers missing, extra and
  // changed rows as well as their order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const DbRecord& row : m_db.Rows(1900)) {
      names.push_back(std::to_string(row.Number(1901)) + ":" + row.Text(1909));
    }
    return names;
  }

  void SetUpCustomers() {
    m_db.Add(1900, {{1901, "10"}, {1909, "Ann"}});
    m_db.Add(1900, {{1901, "11"}, {1909, "Bob"}});
  }
};

// One row of the table below: the file's bytes, whether the transfer should succeed, and what must
// hold afterwards. An empty error means the status text is not checked.
struct HostileCase {
  const char* name;
  std::string bytes;
  bool applied;
  std::vector<std::string> names;  // the customers afterwards
  std::string error;               // a part of the status text
};

TEST_F(UsrToPdaTfrTest, RecordsOfEveryKindAndHostileFiles) {
  // Placed first in several cases to show that a later failure does not undo a record already
  // applied. Its size is also the offset at which the broken record after it starts.
  const std::string insert = Customer(12, 0x01, "Cy");
  const HostileCase cases[] = {
      {"empty file", "", true, {"10:Ann", "11:Bob"}, ""},
      {"insert, update, delete",
       insert + Customer(10, 0x02, "Ann B") + Record(1900, 11, 0x04, {}),
       true,
       {"10:Ann B", "12:Cy"},
       ""},
      {"insert of a held RecId updates it",
       Customer(11, 0x01, "Bobby"),
       true,
       {"10:Ann", "11:Bobby"},
       ""},
      {"insert and delete: deleted when held, skipped otherwise",
       Customer(10, 0x05, "x") + Customer(13, 0x05, "y"),
       true,
       {"11:Bob"},
       ""},
      {"a body that ends early leaves the rest at defaults",
       Raw(1900, 12, 0x01, Word(12)),
       true,
       {"10:Ann", "11:Bob", "12:"},
       ""},
      {"truncated header",
       insert + Word(1900) + Word(13),
       false,
       {"10:Ann", "11:Bob", "12:Cy"},
       "ends inside a record header at offset " + std::to_string(insert.size())},
      {"truncated body",
       insert + Customer(13, 0x01, "Di").substr(0, 30),
       false,
       {"10:Ann", "11:Bob", "12:Cy"},
       "at offset " + std::to_string(insert.size())},
      {"body length 2^31",
       Raw(1900, 13, 0x01, "abcd", int64_t{1} << 31),
       false,
       {"10:Ann", "11:Bob"},
       "claims 2147483648 body bytes, but only 4 remain"},
      {"unknown table",
       insert + Raw(12345, 1, 0x01, ""),
       false,
       {"10:Ann", "11:Bob", "12:Cy"},
       "names table 12345, which the Pda does not have"},
      {"body of another RecId",
       Record(1900, 14, 0x01, {{1901, "10"}, {1909, "Evil"}}),
       false,
       {"10:Ann", "11:Bob"},
       "holds RecId(10) in its body but RecId(14) in its header"},
      {"update of a missing RecId stops; earlier records stay",
       insert + Customer(77, 0x02, "Nobody") + Customer(13, 0x01, "Di"),
       false,
       {"10:Ann", "11:Bob", "12:Cy"},
       "RecId(77) from table 'Customer' not found on Pda during UsrToPda"},
      {"delete of a missing RecId: deleted already",
       Record(1900, 78, 0x04, {}) + insert,
       true,
       {"10:Ann", "11:Bob", "12:Cy"},
       ""},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new database holding only customers 10 and 11, whatever the case
    // before it left.
    std::filesystem::remove(m_device.Native("Tovalo.mrx"));
    SetUpCustomers();
    LogCapture log;
    NX_Status status;
    EXPECT_EQ(Apply(status, c.bytes), c.applied) << status.Description().c_str();
    EXPECT_EQ(Names(), c.names);
    const std::string text = status.Description().c_str();
    if (!c.error.empty()) {
      EXPECT_NE(text.find(c.error), std::string::npos) << text;
    }
  }
}

// The device stopped after the merge and before it noted the transfer as done: the server sends
// the same file again, and applying it once more leaves the database as the first time.
TEST_F(UsrToPdaTfrTest, TheSameFileAppliedTwiceGivesTheSameDatabase) {
  SetUpCustomers();
  // On the second pass each record meets its own result: 12 is held, so its insert updates it; 10
  // gets the same name again; 11 is already gone, which a delete accepts; 13 was never stored, so
  // insert-and-delete skips it.
  const std::string file = Customer(12, 0x01, "Cy") + Customer(10, 0x02, "Ann B") +
                           Record(1900, 11, 0x04, {}) + Customer(13, 0x05, "Gone");
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    NX_Status status;
    EXPECT_TRUE(Apply(status, file)) << status.Description().c_str();
    EXPECT_EQ(Names(), (std::vector<std::string>{"10:Ann B", "12:Cy"}));
  }
}

TEST_F(UsrToPdaTfrTest, AMissingRecordIsLogged) {
  LogCapture log;
  NX_Status status;
  // No customers are set up here, so the update of 77 has no row to find.
  EXPECT_FALSE(Apply(status, Customer(77, 0x02, "Nobody")));
  bool logged = false;
  for (const std::string& line : log.Lines()) {
    logged |= line.find("***RecId(77) from table 'Customer' not found on Pda during UsrToPda***") !=
              std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST_F(UsrToPdaTfrTest, AFileCutAtEveryByteKeepsTheWholeRecordsBeforeTheCut) {
  std::string file;
  // Offset just past each record, which is also where the next one starts.
  std::vector<size_t> ends;
  for (int32_t recId = 1; recId <= 3; ++recId) {
    file += Record(2300, recId, 0x01,
                   {{2301, std::to_string(recId)}, {2309, "Type " + std::to_string(recId)}});
    ends.push_back(file.size());
  }
  // Runs from the empty file to the complete one, both of which must succeed.
  for (size_t cut = 0; cut <= file.size(); ++cut) {
    std::filesystem::remove(m_device.Native("Tovalo.mrx"));
    NX_Status status;
    const bool applied = Apply(status, file.substr(0, cut));
    size_t whole = 0;
    size_t recordStart = 0;
    // Counts the records that fit before the cut and finds where the cut one begins. A cut 5 bytes
    // past the first record gives whole 1 and recordStart ends[0], so one row is expected and the
    // error must name that offset.
    for (size_t end : ends) {
      if (end > cut) break;
      ++whole;
      recordStart = end;
    }
    const bool boundary = cut == 0 || recordStart == cut;
    EXPECT_EQ(applied, boundary) << "cut " << cut << ": " << status.Description().c_str();
    if (!boundary) {
      EXPECT_NE(
          std::string(status.Description().c_str()).find("offset " + std::to_string(recordStart)),
          std::string::npos)
          << status.Description().c_str();
    }
    EXPECT_EQ(m_db.Rows(2300).size(), whole) << "cut " << cut;
  }
}

TEST_F(UsrToPdaTfrTest, PrepareForCompanyChangeIsRefusedWhileTheDatabaseIsOpen) {
  SetUpCustomers();
  // No reader is needed, as this test only prepares the company change and never applies a file.
  AP_UsrToPdaTfr transfer(m_schema, nullptr);
  {
    // Keeps the database open until the block ends; the removal can succeed only after that.
    NX_Recordset open(new NX_Filter(m_schema.FindTableById(1900), -1));
    NX_Status status;
    ASSERT_TRUE(open.OpenDefault(status));
    EXPECT_FALSE(transfer.PrepareForCompanyChange(status));
    EXPECT_EQ(std::string(status.Description().c_str()), "*** Unable to remove '\\Tovalo.mrx' ***");
    EXPECT_TRUE(std::filesystem::exists(m_device.Native("Tovalo.mrx")));
  }
  std::ofstream(m_device.Native("Tovalo.mrx-journal")) << "left by a crash";
  // Created after the refused attempt, so the last captured line belongs to the removal that
  // succeeds.
  LogCapture log;
  NX_Status status;
  EXPECT_TRUE(transfer.PrepareForCompanyChange(status)) << status.Description().c_str();
  EXPECT_FALSE(std::filesystem::exists(m_device.Native("Tovalo.mrx")));
  EXPECT_FALSE(std::filesystem::exists(m_device.Native("Tovalo.mrx-journal")));
  // Must stop the test when nothing was logged, because back() on an empty vector is undefined.
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_NE(log.Lines().back().find("Data file removed ok in PrepareForCompanyChange() "
                                    "'\\Tovalo.mrx'"),
            std::string::npos);
  // The tables come back empty.
  EXPECT_TRUE(m_db.Rows(1900).empty());
}

}  // namespace
}  // namespace tovalo::testing
