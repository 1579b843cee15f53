// The requests of step 6 against the simulated company: every shape step 6 and the inventory
// adjustment send, in a Canadian and a US company, leniently and under each strict switch (the
// outcomes are a golden file); the company's answers read back; an item's two tax codes and an
// accented name through the request builder and back through the parser.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "datamodel/tests/ServicesTesting.h"
#include "platform/qb/tests/QbTestSupport.h"
#include "sync/QbQuery.h"
#include "sync/QbTxnRequest.h"
#include "sync/tests/desktop/QbTesting.h"
#include "testing/DbTestSupport.h"

namespace {

using Setter = std::function<void(NX_Recordset&)>;

// The names of the fixture's objects a request refers to, per edition.
struct Names {
  const char* fixture;
  // The editions name the kind itself differently, not only the code: KeyOf is asked for a TaxCode
  // in the Canadian company and for a SalesTaxCode in the US one.
  const char* taxCodeKind;
  const char* taxCode;
  // Must differ from taxCode: the inventory and service items carry both codes, and equal ones
  // would hide a mix-up of the two.
  const char* otherTaxCode;
  const char* classRef;
  const char* message;
};
// These names are looked up in the company as UTF-8, unlike the record texts further down, which
// hold accents as single bytes. A colon separates parent and child in a full name.
constexpr Names kCanadian = {"company_ca.xml", "TaxCode",        "G", "E",
                             "East:Montréal",  "Merci beaucoup!"};
constexpr Names kUnitedStates = {"company_us.xml", "SalesTaxCode", "Tax", "Non",
                                 "North:Café Row", "Thank you!"};

class QbSimRequestTest : public synctest::QbTest {
 protected:
  // Reads m_folder while building m_db, so m_folder has to stay declared before m_db.
  QbSimRequestTest() : m_db(m_folder.SystemPath("Company.mrx")) {}

  // Stores one record in the database at m_db. The setter runs last, so a field it sets wins over
  // the two set here.
  void Add(int32_t tableId, int32_t recId, int32_t syncFlags, const Setter& setter) {
    AddRecord(m_db, SvrSchema, tableId, [&](NX_Recordset& set) {
      // Field ids are the table id plus an offset: for table 1900 the record id goes to 1901 and
      // the sync flags to 1904.
      set.FieldById(tableId + 1)->SetI32(recId);
      set.FieldById(tableId + 4)->SetI32(syncFlags);
      setter(set);
    });
  }

  // Sends the record; answers the request, which holds QuickBooks' answer.
  void Send(qbtest::SimCompany& company, QbTxnRequest& request, int32_t tableId, int32_t recId,
            int32_t op, NX_Status& status) {
    NX_SchemaTable* table = SvrSchema.TableForId(tableId);
    // The record is read back from the database, so what is sent is what was stored and not the
    // recordset Add filled in.
    NX_Ptr<NX_Recordset> set = RS_RsForTableOrderByRecId(status, m_db, table, recId);
    // A failed ASSERT leaves only this function. The caller goes on with a request that was never
    // sent, which is why the tests look at the status and the error code after the call.
    ASSERT_TRUE(set) << status.Description().c_str();
    request.tableId = tableId;
    request.op = op;
    request.requestId = recId;
    QBSession session(kQbAppId, kQbAppName, 2, company.Path().c_str());
    // Two results come out of this: the status tells whether the exchange worked, and the
    // request's errorCode whether the company accepted it. A refusal leaves the status good.
    request.Send(status, session, m_db, *table, *set->GetRecord());
  }

  tovalo::testing::DbTestFolder m_folder;
  NX_Path m_db;
};

// The company's key and EditSequence of an object.
std::string Key(plat::qb::CompanyControl& control, const char* kind, const char* name) {
  std::string key = control.KeyOf(kind, name);
  // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value. An
  // unknown name is reported and the test goes on with an empty key.
  EXPECT_FALSE(key.empty()) << kind << " " << name;
  return key;
}

// Cuts the value out of the object's shown text, since a modification has to carry it. The object
// must have the element. The 14 is the length of the opening tag: with the tag at 0 and a value of
// two characters, begin is 14, the closing tag stands at 16 and the length is 2.
std::string EditSequenceOf(plat::qb::CompanyControl& control, const std::string& key) {
  const std::string shown = control.Show(key);
  size_t begin = shown.find("<EditSequence>") + 14;
  return shown.substr(begin, shown.find("</EditSequence>") - begin);
}

// One request to send. The table and record id must match a record that AddStepSixRecords stores,
// and the title starts the shape's line in the golden file.
struct Shape {
  const char* title;
  int32_t tableId;
  int32_t recId;
  int32_t op;
};

// The order counts: it is the order of the lines in the golden file, and the requests of one mode
// run against the same company, so a later one meets what the earlier ones added. Line records
// such as 61 or 71 have no entry of their own, as they belong to a document listed here.
const Shape kShapes[] = {
    {"Customer Add", 1900, 10, NX_QBOP_ADD_RQ},
    {"Customer Mod", 1900, 11, NX_QBOP_MOD_RQ},
    {"Vendor Add", 6900, 20, NX_QBOP_ADD_RQ},
    {"Vendor Mod", 6900, 21, NX_QBOP_MOD_RQ},
    {"ItemInventory Add", 2900, 30, NX_QBOP_ADD_RQ},
    {"ItemInventory Mod", 2900, 31, NX_QBOP_MOD_RQ},
    {"ItemNonInventory Add", 3500, 40, NX_QBOP_ADD_RQ},
    {"ItemNonInventory Mod", 3500, 41, NX_QBOP_MOD_RQ},
    {"ItemService Add", 4900, 50, NX_QBOP_ADD_RQ},
    {"ItemService Mod", 4900, 51, NX_QBOP_MOD_RQ},
    {"Invoice Add", 8100, 60, NX_QBOP_ADD_RQ},
    {"Estimate Add", 7700, 70, NX_QBOP_ADD_RQ},
    {"CreditMemo Add", 7300, 80, NX_QBOP_ADD_RQ},
    {"PurchaseOrder Add", 8500, 90, NX_QBOP_ADD_RQ},
    {"ReceivePayment Add", 8900, 100, NX_QBOP_ADD_RQ},
    {"InventoryAdjustment Add", 7150, 110, NX_QBOP_ADD_RQ},
};

// Sets a field from text whatever it holds, so amounts, switches and keys are all written as
// strings. Accents are Windows-1252 bytes: \xE9 is é and \x80 the euro sign.
void Text(NX_Recordset& set, int32_t fieldId, const NX_String& text) {
  set.FieldById(fieldId)->FromString(text.c_str());
}

// What step 6 would hold for each shape, referring to the company's objects.
void AddStepSixRecords(plat::qb::CompanyControl& control, const Names& n,
                       const std::function<void(int32_t, int32_t, int32_t, const Setter&)>& add) {
  // The keys are looked up first because the records refer to the company's objects by key and not
  // by name. A missing object fails here under its kind and name, before any request is built.
  const std::string cafe = Key(control, "Customer", "Café Müller");
  const std::string euro = Key(control, "Customer", "Euro Shop €");
  const std::string retail = Key(control, "CustomerType", "Retail:Café");
  const std::string terms = Key(control, "StandardTerms", "Net 30");
  const std::string rep = Key(control, "SalesRep", "SR");
  const std::string tax = Key(control, n.taxCodeKind, n.taxCode);
  const std::string otherTax = Key(control, n.taxCodeKind, n.otherTaxCode);
  const std::string supplies = Key(control, "Vendor", "Łódź Supplies");
  const std::string supplier = Key(control, "VendorType", "Supplier");
  const std::string sales = Key(control, "Account", "Sales");
  const std::string cogs = Key(control, "Account", "Cost of Goods Sold");
  const std::string asset = Key(control, "Account", "Inventory Asset");
  const std::string purchases = Key(control, "Account", "Purchases");
  const std::string receivable = Key(control, "Account", "Accounts Receivable");
  const std::string espresso = Key(control, "ItemInventory", "Espresso Machine");
  const std::string grinder = Key(control, "ItemInventory", "Grinder");
  const std::string kit = Key(control, "ItemNonInventory", "Crème Brûlée Kit");
  const std::string service = Key(control, "ItemService", "Installation Service");
  const std::string classRef = Key(control, "Class", n.classRef);
  const std::string message = Key(control, "CustomerMsg", n.message);
  const std::string visa = Key(control, "PaymentMethod", "Visa");
  // Midnight of 14 March 2026, the day before the one the fixture's clock is set to.
  const int32_t date = tovalo::testing::LocalSeconds(2026, 3, 14, 0, 0, 0);

  // In these records the flags are 0x10 where the record is sent as an Add, line records included,
  // and 0x20 where it is sent as a Mod.
  add(1900, 10, 0x10, [&](NX_Recordset& s) {
    Text(s, 1909, "Nouveau Caf\xE9");
    Text(s, 1911, "1");
    Text(s, 1915, "Nouveau Caf\xE9 Inc.");
    Text(s, 1920, "1 Rue Principale");
    // Split because a hex escape takes every hex digit that follows: in one piece, the b, e and c
    // of the word would be read as part of \xE9. The other split literals have the same reason.
    Text(s, 1923,
         "Qu\xE9"
         "bec");
    Text(s, 1924, "QC");
    Text(s, 1925, "G1R 4P5");
    Text(s, 1934, "418-555-0100");
    Text(s, 1943, retail.c_str());
    Text(s, 1945, terms.c_str());
    Text(s, 1947, rep.c_str());
    Text(s, 1953, tax.c_str());
  });
  // A Mod record also holds the object's key at table id + 5 and its current EditSequence at + 8,
  // here 1905 and 1908. QuickBooks refuses a modification whose edit sequence is out of date, so
  // it is read from the company and not written down as a constant.
  add(1900, 11, 0x20, [&](NX_Recordset& s) {
    Text(s, 1905, euro.c_str());
    Text(s, 1908, EditSequenceOf(control, euro).c_str());
    Text(s, 1909, "Euro Shop \x80");
    Text(s, 1934, "418-555-0199");
  });
  add(6900, 20, 0x10, [&](NX_Recordset& s) {
    Text(s, 6909, "Nouveau Fournisseur");
    Text(s, 6910, "1");
    Text(s, 6911,
         "Fournisseur Lt\xE9"
         "e");
    Text(s, 6919, "Laval");
    Text(s, 6920, "QC");
    Text(s, 6935, supplier.c_str());
    Text(s, 6937, terms.c_str());
    Text(s, 6948, "123456789RT0002");
  });
  add(6900, 21, 0x20, [&](NX_Recordset& s) {
    Text(s, 6905, supplies.c_str());
    Text(s, 6908, EditSequenceOf(control, supplies).c_str());
    // The vendor's name as Windows-1252 can hold it: Ł and ź have no byte there and stand as
    // question marks, while ó is \xF3.
    Text(s, 6909,
         "?\xF3"
         "d? Supplies");
    Text(s, 6923, "555-0123");
  });
  add(2900, 30, 0x10, [&](NX_Recordset& s) {
    Text(s, 2910, "Milk Frother");
    Text(s, 2912, "1");
    // 2917 comes back from the company as the sales tax code and 2919 as the purchase tax code, as
    // the second test shows. They are given different codes on purpose.
    Text(s, 2917, tax.c_str());
    Text(s, 2919, otherTax.c_str());
    Text(s, 2920, "Frother");
    Text(s, 2921, "89.5");
    Text(s, 2923, sales.c_str());
    Text(s, 2925, "40");
    Text(s, 2927, cogs.c_str());
    Text(s, 2929, supplies.c_str());
    Text(s, 2931, asset.c_str());
    Text(s, 2932, "3");
  });
  add(2900, 31, 0x20, [&](NX_Recordset& s) {
    Text(s, 2905, grinder.c_str());
    Text(s, 2908, EditSequenceOf(control, grinder).c_str());
    Text(s, 2910, "Grinder");
    Text(s, 2921, "360");
  });
  add(3500, 40, 0x10, [&](NX_Recordset& s) {
    Text(s, 3510, "Cups");
    Text(s, 3512, "1");
    Text(s, 3517, tax.c_str());
    Text(s, 3521, "Paper cups");
    Text(s, 3523, "0.25");
    Text(s, 3526, sales.c_str());
  });
  add(3500, 41, 0x20, [&](NX_Recordset& s) {
    Text(s, 3505, kit.c_str());
    Text(s, 3508, EditSequenceOf(control, kit).c_str());
    Text(s, 3510,
         "Cr\xE8me Br\xFBl\xE9"
         "e Kit");
    Text(s, 3520, "1");
    Text(s, 3527, "Dessert kit, large");
    Text(s, 3528, "14");
  });
  add(4900, 50, 0x10, [&](NX_Recordset& s) {
    Text(s, 4910, "Cleaning");
    Text(s, 4912, "1");
    Text(s, 4917, tax.c_str());
    Text(s, 4919, otherTax.c_str());
    Text(s, 4921, "Cleaning per hour");
    Text(s, 4923, "40");
    Text(s, 4926, sales.c_str());
  });
  add(4900, 51, 0x20, [&](NX_Recordset& s) {
    Text(s, 4905, service.c_str());
    Text(s, 4908, EditSequenceOf(control, service).c_str());
    Text(s, 4910, "Installation Service");
    Text(s, 4923, "90");
  });
  add(8100, 60, 0x10, [&](NX_Recordset& s) {
    Text(s, 8111, cafe.c_str());
    Text(s, 8115, classRef.c_str());
    Text(s, 8117, receivable.c_str());
    s.FieldById(8118)->SetI32(date);
    Text(s, 8119, "INV-2001");
    Text(s, 8120, "5 Avenue du Parc");
    Text(s, 8124, "QC");
    Text(s, 8134, "0");
    Text(s, 8139, terms.c_str());
    Text(s, 8141, rep.c_str());
    Text(s, 8154, "Premi\xE8re");
    Text(s, 8156, message.c_str());
    Text(s, 8157, "1");
    Text(s, 8159, tax.c_str());
    Text(s, 8167, "0");
  });
  // Lines are records of their own table. 8309 holds 60, the record id of the invoice above, and
  // 8307 the position, 1 here and 2 for the next line. The estimate, credit memo and purchase
  // order lines use the same offsets, + 9 and + 7.
  add(8300, 61, 0x10, [&](NX_Recordset& s) {
    s.FieldById(8307)->SetI32(1);
    s.FieldById(8309)->SetI32(60);
    Text(s, 8312, service.c_str());
    Text(s, 8316, "Installation");
    // The amount in 8321 has to agree with quantity and rate, as it is stored and not worked out
    // here: 3 at 85 is 255.
    Text(s, 8317, "3");
    Text(s, 8319, "85");
    Text(s, 8321, "255");
    Text(s, 8325, tax.c_str());
  });
  // A second line, to have more than one under a document. It leaves out the description and tax
  // code that the first line sets.
  add(8300, 62, 0x10, [&](NX_Recordset& s) {
    s.FieldById(8307)->SetI32(2);
    s.FieldById(8309)->SetI32(60);
    Text(s, 8312, espresso.c_str());
    Text(s, 8317, "1");
    Text(s, 8319, "2400");
    Text(s, 8321, "2400");
  });
  add(7700, 70, 0x10, [&](NX_Recordset& s) {
    Text(s, 7711, cafe.c_str());
    s.FieldById(7716)->SetI32(date);
    Text(s, 7717, "EST-9");
    Text(s, 7744, tax.c_str());
    Text(s, 7750, "0");
  });
  add(7900, 71, 0x10, [&](NX_Recordset& s) {
    s.FieldById(7907)->SetI32(1);
    s.FieldById(7909)->SetI32(70);
    Text(s, 7912, espresso.c_str());
    Text(s, 7917, "1");
    Text(s, 7919, "2400");
    Text(s, 7926, "1");
    Text(s, 7928, "20");
  });
  add(7300, 80, 0x10, [&](NX_Recordset& s) {
    Text(s, 7312, cafe.c_str());
    s.FieldById(7319)->SetI32(date);
    Text(s, 7320, "CM-9");
    Text(s, 7356, "0");
    Text(s, 7358, tax.c_str());
    Text(s, 7364, "0");
  });
  add(7500, 81, 0x10, [&](NX_Recordset& s) {
    s.FieldById(7507)->SetI32(1);
    s.FieldById(7509)->SetI32(80);
    Text(s, 7512, grinder.c_str());
    Text(s, 7517, "1");
    Text(s, 7519, "350");
  });
  add(8500, 90, 0x10, [&](NX_Recordset& s) {
    Text(s, 8512, supplies.c_str());
    s.FieldById(8517)->SetI32(date);
    Text(s, 8518, "PO-9");
    Text(s, 8543, "0");
    Text(s, 8548, "0");
  });
  add(8700, 91, 0x10, [&](NX_Recordset& s) {
    s.FieldById(8707)->SetI32(1);
    s.FieldById(8709)->SetI32(90);
    Text(s, 8712, espresso.c_str());
    Text(s, 8717, "2");
    Text(s, 8719, "1500");
    // A purchase order line can name a customer as well, so this key is the customer's, while the
    // vendor stands in the order itself.
    Text(s, 8725, cafe.c_str());
  });
  add(8900, 100, 0x10, [&](NX_Recordset& s) {
    Text(s, 8910, cafe.c_str());
    s.FieldById(8912)->SetI32(date);
    Text(s, 8914, "500");
    Text(s, 8916, visa.c_str());
    Text(s, 8919, "Card No. 4111111111111111 Exp. Date 03/27");
    Text(s, 8920, "1");
  });
  add(7150, 110, 0x10, [&](NX_Recordset& s) {
    Text(s, 7160, purchases.c_str());
    s.FieldById(7161)->SetI32(date);
  });
  // The adjustment's line points to its parent at + 8 (7208 holds 110), not at + 9 like the other
  // line tables, and gets no position.
  add(7200, 111, 0x10, [&](NX_Recordset& s) {
    s.FieldById(7208)->SetI32(110);
    Text(s, 7212, grinder.c_str());
    Text(s, 7217, "11");
  });
}

// Runs the 16 shapes in two editions and three modes, 96 requests in all, and gathers one text
// from them. Refusals are expected in some modes, so they are written down for the golden
// comparison and do not fail the test by themselves.
TEST_F(QbSimRequestTest, EveryShapeLenientlyAndUnderTheStrictSwitches) {
  struct Mode {
    const char* name;
    bool strictOrder;
    bool strictBooleans;
  };
  // One switch at a time, so that a changed outcome can be put down to a single rule.
  const Mode modes[] = {
      {"lenient", false, false}, {"strict order", true, false}, {"strict booleans", false, true}};
  std::string outcomes;
  for (const Names* names : {&kCanadian, &kUnitedStates}) {
    for (const Mode& mode : modes) {
      SCOPED_TRACE(std::string(names->fixture) + " " + mode.name);
      // A fresh company for each mode, because the requests add objects to it and the same names
      // sent again would be refused as in use.
      qbtest::SimCompany company(names->fixture);
      tovalo::testing::DbTestFolder folder;
      // Add and Send both work on m_db, so it is pointed at this round's database. That folder
      // goes away with the round, and m_db must not be used after the loop.
      m_db = folder.SystemPath("Company.mrx");
      AddStepSixRecords(company.Control(), *names,
                        [&](int32_t table, int32_t recId, int32_t flags, const Setter& setter) {
                          Add(table, recId, flags, setter);
                        });
      // The present switches are read first and only two of them changed, so the others keep their
      // values.
      plat::qb::Switches switches = company.Control().GetSwitches();
      switches.strictOrder = mode.strictOrder;
      switches.strictBooleans = mode.strictBooleans;
      // The switches hold while the company stays loaded: the control keeps it open.
      company.Control().SetSwitches(switches);

      outcomes += std::string("[") + names->fixture + ", " + mode.name + "]\n";
      for (const Shape& shape : kShapes) {
        // A new request for each shape, so that no error code or message is carried over from the
        // one before.
        QbTxnRequest request;
        NX_Status status;
        Send(company, request, shape.tableId, shape.recId, shape.op, status);
        EXPECT_TRUE(status.IsGood()) << shape.title << ": " << status.Description().c_str();
        // Only this combination must be accepted throughout. For the other five the golden file
        // alone says what is right. Comparing addresses works because the loop runs over the
        // addresses of the two constants.
        const bool canadianLenient =
            names == &kCanadian && !mode.strictOrder && !mode.strictBooleans;
        if (canadianLenient) {
          EXPECT_EQ(request.errorCode, 0) << shape.title << ": " << request.statusMessage.c_str();
        }
        // An accepted shape gives a line like "Customer Add: 0", and a refused one has the
        // company's message after the code.
        outcomes += std::string(shape.title) + ": " + std::to_string(request.errorCode);
        if (request.errorCode != 0) outcomes += std::string(" ") + request.statusMessage.c_str();
        outcomes += "\n";
      }
    }
  }
  // Compared once at the end, so a difference in one mode is seen within the whole text.
  synctest::ExpectGolden("sim_requests.txt", outcomes);
}

// Follows the answers back into the request: first a refusal, then two additions, each queried
// again by the key the company gave it and compared with what was sent.
TEST_F(QbSimRequestTest, AnswersOfTheCompanyReadBack) {
  qbtest::SimCompany company("company_ca.xml");
  const std::string gst = company.Control().KeyOf("TaxCode", "G");
  const std::string exempt = company.Control().KeyOf("TaxCode", "E");
  const std::string sales = company.Control().KeyOf("Account", "Sales");
  const std::string cogs = company.Control().KeyOf("Account", "Cost of Goods Sold");
  const std::string asset = company.Control().KeyOf("Account", "Inventory Asset");
  // Closed before the sends, so that here the sessions work on a company the control does not hold
  // open, unlike in the test above.
  company.CloseControl();
  // A name in use, a new accented customer, and an item with two different tax codes.
  Add(1900, 1, 0x10, [](NX_Recordset& s) { Text(s, 1909, "Caf\xE9 M\xFCller"); });
  Add(1900, 2, 0x10, [](NX_Recordset& s) {
    Text(s, 1909,
         "Cr\xE8me Br\xFBl\xE9"
         "e \x80");
  });
  Add(2900, 3, 0x10, [&](NX_Recordset& s) {
    Text(s, 2910, "Milk Frother");
    Text(s, 2917, gst.c_str());
    Text(s, 2919, exempt.c_str());
    Text(s, 2923, sales.c_str());
    Text(s, 2927, cogs.c_str());
    Text(s, 2931, asset.c_str());
  });

  QbTxnRequest inUse;
  NX_Status status;
  Send(company, inUse, 1900, 1, NX_QBOP_ADD_RQ, status);
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  // 3100 is QuickBooks' code for a name that is already in use. The status above stays good,
  // because the company did answer.
  EXPECT_EQ(inUse.errorCode, 3100);
  // The message is searched for the single-byte form of the name, which shows that the answer's
  // text was converted on its way back.
  EXPECT_NE(std::string(inUse.statusMessage.c_str()).find("Caf\xE9 M\xFCller"), std::string::npos);
  EXPECT_TRUE(inUse.qbKey.IsEmpty());
  // A refusal has to leave request and answer in the log: CustomerAdd comes from the request, the
  // status code from the answer. Each text must lie within one logged line, as Logged looks at the
  // lines singly.
  EXPECT_TRUE(Logged("TxnRequest failed on send to QuickBooks."));
  EXPECT_TRUE(Logged("<CustomerAdd>"));
  EXPECT_TRUE(Logged("statusCode=\"3100\""));

  // Used for the queries only and kept for both rounds, while Send opens a session of its own each
  // time.
  QBSession session(kQbAppId, kQbAppName, 2, company.Path().c_str());
  QbQueryResult result;
  for (int32_t recId : {2, 3}) {
    const int32_t tableId = recId == 2 ? 1900 : 2900;
    QbTxnRequest added;
    Send(company, added, tableId, recId, NX_QBOP_ADD_RQ, status);
    // ASSERT here, as the query below needs the key of an accepted addition.
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
    ASSERT_EQ(added.errorCode, 0) << added.statusMessage.c_str();
    EXPECT_FALSE(added.qbKey.IsEmpty());
    EXPECT_FALSE(added.editSequence.IsEmpty());
    // A new object has not been modified yet, so both times must be the same.
    EXPECT_STREQ(added.timeCreated.c_str(), added.timeModified.c_str());

    NX_Record back;
    ASSERT_TRUE(result.QuerySingleObject(status, session, *SvrSchema.TableForId(tableId),
                                         added.qbKey, back))
        << status.Description().c_str();
    // The edit sequence kept from the answer must be the one the company now reports, or a later
    // modification with it would be refused.
    EXPECT_STREQ(back.FieldByName("EditSequence", false)->Text().c_str(),
                 added.editSequence.c_str());
    if (tableId == 1900) {
      EXPECT_STREQ(back.FieldByName("Name", false)->Text().c_str(),
                   "Cr\xE8me Br\xFBl\xE9"
                   "e \x80");
      // Looks at the name inside the company, too. Reading it back alone would not notice two
      // wrong conversions that cancel each other out.
      EXPECT_NE(company.Control().Show(added.qbKey.c_str()).find("<Name>Crème Brûlée €</Name>"),
                std::string::npos);
      // The look above used the control again, so it is closed once more before the next round
      // sends.
      company.CloseControl();
    } else {
      // Record 3 was stored with two different codes, so this pair fails if the builder or the
      // parser swaps sales and purchase.
      EXPECT_STREQ(back.FieldByName("PurchaseTaxCodeRef_ListId", false)->Text().c_str(),
                   exempt.c_str());
      EXPECT_STREQ(back.FieldByName("SalesTaxCodeRef_ListId", false)->Text().c_str(), gst.c_str());
    }
  }
}

}  // namespace
