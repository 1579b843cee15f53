// The list of the print layouts of one type, over a real database file of this build's kind
// (the device database on the handheld, the administration database on the desktop): what it
// lists, what loading a layout repairs and whether the repaired blob is written back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datamodel/AP_PrintLayoutList.h"
#include "datamodel/Schemas.h"
#include "datamodel/tests/ServicesTesting.h"
#include "testing/DbTestSupport.h"
#include "testing/FaultyFiles.h"

namespace {

using namespace tovalo::testing;

#ifdef NX_BUILD_PDA
// The name and the schema below go together: rows are written and read with Schema() in this file,
// and the same name goes to FaultyFiles when writes are counted. Both branches must supply the
// pair.
const char* const kDbFile = "Tovalo.mrx";
const NX_Schema& Schema() {
  return PdaSchema;
}
#else
const char* const kDbFile = "TovaloAdmin.mrx";
const NX_Schema& Schema() {
  return SvrSchema;
}
#endif

// Stored in each added row and compared after a repair, so a write-back that touched SyncFlags
// along with the blob would show.
constexpr int32_t kSyncFlags = 7;

// A serialised layout of one table with one cell per source; the text is the Value of a Text
// cell (where the typographic quotes go).
std::string LayoutBlob(const std::vector<std::string>& sources, const std::string& text = "") {
  Document document;
  auto* root = new Element("Report");
  auto* table = new Element("Table");
  auto* column = new Element("Column");
  for (const std::string& source : sources) {
    auto* data = new Element("Data");
    data->Attribute("Source") = source.c_str();
    column->AddChild(data);
  }
  // The Text cell goes after the Data cells in the same column, so Cells() returns its value last;
  // the expected lists below rely on that order. An empty text adds no cell at all.
  if (!text.empty()) {
    auto* cell = new Element("Text");
    cell->Attribute("Value") = text.c_str();
    column->AddChild(cell);
  }
  table->AddChild(column);
  root->AddChild(table);
  document.SetRoot(root);
  NX_Buffer bytes;
  EXPECT_TRUE(document.SerializeOut(bytes));
  // The length is passed along because the serialised form is bytes, and a zero byte would
  // otherwise cut the string short.
  return std::string(bytes.Chars(), static_cast<size_t>(bytes.Length()));
}

// The Sources of the Data cells and the Values of the Text cells of a loaded layout.
std::vector<std::string> Cells(const Document& document) {
  std::vector<std::string> cells;
  const Element* root = document.Root();
  // A document without a root gives an empty list.
  if (!root) return cells;
  for (const Element* table = root->FirstChild(); table; table = table->NextSibling()) {
    for (const Element* column = table->FirstChild(); column; column = column->NextSibling()) {
      for (const Element* cell = column->FirstChild(); cell; cell = cell->NextSibling()) {
        // Any cell that is not a Data cell is read through its Value, which fits the two kinds
        // LayoutBlob() makes.
        cells.emplace_back(cell->GetAttribute(cell->Name() == "Data" ? "Source" : "Value").c_str());
      }
    }
  }
  return cells;
}

class PrintLayoutListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }

  NX_Path DbPath() const { return m_folder.SystemPath(kDbFile); }

  // Writes the row directly, without the list under test, and takes the blob as it is, so a test
  // can also store bytes that are no layout.
  void AddLayout(int32_t recId, const char* type, const char* name, const std::string& blob) {
    AddRecord(DbPath(), Schema(), 480, [&](NX_Recordset& set) {
      set.FieldById(481)->SetI32(recId);
      set.FieldById(484)->SetI32(kSyncFlags);
      set.FieldById(485)->SetString(name);
      set.FieldById(486)->SetString(type);
      set.FieldById(487)->SetBlob(reinterpret_cast<const uint8_t*>(blob.data()),
                                  static_cast<int32_t>(blob.size()));
    });
  }

  // The stored blob and SyncFlags of a row.
  std::string StoredBlob(int32_t recId, int32_t* syncFlags = nullptr) {
    NX_Status status;
    NX_Ptr<NX_Recordset> set =
        RS_RsForTableOrderByRecId(status, DbPath(), Schema().TableForId(480), recId);
    EXPECT_TRUE(set) << status.Description().c_str();
    // The failed expectation is already recorded; the empty string only keeps the test from using
    // a null record set, and syncFlags stays as the caller set it.
    if (!set) return "";
    if (syncFlags) *syncFlags = set->FieldById(484)->GetI32();
    const NX_FieldValue* blob = set->FieldById(487);
    // Copied by length while the record set is still open, since the bytes are reached through its
    // field.
    return std::string(reinterpret_cast<const char*>(blob->BlobBytes()),
                       static_cast<size_t>(blob->BlobLength()));
  }

  DbTestFolder m_folder;
};

TEST_F(PrintLayoutListTest, LoadingRepairsOldLayoutsAndWritesBackOnlyWhatChanged) {
  // The bytes 0x93 and 0x94 are the curly double quotes of Windows-1252. Each takes one byte, as
  // the plain quote does, so replacing them keeps the length of the blob.
  const std::string quoted = "Say \x93hello\x94";
  struct Case {
    const char* what;
    const char* type;
    std::vector<std::string> sources;
    std::string text;
    // What Cells() must return after loading: the sources in order, then the text if there is one.
    std::vector<std::string> loaded;
    bool written;
  };
  // A replaced table name is padded on the left to the ten characters of CreditMemo: Invoice has
  // seven and gets three spaces, Estimate has eight and gets two. In the combined source the space
  // already after {%s} makes four. The name is also replaced inside CreditMemoLineItem and at each
  // place it occurs in a source.
  const Case cases[] = {
      {"invoice cloned from a credit memo",
       "InvoicePrintLayout",
       {"CreditMemo.RefNumber", "CreditMemoLineItem.Desc",
        "{%s} CreditMemo.Memo,CreditMemo.PONumber"},
       "",
       {"   Invoice.RefNumber", "   InvoiceLineItem.Desc",
        "{%s}    Invoice.Memo,   Invoice.PONumber"},
       true},
      {"estimate holding CreditMemo",
       "EstimatePrintLayout",
       {"CreditMemo.Total"},
       "",
       {"  Estimate.Total"},
       true},
      {"quotes in a purchase order",
       "PurchaseOrderPrintLayout",
       {"PurchaseOrder.Memo"},
       quoted,
       {"PurchaseOrder.Memo", "Say \"hello\""},
       true},
      {"quotes and CreditMemo in an invoice",
       "InvoicePrintLayout",
       {"CreditMemo.Memo"},
       quoted,
       {"   Invoice.Memo", "Say \"hello\""},
       true},
      {"credit memo keeps its tables",
       "CreditMemoPrintLayout",
       {"CreditMemo.RefNumber"},
       "",
       {"CreditMemo.RefNumber"},
       false},
      {"purchase order holding CreditMemo",
       "PurchaseOrderPrintLayout",
       {"CreditMemo.Memo"},
       "",
       {"CreditMemo.Memo"},
       false},
      {"clean invoice",
       "InvoicePrintLayout",
       {"Invoice.RefNumber"},
       "Thanks",
       {"Invoice.RefNumber", "Thanks"},
       false},
  };
  // Raised before use, so the seven cases take RecIds 11 to 17. Their rows stay in the one
  // database, and each case finds its own by using its description as the layout name.
  int32_t recId = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++recId;
    const std::string blob = LayoutBlob(c.sources, c.text);
    AddLayout(recId, c.type, c.what, blob);

    AP_PrintLayoutList list(c.type, DbPath());
    NX_Status status;
    ASSERT_TRUE(list.Load(status)) << status.Description().c_str();
    Document document;
    int writes = 0;
    {
      FaultyFiles files(kDbFile);
      ASSERT_TRUE(list.FindByName(status, c.what, document)) << status.Description().c_str();
      // Taken before the block ends, because the counter goes with it and the reads of
      // StoredBlob() should not run under it.
      writes = files.Writes();
    }
    EXPECT_EQ(Cells(document), c.loaded);
    // Only whether anything was written matters; how many file writes one repair takes is left
    // open.
    EXPECT_EQ(writes > 0, c.written) << writes << " writes";

    int32_t syncFlags = 0;
    const std::string stored = StoredBlob(recId, &syncFlags);
    EXPECT_EQ(syncFlags, kSyncFlags);
    // Holds for repaired blobs too, thanks to the padding and the one-byte quotes.
    EXPECT_EQ(stored.size(), blob.size());
    EXPECT_EQ(stored != blob, c.written);
    // These two types may keep CreditMemo in their sources: one case of each stores it and expects
    // it back unchanged.
    if (std::strcmp(c.type, "CreditMemoPrintLayout") != 0 &&
        std::strcmp(c.type, "PurchaseOrderPrintLayout") != 0) {
      EXPECT_EQ(stored.find("CreditMemo"), std::string::npos);
    }
    EXPECT_EQ(stored.find_first_of("\x93\x94"), std::string::npos);

    // A second load finds nothing left to repair.
    FaultyFiles files(kDbFile);
    ASSERT_TRUE(list.FindByName(status, c.what, document)) << status.Description().c_str();
    EXPECT_EQ(files.Writes(), 0);
    // The document was already filled by the first load, so equal cells also show that loading
    // replaces its content instead of adding to it.
    EXPECT_EQ(Cells(document), c.loaded);
  }
}

TEST_F(PrintLayoutListTest, ListsTheLayoutsOfItsTypeAndTellsNamesApartByCase) {
  AddLayout(5, "InvoicePrintLayout", "Std", LayoutBlob({"Invoice.RefNumber"}));
  // Shares its name with an invoice layout, so only the type can keep it out of the list.
  AddLayout(6, "EstimatePrintLayout", "Std", LayoutBlob({"Estimate.RefNumber"}));
  AddLayout(7, "InvoicePrintLayout", "std", LayoutBlob({"Invoice.Memo"}));

  AP_PrintLayoutList list("InvoicePrintLayout", DbPath());
  NX_Status status;
  ASSERT_TRUE(list.Load(status)) << status.Description().c_str();
  ASSERT_EQ(list.Count(), 2);
  std::vector<std::string> listed;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const AP_PrintLayoutEntry* entry = list.EntryAt(i);
    EXPECT_STREQ(entry->type.c_str(), "InvoicePrintLayout");
    listed.push_back(std::string(entry->name.c_str()) + " " + std::to_string(entry->recId));
  }
  // Sorted so the test does not depend on the order of listing; capital S sorts before small s.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"Std 5", "std 7"}));
  // With two entries, 2 is the first position past the end.
  EXPECT_EQ(list.EntryAt(2), nullptr);
  EXPECT_EQ(list.EntryAt(-1), nullptr);

  Document document;
  ASSERT_TRUE(list.FindByName(status, "Std", document)) << status.Description().c_str();
  EXPECT_EQ(Cells(document), (std::vector<std::string>{"Invoice.RefNumber"}));
  ASSERT_TRUE(list.FindByName(status, "std", document)) << status.Description().c_str();
  EXPECT_EQ(Cells(document), (std::vector<std::string>{"Invoice.Memo"}));

  // Loading again replaces the entries.
  ASSERT_TRUE(list.Load(status)) << status.Description().c_str();
  EXPECT_EQ(list.Count(), 2);
  AP_PrintLayoutList none("Image", DbPath());
  ASSERT_TRUE(none.Load(status)) << status.Description().c_str();
  // A type without layouts is an empty list, not a failure.
  EXPECT_EQ(none.Count(), 0);
}

TEST_F(PrintLayoutListTest, FailuresReachTheStatusAndLeaveTheDocumentEmpty) {
  // One character short of the marker Serialized_XmlDoc that the expected message names.
  AddLayout(5, "InvoicePrintLayout", "Damaged", "Serialized_XmlDo");
  AddLayout(6, "InvoicePrintLayout", "Empty", "");
  AddLayout(7, "InvoicePrintLayout", "Good", LayoutBlob({"Invoice.RefNumber"}));
  AP_PrintLayoutList list("InvoicePrintLayout", DbPath());
  NX_Status status;
  // Listing succeeds despite the two unreadable blobs; they fail only when loaded.
  ASSERT_TRUE(list.Load(status)) << status.Description().c_str();

  struct Case {
    const char* what;
    std::function<bool(NX_Status&, Document&)> load;
    const char* text;
  };
  // No row has RecId 99, so this entry gets past the lookup by name and fails at the record
  // itself.
  const AP_PrintLayoutEntry unknown{99, "InvoicePrintLayout", "Gone"};
  const Case cases[] = {
      {"damaged blob", [&](NX_Status& s, Document& d) { return list.FindByName(s, "Damaged", d); },
       "Expected 'Serialized_XmlDoc' in Document::SerializeIn()."},
      {"empty blob", [&](NX_Status& s, Document& d) { return list.FindByName(s, "Empty", d); },
       "Expected 'Serialized_XmlDoc' in Document::SerializeIn()."},
      {"unknown RecId", [&](NX_Status& s, Document& d) { return list.LoadLayout(unknown, s, d); },
       "PrintLayout not found for recid = '99'"},
      {"unknown name", [&](NX_Status& s, Document& d) { return list.FindByName(s, "good", d); },
       "Print layout not found for name = 'good'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document document;
    NX_Status good;
    // Fills the document first, so the null root after the failure shows that it was emptied and
    // not merely left untouched.
    ASSERT_TRUE(list.FindByName(good, "Good", document));
    ASSERT_NE(document.Root(), nullptr);
    // A new status for each case, so the text compared is that of this failure alone.
    NX_Status failed;
    EXPECT_FALSE(c.load(failed, document));
    EXPECT_STREQ(failed.Description().c_str(), c.text);
    EXPECT_EQ(document.Root(), nullptr);
  }

  // A layout not stored yet loads nothing, and fails nothing.
  Document document;
  NX_Status unsaved;
  // RecId 0 marks the entry as not stored: the call succeeds with an empty document, where the
  // unknown RecId 99 above fails.
  EXPECT_TRUE(
      list.LoadLayout(AP_PrintLayoutEntry{0, "InvoicePrintLayout", "New"}, unsaved, document));
  EXPECT_EQ(document.Root(), nullptr);
}

}  // namespace
