// The bar-code import from an item list exported as an IIF file, over a small server database:
// every source of bar codes, what is counted and logged, rows the import must pass over, and
// files that end it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Admin/AP_ImportBarcodes.h"
#include "datamodel/Schemas.h"
#include "testing/LogCapture.h"
#include "testing/TempFolder.h"
#include "testing/sync/SyncDbBuilders.h"

namespace {

using tovalo::testing::LogCapture;
using tovalo::testing::SyncTestDb;
using tovalo::testing::TempFolder;

// An export as the accounting program writes it: the header, the custom-field dictionary, the
// item rows' header and items of every type; a blank line before the last rows, so the line
// numbers of the log are the file's only when blank lines count.
const char kExport[] =
    "!HDR\tPROD\tVER\tREL\tIIFVER\tDATE\tTIME\n"
    "HDR\tAccounts\tVersion 1\tRelease R1\t1\t2026-12-01\t1764547200\n"
    "!CUSTITEMDICT\tINDEX\tLABEL\tCUSTOMER\tVENDOR\tEMPLOYEE\n"
    "!ENDCUSTITEMDICT\n"
    "CUSTITEMDICT\t1\tBarcode\tN\tN\tN\n"
    "ENDCUSTITEMDICT\n"
    "!INVITEM\tNAME\tREFNUM\tTIMESTAMP\tINVITEMTYPE\tDESC\tCUSTFLD1\tCUSTFLD2\tCUSTFLD3\tCUSTFLD4"
    "\tCUSTFLD5\tDEP_TYPE\n"
    "INVITEM\tWidget\t1\t0\tINVENTORY\tA widget\tW-1\tW-2\tW-3\tW-4\tW-5\t0\n"
    "INVITEM\tHardware:Bolt\t2\t0\tPART\tM6\tB-1\tB-2\tB-3\tB-4\tB-5\t0\n"
    "INVITEM\tLabour:Fitting:Hour\t3\t0\tSERV\tFitting\tL-1\tL-2\tL-3\tL-4\tL-5\t0\n"
    "INVITEM\tStock One\t4\t0\tSTOCK\tStock\tS-1\tS-2\tS-3\tS-4\tS-5\t0\n"
    "INVITEM\tFreight\t5\t0\tOTHC\tFreight\tF-1\tF-2\tF-3\tF-4\tF-5\t0\n"
    "INVITEM\tKit\t6\t0\tGRP\tKit\tK-1\tK-2\tK-3\tK-4\tK-5\t0\n"
    "\n"
    "INVITEM\t\"Tape, \"\"Wide\"\"\"\t7\t0\tINVENTORY\tTape\tT-1\tT-2\tT-3\tT-4\tT-5\t0\n"
    "INVITEM\tShort\t8\t0\tINVENTORY\tShort row\n"
    "INVITEM\tMissing\t9\t0\tINVENTORY\tGone\tM-1\tM-2\tM-3\tM-4\tM-5\t0\n";

constexpr int32_t kItem = 2900, kNonInventory = 3500, kService = 4900;

// The schemas are built before the fixture's database is written.
struct Schemas {
  Schemas() { BuildSchemas(); }
};

class BarcodeImportTest : public ::testing::Test {
 protected:
  // Active items: the import finds items through the full-name index, which holds active ones.
  BarcodeImportTest() : m_server(SvrSchema, NX_Path(m_folder.File("Acme.mrx").c_str())) {
    m_widget = m_server.Add(kItem, {{2911, "Widget"}, {2912, "1"}});
    m_bolt = m_server.Add(kNonInventory, {{3511, "Hardware:Bolt"}, {3512, "1"}});
    m_hour = m_server.Add(kService, {{4911, "Labour:Fitting:Hour"}, {4912, "1"}});
    m_stock = m_server.Add(kItem, {{2911, "Stock One"}, {2912, "1"}});
    m_tape = m_server.Add(kItem, {{2911, "Tape, \"Wide\""}, {2912, "1"}});
    m_short = m_server.Add(kItem, {{2911, "Short"}, {2912, "1"}, {2909, "OLD"}});
  }

  // Imports the file with the source; false with the status's text when it failed.
  bool Import(const std::string& content, int32_t source, ImportBarcodes& reader,
              std::string* failure = nullptr) {
    const std::string path = m_folder.WriteFile("items.iif", content);
    NX_Status status;
    if (!reader.Open(status, NX_Path(path.c_str()))) {
      ADD_FAILURE() << status.Description().c_str();
      return false;
    }
    reader.SetBarcodeSource(source);
    reader.SetServerDbPath(m_server.Path());
    const bool read = reader.ReadAll(status);
    reader.Close();
    if (failure) *failure = status.Description().c_str();
    return read;
  }
  std::string Barcode(int32_t table, int32_t recId) const {
    return m_server.Row(table, recId).Text(table + 9);
  }
  std::vector<std::string> Barcodes() const {
    return {Barcode(kItem, m_widget), Barcode(kNonInventory, m_bolt),
            Barcode(kService, m_hour), Barcode(kItem, m_stock),
            Barcode(kItem, m_tape),   Barcode(kItem, m_short)};
  }

  Schemas m_schemas;
  TempFolder m_folder;
  SyncTestDb m_server;
  int32_t m_widget = 0, m_bolt = 0, m_hour = 0, m_stock = 0, m_tape = 0, m_short = 0;
};

TEST_F(BarcodeImportTest, EachSourceGivesEveryItemItsBarCode) {
  struct Case {
    int32_t source;
    std::vector<std::string> barcodes;  // Widget, Bolt, Hour, Stock One, Tape, Short
  };
  const Case cases[] = {
      {0, {"Widget", "Bolt", "Fitting:Hour", "Stock One", "Tape, \"Wide\"", "Short"}},
      {1, {"W-1", "B-1", "L-1", "S-1", "T-1", ""}},
      {3, {"W-3", "B-3", "L-3", "S-3", "T-3", ""}},
      {5, {"W-5", "B-5", "L-5", "S-5", "T-5", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ImportBarcodes reader;
    LogCapture log;
    ASSERT_TRUE(Import(kExport, c.source, reader));
    EXPECT_EQ(Barcodes(), c.barcodes);
    // Seven rows of known types, the missing item among them; other charges and groups are
    // neither counted nor logged.
    EXPECT_EQ(reader.ItemsFound(), 7);
    EXPECT_EQ(reader.ItemsUpdated(), 6);
    EXPECT_EQ(reader.LinesRead(), 17);
    const std::vector<std::string> lines = log.Lines();
    bool missingLogged = false;
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find("Freight"), std::string::npos) << line;
      EXPECT_EQ(line.find("Kit"), std::string::npos) << line;
      if (line.find("ImportBarcodes::Record 17 Name 'Missing' not found in table") !=
          std::string::npos) {
        missingLogged = true;
      }
    }
    EXPECT_TRUE(missingLogged);

    // The same file again finds the items but changes nothing.
    ImportBarcodes again;
    ASSERT_TRUE(Import(kExport, c.source, again));
    EXPECT_EQ(again.ItemsFound(), 7);
    EXPECT_EQ(again.ItemsUpdated(), 0);
    EXPECT_EQ(Barcodes(), c.barcodes);
    // Back to the starting state for the next source.
    for (int32_t recId : {m_widget, m_stock, m_tape}) m_server.Set(kItem, recId, {{2909, ""}});
    m_server.Set(kItem, m_short, {{2909, "OLD"}});
    m_server.Set(kNonInventory, m_bolt, {{3509, ""}});
    m_server.Set(kService, m_hour, {{4909, ""}});
  }
}

TEST_F(BarcodeImportTest, RowsThatCannotGiveABarCodeArePassedOver) {
  // No CUSTFLD1 column: nothing imported, also with the name as the source.
  const std::string noColumn =
      "!INVITEM\tNAME\tREFNUM\tTIMESTAMP\tINVITEMTYPE\tDESC\n"
      "INVITEM\tWidget\t1\t0\tINVENTORY\tA widget\n";
  for (int32_t source : {0, 1}) {
    ImportBarcodes reader;
    ASSERT_TRUE(Import(noColumn, source, reader));
    EXPECT_EQ(reader.ItemsFound(), 0);
    EXPECT_EQ(Barcode(kItem, m_widget), "");
  }
  // Items before any item header, and a source never set.
  {
    ImportBarcodes reader;
    ASSERT_TRUE(Import("INVITEM\tWidget\t1\t0\tINVENTORY\tA widget\tW-1\n", 1, reader));
    EXPECT_EQ(reader.ItemsFound(), 0);
    ImportBarcodes unset;
    ASSERT_TRUE(Import(kExport, -1, unset));
    EXPECT_EQ(unset.ItemsFound(), 0);
    EXPECT_EQ(Barcode(kItem, m_widget), "");
  }
  // A bar code longer than the item's field is cut, and the cut is logged with its line.
  {
    const std::string longCode(40, '7');
    LogCapture log;
    ImportBarcodes reader;
    ASSERT_TRUE(Import("!INVITEM\tNAME\tREFNUM\tTIMESTAMP\tINVITEMTYPE\tDESC\tCUSTFLD1\n"
                       "INVITEM\tWidget\t1\t0\tINVENTORY\tA widget\t" +
                           longCode + "\n",
                       1, reader));
    EXPECT_EQ(Barcode(kItem, m_widget), longCode.substr(0, 31));
    bool cutLogged = false;
    for (const std::string& line : log.Lines()) {
      if (line.find("Record 2 Name 'Widget'") != std::string::npos &&
          line.find("cut to 31") != std::string::npos) {
        cutLogged = true;
      }
    }
    EXPECT_TRUE(cutLogged);
  }
}

TEST_F(BarcodeImportTest, ABrokenQuoteEndsTheImportAndKeepsTheRowsBeforeIt) {
  const std::string broken =
      "!INVITEM\tNAME\tREFNUM\tTIMESTAMP\tINVITEMTYPE\tDESC\tCUSTFLD1\n"
      "INVITEM\tWidget\t1\t0\tINVENTORY\tA widget\tW-1\n"
      "INVITEM\tStock \"One\"\t4\t0\tSTOCK\tStock\tS-1\n"
      "INVITEM\tHardware:Bolt\t2\t0\tPART\tM6\tB-1\n";
  ImportBarcodes reader;
  std::string failure;
  EXPECT_FALSE(Import(broken, 1, reader, &failure));
  EXPECT_FALSE(failure.empty());
  EXPECT_EQ(reader.LinesRead(), 3);
  EXPECT_EQ(Barcode(kItem, m_widget), "W-1");
  EXPECT_EQ(Barcode(kNonInventory, m_bolt), "");
}

TEST(BarcodeImportTypeTest, OnlyInventoryNonInventoryAndServiceItemsHaveATable) {
  const std::pair<const char*, int32_t> cases[] = {
      {"INVENTORY", 2900}, {"STOCK", 2900}, {"PART", 3500}, {"SERV", 4900},
      {"OTHC", 0},         {"GRP", 0},      {"DISC", 0},    {"inventory", 0}, {"", 0}};
  for (const auto& [type, table] : cases) {
    EXPECT_EQ(ImportBarcodes::ItemTableForType(type), table) << type;
  }
}

}  // namespace
