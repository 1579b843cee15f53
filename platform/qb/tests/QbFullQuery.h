// The full query as the synchronisation engine sends it (the company, the four transaction kinds
// from their start dates with lines and the owners of the system's data extensions, then every
// list it reads, all of them active or not), for the tests and the benchmark of the simulated
// company. The owners and ItemInventoryAssemblyQueryRq go only to a company that offers qbXML
// 2.0.
#pragma once

#include <string>

namespace qbtest {

constexpr char kUserNameOwner[] = "{29F0EB82-72AD-4871-B7F1-750E8150CC13}";
constexpr char kSignatureOwner[] = "{07CA1B42-A551-4992-A911-C43BAFE3A61D}";

inline std::string FullQuery(const std::string& header, bool v20, const std::string& from,
                             const std::string& to) {
  std::string text = header + "<QBXML><QBXMLMsgsRq onError=\"stopOnError\" >";
  text += "<CompanyQueryRq requestID=\"100\"></CompanyQueryRq>";
  struct Txn {
    const char* name;
    const char* id;
    bool signature;
  };
  for (Txn txn : {Txn{"CreditMemo", "501", false}, Txn{"Estimate", "502", true},
                  Txn{"Invoice", "503", true}, Txn{"PurchaseOrder", "504", false}}) {
    text += std::string("<") + txn.name + "QueryRq requestID=\"" + txn.id + "\">";
    text += "<TxnDateRangeFilter><FromTxnDate>" + from + "</FromTxnDate><ToTxnDate>" + to +
            "</ToTxnDate></TxnDateRangeFilter><IncludeLineItems>true</IncludeLineItems>";
    if (v20 && txn.signature) text += std::string("<OwnerID>") + kSignatureOwner + "</OwnerID>";
    if (v20) text += std::string("<OwnerID>") + kUserNameOwner + "</OwnerID>";
    text += std::string("</") + txn.name + "QueryRq>";
  }
  struct List {
    const char* name;
    const char* id;
  };
  for (List list : {List{"Account", "301"},
                    List{"Class", "302"},
                    List{"JobType", "303"},
                    List{"PaymentMethod", "304"},
                    List{"SalesRep", "305"},
                    List{"TaxCode", "306"},
                    List{"ShipMethod", "307"},
                    List{"StandardTerms", "308"},
                    List{"DateDrivenTerms", "309"},
                    List{"CustomerType", "310"},
                    List{"CustomerMsg", "311"},
                    List{"Customer", "312"},
                    List{"Vendor", "313"},
                    List{"ItemDiscount", "404"},
                    List{"ItemOtherCharge", "405"},
                    List{"ItemPayment", "406"},
                    List{"ItemSubtotal", "407"},
                    List{"ItemGroup", "403"},
                    List{"ItemInventory", "408"},
                    List{"ItemService", "409"},
                    List{"ItemNonInventory", "410"},
                    List{"VendorType", "411"},
                    List{"ItemInventoryAssembly", "412"}}) {
    if (!v20 && std::string(list.name) == "ItemInventoryAssembly") continue;
    std::string blank =
        std::string(list.name) == "Customer" || std::string(list.name) == "Vendor" ? " " : "";
    text += std::string("<") + list.name + "QueryRq requestID=\"" + list.id + "\"" + blank +
            "><ActiveStatus>All</ActiveStatus></" + list.name + "QueryRq>";
  }
  return text + "</QBXMLMsgsRq></QBXML>";
}

}  // namespace qbtest
