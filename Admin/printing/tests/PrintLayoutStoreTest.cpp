// The administration program's store of print layouts on a fresh administration database in a
// work folder of its own: the default layouts installed at start-up and brought back, old
// sources renamed one per start, layouts read and saved as text, deleting, and a save whose
// write fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Admin/printing/AP_PrintLayoutStore.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/DbPaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "testing/FaultyFiles.h"
#include "testing/TempFolder.h"

namespace {

using tovalo::testing::FaultyFiles;
using tovalo::testing::TempFolder;

// The database file that the tests counting or failing writes hand to FaultyFiles.
constexpr const char* kAdminDb = "TovaloAdmin.mrx";

// One PrintInfo row copied out of the recordset, so that snapshots taken before and after a step
// can be compared once the set is gone.
struct Row {
  int32_t recId;
  std::string type;
  std::string name;
  std::string blob;
};

// Each test gets an administration database of its own, because the work folder is switched to a
// fresh temporary folder for the life of the fixture. The tests need no clean-up and cannot see
// each other's rows.
class PrintLayoutStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildSchemas(); }
  // m_work is constructed before this body runs, so its path can be used here. The switch has to
  // come before anything asks for PTH_TovaloAdminDbPath().
  PrintLayoutStoreTest() { plat::SetWorkFolder(m_work.Path()); }
  // This body runs before the members are destroyed, so the folder has stopped being the work
  // folder by the time TempFolder goes.
  ~PrintLayoutStoreTest() override { plat::SetWorkFolder(""); }

  // Every PrintInfo row of the administration database, in RecId order.
  static std::vector<Row> Rows() {
    std::vector<Row> rows;
    NX_Status status;
    // The set is ordered by field 481, the RecId. Tests rely on that order when they compare rows
    // by index or take the last row as the newest.
    NX_Ptr<NX_Recordset> set =
        RS_RsForTable(status, PTH_TovaloAdminDbPath(), SvrSchema.TableForId(480), 481);
    EXPECT_TRUE(set) << status.Description().c_str();
    // A set that could not be opened skips the loop and gives no rows, with the failure already
    // recorded above. A failing MoveNext ends the loop and is caught by the status check after it,
    // so a cut-off list does not pass unnoticed.
    for (; set && !set->IsBOF() && !set->IsEOF() && status.IsGood(); set->MoveNext(status)) {
      const NX_FieldValue* blob = set->FieldById(487);
      // Type comes first to match Row, although its field id, 486, is higher than the name's, 485.
      // The blob is copied by its length, so zero bytes inside it are kept.
      rows.push_back({set->FieldById(481)->GetI32(), set->FieldById(486)->Text().c_str(),
                      set->FieldById(485)->Text().c_str(),
                      std::string(reinterpret_cast<const char*>(blob->BlobBytes()),
                                  static_cast<size_t>(blob->BlobLength()))});
    }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return rows;
  }

  // Gives "type/name" for each row, the same form and order as kDefaults, so the two can be
  // compared directly.
  static std::vector<std::string> TypesAndNames() {
    std::vector<std::string> names;
    for (const Row& row : Rows()) names.push_back(row.type + "/" + row.name);
    return names;
  }

  // The pointer points into the caller's vector. Passing a temporary Rows() is fine for a null
  // check in the same expression, but to read the row the vector must be kept in a variable. Names
  // must match exactly, and of duplicates the one with the lowest RecId is found.
  static const Row* FindRow(const std::vector<Row>& rows, const std::string& name) {
    for (const Row& row : rows) {
      if (row.name == name) return &row;
    }
    return nullptr;
  }

  // Plays the part of one program start. The ASSERT returns only from this helper, so after a
  // failure the calling test still runs on.
  static void Install() {
    NX_Status status;
    ASSERT_TRUE(AP_InstallDefaultLayouts(status)) << status.Description().c_str();
  }

  // A new layout saved from text; answers its entry.
  static AP_PrintLayoutEntry Save(const char* type, const char* name, const char* text) {
    // RecId 0 marks an entry without a row. A successful save adds the row and puts its new RecId
    // into the entry, which callers need to find the layout again.
    AP_PrintLayoutEntry entry{0, type, name};
    NX_Status status;
    EXPECT_TRUE(AP_SaveLayoutText(entry, status, text)) << status.Description().c_str();
    EXPECT_NE(entry.recId, 0);
    return entry;
  }

  // The Sources of a stored layout's cells, in document order.
  static std::vector<std::string> Sources(const AP_PrintLayoutEntry& entry) {
    // The list is not loaded first, since LoadLayout is given the entry to read.
    AP_PrintLayoutList list(entry.type, PTH_TovaloAdminDbPath());
    Document document;
    NX_Status status;
    EXPECT_TRUE(list.LoadLayout(entry, status, document)) << status.Description().c_str();
    NX_TypedArray<Element*> cells;
    // A layout that did not load may have no root. The result is then empty and the caller's
    // comparison fails instead of a null pointer being followed.
    if (document.Root()) document.Root()->FindAll("Data", cells);
    std::vector<std::string> sources;
    for (int32_t i = 0; i < cells.GetCount(); ++i) {
      sources.emplace_back(cells.GetAt(i)->GetAttribute("Source").c_str());
    }
    return sources;
  }

  TempFolder m_work;
};

// The order matters: it is the order of installation and so of the RecIds. The test of earlier
// texts also saves its rows in this order, so that index i means the same layout before and after.
const std::vector<std::string> kDefaults = {
    "CreditMemoPrintLayout/CreditMemo",     "EstimatePrintLayout/Estimate",
    "InvoicePrintLayout/Invoice",           "PurchaseOrderPrintLayout/PurchaseOrder",
    "EstimatePrintLayout/Service_Estimate", "InvoicePrintLayout/Service_Invoice"};

TEST_F(PrintLayoutStoreTest, InstallsTheSixDefaultsInOrderOnce) {
  Install();
  const std::vector<Row> rows = Rows();
  EXPECT_EQ(TypesAndNames(), kDefaults);
  ASSERT_EQ(rows.size(), 6u);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    // The RecIds run on without a gap: if the first default got 1, the third has 3.
    EXPECT_EQ(rows[i].recId, rows[0].recId + static_cast<int32_t>(i));
    Document document;
    // The blob is the document's serialized form, so it is read with SerializeIn and not parsed as
    // XML text.
    EXPECT_TRUE(
        document.SerializeIn(rows[i].blob.data(), static_cast<int32_t>(rows[i].blob.size())));
    ASSERT_NE(document.Root(), nullptr);
    EXPECT_STREQ(document.Root()->Name().c_str(), "Report");
  }

  // A second start finds every default and changes nothing.
  FaultyFiles files(kAdminDb);
  // The counter was created after the first install, so it sees the writes of this second one
  // alone.
  Install();
  EXPECT_EQ(files.Writes(), 0);
  EXPECT_EQ(TypesAndNames(), kDefaults);
}

TEST_F(PrintLayoutStoreTest, DeletedAndRenamedDefaultsComeBack) {
  Install();
  // The highest RecId in use. A default that comes back must lie above it, which shows that it is
  // a new row and not an old one reused.
  const int32_t lastRecId = Rows().back().recId;

  AP_PrintLayoutList invoices("InvoicePrintLayout", PTH_TovaloAdminDbPath());
  NX_Status status;
  ASSERT_TRUE(invoices.Load(status)) << status.Description().c_str();
  ASSERT_TRUE(invoices.DeleteLayout(status, "Invoice")) << status.Description().c_str();
  // Two invoice layouts were installed, so Service_Invoice is left. With only one stored, the
  // delete would have been refused.
  EXPECT_EQ(invoices.Count(), 1);

  AP_PrintLayoutList estimates("EstimatePrintLayout", PTH_TovaloAdminDbPath());
  ASSERT_TRUE(estimates.Load(status)) << status.Description().c_str();
  AP_PrintLayoutEntry* estimate = estimates.FindByName("Estimate");
  ASSERT_NE(estimate, nullptr);
  Document document;
  ASSERT_TRUE(estimates.LoadLayout(*estimate, status, document)) << status.Description().c_str();
  // Renaming changes the entry inside the list and keeps its RecId, so the write below updates the
  // existing row. The document had to be loaded first because the write takes the layout along
  // with the entry.
  estimate->name = "My Estimate";
  ASSERT_TRUE(AP_WriteLayoutRecord(*estimate, status, document)) << status.Description().c_str();

  Install();
  const std::vector<Row> rows = Rows();
  const Row* invoice = FindRow(rows, "Invoice");
  ASSERT_NE(invoice, nullptr);
  EXPECT_GT(invoice->recId, lastRecId);
  const Row* renamed = FindRow(rows, "My Estimate");
  const Row* again = FindRow(rows, "Estimate");
  ASSERT_NE(renamed, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(renamed->recId, estimate->recId);
  EXPECT_GT(again->recId, lastRecId);
  // The renamed row was loaded and written back, the other freshly installed. Equal bytes show
  // that loading and writing a layout does not alter its stored form.
  EXPECT_EQ(again->blob, renamed->blob);
  // Six installed, less the deleted Invoice, plus Invoice and Estimate brought back: 6 - 1 + 2 =
  // 7.
  EXPECT_EQ(rows.size(), 7u);
}

// Databases of earlier versions hold the defaults those versions installed.
TEST_F(PrintLayoutStoreTest, DefaultsStillHoldingAnEarlierTextGetTheCurrentOne) {
  std::vector<AP_PrintLayoutEntry> stored;
  for (const std::string& typeAndName : kDefaults) {
    // kDefaults holds "type/name", and neither part contains a slash, so the first one separates
    // them.
    const std::string type = typeAndName.substr(0, typeAndName.find('/'));
    const std::string name = typeAndName.substr(typeAndName.find('/') + 1);
    const std::vector<std::string> earlier = AP_EarlierBuiltInLayouts(type.c_str(), name.c_str());
    ASSERT_FALSE(earlier.empty()) << name;
    // A copy that can be edited. The replacement below swaps five characters, quotes included, and
    // std::string::replace throws if the text has no "GST" in quotes.
    std::string text = earlier.front();
    // One the user edited: its totals say VAT.
    if (name == "Estimate") text.replace(text.find("\"GST\""), 5, "\"VAT\"");
    stored.push_back(Save(type.c_str(), name.c_str(), text.c_str()));
  }
  const std::vector<Row> before = Rows();

  Install();
  const std::vector<Row> after = Rows();
  // An outdated default is replaced in its own row. An equal count, with equal RecIds below, shows
  // that nothing was added beside it.
  ASSERT_EQ(after.size(), before.size());
  NX_Status status;
  for (size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(stored[i].name.c_str());
    EXPECT_EQ(after[i].recId, stored[i].recId);
    const std::string text = AP_ReadLayoutText(stored[i], status).c_str();
    if (stored[i].name == "Estimate") {
      // The edited text no longer equals an earlier default, so the install must leave its row
      // alone, down to the byte.
      EXPECT_EQ(after[i].blob, before[i].blob);
      EXPECT_NE(text.find("\"VAT\""), std::string::npos);
    } else {
      // Reading a stored layout gives the pretty form, so the built-in text is put into that form
      // before the two are compared.
      EXPECT_EQ(text, AP_PrettyLayoutText(AP_BuiltInLayout(stored[i].type.c_str(),
                                                           stored[i].name.c_str()))
                          .c_str());
    }
  }
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();

  // Up to date, they are left alone at the next start.
  FaultyFiles files(kAdminDb);
  Install();
  EXPECT_EQ(files.Writes(), 0);
}

TEST_F(PrintLayoutStoreTest, OldSourcesAreRenamedOneOfEachKindPerStart) {
  // Invoice.Rep.FullName stands here twice to show the limit of one per kind and start. The
  // Estimate source belongs to another table than the layout's own.
  const AP_PrintLayoutEntry invoice = Save("InvoicePrintLayout", "Old", R"(<Report><Table><Column>
      <Data Source="Invoice.Rep.FullName"/><Data Source="Invoice.Term.Name"/>
      <Data Source="Invoice.Rep.FullName"/><Data Source="Invoice.SalesTaxTotal"/>
      <Data Source="Estimate.Rep.FullName"/></Column></Table></Report>)");
  // Both cells name an old Term source, but only the first belongs to the credit memo's own table.
  const AP_PrintLayoutEntry memo = Save("CreditMemoPrintLayout", "Old", R"(<Report><Table>
      <Column><Data Source="CreditMemo.Term.Name"/><Data Source="Invoice.Term.Name"/></Column>
      </Table></Report>)");

  Install();
  // Rep, Term and SalesTaxTotal are separate kinds, so one start renames the first of each. The
  // second Rep has to wait, and Estimate.Rep.FullName stays because an invoice layout only has its
  // Invoice sources renamed.
  EXPECT_EQ(Sources(invoice),
            (std::vector<std::string>{"Invoice.SalesRep.FullName", "Invoice.Terms.Name",
                                      "Invoice.Rep.FullName", "Invoice.Tax1Total",
                                      "Estimate.Rep.FullName"}));
  EXPECT_EQ(Sources(memo),
            (std::vector<std::string>{"CreditMemo.Terms.Name", "Invoice.Term.Name"}));

  Install();
  // The second start finds one old source left, the second Rep, and now renames it.
  EXPECT_EQ(Sources(invoice),
            (std::vector<std::string>{"Invoice.SalesRep.FullName", "Invoice.Terms.Name",
                                      "Invoice.SalesRep.FullName", "Invoice.Tax1Total",
                                      "Estimate.Rep.FullName"}));

  NX_Status status;
  // "Image" is not a layout type with a table, so there are no sources to look for and the call
  // fails with a text.
  EXPECT_FALSE(AP_RenameOldSources(status, "Image"));
  EXPECT_STREQ(status.Description().c_str(), "Bad XML layout. Contact Tovalo Support");
}

TEST_F(PrintLayoutStoreTest, TextIsReadBackInThePrettyForm) {
  AP_PrintLayoutEntry entry = Save("InvoicePrintLayout", "Mine",
                                   "<Report><Table Borders=\"true\"><Column Width=\"100\">"
                                   "<Text Value=\"A &amp; B &lt;&gt; &quot;q&quot; &apos;\"/>"
                                   "<Data Source=\"Invoice.Memo\"/></Column></Table></Report>");
  NX_Status status;
  const NX_String text = AP_ReadLayoutText(entry, status);
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
  // The pretty form indents three spaces a level, ends lines with CR LF but adds none after the
  // last tag, and writes an empty element as an opening and a closing tag. Escaped characters in a
  // value come back escaped.
  EXPECT_STREQ(text.c_str(),
               "<Report>\r\n"
               "   <Table Borders=\"true\">\r\n"
               "      <Column Width=\"100\">\r\n"
               "         <Text Value=\"A &amp; B &lt;&gt; &quot;q&quot; &apos;\"></Text>\r\n"
               "         <Data Source=\"Invoice.Memo\"></Data>\r\n"
               "      </Column>\r\n"
               "   </Table>\r\n"
               "</Report>");

  // Saved again, the entry keeps its row.
  const int32_t recId = entry.recId;
  // The pretty text is itself valid input. The entry's RecId is no longer 0, so this save updates
  // the row instead of adding one.
  ASSERT_TRUE(AP_SaveLayoutText(entry, status, text.c_str())) << status.Description().c_str();
  EXPECT_EQ(entry.recId, recId);
  EXPECT_EQ(Rows().size(), 1u);

  // The editor compares a stored default with the built-in text byte for byte.
  Install();
  for (const char* type : {"CreditMemoPrintLayout", "EstimatePrintLayout", "InvoicePrintLayout",
                           "PurchaseOrderPrintLayout"}) {
    SCOPED_TRACE(type);
    AP_PrintLayoutList list(type, PTH_TovaloAdminDbPath());
    ASSERT_TRUE(list.Load(status)) << status.Description().c_str();
    // The table name of a type is also the name of its main default, for instance "Invoice" for
    // InvoicePrintLayout. The lookup by name passes over "Mine" and the Service_ layouts, which
    // are in the same lists.
    const AP_PrintLayoutEntry* stored = list.FindByName(AP_LayoutTableNameForType(type));
    ASSERT_NE(stored, nullptr);
    const NX_String defaultText = AP_DefaultLayoutText(type);
    EXPECT_FALSE(defaultText.IsEmpty());
    EXPECT_STREQ(defaultText.c_str(), AP_ReadLayoutText(*stored, status).c_str());
  }
  // A type without a default gives an empty text, not an error to handle.
  EXPECT_TRUE(AP_DefaultLayoutText("Image").IsEmpty());

  // An entry whose row is gone reads as an empty text with the reason.
  NX_Status missing;
  EXPECT_TRUE(
      AP_ReadLayoutText(AP_PrintLayoutEntry{999, "InvoicePrintLayout", "x"}, missing).IsEmpty());
  EXPECT_STREQ(missing.Description().c_str(), "PrintLayout not found for recid = '999'");
}

// An attribute under several spellings: the first counts, and only it is stored and read back.
TEST_F(PrintLayoutStoreTest, TheFirstSpellingOfAnAttributeIsStored) {
  // Width comes in three spellings and Align in two, each with its own value, so the value read
  // back tells which spelling was kept: 40 and Right.
  AP_PrintLayoutEntry entry =
      Save("InvoicePrintLayout", "Twice",
           "<Report><Table><Column Width=\"40\" WIDTH=\"10\" width=\"20\">"
           "<Text Value=\"x\" Align=\"Right\" align=\"Center\"/></Column></Table></Report>");
  NX_Status status;
  EXPECT_STREQ(AP_ReadLayoutText(entry, status).c_str(),
               "<Report>\r\n"
               "   <Table>\r\n"
               "      <Column Width=\"40\">\r\n"
               "         <Text Value=\"x\" Align=\"Right\"></Text>\r\n"
               "      </Column>\r\n"
               "   </Table>\r\n"
               "</Report>");
  EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
}

TEST_F(PrintLayoutStoreTest, TextThatDoesNotParseWritesNothing) {
  AP_PrintLayoutEntry entry{0, "InvoicePrintLayout", "Broken"};
  NX_Status status;
  FaultyFiles files(kAdminDb);
  EXPECT_FALSE(AP_SaveLayoutText(entry, status, "<Report>\n<Table></Report>"));
  // rfind with position 0 tests for the prefix only; the parser's own words after it are left
  // open.
  EXPECT_EQ(std::string(status.Description().c_str()).rfind("XML Parser error on line 2 : ", 0), 0u)
      << status.Description().c_str();
  EXPECT_EQ(entry.recId, 0);
  // The text is parsed before the database is touched, so a bad one costs neither a write nor a
  // RecId.
  EXPECT_EQ(files.Writes(), 0);

  AP_PrintLayoutEntry gone{4711, "InvoicePrintLayout", "Gone"};
  NX_Status missing;
  // This text parses, but a RecId other than 0 promises an existing row. When that row is gone the
  // save is refused and does not add a new one.
  EXPECT_FALSE(AP_SaveLayoutText(gone, missing, "<Report/>"));
  EXPECT_STREQ(missing.Description().c_str(), "Print layout not found for RecId(4711) Name(Gone).");
}

TEST_F(PrintLayoutStoreTest, TheLastStoredLayoutOfATypeStays) {
  Save("PurchaseOrderPrintLayout", "Only", "<Report/>");
  AP_PrintLayoutList list("PurchaseOrderPrintLayout", PTH_TovaloAdminDbPath());
  NX_Status status;
  ASSERT_TRUE(list.Load(status)) << status.Description().c_str();
  // The editor adds an entry it has not saved yet: it does not count as a layout.
  list.Add(new AP_PrintLayoutEntry{0, "PurchaseOrderPrintLayout", "Unsaved"});

  NX_Status refused;
  // The list now has two entries, but only "Only" has a row. The rule counts stored layouts, so
  // this delete is refused.
  EXPECT_FALSE(list.DeleteLayout(refused, "Only"));
  EXPECT_STREQ(refused.Description().c_str(), "Cannot delete! Must have at least 1 layout.");
  NX_Status unknown;
  // Names are compared with their case. The missing name is reported even though only one stored
  // layout is left, so the lookup comes before the rule about the last one.
  EXPECT_FALSE(list.DeleteLayout(unknown, "only"));
  EXPECT_STREQ(unknown.Description().c_str(), "Layout not found !");

  // An unsaved entry may go at any time: it has no row, so the stored layout is untouched.
  ASSERT_TRUE(list.DeleteLayout(status, "Unsaved")) << status.Description().c_str();
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.FindByName("Unsaved"), nullptr);
  EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(PrintLayoutStoreTest, AFirstSaveWhoseWriteFailsCanBeSavedAgain) {
  // The writes a first save makes once the database exists (the Control record's counter,
  // then the row).
  Save("InvoicePrintLayout", "First", "<Report/>");
  // Measured with a real save instead of a fixed number, so the loop below still reaches each
  // write if a save comes to need more or fewer.
  int writes = 0;
  {
    FaultyFiles files(kAdminDb);
    Save("InvoicePrintLayout", "Counted", "<Report/>");
    writes = files.Writes();
  }
  ASSERT_GT(writes, 0);
  // Each round fails a different write: with three writes, rounds 1, 2 and 3 fail the first,
  // second and third. The layout's name carries the round, so rows left by earlier rounds are not
  // mistaken for this one's.
  for (int failing = 1; failing <= writes; ++failing) {
    SCOPED_TRACE(failing);
    const std::string name = "Layout " + std::to_string(failing);
    AP_PrintLayoutEntry entry{0, "InvoicePrintLayout", name.c_str()};
    NX_Status status;
    bool saved = false;
    {
      // Kept in a scope of its own, so that the checks and the second save run without the
      // failure.
      FaultyFiles files(kAdminDb);
      files.FailWrite(failing);
      saved = AP_SaveLayoutText(entry, status, "<Report/>");
    }
    if (saved) {
      // A failed write that ends a change (its journal made inert) fails no save: the next
      // change commits it with its own.
      EXPECT_TRUE(status.IsGood());
      EXPECT_NE(FindRow(Rows(), name), nullptr);
      continue;
    }
    EXPECT_TRUE(status.Failed());
    // The RecId must be back at 0 after a failed save. Had it kept the number of a row that was
    // never written, the next save would look for that row and be refused.
    EXPECT_EQ(entry.recId, 0);
    EXPECT_EQ(FindRow(Rows(), name), nullptr);

    NX_Status again;
    // The same entry is used again, as an editor would after showing the error.
    ASSERT_TRUE(AP_SaveLayoutText(entry, again, "<Report/>")) << again.Description().c_str();
    const std::vector<Row> rows = Rows();
    const Row* row = FindRow(rows, name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->recId, entry.recId);
  }
}

TEST_F(PrintLayoutStoreTest, LayoutTypesAndTheirTables) {
  const struct {
    const char* type;
    int32_t table;
    const char* name;
  } cases[] = {
      {"CreditMemoPrintLayout", 7300, "CreditMemo"},
      {"EstimatePrintLayout", 7700, "Estimate"},
      {"InvoicePrintLayout", 8100, "Invoice"},
      {"PurchaseOrderPrintLayout", 8500, "PurchaseOrder"},
      {"invoiceprintlayout", -1, nullptr},
      {"Image", -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Types are matched with their case, so "invoiceprintlayout" is as unknown as "Image" and
    // gives -1.
    EXPECT_EQ(AP_LayoutTableForType(c.type), c.table);
    const char* name = AP_LayoutTableNameForType(c.type);
    // A std::string must not be built from a null pointer, so null becomes "(none)" on both sides
    // before comparing.
    EXPECT_EQ(name ? std::string(name) : "(none)", c.name ? std::string(c.name) : "(none)");
  }
}

// The parts of a Source that name tables: the path's first part, or each field's after "}".
std::vector<std::string> SourceTables(const std::string& source) {
  // For example "{INVOICE: %s} Invoice.RefNumber" is cut after the brace to " Invoice.RefNumber",
  // loses its blank and gives "Invoice". Without a brace the whole source is taken as the list of
  // fields.
  std::vector<std::string> tables;
  const size_t brace = source.find('}');
  std::string fields = brace == std::string::npos ? source : source.substr(brace + 1);
  size_t start = 0;
  // The test is <= so that an empty source still gives one, empty, name; callers read the first
  // element without checking. The last field sets start to size + 1, which ends the loop.
  while (start <= fields.size()) {
    size_t end = fields.find(',', start);
    if (end == std::string::npos) end = fields.size();
    std::string field = fields.substr(start, end - start);
    // For a field that is empty or all blanks the search gives npos, and erase then clears the
    // whole field.
    field.erase(0, field.find_first_not_of(' '));
    tables.push_back(field.substr(0, field.find('.')));
    start = end + 1;
  }
  return tables;
}

// Guards the built-in texts themselves, without a database: the number of tables, the column
// widths, and which data tables each kind of cell may draw on.
TEST_F(PrintLayoutStoreTest, DefaultLayoutsKeepTheirFrame) {
  const struct {
    const char* type;
    const char* name;
    const char* lines;
    int tables;
    const char* number;
  } cases[] = {
      {"CreditMemoPrintLayout", "CreditMemo", "CreditMemoLineItem", 5,
       "{CREDIT MEMO: %s} CreditMemo.RefNumber"},
      {"EstimatePrintLayout", "Estimate", "EstimateLineItem", 5,
       "{ESTIMATE: %s} Estimate.RefNumber"},
      {"InvoicePrintLayout", "Invoice", "InvoiceLineItem", 6, "{INVOICE: %s} Invoice.RefNumber"},
      {"PurchaseOrderPrintLayout", "PurchaseOrder", "PurchaseOrderLineItem", 5,
       "{PURCHASE ORDER: %s} PurchaseOrder.RefNumber"},
      {"EstimatePrintLayout", "Service_Estimate", "EstimateLineItem", 6,
       "{INVOICE: %s} Estimate.RefNumber"},
      {"InvoicePrintLayout", "Service_Invoice", "InvoiceLineItem", 6,
       "{INVOICE: %s} Invoice.RefNumber"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* text = AP_BuiltInLayout(c.type, c.name);
    ASSERT_NE(text, nullptr);
    Document document;
    ASSERT_TRUE(document.Parse(text));
    const std::string table = AP_LayoutTableNameForType(c.type);
    int tables = 0;
    // Each child of the root has to be a table, so counting the children counts the tables.
    for (Element* t = document.Root()->FirstChild(); t; t = t->NextSibling(), ++tables) {
      EXPECT_STREQ(t->Name().c_str(), "Table");
      EXPECT_STREQ(t->GetAttribute("Font").c_str(), "Sans Serif");
      int width = 0;
      for (Element* column = t->FirstChild(); column; column = column->NextSibling()) {
        EXPECT_STREQ(column->Name().c_str(), "Column");
        // Widths add up over the columns of one table. One that does not start with a number
        // counts as 0 and shows up as a wrong sum.
        width += std::atoi(column->GetAttribute("Width").c_str());
        for (Element* cell = column->FirstChild(); cell; cell = cell->NextSibling()) {
          // Text cells are fixed labels, so they are checked for bold only and skip the checks on
          // sources.
          if (cell->Name() == "Text") {
            EXPECT_STREQ(cell->GetAttribute("Bold").c_str(), "true");
            continue;
          }
          // Header and company cells are Data, line cells Dataset.
          const std::vector<std::string> used = SourceTables(cell->GetAttribute("Source").c_str());
          for (const std::string& name : used) {
            EXPECT_TRUE(name == "CompanyData" || name == table || name == c.lines)
                << cell->GetAttribute("Source").c_str();
          }
          // Holds in both directions: a line source in a Data cell fails, and so does a header
          // source in a Dataset cell. The first field decides for the whole cell.
          EXPECT_EQ(cell->Name() == "Dataset", used[0] == c.lines)
              << cell->GetAttribute("Source").c_str();
        }
      }
      // && binds tighter than ?:, so 50 is expected only for the second table of a layout whose
      // name starts with "Service_". All other tables must fill 100.
      EXPECT_EQ(width, t == document.Root()->FirstChild()->NextSibling() &&
                               std::string(c.name).rfind("Service_", 0) == 0
                           ? 50
                           : 100);
    }
    EXPECT_EQ(tables, c.tables);
    EXPECT_NE(document.FindByAttributeValue("Source", c.number), nullptr);
  }
}

}  // namespace
