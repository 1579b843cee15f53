// The Add and Mod requests of step 6 over the scripted processor, built from records of a real
// server database: the request of each shape (a golden file), which fields a request carries,
// and what Send makes of QuickBooks' answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Defs.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "datamodel/tests/ServicesTesting.h"
#include "platform/qb/plat_qb_scripted.h"
#include "sync/QbTxnRequest.h"
#include "sync/tests/desktop/QbTesting.h"
#include "testing/DbTestSupport.h"

namespace {

using plat::qb::ScriptedCall;
using plat::qb::ScriptedQuickBooks;
using plat::qb::ScriptedResult;
using synctest::AnswerText;
using synctest::RsText;
using tovalo::testing::LocalSeconds;
using Setter = std::function<void(NX_Recordset&)>;

// The processor under QBSession is scripted: the versions have a standing answer, CA2.0, while
// each transaction's answer is queued by Send just before it is needed. The records sit in a real
// database file in a fresh folder.
class QbTxnRequestTest : public synctest::QbTest {
 protected:
  QbTxnRequestTest() : m_db(m_folder.SystemPath("Company.mrx")), m_installed(m_quickbooks) {
    m_quickbooks.SetStanding(ScriptedCall::kVersions,
                             ScriptedResult::Versions(std::vector<std::string>{"CA2.0"}));
  }

  // Field ids are the table id plus a fixed offset, so one helper serves headers and lines: for
  // table 1900 the RecId is 1901 and the SyncFlags 1904. The setter runs last and can still
  // replace either.
  void Add(int32_t tableId, int32_t recId, int32_t syncFlags, const Setter& setter) {
    AddRecord(m_db, SvrSchema, tableId, [&](NX_Recordset& set) {
      set.FieldById(tableId + 1)->SetI32(recId);
      set.FieldById(tableId + 4)->SetI32(syncFlags);
      setter(set);
    });
  }

  // A line of a header: its RecId, LineNo and header set.
  void AddLine(int32_t lineTable, int32_t recId, int32_t headerRecId, int32_t lineNo,
               const Setter& setter) {
    // Flagged 0x10 like a new header. For table 8300 the LineNo goes to 8307 and the header's
    // RecId to 8309; that RecId ties the line to its header, so it must equal the one given to
    // Add.
    Add(lineTable, recId, 0x10, [&](NX_Recordset& set) {
      set.FieldById(lineTable + 7)->SetI32(lineNo);
      set.FieldById(lineTable + 9)->SetI32(headerRecId);
      setter(set);
    });
  }

  // Sends the record with that RecId; the answer is scripted. Answers the request text.
  std::string Send(QbTxnRequest& request, int32_t tableId, int32_t recId, int32_t op,
                   const std::string& answer, NX_Status& status) {
    NX_SchemaTable* table = SvrSchema.TableForId(tableId);
    NX_Ptr<NX_Recordset> set = RS_RsForTableOrderByRecId(status, m_db, table, recId);
    EXPECT_TRUE(set) << status.Description().c_str();
    if (!set) return "";
    request.tableId = tableId;
    request.op = op;
    // The RecId doubles as the requestID, which is why GoodAnswer takes the RecId too: an answer
    // with another requestID is not taken as this request's.
    request.requestId = recId;
    m_quickbooks.QueueResponse(answer);
    QBSession session(kQbAppId, kQbAppName, 2, "Company.QBW");
    // Counted so that a Send that stops before reaching the processor gives an empty string and
    // not the text of an earlier request.
    const size_t before = m_quickbooks.Requests().size();
    request.Send(status, session, m_db, *table, *set->GetRecord());
    const std::vector<std::string> requests = m_quickbooks.Requests();
    return requests.size() > before ? requests.back() : "";
  }

  // Sends with a good answer and the status expected good.
  std::string SendOk(int32_t tableId, int32_t recId, int32_t op) {
    QbTxnRequest request;
    NX_Status status;
    std::string text = Send(request, tableId, recId, op, GoodAnswer(recId), status);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return text;
  }

  // One answer serves the Adds and Mods of all tables here: AnyAddRs and AnyRet match no real
  // request, and even an invoice gets a ListID where QuickBooks would give a TxnID. It works
  // because Send reads the key, times and EditSequence by their place in the answer and not by
  // name.
  static std::string GoodAnswer(int32_t recId) {
    return AnswerText(RsText("AnyAddRs", std::to_string(recId), 0,
                             "<AnyRet><ListID>80000099-1</ListID><TimeCreated>2026-03-15T10:30:00"
                             "+00:00</TimeCreated><TimeModified>2026-03-15T10:31:00+00:00"
                             "</TimeModified><EditSequence>1773570600</EditSequence></AnyRet>"));
  }

  // Declaration order matters: m_db is a path inside m_folder, and m_installed is built from
  // m_quickbooks, so each must be created after and destroyed before what it uses.
  tovalo::testing::DbTestFolder m_folder;
  NX_Path m_db;
  ScriptedQuickBooks m_quickbooks;
  plat::qb::ScopedProcessorFactory m_installed;
};

void Text(NX_Recordset& set, int32_t fieldId, const char* text) {
  set.FieldById(fieldId)->FromString(text);
}

TEST_F(QbTxnRequestTest, RequestsOfEachShapeMatchTheGoldenFile) {
  const int32_t kTxnDate = LocalSeconds(2026, 3, 14, 0, 0, 0);
  Add(1900, 1, 0x10, [](NX_Recordset& set) {
    Text(set, 1909, "Smith");
    set.FieldById(1959)->SetI32(11);  // an unknown job status stays out
  });
  Add(1900, 2, 0x10, [](NX_Recordset& set) {
    Text(set, 1909, "Cr\xE8me & Co");
    Text(set, 1911, "1");
    Text(set, 1915, "Cr\xE8me & Co <Ltd>");
    Text(set, 1920, "5 Avenue du Parc");
    // Split in two literals because a hex escape takes every hex digit after it: unsplit, the a of
    // "al" would be read as part of the escape.
    Text(set, 1923,
         "Montr\xE9"
         "al");
    Text(set, 1924, "QC");
    Text(set, 1925, "H2V 4E6");
    Text(set, 1930, "Laval");
    Text(set, 1953, "80000010-1");
    set.FieldById(1959)->SetI32(4);
  });
  Add(1900, 3, 0x20, [](NX_Recordset& set) {
    Text(set, 1905, "80000003-1");
    Text(set, 1908, "1773500000");
    Text(set, 1909, "Smith");
    Text(set, 1934, "514-555-0199");
  });
  Add(3500, 4, 0x20, [](NX_Recordset& set) {
    Text(set, 3505, "80000004-1");
    Text(set, 3508, "1773500001");
    Text(set, 3510, "Kit");
    Text(set, 3517, "TAX-S");
    Text(set, 3519, "TAX-P");
    Text(set, 3521, "Dessert kit");
    Text(set, 3523, "12.5");
    Text(set, 3526, "ACC-1");
  });
  Add(2900, 5, 0x10, [](NX_Recordset& set) {
    Text(set, 2910, "Espresso Machine");
    Text(set, 2912, "1");
    Text(set, 2917, "TAX-S");
    Text(set, 2919, "TAX-P");
    Text(set, 2921, "2400");
    Text(set, 2923, "INC-1");
    Text(set, 2927, "");
    Text(set, 2931, "ASSET-1");
  });
  Add(8100, 6, 0x10, [&](NX_Recordset& set) {
    Text(set, 8111, "80000001-1");
    set.FieldById(8118)->SetI32(kTxnDate);
    Text(set, 8119, "INV-7");
    Text(set, 8154, "Premi\xE8re livraison");
    Text(set, 8159, "TAX-S");
    Text(set, 8167, "0");
  });
  AddLine(8300, 61, 6, 1, [](NX_Recordset& set) {
    Text(set, 8312, "ITEM-1");
    Text(set, 8317, "3");
    Text(set, 8319, "85");
    Text(set, 8321, "255");
  });
  AddLine(8300, 63, 6, 3, [](NX_Recordset& set) {
    Text(set, 8312, "ITEM-2");
    Text(set, 8321, "-12.75");
  });
  AddLine(8300, 62, 6, 2, [](NX_Recordset& set) {
    set.FieldById(8308)->SetI32(10);
    Text(set, 8312, "SUBTOTAL");
    Text(set, 8321, "255");
  });
  Add(7700, 7, 0x10, [&](NX_Recordset& set) {
    Text(set, 7711, "80000001-1");
    set.FieldById(7716)->SetI32(kTxnDate);
    Text(set, 7744, "TAX-S");
  });
  AddLine(7900, 71, 7, 1, [](NX_Recordset& set) {
    Text(set, 7912, "ITEM-1");
    Text(set, 7926, "0");
    Text(set, 7927, "3");
    Text(set, 7928, "20");
  });
  AddLine(7900, 72, 7, 2, [](NX_Recordset& set) {
    Text(set, 7912, "ITEM-2");
    Text(set, 7926, "1");
    Text(set, 7927, "3");
    Text(set, 7928, "20");
  });
  Add(8500, 8, 0x10, [&](NX_Recordset& set) {
    Text(set, 8512, "80000020-1");
    set.FieldById(8517)->SetI32(kTxnDate);
    Text(set, 8543, "1");
    Text(set, 8548, "1");
  });
  AddLine(8700, 81, 8, 1, [](NX_Recordset& set) {
    Text(set, 8712, "ITEM-1");
    Text(set, 8717, "2");
    Text(set, 8719, "1500");
    Text(set, 8725, "80000001-1");
  });

  // The op has to agree with the record's SyncFlags, 0x10 for an Add and 0x20 for a Mod, since the
  // flags choose the fields. The order fixes the golden file's sections, and the purchase order
  // must stay last for the debug copy check below.
  const struct {
    const char* title;
    int32_t tableId;
    int32_t recId;
    int32_t op;
  } shapes[] = {
      {"Customer Add, a name only", 1900, 1, NX_QBOP_ADD_RQ},
      {"Customer Add with an address", 1900, 2, NX_QBOP_ADD_RQ},
      {"Customer Mod", 1900, 3, NX_QBOP_MOD_RQ},
      {"ItemNonInventory Mod", 3500, 4, NX_QBOP_MOD_RQ},
      {"Item Add with two tax codes", 2900, 5, NX_QBOP_ADD_RQ},
      {"Invoice Add with three lines, one a subtotal", 8100, 6, NX_QBOP_ADD_RQ},
      {"Estimate Add, lines with markup rate and percent", 7700, 7, NX_QBOP_ADD_RQ},
      {"PurchaseOrder Add", 8500, 8, NX_QBOP_ADD_RQ},
  };
  std::string all;
  for (const auto& shape : shapes) {
    all += std::string("== ") + shape.title + " ==\n" +
           SendOk(shape.tableId, shape.recId, shape.op) + "\n";
  }
  synctest::ExpectGolden("requests.txt", all);
  // The last request's debug copy.
  EXPECT_NE(WorkFile("QB_TxnReq.xml").find("<PurchaseOrderAdd>"), std::string::npos);
  EXPECT_NE(WorkFile("QB_TxnResp.xml").find("<EditSequence>1773570600</EditSequence>"),
            std::string::npos);
}

// Calls BuildAggregate directly, with nothing stored or sent. In the expected lists, map bits
// 0x01, 0x02 and 0x04 send a field under SyncFlags 0x10, 0x20 and 0x40 even when blank, while 0x20
// and 0x40 send it under SyncFlags 0x10 and 0x20 only when it is not at its default. Name, 0x41,
// therefore goes blank in an Add but is left out of a Mod when blank; Balance, 0x10, goes in
// neither.
TEST_F(QbTxnRequestTest, FieldsFollowSyncFlagsMapFlagsAndDefaults) {
  // Customer fields: ListID 0x06, EditSequence 0x02, Name 0x41, CompanyName 0x60,
  // IsActive 0x20, Balance 0x10.
  const struct {
    int32_t syncFlags;
    bool defaults;
    std::vector<std::string> elements;
  } cases[] = {
      {0x10, true, {"Name"}},
      {0x10, false, {"Name", "IsActive", "CompanyName"}},
      {0x20, true, {"ListID", "EditSequence"}},
      {0x20, false, {"ListID", "EditSequence", "Name", "CompanyName"}},
      {0x40, true, {"ListID"}},
      {0x40, false, {"ListID"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "SyncFlags " << c.syncFlags << " defaults " << c.defaults);
    LooseRecord record(SvrSchema, 1900);
    record.SetNumber(1904, c.syncFlags);
    for (int32_t field : {1905, 1908, 1909, 1915}) record.SetText(field, c.defaults ? "" : "x");
    // False counts as the default, so the non-default pass needs true.
    record.Field(1911)->SetBool(!c.defaults);
    record.Field(1948)->FromString(c.defaults ? "" : "10");
    Element aggregate("CustomerAdd");
    QbTxnRequest request;
    NX_Status status;
    request.BuildAggregate(status, m_db, aggregate, record.Table(), record.Record());
    std::vector<std::string> names;
    for (const Element* e = aggregate.FirstChild(); e; e = e->NextSibling()) {
      names.emplace_back(e->Name().c_str());
    }
    EXPECT_EQ(names, c.elements);
  }
}

TEST_F(QbTxnRequestTest, ABrokenSyncFlagsValueIsLoggedAndEverythingSent) {
  // The no-op handler stays in place just for the build, where the zero SyncFlags is reported as a
  // broken value; the previous one is put back before the expectations so that later tests run
  // with it.
  NX_CheckHandler previous = NX_SetCheckHandler([](const char*, const char*, int) {});
  LooseRecord record(SvrSchema, 1900);
  record.SetNumber(1901, 44);
  record.SetNumber(1904, 0);
  record.SetText(1909, "Smith");
  Element aggregate("CustomerAdd");
  QbTxnRequest request;
  NX_Status status;
  request.BuildAggregate(status, m_db, aggregate, record.Table(), record.Record());
  NX_SetCheckHandler(previous);
  EXPECT_TRUE(Logged("*** QbTxnRequest for <Customer> RecId(44) has SyncFlags 0x0 ***"));
  EXPECT_NE(aggregate.Find("SyncFlags"), nullptr);
  // Balance is in no list of the test above, so finding it shows that the usual field selection
  // was bypassed.
  EXPECT_NE(aggregate.Find("Balance"), nullptr);
}

TEST_F(QbTxnRequestTest, AnswersOfQuickBooks) {
  Add(1900, 9, 0x10, [](NX_Recordset& set) { Text(set, 1909, "Smith"); });
  // Success: the key, times and EditSequence by position.
  {
    QbTxnRequest request;
    request.qbKey = "";
    NX_Status status;
    Send(request, 1900, 9, NX_QBOP_ADD_RQ, GoodAnswer(9), status);
    EXPECT_TRUE(status.IsGood());
    EXPECT_STREQ(request.qbKey.c_str(), "80000099-1");
    EXPECT_STREQ(request.timeCreated.c_str(), "2026-03-15T10:30:00+00:00");
    EXPECT_STREQ(request.timeModified.c_str(), "2026-03-15T10:31:00+00:00");
    EXPECT_STREQ(request.editSequence.c_str(), "1773570600");
    EXPECT_EQ(request.errorCode, 0);
  }
  // A refusal by QuickBooks leaves the NX_Status good and is told by errorCode and statusMessage;
  // the status fails when the answer can't be used. The second case answers requestID 10 to
  // request 9, so no statusCode is found for it; the third has a ListID but nothing after it; the
  // fourth breaks off inside the XML.
  const struct {
    std::string answer;
    int32_t errorCode;
    const char* statusMessage;
    const char* failure;
  } cases[] = {
      {AnswerText(RsText("CustomerAddRs", "9", 3100, "",
                         "The name &quot;Smith&quot; of the list element is already in use.")),
       3100, "The name \"Smith\" of the list element is already in use.", ""},
      {AnswerText(RsText("CustomerAddRs", "10", 0, "<CustomerRet/>")), 0, "",
       "*** Failed to find 'statusCode' attribute in QuickBooks response ***"},
      {AnswerText(RsText("CustomerAddRs", "9", 0, "<CustomerRet><ListID>X</ListID></CustomerRet>")),
       0, "",
       "*** QuickBooks answered <CustomerAddRq> without the object's key, times and "
       "EditSequence ***"},
      {"<QBXML><QBXMLMsgsRs><CustomerAddRs requestID=\"9\" statusCode=\"0\">", 0, "",
       "XML Parser error on line 1 : no element found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    QbTxnRequest request;
    request.qbKey = "kept";
    NX_Status status;
    std::string text = Send(request, 1900, 9, NX_QBOP_ADD_RQ, c.answer, status);
    EXPECT_STREQ(status.Description().c_str(), c.failure);
    EXPECT_EQ(request.errorCode, c.errorCode);
    EXPECT_STREQ(request.statusMessage.c_str(), c.statusMessage);
    // Holds in all four cases, also the third, whose answer does contain a ListID: an incomplete
    // answer leaves the key alone.
    EXPECT_STREQ(request.qbKey.c_str(), "kept");
    if (c.errorCode == 3100) {
      EXPECT_TRUE(Logged("TxnRequest failed on send to QuickBooks."));
      EXPECT_TRUE(Logged("<Name>Smith</Name>"));   // the request
      EXPECT_TRUE(Logged("statusCode=\"3100\""));  // the answer
    }
  }
}

}  // namespace
