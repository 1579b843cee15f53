// The six default print layouts, built once as XML text from their tables.
//
// Every layout is six tables: the company with the document's number and date, the addresses,
// the details (invoice and the service layouts only), the lines, the totals and the memo.
// Every table sets Font "Sans Serif", FontSize "10" and Bold "false" (the service layouts'
// totals: FontSize "14", Bold "true"); columns give their Width in per cent; Text headings are
// bold; line columns are "Dataset" elements; right-aligned cells carry align "right".
//
// The texts have changed over the program's versions (each version a generation, the current
// one last): a stored default that still holds an earlier generation's text exactly is brought
// to the current one at start-up, while one the user edited stays as it is.
//   1  the first texts
//   2  the totals' values column keeps empty values (SuppressEmptyField "False"), so that an
//      untaxed transaction prints each value on its label instead of moving the values below
//      an empty one up
#include <cstring>
#include <string>
#include <vector>

#include "Admin/printing/AP_PrintLayoutStore.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/DbPaths.h"

namespace {

// One kind of transaction: its layout type, its table, its line table and the heading of its
// number.
struct Kind {
  const char* type;
  const char* table;
  const char* lines;
  const char* number;
};

constexpr Kind kCreditMemo{"CreditMemoPrintLayout", "CreditMemo", "CreditMemoLineItem",
                           "{CREDIT MEMO: %s} CreditMemo.RefNumber"};
constexpr Kind kEstimate{"EstimatePrintLayout", "Estimate", "EstimateLineItem",
                         "{ESTIMATE: %s} Estimate.RefNumber"};
constexpr Kind kInvoice{"InvoicePrintLayout", "Invoice", "InvoiceLineItem",
                        "{INVOICE: %s} Invoice.RefNumber"};
constexpr Kind kPurchaseOrder{"PurchaseOrderPrintLayout", "PurchaseOrder", "PurchaseOrderLineItem",
                              "{PURCHASE ORDER: %s} PurchaseOrder.RefNumber"};
// The service estimate heads its number as the service invoice does.
constexpr Kind kServiceEstimate{"EstimatePrintLayout", "Estimate", "EstimateLineItem",
                                "{INVOICE: %s} Estimate.RefNumber"};

bool Is(const Kind& kind, const Kind& other) {
  return std::strcmp(kind.table, other.table) == 0;
}

std::string Field(const Kind& kind, const char* name) {
  return std::string(kind.table) + "." + name;
}

std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}

std::string Table(const char* borders, const std::string& columns, const char* size = "10",
                  const char* bold = "false") {
  return "<Table" + Attribute("Font", "Sans Serif") + Attribute("FontSize", size) +
         Attribute("Bold", bold) + Attribute("Borders", borders) + ">" + columns + "</Table>";
}

std::string Column(const char* width, const std::string& cells, const std::string& extra = "") {
  return "<Column" + Attribute("Width", width) + extra + ">" + cells + "</Column>";
}

std::string Data(const std::string& source, const std::string& extra = "") {
  return "<Data" + Attribute("Source", source) + extra + "/>";
}

std::string Heading(const char* value, const std::string& extra = "") {
  return "<Text" + Attribute("Value", value) + Attribute("Bold", "true") + extra + "/>";
}

std::string Dataset(const std::string& source, const std::string& extra = "") {
  return "<Dataset" + Attribute("Source", source) + extra + "/>";
}

const std::string kRight = Attribute("align", "right");
const std::string kBordered = Attribute("Borders", "true");
const std::string kUnbordered = Attribute("Borders", "false");

// The generations of the texts (above).
constexpr int kFirstGeneration = 1;
constexpr int kEmptyTotalsKept = 2;
constexpr int kCurrentGeneration = kEmptyTotalsKept;

// Three address lines and the city line of an address ("BillAddress", "Address", ...).
std::string Address(const Kind& kind, const char* address) {
  const std::string prefix = Field(kind, address);
  return Data(prefix + "_Addr1") + Data(prefix + "_Addr2") + Data(prefix + "_Addr3") +
         Data("{%s, %s  %s} " + prefix + "_City," + prefix + "_County," + prefix + "_Postal");
}

std::string CompanyTable(const Kind& kind, bool service) {
  const std::string company =
      Data("CompanyData.CompanyName", Attribute("Bold", "true")) +
      Data("CompanyData.Address_Addr1") + Data("CompanyData.Address_Addr2") +
      Data("CompanyData.Address_Addr3") +
      Data(
          "{%s, %s  %s} CompanyData.Address_City,CompanyData.Address_County,"
          "CompanyData.Address_Postal");
  std::string numbers = Data(kind.number) + Data("{Date: %s} " + Field(kind, "TxnDate"));
  if (Is(kind, kCreditMemo)) numbers += Data("{PO: %s} CreditMemo.PONumber");
  numbers += Data("{ABN: %s} CompanyData.BusinessNumber") + Data("{Phone: %s} CompanyData.Phone") +
             Data("{Fax: %s} CompanyData.Fax") + Data("{Email: %s} CompanyData.Email");
  return Table(service ? "false" : "true", Column("60", company) + Column("40", numbers));
}

std::string AddressTable(const Kind& kind, bool service) {
  const std::string billTo = Heading("Bill To") + Address(kind, "BillAddress");
  if (service) return Table("true", Column("50", billTo));
  if (Is(kind, kInvoice)) {
    return Table("true", Column("50", billTo) +
                             Column("50", Heading("Ship To") + Address(kind, "ShipAddress")));
  }
  if (Is(kind, kPurchaseOrder)) {
    return Table("true", Column("50", Heading("Vendor") + Address(kind, "Address")) +
                             Column("50", Heading("Ship To") + Address(kind, "ShipAddress")));
  }
  return Table("true", Column("100", billTo));
}

std::string Detail(const char* width, const char* heading, const std::string& source,
                   const std::string& extra = "") {
  return Column(width, Heading(heading) + Data(source), extra);
}

// The details table: the invoice's, or the service layouts' PO and terms; none otherwise.
std::string DetailTable(const Kind& kind, bool service) {
  if (service) {
    return Table("false", Column("68", "") +
                              Detail("15", "PO", Field(kind, "PONumber"), kBordered) +
                              Detail("17", "Terms", Field(kind, "Terms.Name"), kBordered));
  }
  if (!Is(kind, kInvoice)) return "";
  return Table(
      "true", Detail("15", "PO", "Invoice.PONumber") + Detail("17", "Terms", "Invoice.Terms.Name") +
                  Detail("17", "Rep", "Invoice.SalesRep.FullName") +
                  Detail("17", "Ship", "Invoice.ShipDate") +
                  Detail("17", "Via", "Invoice.Via.Name") + Detail("17", "FOB", "Invoice.FOB"));
}

std::string LineTable(const Kind& kind, bool service) {
  const std::string lines = kind.lines;
  return Table("true",
               Column("15", Heading("Qty", kRight) + Dataset(lines + ".Quantity", kRight)) +
                   Column("35", Heading("Description") + Dataset(lines + ".Desc")) +
                   Column("25", Heading(service ? "Rate" : "Price", kRight) +
                                    Dataset(lines + ".Rate", kRight)) +
                   Column("25", Heading("Amount", kRight) + Dataset(lines + ".Amount", kRight)));
}

std::string TotalsTable(const Kind& kind, bool service, int generation) {
  // Each value stays beside its label, empty or not.
  const std::string keepEmpty =
      generation >= kEmptyTotalsKept ? Attribute("SuppressEmptyField", "False") : std::string();
  if (service) {
    return Table("false",
                 Column("50", "", kUnbordered) +
                     Column("25", Heading("Total: ", Attribute("Align", "right"))) +
                     Column("25", Data(Field(kind, "Total")), keepEmpty),
                 "14", "true");
  }
  std::string headings;
  std::string values;
  if (Is(kind, kPurchaseOrder)) {
    headings = Heading("Total");
    values = Data("PurchaseOrder.Total");
  } else {
    headings = Heading("Sub Total") + Heading("GST") + Heading("Total");
    values =
        Data(Field(kind, "Subtotal")) + Data(Field(kind, "Tax1Total")) + Data(Field(kind, "Total"));
    if (Is(kind, kInvoice)) {
      headings += Heading("Balance");
      values += Data("Invoice.BalanceRemaining");
    }
  }
  return Table("true", Column("50", "") + Column("25", headings) + Column("25", values, keepEmpty));
}

std::string Layout(const Kind& kind, bool service, int generation) {
  return "<?xml version=\"1.0\"?><Report>" + CompanyTable(kind, service) +
         AddressTable(kind, service) + DetailTable(kind, service) + LineTable(kind, service) +
         TotalsTable(kind, service, generation) +
         Table("false", Column("100", Data(Field(kind, "Memo")))) + "</Report>";
}

struct Default {
  const char* type;
  const char* name;
  // The text of each generation, the current one last.
  std::vector<std::string> texts;
};

Default MakeDefault(const Kind& kind, const char* name, bool service) {
  Default made{kind.type, name, {}};
  for (int generation = kFirstGeneration; generation <= kCurrentGeneration; ++generation) {
    made.texts.push_back(Layout(kind, service, generation));
  }
  return made;
}

// The defaults in the order they are installed.
const std::vector<Default>& Defaults() {
  static const std::vector<Default> defaults = {
      MakeDefault(kCreditMemo, "CreditMemo", false),
      MakeDefault(kEstimate, "Estimate", false),
      MakeDefault(kInvoice, "Invoice", false),
      MakeDefault(kPurchaseOrder, "PurchaseOrder", false),
      MakeDefault(kServiceEstimate, "Service_Estimate", true),
      MakeDefault(kInvoice, "Service_Invoice", true),
  };
  return defaults;
}

const Default* FindDefault(const char* type, const char* name) {
  for (const Default& candidate : Defaults()) {
    if (std::strcmp(candidate.type, type) == 0 && std::strcmp(candidate.name, name) == 0) {
      return &candidate;
    }
  }
  return nullptr;
}

// Brings a stored default that holds an earlier generation's text to the current text; one
// that holds any other text stays.
bool UpdateDefault(NX_Status& status, AP_PrintLayoutEntry& entry, const Default& stock) {
  const NX_String stored = AP_ReadLayoutText(entry, status);
  if (status.Failed()) return false;
  for (size_t i = 0; i + 1 < stock.texts.size(); ++i) {
    if (AP_PrettyLayoutText(stock.texts[i].c_str()) == stored) {
      LogPrintf("Print layout %s (%s) brought up to date.", entry.name.c_str(), entry.type.c_str());
      return AP_SaveLayoutText(entry, status, stock.texts.back().c_str());
    }
  }
  return true;
}

}  // namespace

const char* AP_BuiltInLayout(const char* type, const char* name) {
  const Default* found = FindDefault(type, name);
  return found ? found->texts.back().c_str() : nullptr;
}

std::vector<std::string> AP_EarlierBuiltInLayouts(const char* type, const char* name) {
  const Default* found = FindDefault(type, name);
  if (!found) return {};
  return std::vector<std::string>(found->texts.begin(), found->texts.end() - 1);
}

bool AP_InstallDefaultLayouts(NX_Status& status) {
  for (const char* type : {"CreditMemoPrintLayout", "InvoicePrintLayout",
                           "PurchaseOrderPrintLayout", "EstimatePrintLayout"}) {
    if (!AP_RenameOldSources(status, type)) return false;
  }
  for (const Default& stock : Defaults()) {
    AP_PrintLayoutList list(stock.type, PTH_TovaloAdminDbPath());
    if (!list.Load(status)) return false;
    if (AP_PrintLayoutEntry* stored = list.FindByName(stock.name)) {
      if (!UpdateDefault(status, *stored, stock)) return false;
      continue;
    }
    auto* entry = new AP_PrintLayoutEntry{0, stock.type, stock.name};
    list.Add(entry);
    if (!AP_SaveLayoutText(*entry, status, stock.texts.back().c_str())) return false;
  }
  return true;
}
