// Making and changing the objects of a simulated company: the Add and Mod requests, the
// objects of fixtures, and the edits a test makes from outside ("external" ones, as a user of
// the accounting program would make them, and "silent" ones, such as a balance the program
// changes itself).
//
// Invariants kept here: a key never changes and is never reused; the EditSequence and
// TimeModified change with every change made through a request or an external edit, while a
// silent edit keeps the EditSequence; a list object's FullName is its parent's FullName, ':'
// and its Name, with its Sublevel, and renaming a parent renames every descendant; names are
// unique in their scope; every reference names an existing object of a kind it may refer to,
// completed with that object's name; lines keep the order entered; a transaction's totals
// (Subtotal, TotalAmount, an invoice's AppliedAmount, BalanceRemaining and IsPaid, a credit
// memo's CreditRemaining) are made again from its lines and the tax and payments it holds
// whenever it is stored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/qb/plat_qb_store.h"

namespace plat::qb {

enum class Completion {
  // An Add: key, times, EditSequence and numbers are made, whatever the aggregate holds.
  kNew,
  // A fixture's object: what it lacks of these is made; a reference may name its object by
  // FullName alone.
  kFixture,
};

// Completes a new object's answer aggregate (elements in any order; those the aggregate's shape
// does not know are left out), checks its name and references and stores it.
Refusal AddObject(CompanyData& data, const Kind& kind, ElementPtr ret, Completion completion,
                  StoredObject** stored);

// An Add request's aggregate (CustomerAdd, InvoiceAdd, ...), already checked against its shape.
Refusal AddFromRequest(CompanyData& data, const Kind& kind, const Element& add,
                       StoredObject** stored);

// A Mod request's aggregate (CustomerMod, ...), already checked against its shape: the
// elements present replace the stored ones, down to the leaves of nested aggregates (a
// SalesOrPurchaseMod stands for the stored SalesOrPurchase or SalesAndPurchase); a reference or
// a repeated element is replaced as a whole.
Refusal ModFromRequest(CompanyData& data, const Kind& kind, const Element& mod,
                       StoredObject** stored);

// A test's edit of one value, by its element path below the answer aggregate
// ("BillAddress/City"): elements are made where missing; an empty value removes the element.
// An external edit gives a new EditSequence and TimeModified; a silent one a new TimeModified
// only. Renaming goes through the same checks as a Mod. Checked, the edited object passes the
// loader's check of a stored object (CheckAggregate) first: a value the company file could not
// be read back with is refused, naming its element, and nothing changes.
Refusal EditObject(CompanyData& data, StoredObject& object, std::string_view path,
                   std::string_view value, bool silent, bool checked = true);

// Resolves and completes the references (...Ref) of an aggregate: a ListID must name an object
// of a kind the reference may name (kStatusBadReference, unless the company's switch is off);
// a FullName alone finds its object; an empty ListID leaves the reference out (or is refused
// by the switch); every resolved reference carries the object's current name.
Refusal CompleteReferences(CompanyData& data, const Kind& owner, Element& aggregate,
                           const ShapeNode& shape);

// The kinds a reference element may name (ParentRef: the owner's own kind).
std::vector<const Kind*> ReferenceTargets(const KindTable& kinds, const Kind& owner,
                                          std::string_view reference);

}  // namespace plat::qb
