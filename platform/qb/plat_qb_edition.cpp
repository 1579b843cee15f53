// The edition table: where the system relies on an element that the published shapes of an
// edition name differently or lack, the simulated company of that edition takes and answers the
// element as the system has it. One row per element; each names what in the system relies on
// it. Everything else is served exactly as the published shapes have it (plat_qb_shapes.h).
#include "platform/qb/plat_qb_shapes.h"

namespace plat::qb {

namespace {

constexpr uint8_t kUS = 1u << static_cast<int>(Edition::kUS);
constexpr uint8_t kCanadianSet = (1u << static_cast<int>(Edition::kCA)) |
                                 (1u << static_cast<int>(Edition::kOZ)) |
                                 (1u << static_cast<int>(Edition::kUK));

// clang-format off
constexpr EditionRow kEditionTable[] = {
    // The Canadian shapes' Province is the system's County in every address: the address state
    // of customers, vendors, the company and the transactions in the field map, which both the
    // response parser and the request builder use.
    {kCanadianSet, EditionChange::kRename, "*", "County", "Province", kStr,
     "the field map's address state (customers, vendors, company, transaction addresses)"},
    // An item's two tax codes are two TaxCodeRef elements, the purchase code first: the item
    // parser reads a TaxCodeRef followed by another as the purchase code, and the item request
    // builder writes the purchase code's TaxCodeRef before the sales code's.
    {kCanadianSet, EditionChange::kPair, "*", "TaxCodeRef",
     "TaxCodeForPurchaseRef|TaxCodeForSaleRef", kAgg,
     "the item parser's purchase and sales tax codes and the item request builder"},
    // Whether the amounts of a sales transaction include the tax: the transaction request
    // builder writes it after the lines of a header that has lines, and the response parser
    // reads it back by name.
    {kCanadianSet, EditionChange::kAdd,
     "InvoiceAdd|EstimateAdd|CreditMemoAdd|PurchaseOrderAdd|"
     "InvoiceRet|EstimateRet|CreditMemoRet|PurchaseOrderRet",
     "AmountIncludesVAT", "(lines)", kBool,
     "the transaction request builder (after the lines) and the transaction parser"},
    // The business number of customers and vendors: the vendor request builder sends it (the
    // Canadian shapes have it only for the company), and the customer and vendor parsers read
    // it by its element name.
    {kCanadianSet, EditionChange::kAdd, "VendorAdd|VendorMod|VendorRet|CustomerRet",
     "BusinessNumber", "IsVendorEligibleForT4A|Notes", kStr,
     "the vendor request builder and the customer and vendor parsers' business number"},
    // The customer's tax code on a sales transaction: the transaction request builder sends it
    // with the header and the transaction parser reads it back.
    {kCanadianSet, EditionChange::kAdd,
     "InvoiceAdd|EstimateAdd|CreditMemoAdd|InvoiceRet|EstimateRet|CreditMemoRet",
     "CustomerTaxCodeRef", "IsToBePrinted|CustomerMsgRef", kAgg,
     "the transaction request builder and parser's customer tax code"},
    // The US set has no TaxCode list: its tax codes are the SalesTaxCode list, which the full
    // query asks for as TaxCodeQueryRq.
    {kUS, EditionChange::kAlias, "", "TaxCode", "SalesTaxCode", kAgg,
     "the full query's tax-code list (TaxCodeQueryRq)"},
};
// clang-format on

}  // namespace

const EditionRow* EditionTable(size_t* count) {
  *count = std::size(kEditionTable);
  return kEditionTable;
}

}  // namespace plat::qb
