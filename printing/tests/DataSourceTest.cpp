// The print data source over a device-format database in a fresh folder (the device root on
// the handheld): texts and failures of sources in both forms, the line walk, the signature and
// the stored printer images with what they leave behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"
#include "datamodel/AP_Signature.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_error.h"
#include "platform/win/plat_gdi.h"
#include "platform/win/plat_msgbox.h"
#include "printing/AP_DataSource.h"
#include "testing/BmpTesting.h"
#include "testing/LogCapture.h"
#include "testing/MessageBoxScript.h"
#include "testing/SystemFolder.h"

namespace {

using namespace tovalo::testing;

// Table ids. A field's id is its table's id plus an offset: 8119, the invoice's RefNumber, is 8100
// + 19. Offset 1 is the RecId in every table that Add writes to.
constexpr int32_t kInvoice = 8100;
constexpr int32_t kInvoiceLine = 8300;
constexpr int32_t kEstimate = 7700;
constexpr int32_t kCreditMemo = 7300;
constexpr int32_t kPurchaseOrder = 8500;

// Transactions of the fixture.
constexpr int32_t kPlainInvoice = 100;  // two lines, references set, date 0
constexpr int32_t kTaxedInvoice = 101;  // no lines, all totals, a customer message
constexpr int32_t kItemsInvoice = 102;  // one line per item type and a few broken ones
constexpr int32_t kDueInvoice = 103;    // date-driven terms, a date before 1970
constexpr int32_t kEstimateId = 200;
constexpr int32_t kCreditMemoId = 300;
constexpr int32_t kPurchaseOrderId = 400;

// Item tables by item type 1 to 11, with the numbers of their name and description fields.
struct ItemTable {
  int32_t table;
  // Both numbers are offsets to be added to the table id: for the first entry 2900 + 10 gives
  // field 2910 and 2900 + 20 gives field 2920.
  int32_t name;
  int32_t desc;
};
// The order matters, because an entry is found by item type minus one: type 5 reads kItems[4],
// table 3100, with its name in field 3109 and its description in 3110.
constexpr ItemTable kItems[] = {
    {2900, 10, 20}, {3000, 10, 20}, {3500, 10, 27}, {4900, 10, 27}, {3100, 9, 10}, {3700, 9, 20},
    {3900, 9, 11},  {4100, 9, 11},  {4300, 9, 11},  {5300, 9, 11},  {5100, 9, 15},
};

// Gives a one-stroke signature in the text form that the transaction tables store. The bounds of
// 200 by 100 travel in that text: the signature test expects a bitmap of exactly this size back.
std::string SignatureText() {
  AP_Signature signature;
  signature.SetBounds(200, 100);
  signature.AddPoint(10, 10, true);
  signature.AddPoint(60, 40, false);
  NX_String text;
  signature.ToText(text, "");
  return text.c_str();
}

// A stored image has 260 bytes ahead of the bitmap itself. They are filler here, so an image loads
// only if the data source skips exactly that many bytes.
std::string ImageBlob(const std::string& bmp) {
  return std::string(260, 'p') + bmp;
}

// Makes a bitmap two pixels wide and one high in a single colour, so that reading one pixel tells
// which stored image was loaded.
std::string SmallBmp(uint32_t rgb) {
  BmpSpec spec;
  spec.width = 2;
  spec.height = 1;
  spec.value = [rgb](int32_t, int32_t) { return rgb; };
  return MakeBmp(spec);
}

class DataSourceTest : public ::testing::Test {
 protected:
  // Add looks its tables up in PdaSchema, so the schemas must be built before the first fixture
  // object is constructed.
  static void SetUpTestSuite() { BuildSchemas(); }

  DataSourceTest() {
#ifndef NX_BUILD_PDA
    // Temporary files of the desktop build go to TMPDIR: here, to count what is left.
    std::filesystem::create_directories(m_folder.Native("tmp"));
    // An unset TMPDIR is remembered as an empty string. The destructor therefore unsets the
    // variable when this is empty, also if it had been set to an empty value before.
    m_oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    // This has to come before any image is loaded, or the temporary files would land outside the
    // folder that TempFiles counts.
    setenv("TMPDIR", m_folder.Native("tmp").c_str(), 1);
#endif
    BuildFixture();
  }
  // The body runs before m_folder is destroyed, so the environment stops naming a folder of this
  // fixture while that folder's object still exists.
  ~DataSourceTest() override {
#ifndef NX_BUILD_PDA
    if (m_oldTmp.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", m_oldTmp.c_str(), 1);
    }
#endif
  }

  NX_Path DbPath() const {
    return NX_Path(m_folder.Path("Tovalo.mrx").c_str());
  }

  // Counts the entries in the folder that the build uses for temporary files. The tests compare
  // two counts and do not expect zero. With the error_code form of the iterator, a folder that is
  // missing gives an empty walk and a count of 0 instead of an exception.
  size_t TempFiles() const {
#ifdef NX_BUILD_PDA
    const std::string folder = m_folder.Native("Temp");
#else
    const std::string folder = m_folder.Native("tmp");
#endif
    size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      (void)entry;
      ++count;
    }
    return count;
  }

  // Appends one record through a recordset of its own. The RecId goes into field tableId + 1, then
  // the setter fills in the rest before Update stores the record. The setter must not call Update
  // itself.
  void Add(int32_t tableId, int32_t recId, const std::function<void(NX_Recordset&)>& setter) {
    NX_Status status;
    NX_Ptr<NX_Recordset> set = RS_RsForTable(status, DbPath(), PdaSchema.TableForId(tableId), -1);
    // A fatal assertion leaves Add only, so the constructor goes on with the remaining records.
    // Google Test then skips the test body, because the failure happened during construction.
    ASSERT_TRUE(set) << status.Description().c_str();
    set->AddNew(status);
    set->FieldById(tableId + 1)->SetI32(recId);
    setter(*set);
    ASSERT_TRUE(set->Update(status)) << status.Description().c_str();
  }

  static void Text(NX_Recordset& set, int32_t field, const char* text) {
    set.FieldById(field)->SetString(NX_String(text));
  }
  static void Number(NX_Recordset& set, int32_t field, int32_t number) {
    set.FieldById(field)->SetI32(number);
  }
  static void Decimal(NX_Recordset& set, int32_t field, double value) {
    set.FieldById(field)->SetDouble(value);
  }

  // Adds an invoice line that belongs to the given header. The item is named by a pair, its type
  // and its RecId, because the type decides which of the item tables the RecId is looked up in.
  void AddLine(int32_t recId, int32_t header, int32_t lineNo, int32_t itemType, int32_t itemRecId,
               const std::function<void(NX_Recordset&)>& more = {}) {
    Add(kInvoiceLine, recId, [&](NX_Recordset& set) {
      Number(set, kInvoiceLine + 9, header);
      Number(set, kInvoiceLine + 7, lineNo);
      Number(set, kInvoiceLine + 8, itemType);
      Number(set, kInvoiceLine + 11, itemRecId);
      // The default is an empty function, and calling one would throw std::bad_function_call.
      if (more) more(set);
    });
  }

  // The type comes before the name in the arguments, but the name has the lower field id. Names
  // may repeat and a blob may be malformed: the image tests need both.
  void AddImage(int32_t recId, const char* type, const char* name, const std::string& blob) {
    Add(480, recId, [&](NX_Recordset& set) {
      Text(set, 485, name);
      Text(set, 486, type);
      set.FieldById(487)->SetBlob(reinterpret_cast<const uint8_t*>(blob.data()),
                                  static_cast<int32_t>(blob.size()));
    });
  }

  void BuildFixture() {
    Add(1700, 1, [](NX_Recordset& set) {
      Text(set, 1709, "Harbour Tools");
      Text(set, 1715, "NSW");
      Text(set, 1736, "51 824 753 556");
    });
    Add(6700, 5, [](NX_Recordset& set) { Text(set, 6709, "Net 30"); });
    // Terms of both kinds, each with the combined record that stands for it (TermsType 21
    // standard, 22 date-driven); a reference holds the terms' own RecId.
    Add(2500, 9, [](NX_Recordset& set) { Text(set, 2509, "15th Next Month"); });
    // The combined records have RecIds 10 and 11, unlike the terms they stand for, 5 and 9. The
    // invoices hold 5 and 9, so a lookup has to match field 1507. Looking for a combined record
    // with RecId 5 would find nothing.
    Add(1500, 10, [](NX_Recordset& set) {
      Number(set, 1507, 5);
      Number(set, 1508, 21);
    });
    Add(1500, 11, [](NX_Recordset& set) {
      Number(set, 1507, 9);
      Number(set, 1508, 22);
    });
    Add(6100, 6, [](NX_Recordset& set) {
      Text(set, 6109, "JB");
      Text(set, 6110, "Jo B");
    });
    Add(6500, 7, [](NX_Recordset& set) { Text(set, 6509, "Road"); });
    Add(2100, 8, [](NX_Recordset& set) { Text(set, 2109, "Thank you"); });

    // One text serves the plain invoice and the estimate, so both transaction types are asked for
    // the same picture.
    const std::string signature = SignatureText();
    Add(kInvoice, kPlainInvoice, [&](NX_Recordset& set) {
      Text(set, 8119, "INV-100");
      Number(set, 8138, 5);
      Number(set, 8140, 6);
      // A reference of 0 means that nothing is chosen. Asking for a name through such a reference
      // is expected to give the empty text and a good status, not a missing record.
      Number(set, 8144, 0);
      // Only the subtotal is set here, so Invoice.Total and Invoice.Subtotal both print 100.50.
      Decimal(set, 8146, 100.5);
      Text(set, 8168, signature.c_str());
    });
    Add(kInvoice, kTaxedInvoice, [](NX_Recordset& set) {
      Text(set, 8119, "INV-101");
      std::tm date{};
      // std::tm counts years from 1900 and months from 0, so 104 and 1 mean February 2004. The
      // expected text is 04-Feb-2004.
      date.tm_year = 104;
      date.tm_mon = 1;
      date.tm_mday = 4;
      date.tm_hour = 12;
      Number(set, 8118, NX_Date(date).Seconds());
      Number(set, 8138, 99);  // terms that are gone
      // The three amounts add up to the expected Invoice.Total: 10 + 1.25 + 0.5 = 11.75.
      Decimal(set, 8146, 10);
      Decimal(set, 8150, 1.25);
      Decimal(set, 8151, 0.5);
      Number(set, 8155, 8);
    });
    // No customer message has RecId 77, so asking for it must fail with the full no-such-record
    // text. The plain invoice, which sets no message, gets an empty text instead.
    Add(kInvoice, kItemsInvoice, [](NX_Recordset& set) { Number(set, 8155, 77); });
    Add(kInvoice, kDueInvoice, [](NX_Recordset& set) {
      // The value is in seconds: 14256000 / 86400 = 165 days before 1 January 1970. A negative
      // date must still print, whereas 0 prints as the empty text.
      Number(set, 8118, -14256000);  // 20 July 1969
      // These are the date-driven terms, found through combined record 11, whose type is 22.
      Number(set, 8138, 9);
    });
    // The flag at offset 18 chooses which rate is shown. Here it is true, so Rate gives the 12.5
    // of offset 20 as "12.5%" and passes over the 3 at offset 19.
    AddLine(1000, kPlainInvoice, 1, 1, 9001, [](NX_Recordset& set) {
      set.FieldById(kInvoiceLine + 18)->SetBool(true);
      Decimal(set, kInvoiceLine + 19, 3);
      Decimal(set, kInvoiceLine + 20, 12.5);
    });
    // Without the flag the rate is the amount at offset 19, shown as "12.50", and RatePercent is
    // empty. The item reference is 0, so the item's name and description are empty without a
    // failure.
    AddLine(1001, kPlainInvoice, 2, 1, 0,
            [](NX_Recordset& set) { Decimal(set, kInvoiceLine + 19, 12.5); });
    // Each pass adds one item and the invoice line that refers to it. Line number and type are
    // equal, so the line at index type - 1 holds the item of that type.
    for (int32_t type = 1; type <= 11; ++type) {
      const ItemTable& item = kItems[type - 1];
      Add(item.table, 9000 + type, [&](NX_Recordset& set) {
        Text(set, item.table + item.name, ("Name " + std::to_string(type)).c_str());
        Text(set, item.table + item.desc, ("Desc " + std::to_string(type)).c_str());
      });
      AddLine(2000 + type, kItemsInvoice, type, type, 9000 + type);
    }
    AddLine(2012, kItemsInvoice, 12, 12, 9001);  // no such item type
    AddLine(2013, kItemsInvoice, 13, 1, 9999);   // an item that is gone

    // Field 7726 holds the RecId of terms that exist. The failure expected for Estimate.Terms.Name
    // is therefore about the lookup itself and not about a missing record.
    Add(kEstimate, kEstimateId, [&](NX_Recordset& set) {
      Text(set, 7717, "EST-200");
      Number(set, 7726, 5);
      Text(set, 7751, signature.c_str());
    });
    Add(kCreditMemo, kCreditMemoId, [](NX_Recordset& set) { Text(set, 7320, "CM-300"); });
    Add(kPurchaseOrder, kPurchaseOrderId, [](NX_Recordset& set) { Text(set, 8518, "PO-400"); });

    // Images 1 and 2 differ in colour and in the case of their names, so the pixel colour shows
    // which of the two a search ignoring case has picked.
    AddImage(1, "Image", "Logo", ImageBlob(SmallBmp(0xFF0000)));
    AddImage(2, "Image", "LOGO", ImageBlob(SmallBmp(0x00FF00)));
    // One byte short of the 260 that precede a bitmap, this blob has no room for any picture.
    AddImage(3, "Image", "Short", std::string(259, 'x'));
    // The cut leaves 40 bytes. A bitmap file starts with a 14-byte file header, so the header
    // after it breaks off after 26 bytes and the image cannot be loaded.
    AddImage(4, "Image", "Broken", ImageBlob(SmallBmp(0x0000FF).substr(0, 40)));
    // The bitmap is whole but the record has another type, so asking for it by name as an image
    // must find nothing.
    AddImage(5, "InvoicePrintLayout", "Layout", ImageBlob(SmallBmp(0x0000FF)));
  }

  SystemFolder m_folder;
  std::string m_oldTmp;
};

// Chooses which method of the data source a case runs: GetField, GetLineField or GetLineCount.
enum class Call { kField, kLine, kCount };

// One question and its answer. A recId of -1 means no transaction, and the test then passes an
// empty database path as well. An error of "*" asks for a failure without fixing its text.
struct Case {
  int32_t table;
  int32_t recId;
  Call call;
  const char* source;
  // Zero-based position of the line, read for kLine only.
  int32_t index;
  const char* text;   // the answer when it succeeds
  const char* error;  // the status text when it fails ("" for none)
};

// Runs every case in both forms, which have to agree on texts and failures. A success must leave
// the status good. A failure must return false, set the status and, for the two field calls, empty
// the text.
TEST_F(DataSourceTest, SourcesAnswerTheirTextsOrTheirFailures) {
  const auto noRecord = [](const char* table, int32_t recId) {
    return "*** RS_RsForTableOrderByRecId() failed to find '" + std::string(table) +
           "' record with RecId(" + std::to_string(recId) +
           ").  Please report the circumstances of this error to Support ***";
  };
  // The cases keep bare pointers into these two strings, so they must be declared before the table
  // and outlive it.
  const std::string missingItem = noRecord("Item", 9999);
  const std::string missingMessage = noRecord("CustomerMessage", 77);
  // The table also fixes how a source is read. Spaces around the parts are dropped, table names
  // are matched with their case ("invoice" is not found), and parts after a plain field are
  // ignored, so Invoice.RefNumber.X.Y still gives INV-100. A name such as "%s%n" must come back
  // unchanged in the message.
  const Case cases[] = {
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.RefNumber", 0, "INV-100", ""},
      {kInvoice, kPlainInvoice, Call::kField, "   Invoice . RefNumber ", 0, "INV-100", ""},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.TxnDate", 0, "", ""},
      {kInvoice, kTaxedInvoice, Call::kField, "Invoice.TxnDate", 0, "04-Feb-2004", ""},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.Total", 0, "100.50", ""},
      {kInvoice, kTaxedInvoice, Call::kField, "Invoice.Total", 0, "11.75", ""},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.Subtotal", 0, "100.50", ""},
      {kInvoice, kPlainInvoice, Call::kLine, "InvoiceLineItem.Rate", 0, "12.5%", ""},
      {kInvoice, kPlainInvoice, Call::kLine, "InvoiceLineItem.Rate", 1, "12.50", ""},
      {kInvoice, kPlainInvoice, Call::kLine, "InvoiceLineItem.RatePercent", 1, "", ""},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.Terms.Name", 0, "Net 30", ""},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.SalesRep.Initial", 0, "JB", ""},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.SalesRep.FullName", 0, "Jo B", ""},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.Via.Name", 0, "", ""},
      {kInvoice, kTaxedInvoice, Call::kField, "Invoice.Terms.Name", 0, "", "Could not find record"},
      {kInvoice, kDueInvoice, Call::kField, "Invoice.Terms.Name", 0, "15th Next Month", ""},
      {kInvoice, kDueInvoice, Call::kField, "Invoice.TxnDate", 0, "20-Jul-1969", ""},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.SalesRep.Nope", 0, "",
       "Failed to find field 'Nope'"},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.Boss.Name", 0, "",
       "Failed to find field 'Invoice.Boss.Name'"},
      {kInvoice, kPlainInvoice, Call::kField, "CompanyData.Terms.Name", 0, "",
       "Failed to find field 'CompanyData.Terms.Name'"},
      {kEstimate, kEstimateId, Call::kField, "Estimate.Terms.Name", 0, "",
       "Lookup Field not defined"},
      {kEstimate, -1, Call::kField, "Estimate.Terms.Name", 0, "Estimate.Terms.Name", ""},
      {kInvoice, kPlainInvoice, Call::kField, "Estimate.RefNumber", 0, "",
       "Estimate field requested on a Invoice layout."},
      {kEstimate, kEstimateId, Call::kField, "Invoice.RefNumber", 0, "",
       "Invoice field requested on a Estimate layout."},
      {kEstimate, kEstimateId, Call::kField, "InvoiceLineItem.Desc", 0, "",
       "Invoice line field requested on a Estimate layout."},
      {kInvoice, kPlainInvoice, Call::kField, "EstimateLineItem.Desc", 0, "",
       "Estimate line field requested on a Invoice layout."},
      {kInvoice, kPlainInvoice, Call::kField, "CreditMemo.Memo", 0, "",
       "Credit Memo field requested on a Invoice layout."},
      {kPurchaseOrder, kPurchaseOrderId, Call::kField, "CreditMemoLineItem.Desc", 0, "",
       "Credit Memo line field requested on a Purchase Order layout."},
      {kCreditMemo, kCreditMemoId, Call::kField, "PurchaseOrder.Memo", 0, "",
       "Purchase Order field requested on a Credit Memo layout."},
      {kInvoice, kPlainInvoice, Call::kField, "PurchaseOrderLineItem.Desc", 0, "",
       "Purchase line field requested on a Invoice layout."},
      {kCreditMemo, kCreditMemoId, Call::kField, "CreditMemo.RefNumber", 0, "CM-300", ""},
      {kPurchaseOrder, kPurchaseOrderId, Call::kField, "PurchaseOrder.RefNumber", 0, "PO-400", ""},
      {kEstimate, kEstimateId, Call::kField, "CompanyData.BusinessNumber", 0, "51 824 753 556", ""},
      {kEstimate, kEstimateId, Call::kField, "CompanyData.Address_Province", 0, "NSW", ""},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice", 0, "", "No field requested."},
      {kInvoice, kPlainInvoice, Call::kField, "", 0, "", "No field requested."},
      {kInvoice, kPlainInvoice, Call::kField, "Nope.X", 0, "", "Failed to find Table 'Nope'"},
      {kInvoice, kPlainInvoice, Call::kField, "invoice.RefNumber", 0, "",
       "Failed to find Table 'invoice'"},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.Nope", 0, "", "Failed to find Field 'Nope'"},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.%s%n", 0, "", "Failed to find Field '%s%n'"},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.RefNumber.X.Y", 0, "INV-100", ""},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.Re\"f", 0, "", "*"},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.Item.Name", 0, "",
       "Could not find lookup field for Invoice.Item.Name"},
      {kInvoice, kPlainInvoice, Call::kLine, "InvoiceLineItem.Item.Name", 0, "Name 1", ""},
      {kInvoice, kPlainInvoice, Call::kLine, "InvoiceLineItem.Item.Name", 1, "", ""},
      {kInvoice, kPlainInvoice, Call::kLine, "InvoiceLineItem.Item.Desc", 1, "", ""},
      {kInvoice, kPlainInvoice, Call::kLine, "InvoiceLineItem.Item.Price", 0, "",
       "Could not find lookup field for Price"},
      {kInvoice, kItemsInvoice, Call::kLine, "InvoiceLineItem.Item.Name", 11, "",
       "Could not find lookup field for Name"},
      {kInvoice, kItemsInvoice, Call::kLine, "InvoiceLineItem.Item.Name", 12, "",
       missingItem.c_str()},
      {kInvoice, kPlainInvoice, Call::kField, "Invoice.CustomerMessage", 0, "", ""},
      {kInvoice, kTaxedInvoice, Call::kField, "Invoice.CustomerMessage", 0, "Thank you", ""},
      {kInvoice, kItemsInvoice, Call::kField, "Invoice.CustomerMessage", 0, "",
       missingMessage.c_str()},
      {kInvoice, kPlainInvoice, Call::kField, "Estimate.CustomerMessage", 0, "",
       "Estimate field requested on a Invoice layout."},
      {kInvoice, kPlainInvoice, Call::kField, "PurchaseOrder.CustomerMessage", 0, "",
       "Failed to find Field 'CustomerMessage'"},
      {kInvoice, kPlainInvoice, Call::kLine, "InvoiceLineItem.Desc", -1, "",
       "Record index out of range"},
      {kInvoice, kPlainInvoice, Call::kLine, "InvoiceLineItem.Desc", 2, "",
       "Record index out of range"},
      {kInvoice, kTaxedInvoice, Call::kLine, "InvoiceLineItem.Desc", 0, "", "No TxnLine records"},
      {kInvoice, kPlainInvoice, Call::kCount, "", 0, "2", ""},
      {kInvoice, kTaxedInvoice, Call::kCount, "", 0, "0", ""},
      {kInvoice, kItemsInvoice, Call::kCount, "", 0, "13", ""},
      {kInvoice, -1, Call::kCount, "", 0, "1", ""},
      // Without a transaction: the names are checked, nothing is read.
      {kInvoice, -1, Call::kField, "Invoice.RefNumber", 0, "", ""},
      {kInvoice, -1, Call::kField, "Invoice.Total", 0, "", ""},
      {kInvoice, -1, Call::kField, "Invoice.Nope", 0, "", "Failed to find Field 'Nope'"},
      {kInvoice, -1, Call::kField, "Estimate.RefNumber", 0, "",
       "Estimate field requested on a Invoice layout."},
      {kInvoice, -1, Call::kField, "Invoice.CustomerMessage", 0, "Invoice.CustomerMessage", ""},
      {kInvoice, -1, Call::kLine, "InvoiceLineItem.Item.Desc", 5, "InvoiceLineItem.Item.Desc", ""},
      {kInvoice, -1, Call::kLine, "InvoiceLineItem.Rate", 9, "", ""},
      {kInvoice, -1, Call::kField, "CompanyData.BusinessNumber", 0, "", ""},
  };
  for (const AP_DataSourceForm form :
       {AP_DataSourceForm::kDevice, AP_DataSourceForm::kLayoutCheck}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << c.table << " " << c.recId << " '" << c.source << "' " << c.index);
      // A new data source for each case keeps records read for one question from influencing the
      // next.
      AP_DataSource source(PdaSchema, c.recId == -1 ? NX_Path() : DbPath(), c.table, c.recId, form);
      NX_Status status;
      // Starting with a non-empty text shows that the call really writes its answer, including the
      // empty one on failure.
      NX_String text("stale");
      bool answered = true;
      switch (c.call) {
        case Call::kField:
          answered = source.GetField(text, status, c.source);
          break;
        case Call::kLine:
          answered = source.GetLineField(text, status, c.source, c.index);
          break;
        case Call::kCount:
          // The count is turned into text so that it goes through the same comparison as the other
          // answers.
          text = std::to_string(source.GetLineCount(status)).c_str();
          answered = status.IsGood();
          break;
      }
      if (std::string(c.error).empty()) {
        EXPECT_TRUE(answered) << status.Description().c_str();
        EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
        EXPECT_STREQ(text.c_str(), c.text);
      } else {
        EXPECT_FALSE(answered);
        // This has to be a fatal check, since the description compared below means something only
        // on a failed status.
        ASSERT_TRUE(status.Failed());
        if (std::string(c.error) != "*") {
          EXPECT_STREQ(status.Description().c_str(), c.error);
        }
        // For a count, the text holds the number written above, so it is not expected to be empty.
        if (c.call != Call::kCount) {
          EXPECT_STREQ(text.c_str(), "");
        }
      }
    }
  }
}

// All eleven types are read through one data source, which must move to another item table with
// every line. The status is new for each type, so a failure is reported under the type that caused
// it.
TEST_F(DataSourceTest, EveryItemTypeAnswersItsNameAndDescription) {
  AP_DataSource source(PdaSchema, DbPath(), kInvoice, kItemsInvoice, AP_DataSourceForm::kDevice);
  for (int32_t type = 1; type <= 11; ++type) {
    SCOPED_TRACE(type);
    NX_Status status;
    NX_String text;
    EXPECT_TRUE(source.GetLineField(text, status, "InvoiceLineItem.Item.Name", type - 1));
    EXPECT_EQ(std::string(text.c_str()), "Name " + std::to_string(type));
    EXPECT_TRUE(source.GetLineField(text, status, "InvoiceLineItem.Item.Desc", type - 1));
    EXPECT_EQ(std::string(text.c_str()), "Desc " + std::to_string(type))
        << status.Description().c_str();
  }
}

// Nothing is added to the database at this path, so there is neither a company record nor an
// invoice with RecId 1. Both questions must fail with the same general text.
TEST_F(DataSourceTest, AnEmptyCompanyTableGivesNoField) {
  SystemFolder empty;
  NX_Path path(empty.Path("Tovalo.mrx").c_str());
  AP_DataSource source(PdaSchema, path, kInvoice, 1, AP_DataSourceForm::kDevice);
  NX_Status status;
  NX_String text;
  EXPECT_FALSE(source.GetField(text, status, "CompanyData.CompanyName"));
  EXPECT_STREQ(status.Description().c_str(), "Could not get field");
  // Clears the first failure, so that the second description can only come from the second call.
  status.Reset();
  EXPECT_FALSE(source.GetField(text, status, "Invoice.Total"));
  EXPECT_STREQ(status.Description().c_str(), "Could not get field");
}

TEST_F(DataSourceTest, SignaturesBecomeBitmapsOwnedUntilDeInit) {
  // Taking and returning a device context before counting puts anything GDI creates on first use
  // into the baseline. The counts below would otherwise be off by it.
  plat::ReleaseDC(0, plat::GetDC(0));
  const size_t objects = plat::GdiObjectCount();
  LogCapture log;
  {
    // The inner block ends the life of the data source before the last count, so its destructor is
    // tested after two explicit releases.
    AP_DataSource source(PdaSchema, DbPath(), kInvoice, kPlainInvoice, AP_DataSourceForm::kDevice);
    NX_Status status;
    const plat::HBITMAP bitmap = source.GetSignatureImage(status, "Invoice.Signature");
    ASSERT_NE(bitmap, 0u) << status.Description().c_str();
    plat::DIBSECTION section;
    // GetObject returns the number of bytes written, and 0 on failure, when the section could not
    // be read.
    ASSERT_GT(plat::GetObject(bitmap, sizeof(section), &section), 0);
    EXPECT_EQ(section.dsBm.bmWidth, 200);
    EXPECT_EQ(section.dsBm.bmHeight, 100);
    // The bitmap is still alive after the call and belongs to the data source. The caller must not
    // delete it.
    EXPECT_EQ(plat::GdiObjectCount(), objects + 1);
    bool traced = false;
    for (const std::string& line : log.Lines()) {
      // The handle is expected in the log as eight hexadecimal digits. Any captured line may hold
      // it, so other log lines do not break the test.
      traced = traced || line.find(FormatString("AP_DataSource::Obtained Image Handle 0x%08x",
                                                static_cast<unsigned>(bitmap))
                                       .c_str()) != std::string::npos;
    }
    EXPECT_TRUE(traced);
    // The taxed invoice has no signature: none, and no failure.
    AP_DataSource unsignedInvoice(PdaSchema, DbPath(), kInvoice, kTaxedInvoice,
                                  AP_DataSourceForm::kDevice);
    EXPECT_EQ(unsignedInvoice.GetSignatureImage(status, "Invoice.Signature"), 0u);
    EXPECT_TRUE(status.IsGood());
    source.DeInit();
    EXPECT_EQ(plat::GdiObjectCount(), objects);
    // A second release must do nothing: the handles were already given back and must not be
    // deleted twice.
    source.DeInit();
  }
  EXPECT_EQ(plat::GdiObjectCount(), objects);

  AP_DataSource estimate(PdaSchema, DbPath(), kEstimate, kEstimateId, AP_DataSourceForm::kDevice);
  NX_Status status;
  EXPECT_NE(estimate.GetSignatureImage(status, "Estimate.Signature"), 0u);
  AP_DataSource memo(PdaSchema, DbPath(), kCreditMemo, kCreditMemoId, AP_DataSourceForm::kDevice);
  // A credit memo has no signature field at all, which is a failure. An invoice with an empty
  // signature, above, answers 0 with a good status.
  EXPECT_EQ(memo.GetSignatureImage(status, "CreditMemo.Signature"), 0u);
  EXPECT_STREQ(status.Description().c_str(), "No signature field for txn type");
}

TEST_F(DataSourceTest, StoredImagesLoadByNameAndLeaveNoFileBehind) {
  plat::ReleaseDC(0, plat::GetDC(0));
  const size_t objects = plat::GdiObjectCount();
  const size_t files = TempFiles();
  LogCapture log;
  AP_DataSource source(PdaSchema, DbPath(), kInvoice, kPlainInvoice, AP_DataSourceForm::kDevice);
  NX_Status status;
  // Two images whose names differ in case: the first in RecId order (red) wins.
  const plat::HBITMAP logo = source.GetImage(status, "logo");
  ASSERT_NE(logo, 0u) << status.Description().c_str();
  // The pixel is read through a memory device context. It has to be deleted before DeInit, because
  // GDI does not delete a bitmap that is still selected into one.
  const plat::HDC dc = plat::CreateCompatibleDC(0);
  plat::SelectObject(dc, logo);
  EXPECT_EQ(plat::GetPixel(dc, 1, 0), plat::RGB(255, 0, 0));
  plat::DeleteDC(dc);
  EXPECT_EQ(TempFiles(), files);

  // The lines logged while loading the logo are dropped, so the checks below see only what the
  // following calls write.
  log.Clear();
  // Three ways to have no picture: a blob that is too short, a record of another type and an
  // unknown name. None of them is an error, and none is logged.
  for (const char* none : {"Short", "Layout", "Missing"}) {
    EXPECT_EQ(source.GetImage(status, none), 0u) << none;
    EXPECT_TRUE(status.IsGood());
  }
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(source.GetImage(status, "Broken"), 0u);
  EXPECT_TRUE(status.IsGood());
  // A picture that is stored but cannot be loaded gives a single log line while the status stays
  // good, so it does not count as a failure of the print.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("Unable to load image from file "), std::string::npos);
  EXPECT_NE(log.Lines()[0].find(", error 13"), std::string::npos) << log.Lines()[0];
  // The temporary file must be removed after the failed load too, not just after a good one.
  EXPECT_EQ(TempFiles(), files);

  source.DeInit();
  EXPECT_EQ(plat::GdiObjectCount(), objects);
}

TEST_F(DataSourceTest, ABitmapThatCannotBeReleasedIsReportedInABox) {
  AP_DataSource source(PdaSchema, DbPath(), kInvoice, kPlainInvoice, AP_DataSourceForm::kDevice);
  NX_Status status;
  const plat::HBITMAP logo = source.GetImage(status, "Logo");
  ASSERT_NE(logo, 0u);
  ASSERT_TRUE(plat::DeleteObject(logo));  // released behind the data source's back
  // The script has to be in place before DeInit, which opens the box while it runs.
  MessageBoxScript boxes;
  boxes.Expect("AP_DataSource::DeInit()", "Unable to release ImageHandle, Error 6", plat::IDOK);
  source.DeInit();
  EXPECT_EQ(boxes.Pending(), 0u);
  source.DeInit();  // the list is empty now: no second box
  EXPECT_EQ(boxes.Calls().size(), 1u);
}

// This form must answer 0 without a failure even for the plain invoice, which has a signature and
// a loadable logo. With no picture loaded, no temporary file may appear either.
TEST_F(DataSourceTest, TheLayoutCheckFormAnswersNoPictures) {
  const size_t files = TempFiles();
  for (const int32_t recId : {-1, kPlainInvoice}) {
    AP_DataSource source(PdaSchema, recId == -1 ? NX_Path() : DbPath(), kInvoice, recId,
                         AP_DataSourceForm::kLayoutCheck);
    NX_Status status;
    EXPECT_EQ(source.GetSignatureImage(status, "Invoice.Signature"), 0u);
    EXPECT_EQ(source.GetImage(status, "Logo"), 0u);
    EXPECT_TRUE(status.IsGood());
  }
  // Without a transaction the device form answers no signature either.
  AP_DataSource source(PdaSchema, DbPath(), kInvoice, -1, AP_DataSourceForm::kDevice);
  NX_Status status;
  EXPECT_EQ(source.GetSignatureImage(status, "Invoice.Signature"), 0u);
  EXPECT_TRUE(status.IsGood());
  EXPECT_EQ(TempFiles(), files);
}

}  // namespace
