// Record-set helpers on real database files: the record each one stands on, and the text each
// miss reports, with nothing left open after a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "datamodel/tests/ServicesTesting.h"
#include "testing/DbTestSupport.h"

namespace {

using namespace tovalo::testing;

// A text for support: the marks and the closing request around the message.
std::string Support(const std::string& message) {
  // Two blanks stand before "Please", and the tests compare the whole text, so spacing and marks
  // count as much as the words.
  return "*** " + message + "  Please report the circumstances of this error to Support ***";
}

// Copies the description into a std::string, so comparisons go by content and a failing test
// prints both texts.
std::string Text(const NX_Status& status) {
  return status.Description().c_str();
}

class RecordsetHelpersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }

  // Both paths are made from m_folder, which must therefore stay declared ahead of them: members
  // are initialised in the order of declaration.
  RecordsetHelpersTest()
      : m_svrPath(m_folder.SystemPath("Company.mrx")), m_usrPath(m_folder.SystemPath("User.mrx")) {}

  // Server customers with RecIds 1 to 3 (added out of order) and their ListIDs; the user
  // database mirrors two of them.
  void AddCustomers() {
    // Insertion order 2, 3, 1 differs from key order, so a set that merely follows insertion would
    // start on RecId 2 rather than 1.
    const struct {
      int32_t recId;
      const char* listId;
    } customers[] = {
        {2, "80000002-1100000000"}, {3, "80000003-1100000000"}, {1, "80000001-1100000000"}};
    for (const auto& customer : customers) {
      AddRecord(m_svrPath, SvrSchema, 1900, [&](NX_Recordset& set) {
        set.FieldById(1901)->SetI32(customer.recId);
        set.FieldById(1905)->SetString(customer.listId);
      });
    }
    // The mirrors run against each other: by RecId the first is 11, by server RecId it is 12.
    // Server record 2 has no mirror, which the miss in UserRecordOfAServerRecord relies on.
    const struct {
      int32_t recId;
      int32_t svrRecId;
    } mirrors[] = {{11, 3}, {12, 1}};
    for (const auto& mirror : mirrors) {
      AddRecord(m_usrPath, UsrSchema, 1900, [&](NX_Recordset& set) {
        set.FieldById(1901)->SetI32(mirror.recId);
        set.FieldById(1903)->SetI32(mirror.svrRecId);
      });
    }
  }

  // Yields -1 when the set gives no value for the field. No record added here has that RecId, so a
  // missing value cannot pass for a match.
  static int32_t Current(NX_Recordset& set, int32_t fieldId) {
    NX_FieldValue* value = set.FieldById(fieldId);
    return value ? value->GetI32() : -1;
  }

  // Whether a table of the file is still open.
  static bool IsOpen(const NX_Path& path, NX_SchemaTable* table) {
    // Schema table and path together identify the entry looked for in the list of open tables. A
    // set the test still holds could count as open too, so tests drop theirs before asking.
    NX_DbDbTableCreate reference(table, path, true);
    return NX_DbTable::FindOpenTable(reference).Get() != nullptr;
  }

  DbTestFolder m_folder;
  NX_Path m_svrPath;
  NX_Path m_usrPath;
};

TEST_F(RecordsetHelpersTest, OrderByRecIdStandsOnTheRecord) {
  AddCustomers();
  NX_SchemaTable* customers = SvrSchema.TableForId(1900);
  NX_Status status;

  // Unpositioned: as opened, on the first record in RecId order.
  NX_Ptr<NX_Recordset> set = RS_RsForTableOrderByRecId(status, m_svrPath, customers, -1);
  ASSERT_TRUE(set) << status.Description().c_str();
  EXPECT_EQ(set->GetFilter()->OrderById(), 1901);
  EXPECT_EQ(Current(*set, 1901), 1);
  // All three records remain in the set: -1 neither seeks nor narrows it.
  EXPECT_EQ(set->GetCount(status), 3);

  // Last, first, then middle: a helper that stayed on the first record would already fail at 3.
  for (int32_t recId : {3, 1, 2}) {
    set = RS_RsForTableOrderByRecId(status, m_svrPath, customers, recId);
    ASSERT_TRUE(set) << status.Description().c_str();
    EXPECT_EQ(Current(*set, 1901), recId);
  }
  // Released before the miss, so the IsOpen check below sees just what the failed call left
  // behind.
  set = nullptr;

  set = RS_RsForTableOrderByRecId(status, m_svrPath, customers, 7);
  EXPECT_FALSE(set);
  EXPECT_EQ(Text(status),
            Support("RS_RsForTableOrderByRecId() failed to find 'Customer' record with "
                    "RecId(7)."));
  EXPECT_FALSE(IsOpen(m_svrPath, customers));
}

TEST_F(RecordsetHelpersTest, OrderByListIdSeeksTheWholeKey) {
  AddCustomers();
  NX_SchemaTable* customers = SvrSchema.TableForId(1900);
  NX_Status status;

  NX_Ptr<NX_Recordset> set = RS_RsForTableOrderByListID(status, m_svrPath, customers, "");
  ASSERT_TRUE(set) << status.Description().c_str();
  EXPECT_EQ(set->GetFilter()->OrderById(), 1905);
  // The lowest ListID, 80000001-1100000000, belongs to RecId 1, although that record was added
  // last.
  EXPECT_EQ(Current(*set, 1901), 1);

  set = RS_RsForTableOrderByListID(status, m_svrPath, customers, "80000003-1100000000");
  ASSERT_TRUE(set) << status.Description().c_str();
  EXPECT_EQ(Current(*set, 1901), 3);
  set = nullptr;

  // A key past the stored ones, a mere prefix of a stored key, and a stored key with one more
  // character. The last two would be found by a comparison that stopped at the shorter length.
  for (const char* listId : {"80000004-1100000000", "80000003", "80000003-11000000001"}) {
    SCOPED_TRACE(listId);
    // A new status for each key keeps the text of one miss out of the next comparison.
    NX_Status miss;
    EXPECT_FALSE(RS_RsForTableOrderByListID(miss, m_svrPath, customers, listId));
    EXPECT_EQ(Text(miss),
              Support(std::string("RS_RsForTableOrderByListID() failed to find 'Customer' record "
                                  "with ListID(") +
                      listId + ")."));
    EXPECT_FALSE(IsOpen(m_svrPath, customers));
  }
}

TEST_F(RecordsetHelpersTest, UserRecordOfAServerRecord) {
  AddCustomers();
  NX_SchemaTable* customers = UsrSchema.TableForId(1900);
  NX_Status status;

  NX_Ptr<NX_Recordset> set = RS_UsrRsForSvrRecId(status, m_usrPath, customers, -1);
  ASSERT_TRUE(set) << status.Description().c_str();
  EXPECT_EQ(set->GetFilter()->OrderById(), 1903);
  // In Svr_RecId order.
  EXPECT_EQ(Current(*set, 1901), 12);

  set = RS_UsrRsForSvrRecId(status, m_usrPath, customers, 3);
  ASSERT_TRUE(set) << status.Description().c_str();
  EXPECT_EQ(Current(*set, 1901), 11);
  // Same lookup, but given the table id instead of the schema table: server RecId 1 leads to user
  // record 12.
  set = RS_UsrRsForTableIdSvrRecId(status, m_usrPath, 1900, 1);
  ASSERT_TRUE(set) << status.Description().c_str();
  EXPECT_EQ(Current(*set, 1901), 12);
  set = nullptr;

  // Customer 2 exists on the server but was never mirrored. The text names RS_UsrRsForSvrRecId,
  // although the call goes in through the variant that takes a table id.
  EXPECT_FALSE(RS_UsrRsForTableIdSvrRecId(status, m_usrPath, 1900, 2));
  EXPECT_EQ(Text(status), Support("RS_UsrRsForSvrRecId() failed to find Usr 'Customer' record with "
                                  "SvrRecId(2)."));
  EXPECT_FALSE(IsOpen(m_usrPath, customers));
}

TEST_F(RecordsetHelpersTest, TablesWithoutTheKeyFieldFailBeforeOpening) {
  struct Case {
    const char* what;
    // One signature for helpers with different arguments; each lambda fixes its own table and key
    // and leaves status and path to the loop.
    std::function<NX_Ptr<NX_Recordset>(NX_Status&, const NX_Path&)> call;
    std::string text;
  };
  const Case cases[] = {
      {"Control has no ListID",
       [](NX_Status& status, const NX_Path& path) {
         return RS_RsForTableOrderByListID(status, path, SvrSchema.TableForId(100), "1");
       },
       Support("RS_RsForTableOrderByListID() failed to find 'Control' ListID schema "
               "field.")},
      {"PrintInfo has no Svr_RecId",
       [](NX_Status& status, const NX_Path& path) {
         return RS_UsrRsForSvrRecId(status, path, UsrSchema.TableForId(480), 1);
       },
       Support("RS_UsrRsForSvrRecId() failed to find Usr 'PrintInfo' Svr_RecId schema "
               "field.")},
      {"no such table",
       [](NX_Status& status, const NX_Path& path) {
         // With no schema table there is no name to report, so the message quotes the id.
         return RS_UsrRsForTableIdSvrRecId(status, path, 4242, 1);
       },
       Support("RS_SchemaTableForId() failed to find '4242' schema table.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NX_Status status;
    EXPECT_FALSE(c.call(status, m_folder.SystemPath("Never.mrx")));
    EXPECT_EQ(Text(status), c.text);
    // The file's absence shows that the schema check came first: opening the database could have
    // left Never.mrx in the folder.
    EXPECT_FALSE(std::filesystem::exists(m_folder.HostPath("Never.mrx")));
  }
}

#ifndef NX_BUILD_PDA
// Whichever helper is called, the message is that of RS_RsForTable, with a key to seek or with -1.
// The path is therefore refused before any seek.
TEST_F(RecordsetHelpersTest, EmptyPathFailsInTheDesktopBuild) {
  using Call = std::function<NX_Ptr<NX_Recordset>(NX_Status&, NX_SchemaTable*)>;
  const Call calls[] = {
      [](NX_Status& s, NX_SchemaTable* t) { return RS_RsForTable(s, NX_Path(), t, -1); },
      [](NX_Status& s, NX_SchemaTable* t) { return RS_RsForTableOrderByRecId(s, "", t, 1); },
      [](NX_Status& s, NX_SchemaTable* t) { return RS_RsForTableOrderByRecId(s, "", t, -1); },
      [](NX_Status& s, NX_SchemaTable*) {
        // Takes the server's table, which has the ListID field this helper needs. It is also
        // called 'Customer', so the one expected text fits.
        return RS_RsForTableOrderByListID(s, "", SvrSchema.TableForId(1900), "1");
      },
      [](NX_Status& s, NX_SchemaTable* t) { return RS_UsrRsForSvrRecId(s, "", t, 1); },
  };
  NX_SchemaTable* customers = UsrSchema.TableForId(1900);
  for (const Call& call : calls) {
    NX_Status status;
    EXPECT_FALSE(call(status, customers));
    EXPECT_EQ(Text(status), Support("RS_RsForTable() unable to open 'Customer' table as path is "
                                    "empty."));
  }
  NX_Status status;
  // The id has to be resolved first, as the message can already name 'Invoice' when the path is
  // refused.
  EXPECT_FALSE(RS_UsrRsForTableIdSvrRecId(status, "", 8100, -1));
  EXPECT_EQ(Text(status),
            Support("RS_RsForTable() unable to open 'Invoice' table as path is empty."));
}
#else
TEST_F(RecordsetHelpersTest, EmptyPathOpensTheDeviceDatabaseInTheHandheldBuild) {
  NX_Status status;
  // An empty path is accepted in this build and leads to Tovalo.mrx in the test folder, new and so
  // without records.
  NX_Ptr<NX_Recordset> set = RS_RsForTableOrderByRecId(status, "", PdaSchema.TableForId(100), -1);
  ASSERT_TRUE(set) << status.Description().c_str();
  EXPECT_EQ(set->GetCount(status), 0);
  EXPECT_TRUE(std::filesystem::exists(m_folder.HostPath("Tovalo.mrx")));
}
#endif

TEST_F(RecordsetHelpersTest, AdministrationDatabaseRecords) {
  const NX_Path adminPath = m_folder.SystemPath("TovaloAdmin.mrx");
  // Added as 4, then 3, so that standing on 3 further down proves RecId order and not insertion
  // order.
  for (int32_t recId : {4, 3}) {
    AddRecord(adminPath, SvrSchema, 700, [&](NX_Recordset& set) {
      set.FieldById(701)->SetI32(recId);
      // The cast matches %ld, since int32_t is not a long on every platform.
      set.FieldById(708)->SetString(FormatString("Company %ld", static_cast<long>(recId)));
    });
  }
  NX_Status status;
  // These helpers take no path; they find TovaloAdmin.mrx through the module path set here. A
  // unique_ptr holds the scope so that the test can end it midway and start another.
  auto module = std::make_unique<ScopedModulePath>(m_folder.SystemPath("TovaloAdmin.exe").CStr());
  NX_Ptr<NX_Recordset> set = RS_QBCompanyRsForRecId(status, 4);
  ASSERT_TRUE(set) << status.Description().c_str();
  EXPECT_EQ(Current(*set, 701), 4);
  set = RS_SvrRsForTableIdOrderByRecId(status, 700, -1);
  ASSERT_TRUE(set) << status.Description().c_str();
  EXPECT_EQ(Current(*set, 701), 3);
  set = RS_AdminRsForTableOrderByRecId(status, SvrSchema.TableForId(700), 3);
  ASSERT_TRUE(set) << status.Description().c_str();
  EXPECT_STREQ(set->FieldById(708)->Text().c_str(), "Company 3");
  set = nullptr;

  EXPECT_FALSE(RS_QBCompanyRsForRecId(status, 5));
  EXPECT_EQ(Text(status),
            Support("RS_RsForTableOrderByRecId() failed to find 'QBCompany' record with "
                    "RecId(5)."));

  // The device schema's tables are not in the server schema.
  status.Reset();
  EXPECT_FALSE(RS_SvrRsForTableIdOrderByRecId(status, 280, 1));
  EXPECT_EQ(Text(status), Support("RS_SchemaTableForId() failed to find '280' schema table."));

  // Ended explicitly first. Assigning straight away would construct the second scope while the
  // first still lived and destroy the first afterwards, out of nesting order.
  module.reset();
  // A bare file name has no folder from which to form the database path, so the lookup fails
  // before any record is sought.
  module = std::make_unique<ScopedModulePath>("TovaloAdmin.exe");
  status.Reset();
  EXPECT_FALSE(RS_QBCompanyRsForRecId(status, 4));
  EXPECT_EQ(Text(status), Support("PTH_TovaloAdminDbPath() failed to return path."));
}

}  // namespace
