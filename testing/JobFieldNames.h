// The customer fields a new job takes over from its customer, by name: what the copy flag of the
// Customer table must mark, and all that a copy by the flag may take.
#pragma once

#include <set>
#include <string>

namespace tovalo::testing {

// Answers a fixed set of 36 customer field names, from names and addresses to contact details,
// references ending in _RecId and account details. The billing and shipping addresses have the
// same seven parts. Being a set, it can be compared whole with another set of names, which shows a
// missing and an extra field alike. Names match only when spelled exactly, case included, and
// iterating gives them in sorted order rather than in the order listed here.
inline const std::set<std::string>& JobFieldNames() {
  // Built on the first call and kept until the program ends, so the reference stays valid between
  // calls. As the function is inline, all source files that include it share the one set.
  static const std::set<std::string> names = {"FullName",
                                              "IsActive",
                                              "CompanyName",
                                              "Salutation",
                                              "FirstName",
                                              "MiddleName",
                                              "LastName",
                                              "BillAddress_Addr1",
                                              "BillAddress_Addr2",
                                              "BillAddress_Addr3",
                                              "BillAddress_City",
                                              "BillAddress_State",
                                              "BillAddress_Postal",
                                              "BillAddress_Country",
                                              "ShipAddress_Addr1",
                                              "ShipAddress_Addr2",
                                              "ShipAddress_Addr3",
                                              "ShipAddress_City",
                                              "ShipAddress_State",
                                              "ShipAddress_Postal",
                                              "ShipAddress_Country",
                                              "Phone",
                                              "AltPhone",
                                              "Fax",
                                              "Email",
                                              "Contact",
                                              "AltContact",
                                              "CustomerTypeRef_RecId",
                                              "TermsRef_RecId",
                                              "SalesRepRef_RecId",
                                              "SalesTaxCodeRef_RecId",
                                              "ItemSalesTaxRef_RecId",
                                              "ResaleNumber",
                                              "AccountNumber",
                                              "CreditLimit",
                                              "Notes"};
  return names;
}

}  // namespace tovalo::testing
