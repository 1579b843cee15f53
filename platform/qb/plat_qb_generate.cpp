// Large companies for benchmarks: the lists a sale needs, customers (every tenth with a job),
// inventory items and invoices with lines, made through the same Add path as requests.
#include <cstdio>

#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/qb/plat_qb_file.h"
#include "platform/qb/plat_qb_objects.h"
#include "platform/qb/plat_qb_session.h"

namespace plat::qb {

namespace {

// The number is padded with zeros to six digits, so Numbered("Item", 7) gives "Item 000007" and
// names sort as text in the order they were made.
std::string Numbered(const char* prefix, int32_t number) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %06d", prefix, number);
  return text;
}

Element* Leaf(Element& parent, const char* name, const std::string& text) {
  Element* leaf = NewElement(name, text).release();
  parent.AddChild(leaf);
  return leaf;
}

// Only the key is written here; AddObject resolves it and sets both ListID and FullName from the
// object it finds, so that object must be stored already.
void Ref(Element& parent, const char* name, const std::string& key) {
  Element* ref = new Element(name);
  Leaf(*ref, "ListID", key);
  parent.AddChild(ref);
}

// Adds with Completion::kNew, so key, times and EditSequence are made by the company. On refusal
// the message goes to error and nothing is stored; key may be null when nothing refers to the
// object later.
bool Store(CompanyData& data, const char* kindName, ElementPtr ret, std::string* key,
           std::string* error) {
  const Kind* kind = data.Kinds().Find(kindName);
  StoredObject* stored = nullptr;
  Refusal refusal = kind == nullptr
                        ? Refusal{kStatusNotSupported, std::string("no ") + kindName}
                        : AddObject(data, *kind, std::move(ret), Completion::kNew, &stored);
  if (refusal) {
    *error = refusal.message;
    return false;
  }
  if (key != nullptr) *key = stored->key;
  return true;
}

bool List(CompanyData& data, const char* kindName, const std::string& name, const char* extraName,
          const char* extraValue, std::string* key, std::string* error) {
  ElementPtr ret = NewElement(std::string(kindName) + "Ret");
  Leaf(*ret, "Name", name);
  if (extraName != nullptr) Leaf(*ret, extraName, extraValue);
  return Store(data, kindName, std::move(ret), key, error);
}

}  // namespace

// Builds the whole company in memory first and touches the disk only at the end, so a refused
// object leaves any file at companyPath as it was.
bool GenerateCompanyFile(const GeneratedCompany& plan, const std::string& companyPath,
                         std::string* error) {
  CompanyData data(plan.edition);
  data.versions = DefaultVersions(plan.edition);
  data.company = NewElement("CompanyRet");
  Leaf(*data.company, "CompanyName", "Generated Company");

  // These keys are needed by the customers and items below, which is why the accounts and terms
  // are stored first.
  std::string income;
  std::string asset;
  std::string cost;
  std::string terms;
  if (!List(data, "Account", "Sales", "AccountType", "Income", &income, error) ||
      !List(data, "Account", "Inventory Asset", "AccountType", "OtherCurrentAsset", &asset,
            error) ||
      !List(data, "Account", "Cost of Goods Sold", "AccountType", "CostOfGoodsSold", &cost,
            error) ||
      !List(data, "StandardTerms", "Net 30", "StdDueDays", "30", &terms, error)) {
    return false;
  }

  std::vector<std::string> customers;
  for (int32_t i = 0; i < plan.customers; ++i) {
    ElementPtr ret = NewElement("CustomerRet");
    // Numbers 9, 19, 29 and so on become jobs of the customer just before them. That one ends in 8
    // and is never itself a job, so the nesting stays one level deep: "Customer 000008:Job
    // 000009".
    bool job = i % 10 == 9 && !customers.empty();
    Leaf(*ret, "Name", job ? Numbered("Job", i) : Numbered("Customer", i));
    if (job) Ref(*ret, "ParentRef", customers[static_cast<size_t>(i - 1)]);
    Element* address = new Element("BillAddress");
    Leaf(*address, "Addr1", std::to_string(i) + " Main Street");
    Leaf(*address, "City", "Springfield");
    Leaf(*address, "PostalCode", "K1A 0B1");
    ret->AddChild(address);
    Leaf(*ret, "Phone", "555-0100");
    Ref(*ret, "TermsRef", terms);
    // The slot is made before the key is known so that Store can fill it, and customers[i] stays
    // the key of number i.
    customers.emplace_back();
    if (!Store(data, "Customer", std::move(ret), &customers.back(), error)) return false;
  }

  std::vector<std::string> items;
  for (int32_t i = 0; i < plan.items; ++i) {
    ElementPtr ret = NewElement("ItemInventoryRet");
    Leaf(*ret, "Name", Numbered("Item", i));
    Leaf(*ret, "SalesDesc", "Generated item " + std::to_string(i));
    // Prices run from 1.50 to 200.50 and then start again at item 200.
    Leaf(*ret, "SalesPrice", std::to_string(1 + i % 200) + ".50");
    Ref(*ret, "IncomeAccountRef", income);
    Ref(*ret, "COGSAccountRef", cost);
    Ref(*ret, "AssetAccountRef", asset);
    Leaf(*ret, "QuantityOnHand", std::to_string(i % 500));
    items.emplace_back();
    if (!Store(data, "ItemInventory", std::move(ret), &items.back(), error)) return false;
  }

  for (int32_t i = 0; i < plan.invoices && !customers.empty(); ++i) {
    ElementPtr ret = NewElement("InvoiceRet");
    // Invoices go round the customers in turn, jobs included: with 100 customers, invoice 250 goes
    // to customers[50].
    Ref(*ret, "CustomerRef", customers[static_cast<size_t>(i) % customers.size()]);
    char date[16];
    // Days stop at 28 so that the date exists in every month. For i = 13 this gives 2021-02-14.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2020 + i % 6, 1 + i % 12, 1 + i % 28);
    Leaf(*ret, "TxnDate", date);
    Leaf(*ret, "RefNumber", std::to_string(10000 + i));
    for (int32_t l = 0; l < plan.linesPerInvoice && !items.empty(); ++l) {
      Element* line = new Element("InvoiceLineRet");
      Ref(*line, "ItemRef", items[static_cast<size_t>(i + l) % items.size()]);
      Leaf(*line, "Desc", "Line " + std::to_string(l + 1));
      Leaf(*line, "Quantity", std::to_string(1 + l));
      Leaf(*line, "Rate", "10.00");
      // Amount must agree with Quantity times Rate here, because the totals are summed from Amount
      // alone: three lines give 10.00, 20.00 and 30.00, a subtotal of 60.00.
      Leaf(*line, "Amount", std::to_string(10 * (1 + l)) + ".00");
      ret->AddChild(line);
    }
    if (!Store(data, "Invoice", std::move(ret), nullptr, error)) return false;
  }

  int32_t hresult = kQbOk;
  // Held until the function returns, so it covers both the replacement of the file and the removal
  // of the journal.
  std::unique_ptr<plat::NamedLock> lock = LockCompanyFile(companyPath, &hresult, error);
  if (!lock) return false;
  int32_t fileError =
      plat::ReplaceFileContent(companyPath, PathSpace::kDesktop, CompanyFileText(data, 1));
  if (fileError != kErrorSuccess) {
    *error = "The company file '" + companyPath + "' cannot be written (error " +
             std::to_string(fileError) + ").";
    return false;
  }
  // A journal left at this path records changes to the company that was just replaced and must not
  // be applied to the new one.
  plat::DeleteFile(companyPath + ".journal", PathSpace::kDesktop);
  return true;
}

}  // namespace plat::qb
