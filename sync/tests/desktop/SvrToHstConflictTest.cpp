// Step 6 meets an outdated EditSequence (a customer or an item changed both on a device and in
// QuickBooks) under each conflict setting, or after a Mod whose answer was lost; and the data extensions: the definitions a company
// receives on the first run, switched off, unsupported, values with markup, empty values, and a
// value refused before its definition is assigned.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "NX_Common_V1/NX_Registry.h"
#include "datamodel/DbPaths.h"
#include "datamodel/Schemas.h"
#include "sync/QbQuery.h"
#include "sync/SvrToHst.h"
#include "sync/tests/desktop/HstTesting.h"

namespace hsttest {
namespace {

// UTF-8, as QuickBooks' side gives it; the log holds the same name in a single-byte form, with
// \xE9 and \xFC, which the expected log lines use.
const char kCafe[] = "Caf\xC3\xA9 M\xC3\xBCller";

// A field of a record version kept in a conflict row, decoded with its table's definition.
std::string VersionText(int32_t tableId, const std::string& bytes, int32_t fieldId) {
  // The conflict row holds the serialized record as raw bytes, so the length comes from size() and
  // not from a terminating zero. A field absent from the version gives a marker text, which keeps
  // it apart from an empty one.
  NX_Record record;
  NX_ByteReader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_TRUE(RecordDeserialize(*SvrSchema.FindTableById(tableId), record, in));
  const NX_FieldValue* value = record.FieldById(fieldId, false);
  return value ? value->Text().c_str() : "<none>";
}

class ConflictTest : public HstTest {
 public:
  // A read of the company and a first run that defines the data extensions.
  void SetUp() override {
    // Order matters: the first run assigns the data extensions, so a later Step6 starts with
    // exactly seven DataExtDefQueryRq 0 and goes on to the records. The tests below count on those
    // seven.
    Step1Ok();
    Step6Ok();
  }

  // A list record changed on a device (field := device text) and in QuickBooks (path := text);
  // answers its server RecId.
  int32_t ChangeBothSides(int32_t tableId, const std::string& key, int32_t field,
                          const std::string& path, const std::string& text) {
    // The device's side is changed in the server database, flagged SF_PDA_MOD; that record keeps
    // its old EditSequence while the edit in QuickBooks moves the other side on. The next Mod is
    // therefore refused with 3200. Requests and ClearLog throw away what happened so far, so a
    // test sees its own step alone.
    const int32_t recId = Mirror(tableId, key).Number(tableId + 1);
    m_svr.Set(tableId, recId, {{field, "device"}, {tableId + 4, std::to_string(SF_PDA_MOD)}});
    std::string error;
    EXPECT_TRUE(QB().EditExternally(key, path, text, &error)) << error;
    Requests();
    ClearLog();
    return recId;
  }
  int32_t ChangeCafe() {
    return ChangeBothSides(1900, Key("Customer", kCafe), 1934, "Phone", "514-555-9999");
  }
  std::vector<DbRow> Conflicts() const { return m_adm.Rows(500); }
};

TEST_F(ConflictTest, QuickBooksWinsDropsTheDevicesChange) {
  const int32_t cafe = ChangeCafe();
  Step6Ok(CF_QUICKBOOKS_WINS);
  // No CustomerQueryRq follows the refusal: this setting settles the conflict without fetching
  // QuickBooks' version.
  std::vector<std::string> expected(7, "DataExtDefQueryRq 0");
  expected.push_back("CustomerModRq 3200");
  EXPECT_EQ(Requests(), expected);
  EXPECT_EQ(m_svr.Row(1900, cafe).Number(1904), 0);
  EXPECT_TRUE(Conflicts().empty());
  EXPECT_TRUE(
      Logged("QuickBooks and PDA have both modified 'Caf\xE9 M\xFCller' in table "
             "'Customer'.  As conflict setting is QuickBooksWins the PDA record has been "
             "overwritten."));
  // The next read brings QuickBooks' version.
  Step1Ok();
  EXPECT_EQ(m_svr.Row(1900, cafe).Text(1934), "514-555-9999");
}

TEST_F(ConflictTest, PdaWinsSendsTheDevicesChangeAgainWithQuickBooksEditSequence) {
  const std::string key = Key("Customer", kCafe);
  const int32_t cafe = ChangeCafe();
  // Taken after the edit in QuickBooks and before the step, this is the value the query must bring
  // back; the record has to hold it at the end.
  const std::string current = EditSequence(key);
  Step6Ok(CF_PDA_WINS);

  std::vector<std::string> records = Requests();
  // Drops the seven definition queries. At least seven must be there, or the range runs past the
  // end.
  records.erase(records.begin(), records.begin() + 7);
  EXPECT_EQ(records, (std::vector<std::string>{"CustomerModRq 3200", "CustomerQueryRq 0",
                                               "CustomerModRq 0"}));
  EXPECT_NE(QB().Show(key).find("<Phone>device</Phone>"), std::string::npos);
  EXPECT_EQ(m_svr.Row(1900, cafe).Number(1904), 0);
  EXPECT_EQ(m_svr.Row(1900, cafe).Text(1908), current);
  EXPECT_TRUE(Conflicts().empty());
}

TEST_F(ConflictTest, PdaWinsGivesUpWhenTheResentChangeIsRefusedAgain) {
  const int32_t cafe = ChangeCafe();
  // Two refusals are queued, for the first Mod and for the one sent again. The second ends the
  // step with an error, so there is no endless exchange, and the flag left on the record lets a
  // later run try again.
  QB().AnswerNextWithStatus("CustomerModRq", 3200, "");
  QB().AnswerNextWithStatus("CustomerModRq", 3200, "");
  const NX_Status status = Step6(CF_PDA_WINS);
  EXPECT_EQ(std::string(status.Description().c_str()),
            "*** Svr->Hst for <Customer> record RecId(" + std::to_string(cafe) +
                ") returned QuickBooks errorCode(3200) [Outdated EditSequence] again after it "
                "was sent with QuickBooks' EditSequence.  Please advise Tovalo Support of the "
                "circumstances of this error ***");
  EXPECT_EQ(m_svr.Row(1900, cafe).Number(1904), SF_PDA_MOD);
}

TEST_F(ConflictTest, ManualResolutionKeepsBothVersionsOnce) {
  for (int32_t setting : {0, 3, CF_MANUAL}) {
    SCOPED_TRACE(setting);
    // The row of the previous setting must go first: a conflict already recorded for this customer
    // adds no second row, so the pass would check the old one. Conflicts answers a copy, which the
    // deletions do not disturb.
    for (const DbRow& row : Conflicts()) m_adm.Delete(500, row.Number(501));
    const int32_t cafe = ChangeCafe();
    Step6Ok(setting);

    std::vector<std::string> records = Requests();
    records.erase(records.begin(), records.begin() + 7);
    EXPECT_EQ(records, (std::vector<std::string>{"CustomerModRq 3200", "CustomerQueryRq 0"}));
    const std::vector<DbRow> rows = Conflicts();
    ASSERT_EQ(rows.size(), 1u);
    const DbRow& row = rows[0];
    EXPECT_EQ(row.Number(504), 6);
    EXPECT_EQ(row.Number(505), 1900);
    EXPECT_EQ(row.Number(506), m_companyRecId);
    EXPECT_EQ(row.Number(502), NX_Date::NowSeconds());
    EXPECT_EQ(row.Text(503),
              "QuickBooks and PDA have both modified 'Caf\xE9 M\xFCller' in table 'Customer'.  "
              "As conflict setting is ManualResolution the record has been put into the "
              "Conflicts db.");
    // Field 508 holds QuickBooks' version and 509 the server database's, which still has the
    // device's text and its own RecId; both are serialized records of the conflict's table.
    EXPECT_EQ(VersionText(1900, row.Text(508), 1934), "514-555-9999");
    EXPECT_EQ(VersionText(1900, row.Text(509), 1934), "device");
    EXPECT_EQ(VersionText(1900, row.Text(509), 1901), std::to_string(cafe));
    EXPECT_EQ(row.Text(510), "") << "no user version";
    EXPECT_EQ(m_svr.Row(1900, cafe).Number(1904), SF_PDA_MOD);
  }
  // The same refusal later adds nothing; another customer's adds a row.
  Step6Ok(CF_MANUAL);
  EXPECT_EQ(Conflicts().size(), 1u);
  ChangeBothSides(1900, Key("Customer", "Euro Shop \xE2\x82\xAC"), 1934, "Phone", "418-555-0000");
  // The first customer is still flagged and is refused again along with the new one, so the count
  // of two also shows that its row was not doubled.
  Step6Ok(CF_MANUAL);
  EXPECT_EQ(Conflicts().size(), 2u);
}

// A Mod whose answer was lost goes again with the EditSequence it replaced: QuickBooks refuses
// it, and holds the device's change already. Under every setting that asks QuickBooks, that is
// no conflict: the record takes QuickBooks' EditSequence and loses its flag.
TEST_F(ConflictTest, AModThatAlreadyReachedQuickBooksIsNoConflict) {
  for (const int32_t setting : {CF_PDA_WINS, 4}) {
    SCOPED_TRACE(setting);
    const std::string key = Key("Customer", kCafe);
    const int32_t cafe = Mirror(1900, key).Number(1901);
    // Differs per setting, so that the second pass changes the number again: setting 4 gives
    // 514-555-014.
    const std::string phone = "514-555-01" + std::to_string(setting);
    m_svr.Set(1900, cafe, {{1934, phone}, {1904, std::to_string(SF_PDA_MOD)}});
    // QuickBooks carries out the Mod but the step gets no answer: it fails, keeps the flag, and
    // leaves the old EditSequence on the record. That is what makes the next Mod come back as
    // outdated.
    QB().LoseNextAnswer("CustomerModRq");
    EXPECT_TRUE(Step6(setting).Failed());
    EXPECT_EQ(m_svr.Row(1900, cafe).Number(1904), SF_PDA_MOD);
    Requests();

    // The refusal is followed by a query, and as QuickBooks already holds the record's phone,
    // neither a second Mod nor a conflict row follows.
    Step6Ok(setting);
    std::vector<std::string> expected(7, "DataExtDefQueryRq 0");
    expected.push_back("CustomerModRq 3200");
    expected.push_back("CustomerQueryRq 0");
    EXPECT_EQ(Requests(), expected);
    EXPECT_TRUE(Conflicts().empty());
    EXPECT_EQ(m_svr.Row(1900, cafe).Number(1904), 0);
    EXPECT_EQ(m_svr.Row(1900, cafe).Text(1908), EditSequence(key));
    EXPECT_NE(QB().Show(key).find("<Phone>" + phone + "</Phone>"), std::string::npos);
    Step1Ok();
  }
  // A change QuickBooks does not hold is still a conflict.
  ChangeCafe();
  Step6Ok(4);
  EXPECT_EQ(Conflicts().size(), 1u);
}

// The name goes into a log text: used in a printf-style format, its "% C" would be taken for a
// conversion and garble the line.
TEST_F(ConflictTest, ANameWithAPercentSignIsLoggedAsItIs) {
  std::string error;
  const std::string key =
      QB().Add("<CustomerRet><Name>100% Caf\xC3\xA9</Name></CustomerRet>", &error);
  ASSERT_FALSE(key.empty()) << error;
  Step1Ok();
  ChangeBothSides(1900, key, 1934, "Phone", "1");
  Step6Ok(CF_MANUAL);
  EXPECT_TRUE(
      Logged("QuickBooks and PDA have both modified '100% Caf\xE9' in table 'Customer'.  "
             "As conflict setting is ManualResolution the record has been put into the "
             "Conflicts db."));
}

TEST_F(ConflictTest, AnInventoryItemIsFetchedByItsOwnQuery) {
  const std::string grinder = Key("ItemInventory", "Grinder");
  ChangeBothSides(2900, grinder, 2920, "SalesDesc", "Burr grinder");
  Step6Ok(CF_MANUAL);
  std::vector<std::string> records = Requests();
  records.erase(records.begin(), records.begin() + 7);
  EXPECT_EQ(records,
            (std::vector<std::string>{"ItemInventoryModRq 3200", "ItemInventoryQueryRq 0"}));
  const std::vector<DbRow> rows = Conflicts();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Number(505), 2900);
  EXPECT_EQ(VersionText(2900, rows[0].Text(508), 2910), "Grinder");
  EXPECT_EQ(VersionText(2900, rows[0].Text(508), 2920), "Burr grinder");
}

// ---- data extensions ----

using DataExtTest = HstTest;

TEST_F(DataExtTest, AFirstRunDefinesAndAssignsTheExtensionsAndALaterOneOnlyAsks) {
  // Wrapped around the processor before the step so that the full request texts are kept; Requests
  // gives just names and status codes.
  synctest::Interposer recorded(m_company.QuickBooks());
  Step6Ok();
  const std::vector<std::string> assign = {"DataExtDefQueryRq 0", "DataExtDefModRq 0"};
  // Seven kinds share two definitions, first met at kinds 0 and 5. There the query answers 1,
  // nothing found, and the definition is added, then asked for again; each kind is then assigned
  // by a Mod. That makes 7 x 2 + 2 x 2 = 18 requests.
  std::vector<std::string> expected;
  for (int kind = 0; kind < 7; ++kind) {
    if (kind == 0 || kind == 5) {  // the first of each definition: it is added first
      expected.insert(expected.end(), {"DataExtDefQueryRq 1", "DataExtDefAddRq 0"});
    }
    expected.insert(expected.end(), assign.begin(), assign.end());
  }
  EXPECT_EQ(Requests(), expected);
  // The request texts as QuickBooks receives them.
  synctest::ExpectGolden("data_ext_requests.txt", [&] {
    std::string all;
    for (const std::string& text : recorded.Requests()) all += text + "\n";
    return all;
  }());

  Step6Ok();
  EXPECT_EQ(Requests(), std::vector<std::string>(7, "DataExtDefQueryRq 0"));
}

// A new invoice of Café Müller with the given user name and signature.
int32_t NewInvoice(HstTest& t, const std::string& userName, const std::string& signature) {
  // The customer must already be mirrored, so Step1Ok has to come first. The invoice refers to it
  // by RecId (8110) and by QuickBooks key (8111), and the line needs the invoice's RecId, which
  // fixes the order of the two Adds. SyncFlags 16 is 0x10, a new record.
  const DbRow cafe = t.Mirror(1900, t.Key("Customer", kCafe));
  const int32_t invoice = t.m_svr.Add(8100, {{8110, std::to_string(cafe.Number(1901))},
                                             {8111, cafe.Text(1905)},
                                             {8118, "2026-03-14"},
                                             {8119, "INV-5000"},
                                             {8168, signature},
                                             {8169, userName},
                                             {8104, "16"}});
  t.m_svr.Add(8300, {{8307, "1"},
                     {8309, std::to_string(invoice)},
                     {8312, t.Key("ItemInventory", "Grinder")},
                     {8304, "16"}});
  return invoice;
}

// The values QuickBooks holds for a transaction, each as "name=value" (decoded).
std::vector<std::string> DataExtValues(HstTest& t, const std::string& txnId) {
  // QuickBooks returns data extensions only for the owners a query names, so both OwnerIDs are
  // given.
  const qbtest::Answer answer(t.m_company.Ask(
      "<InvoiceQueryRq requestID=\"1\"><TxnID>" + txnId + "</TxnID><OwnerID>" + kQbUserNameOwner +
      "</OwnerID><OwnerID>" + kQbSignatureOwner + "</OwnerID></InvoiceQueryRq>"));
  std::vector<std::string> values;
  for (const Element* ret : answer.Rets(0)) {
    for (const Element* e = ret->FirstChild(); e; e = e->NextSibling()) {
      if (e->Name() != "DataExtRet") continue;
      values.push_back(qbtest::At(e, "DataExtName") + "=" + qbtest::At(e, "DataExtValue"));
    }
  }
  // Sorted so that a comparison does not depend on the order QuickBooks returns them in.
  std::sort(values.begin(), values.end());
  return values;
}

TEST_F(DataExtTest, ValuesKeepTheirMarkupAndEmptyOnesAreNotSent) {
  Step1Ok();
  const int32_t marked = NewInvoice(*this, "Tom & <Jerry>", "");
  Requests();
  Step6Ok();
  std::vector<std::string> records = Requests();
  EXPECT_EQ(std::count(records.begin(), records.end(), "DataExtAddRq 0"), 1);
  EXPECT_EQ(DataExtValues(*this, m_svr.Row(8100, marked).Text(8105)),
            std::vector<std::string>{"TovaloUserName=Tom & <Jerry>"});

  NewInvoice(*this, "", "");
  Step6Ok();
  records = Requests();
  EXPECT_EQ(std::count(records.begin(), records.end(), "InvoiceAddRq 0"), 1);
  EXPECT_EQ(std::count(records.begin(), records.end(), "DataExtAddRq 0"), 0);
}

TEST_F(DataExtTest, AValueRefusedAfterTheAddNamesTheTransactionAndGoesAtTheNextRun) {
  Step1Ok();
  const int32_t invoice = NewInvoice(*this, "Anna", "");
  QB().AnswerNextWithStatus("DataExtAddRq", 3180, "The value is refused.");
  const NX_Status status = Step6();
  EXPECT_NE(std::string(status.Description().c_str()).find("The value is refused."),
            std::string::npos)
      << status.Description().c_str();
  // The invoice is in QuickBooks: it is not sent again.
  const DbRow sent = m_svr.Row(8100, invoice);
  // Flag 0 although the step failed: sending the invoice again would create a second one in
  // QuickBooks.
  EXPECT_EQ(sent.Number(8104), 0);
  EXPECT_TRUE(Logged("*** Svr->Hst <Invoice> TxnID(" + sent.Text(8105) +
                     ") is in QuickBooks without its data extension 'TovaloUserName' yet ***"));
  // The next run sends the value that is missing, once.
  Requests();
  // The invoice is no longer flagged, so the missing value has to be remembered apart from its
  // SyncFlags; once it is accepted, the run after that sends nothing but the seven queries.
  Step6Ok();
  const std::vector<std::string> requests = Requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "DataExtAddRq 0"), 1);
  const std::string answer =
      m_company.Ask("<InvoiceQueryRq requestID=\"1\"><TxnID>" + sent.Text(8105) +
                    "</TxnID><OwnerID>{29F0EB82-72AD-4871-B7F1-750E8150CC13}</OwnerID>"
                    "</InvoiceQueryRq>");
  EXPECT_NE(answer.find("<DataExtValue>Anna</DataExtValue>"), std::string::npos) << answer;
  Requests();
  Step6Ok();
  EXPECT_EQ(Requests(), std::vector<std::string>(7, "DataExtDefQueryRq 0"));
}

TEST_F(DataExtTest, SwitchedOffOrUnsupportedNothingIsSent) {
  Step1Ok();
  NX_Status status;
  ASSERT_TRUE(NX_Registry(PTH_kProductKey).SetString(status, "DataExtEnabled", "0"));
  NewInvoice(*this, "Anna", "0,0,1,1");
  Requests();
  ClearLog();
  Step6Ok();
  std::vector<std::string> records = Requests();
  EXPECT_EQ(records, std::vector<std::string>{"InvoiceAddRq 0"});
  const std::vector<std::string> lines = LogLines();
  // Nine fits the seven definitions plus the invoice's two values, user name and signature: each
  // one skipped writes its own line.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("Registry has DataExtEnabled flag set to '0'") !=
                                   std::string::npos;
                          }),
            9);

  // A company that offers qbXML 1.1 only: nothing about data extensions, no error.
  ASSERT_TRUE(NX_Registry(PTH_kProductKey).DeleteValue(status, "DataExtEnabled"));
  QB().SetVersions(std::vector<std::string>{"1.0", "1.1"});
  Step6Ok();
  EXPECT_TRUE(Requests().empty());
}

TEST_F(DataExtTest, AValueNeedsItsDefinitionAssignedFirst) {
  Step1Ok();
  const std::string txnId = Find(8100, 8119, "INV-0990").Text(8105);
  const NX_String key(txnId.c_str());
  SvrToHst step(SvrSchema);
  QBSession session(kQbAppId, kQbAppName, 2, m_company.Path().c_str());
  NX_Status status;
  // Assigned to table 7300 alone: the definition exists, but not for Invoice, so the value below
  // is refused.
  step.EnsureDataExtDef(status, session, 7300, kDataExtUserName, "STR255TYPE", kQbUserNameOwner);
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  step.AddDataExtValue(status, session, 8100, kDataExtUserName, kQbUserNameOwner, key, "Anna");
  EXPECT_NE(std::string(status.Description().c_str()).find("is not assigned to Invoice"),
            std::string::npos)
      << status.Description().c_str();

  // Clears the refusal, so that the final check sees just the two calls that follow. The
  // definition is there already; what changes is its assignment to table 8100.
  status.Reset();
  step.EnsureDataExtDef(status, session, 8100, kDataExtUserName, "STR255TYPE", kQbUserNameOwner);
  step.AddDataExtValue(status, session, 8100, kDataExtUserName, kQbUserNameOwner, key, "Anna");
  ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  EXPECT_EQ(DataExtValues(*this, txnId), std::vector<std::string>{"TovaloUserName=Anna"});
}

}  // namespace
}  // namespace hsttest
