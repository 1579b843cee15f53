// Adds and Mods of the simulated company: round trips of every kind the engine sends, keys,
// times and edit sequences, FullName and Sublevel upkeep, the name scopes, outdated edit
// sequences, references, the strict switches, and the edition table's elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "platform/os/plat_clock.h"
#include "platform/qb/tests/QbTestSupport.h"
#include "testing/TimeZone.h"

namespace {

using qbtest::Answer;
using qbtest::At;
using qbtest::ChildNames;
using qbtest::SimCompany;

// The content goes in as it stands, without escaping, which is what lets calls nest. Text holding
// markup characters would have to be escaped by the caller.
std::string Tag(const std::string& name, const std::string& content) {
  return "<" + name + ">" + content + "</" + name + ">";
}
// A reference by name alone; the company has to find the object and fill in its ListID.
std::string Ref(const std::string& name, const std::string& fullName) {
  return Tag(name, Tag("FullName", fullName));
}
// A reference by key alone. An empty key gives an empty ListID element, which the reference tests
// send on purpose.
std::string RefId(const std::string& name, const std::string& listId) {
  return Tag(name, Tag("ListID", listId));
}

// The answer's aggregate of the first request, or null.
const Element* FirstRet(const Answer& answer) {
  // The element belongs to the answer's document, so tests keep the Answer in a variable for as
  // long as they read from the pointer.
  std::vector<const Element*> rets = answer.Rets(0);
  return rets.empty() ? nullptr : rets[0];
}

// The clock is declared before the scope that installs it: members are built in that order and
// destroyed in reverse, so the installed clock outlives its scope.
class ChangeTest : public ::testing::Test {
 protected:
  // 1800000000 seconds after 1970 is 2027-01-15 08:00:00 UTC. Tests that need a later time move
  // the clock on with Advance.
  ChangeTest() : m_scopedClock(m_clock) { m_clock.SetUtcMillis(1800000000000LL); }

  plat::VirtualClock m_clock;
  plat::ScopedClock m_scopedClock;
};

// Each of the eleven kinds is added, then queried by the key it was given, and the two answers
// must be the same text. All cases share one company, so their names must not collide with each
// other or with the fixture's.
TEST_F(ChangeTest, EveryKindAddedIsAnsweredAsQueriedWithItsKeyTimesAndEditSequenceFirst) {
  SimCompany company;
  struct Case {
    const char* kind;
    std::string add;
  };
  // 2 times 350.00 gives the 700.00. The invoice case sends this line twice, so two lines alike in
  // content have to survive the round trip.
  const std::string lines =
      Tag("InvoiceLineAdd", Ref("ItemRef", "Grinder") + Tag("Quantity", "2") +
                                Tag("Rate", "350.00") + Tag("Amount", "700.00"));
  // Parents, customers, accounts and items are named as the fixture has them. The vendor name is
  // split into two literals because its "d" is a hexadecimal digit and would otherwise be read as
  // part of the escape before it.
  const Case cases[] = {
      {"Vendor", Tag("Name", "Nordic Beans") +
                     Tag("VendorAddress", Tag("City", "Oslo") + Tag("County", "Viken")) +
                     Tag("BusinessNumber", "NO-1")},
      {"ItemInventory", Tag("Name", "Tamper") + Ref("TaxCodeRef", "E") + Ref("TaxCodeRef", "G") +
                            Tag("SalesPrice", "20.00") + Ref("IncomeAccountRef", "Sales") +
                            Ref("COGSAccountRef", "Cost of Goods Sold") +
                            Ref("AssetAccountRef", "Inventory Asset")},
      {"ItemNonInventory",
       Tag("Name", "Napkins") + Tag("SalesOrPurchase", Tag("Desc", "Box") + Tag("Price", "3.00") +
                                                           Ref("AccountRef", "Sales"))},
      {"ItemService",
       Tag("Name", "Descaling") +
           Tag("SalesOrPurchase", Tag("Price", "40.00") + Ref("AccountRef", "Sales:Services"))},
      {"Customer", Tag("Name", "Second Job") + Ref("ParentRef", "Caf\xC3\xA9 M\xC3\xBCller") +
                       Tag("BillAddress", Tag("City", "Laval") + Tag("County", "QC"))},
      {"CreditMemo",
       Ref("CustomerRef", "Caf\xC3\xA9 M\xC3\xBCller") + Tag("TxnDate", "2026-04-01") +
           Tag("CreditMemoLineAdd", Ref("ItemRef", "Delivery") + Tag("Amount", "15.00"))},
      {"Estimate",
       Ref("CustomerRef", "Euro Shop \xE2\x82\xAC") + Tag("TxnDate", "2026-04-02") +
           Tag("EstimateLineAdd", Ref("ItemRef", "Grinder") + Tag("MarkupRatePercent", "15.0"))},
      {"Invoice", Ref("CustomerRef", "Caf\xC3\xA9 M\xC3\xBCller:Terrasse") +
                      Tag("TxnDate", "2026-04-03") + lines + lines + Tag("AmountIncludesVAT", "1")},
      {"PurchaseOrder",
       Ref("VendorRef",
           "\xC5\x81\xC3\xB3"
           "d\xC5\xBA Supplies") +
           Tag("TxnDate", "2026-04-04") +
           Tag("PurchaseOrderLineAdd", Ref("ItemRef", "Grinder") + Tag("Quantity", "5"))},
      {"ReceivePayment", Ref("CustomerRef", "Caf\xC3\xA9 M\xC3\xBCller") +
                             Tag("TotalAmount", "99.00") +
                             Tag("Memo", "Card No. 4111111111111111 Exp. Date 03/27")},
      {"InventoryAdjustment",
       Ref("AccountRef", "Cost of Goods Sold") +
           Tag("InventoryAdjustmentLineAdd",
               Ref("ItemRef", "Grinder") + Tag("QuantityAdjustment", Tag("NewQuantity", "10")))},
  };
  // Matched against the whole key, so a lower-case digit or any other character fails.
  const std::regex key("[0-9A-F-]+");
  for (const Case& c : cases) {
    std::string kind = c.kind;
    Answer added(company.Ask("<" + kind + "AddRq requestID=\"7\">" + Tag(kind + "Add", c.add) +
                             "</" + kind + "AddRq>"));
    ASSERT_EQ(added.Status(0), 0) << kind << ": " << added.Attribute(0, "statusMessage");
    EXPECT_EQ(added.Attribute(0, "requestID"), "7");
    const Element* ret = FirstRet(added);
    ASSERT_NE(ret, nullptr) << kind;
    EXPECT_EQ(std::string(ret->Name().c_str()), kind + "Ret");
    // Decides the key element, and whether the query below has to ask for line items.
    bool txn = kind == "CreditMemo" || kind == "Estimate" || kind == "Invoice" ||
               kind == "PurchaseOrder" || kind == "ReceivePayment" || kind == "InventoryAdjustment";
    std::vector<std::string> names = ChildNames(ret);
    // Fatal, because the next check reads four names from the start and would run past the end of
    // a shorter list.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{txn ? "TxnID" : "ListID", "TimeCreated", "TimeModified",
                                        "EditSequence"}))
        << kind;
    std::string id = At(ret, txn ? "TxnID" : "ListID");
    EXPECT_TRUE(std::regex_match(id, key)) << id;
    // The clock does not move during this test, so both times come out the same.
    EXPECT_EQ(At(ret, "TimeCreated"), At(ret, "TimeModified"));
    EXPECT_TRUE(std::regex_match(At(ret, "EditSequence"), std::regex("[0-9]+")));

    // The answer to an Add holds the transaction's lines. The query asks for them too, so that the
    // two texts can be compared whole.
    Answer queried(company.Ask("<" + kind + "QueryRq>" + Tag(txn ? "TxnID" : "ListID", id) +
                               (txn ? "<IncludeLineItems>true</IncludeLineItems>" : "") + "</" +
                               kind + "QueryRq>"));
    ASSERT_EQ(queried.Status(0), 0) << kind;
    // Comparing the whole text also catches an element that is lost, added or moved, which checks
    // on single values would miss.
    EXPECT_EQ(qbtest::Text(FirstRet(queried)), qbtest::Text(ret)) << kind;
  }
}

// The invoice sends names without keys, and neither a number nor a date; the answer must show what
// the company filled in and keep the three lines in the order sent.
TEST_F(ChangeTest, TransactionsNumberTheirLinesInOrderAndCompleteEveryReference) {
  SimCompany company;
  std::string lines;
  for (const char* item : {"Grinder", "Delivery", "Espresso Machine"}) {
    // The description repeats the item's name, so the order of the answered lines can be read
    // straight from it.
    lines += Tag("InvoiceLineAdd", Ref("ItemRef", item) + Tag("Desc", item));
  }
  Answer added(company.Ask(Tag(
      "InvoiceAddRq",
      Tag("InvoiceAdd", Ref("CustomerRef", "Euro Shop \xE2\x82\xAC") + Ref("TermsRef", "Net 30") +
                            lines + Tag("AmountIncludesVAT", "true")))));
  ASSERT_EQ(added.Status(0), 0) << added.Attribute(0, "statusMessage");
  const Element* invoice = FirstRet(added);
  EXPECT_FALSE(At(invoice, "TxnNumber").empty());
  EXPECT_FALSE(At(invoice, "TxnDate").empty());  // today, by the company clock
  // The request named the customer and the terms by FullName alone, so these keys come from the
  // company's own lookup.
  EXPECT_FALSE(At(invoice, "CustomerRef/ListID").empty());
  EXPECT_FALSE(At(invoice, "TermsRef/ListID").empty());
  std::vector<std::string> descs;
  std::vector<std::string> lineIds;
  // The lines are siblings of the header elements and share one name, so the children are walked
  // and the others skipped.
  for (const Element* e = invoice->FirstChild(); e != nullptr; e = e->NextSibling()) {
    if (std::string(e->Name().c_str()) != "InvoiceLineRet") continue;
    descs.push_back(At(e, "Desc"));
    lineIds.push_back(At(e, "TxnLineID"));
    EXPECT_FALSE(At(e, "ItemRef/ListID").empty());
  }
  EXPECT_EQ(descs, (std::vector<std::string>{"Grinder", "Delivery", "Espresso Machine"}));
  EXPECT_NE(lineIds[0], lineIds[1]);
  // The shape orders this element after the lines, and the answer must show it there.
  EXPECT_EQ(ChildNames(invoice).back(), "AmountIncludesVAT");
}

// Covers a Mod that succeeds, the refusals of an outdated edit sequence and of an unknown key, and
// then one Mod for each of four further kinds.
TEST_F(ChangeTest, ModReplacesThePresentElementsAndGivesANewEditSequence) {
  SimCompany company;
  plat::qb::CompanyControl& control = company.Control();
  std::string customer = control.KeyOf("Customer", "Caf\xC3\xA9 M\xC3\xBCller");
  Answer before(
      company.Ask("<CustomerQueryRq><ListID>" + customer + "</ListID></CustomerQueryRq>"));
  const Element* old = FirstRet(before);
  // Times are written to the second, so without a step of at least one second TimeModified could
  // not differ from its old value.
  m_clock.Advance(60000);
  // The edit sequence must be the object's current one. Only Phone and the address's City are
  // sent; what else the customer holds must stay.
  Answer modded(company.Ask(Tag(
      "CustomerModRq",
      Tag("CustomerMod", Tag("ListID", customer) + Tag("EditSequence", At(old, "EditSequence")) +
                             Tag("Phone", "514-555-9999") +
                             Tag("BillAddress", Tag("City", "Laval"))))));
  ASSERT_EQ(modded.Status(0), 0) << modded.Attribute(0, "statusMessage");
  const Element* ret = FirstRet(modded);
  EXPECT_EQ(At(ret, "Phone"), "514-555-9999");
  EXPECT_EQ(At(ret, "BillAddress/City"), "Laval");
  EXPECT_EQ(At(ret, "BillAddress/Addr1"), "5 Avenue du Parc");  // untouched below the Mod
  // A Mod moves the modification time and the edit sequence but leaves the creation time and the
  // key as they were.
  EXPECT_EQ(At(ret, "TimeCreated"), At(old, "TimeCreated"));
  EXPECT_NE(At(ret, "TimeModified"), At(old, "TimeModified"));
  EXPECT_NE(At(ret, "EditSequence"), At(old, "EditSequence"));
  EXPECT_EQ(At(ret, "ListID"), customer);

  // The same EditSequence again is outdated; an unknown ListID is no object.
  std::string stale =
      Tag("CustomerModRq",
          Tag("CustomerMod", Tag("ListID", customer) +
                                 Tag("EditSequence", At(old, "EditSequence")) + Tag("Phone", "1")));
  // The key is right and the content harmless, so the 3200 can come only from the edit sequence,
  // which the Mod above replaced.
  Answer outdated(company.Ask(stale));
  EXPECT_EQ(outdated.Status(0), 3200);
  EXPECT_EQ(outdated.Attribute(0, "statusSeverity"), "Error");
  // The key is well formed but belongs to no object. The message has to quote it, so that the
  // caller can tell which object was meant.
  Answer unknown(company.Ask(Tag(
      "VendorModRq", Tag("VendorMod", Tag("ListID", "80000999-1") + Tag("EditSequence", "1")))));
  EXPECT_EQ(unknown.Status(0), 3120);
  EXPECT_NE(unknown.Attribute(0, "statusMessage").find("80000999-1"), std::string::npos);

  // The other list kinds the engine modifies, each with an element of its own.
  struct Case {
    const char* kind;
    const char* name;
    std::string change;
    // Where the value is read back. It can differ from the path sent: SalesAndPurchaseMod in the
    // request is answered as SalesAndPurchase.
    const char* path;
    const char* value;
  };
  // Two names are split into adjacent literals because the letter after the escape, "d" or "e", is
  // itself a hexadecimal digit and would be taken into it.
  const Case cases[] = {
      {"Vendor",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA Supplies",
       Tag("CompanyName", "ŁS"), "CompanyName", "ŁS"},
      {"ItemInventory", "Grinder", Tag("SalesPrice", "375.00"), "SalesPrice", "375.00"},
      {"ItemNonInventory",
       "Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9"
       "e Kit",
       Tag("SalesAndPurchaseMod", Tag("SalesPrice", "13.00")), "SalesAndPurchase/SalesPrice",
       "13.00"},
      {"ItemService", "Installation Service", Tag("SalesOrPurchaseMod", Tag("Price", "90.00")),
       "SalesOrPurchase/Price", "90.00"},
  };
  for (const Case& c : cases) {
    std::string kind = c.kind;
    std::string key = control.KeyOf(kind, c.name);
    ASSERT_FALSE(key.empty()) << kind;
    // Each Mod needs the object's current edit sequence, so it is queried just before.
    Answer current(
        company.Ask("<" + kind + "QueryRq><ListID>" + key + "</ListID></" + kind + "QueryRq>"));
    std::string editSequence = At(FirstRet(current), "EditSequence");
    Answer changed(company.Ask(
        Tag(kind + "ModRq",
            Tag(kind + "Mod", Tag("ListID", key) + Tag("EditSequence", editSequence) + c.change))));
    ASSERT_EQ(changed.Status(0), 0) << kind << ": " << changed.Attribute(0, "statusMessage");
    EXPECT_EQ(At(FirstRet(changed), c.path), c.value) << kind;
    // The clock has stood still since the first Mod, so a new edit sequence must not depend on
    // time having passed.
    EXPECT_NE(At(FirstRet(changed), "EditSequence"), editSequence) << kind;
    // A SalesOrPurchaseMod keeps the account it does not name.
    if (kind == "ItemService") {
      EXPECT_FALSE(At(FirstRet(changed), "SalesOrPurchase/AccountRef/ListID").empty());
    }
  }
}

// Builds Top, Top:Job and Top:Job:Sub, then renames the topmost twice. The checks look at Sub, two
// levels down, so a rename that reached direct children alone would fail.
TEST_F(ChangeTest, FullNameAndSublevelFollowTheParentAndARenameReachesEveryChild) {
  SimCompany company;
  plat::qb::CompanyControl& control = company.Control();
  Answer parent(company.Ask(Tag("CustomerAddRq", Tag("CustomerAdd", Tag("Name", "Top")))));
  std::string top = At(FirstRet(parent), "ListID");
  Answer job(company.Ask(
      Tag("CustomerAddRq", Tag("CustomerAdd", Tag("Name", "Job") + RefId("ParentRef", top)))));
  const Element* jobRet = FirstRet(job);
  EXPECT_EQ(At(jobRet, "FullName"), "Top:Job");
  EXPECT_EQ(At(jobRet, "Sublevel"), "1");
  EXPECT_EQ(At(jobRet, "ParentRef/FullName"), "Top");
  Answer sub(company.Ask(
      Tag("CustomerAddRq",
          Tag("CustomerAdd", Tag("Name", "Sub") + RefId("ParentRef", At(jobRet, "ListID"))))));
  // The full name is the parent's full name, a colon and the own name; Sublevel counts the
  // ancestors, here Top and Job.
  EXPECT_EQ(At(FirstRet(sub), "FullName"), "Top:Job:Sub");
  EXPECT_EQ(At(FirstRet(sub), "Sublevel"), "2");

  // The first pass renames Top to Peak with the switch off, the second Peak to Summit with it on.
  for (bool touch : {false, true}) {
    plat::qb::Switches switches = control.GetSwitches();
    switches.renameTouchesChildren = touch;
    control.SetSwitches(switches);
    std::string newName = touch ? "Summit" : "Peak";
    // Asking by full name also shows that the name index followed the last rename: the second pass
    // looks for Peak:Job:Sub.
    std::string oldSequence = At(
        FirstRet(Answer(company.Ask("<CustomerQueryRq><FullName>" + At(FirstRet(sub), "FullName") +
                                    "</FullName></CustomerQueryRq>"))),
        "EditSequence");
    // Queried anew in each pass, since the rename in the first one gave the parent a new edit
    // sequence.
    Answer current(company.Ask("<CustomerQueryRq><ListID>" + top + "</ListID></CustomerQueryRq>"));
    Answer renamed(company.Ask(
        Tag("CustomerModRq",
            Tag("CustomerMod", Tag("ListID", top) +
                                   Tag("EditSequence", At(FirstRet(current), "EditSequence")) +
                                   Tag("Name", newName)))));
    ASSERT_EQ(renamed.Status(0), 0) << renamed.Attribute(0, "statusMessage");
    Answer child(company.Ask("<CustomerQueryRq><ListID>" + At(FirstRet(sub), "ListID") +
                             "</ListID></CustomerQueryRq>"));
    EXPECT_EQ(At(FirstRet(child), "FullName"), newName + ":Job:Sub");
    // The child's edit sequence must change exactly when the switch is on; the full name above
    // must change either way.
    EXPECT_EQ(At(FirstRet(child), "EditSequence") != oldSequence, touch);
    // Keeps the child's latest answer, from which the next pass takes the full name to ask for.
    sub = std::move(child);
  }
}

// Goes through the shared scopes first, then switches them off and repeats names refused before,
// which must now be accepted.
TEST_F(ChangeTest, NamesAreUniqueInTheirScope) {
  SimCompany company;
  auto addCustomer = [&](const std::string& content) {
    return Answer(company.Ask(Tag("CustomerAddRq", Tag("CustomerAdd", content))));
  };
  auto addVendor = [&](const std::string& name) {
    return Answer(company.Ask(Tag("VendorAddRq", Tag("VendorAdd", Tag("Name", name)))));
  };
  // Sends a price and an income account along with the name, so that the name is what decides the
  // outcome.
  auto addService = [&](const std::string& name) {
    return Answer(company.Ask(
        Tag("ItemServiceAddRq",
            Tag("ItemServiceAdd",
                Tag("Name", name) +
                    Tag("SalesOrPurchase", Tag("Price", "1") + Ref("AccountRef", "Sales"))))));
  };
  // Customers and vendors share names; letters A to Z compare without case.
  Answer vendor = addVendor("caf\xC3\xA9 m\xC3\xBCller");
  // The fixture holds a customer whose name differs in the case of C and M alone. The accented
  // letters are the same bytes in both, so folding A to Z is enough to make them meet. The message
  // quotes the name as it was sent.
  EXPECT_EQ(vendor.Status(0), 3100);
  EXPECT_NE(vendor.Attribute(0, "statusMessage").find("caf\xC3\xA9 m\xC3\xBCller"),
            std::string::npos);
  // Every item kind shares one list: an inventory item's name is taken for a service.
  EXPECT_EQ(addService("Grinder").Status(0), 3100);
  // Other lists have their own: an account's name is free for a customer.
  EXPECT_EQ(addCustomer(Tag("Name", "Sales")).Status(0), 0);
  // Sub-objects are unique among their siblings.
  EXPECT_EQ(
      addCustomer(Tag("Name", "Terrasse") + Ref("ParentRef", "Euro Shop \xE2\x82\xAC")).Status(0),
      0);
  // The fixture's customer already has a child of this name, while the add just before put the
  // same name under another parent. What must be unique is the full name, and the message gives it
  // whole.
  Answer sibling =
      addCustomer(Tag("Name", "Terrasse") + Ref("ParentRef", "Caf\xC3\xA9 M\xC3\xBCller"));
  EXPECT_EQ(sibling.Status(0), 3100);
  EXPECT_NE(sibling.Attribute(0, "statusMessage").find("Caf\xC3\xA9 M\xC3\xBCller:Terrasse"),
            std::string::npos);
  // A Mod that renames to a name in use.
  plat::qb::CompanyControl& control = company.Control();
  std::string shop = control.KeyOf("Customer", "Euro Shop \xE2\x82\xAC");
  Answer shopNow(company.Ask("<CustomerQueryRq><ListID>" + shop + "</ListID></CustomerQueryRq>"));
  // The edit sequence has just been read, so the refusal is due to the name and not to an outdated
  // object.
  Answer renamed(company.Ask(
      Tag("CustomerModRq",
          Tag("CustomerMod", Tag("ListID", shop) +
                                 Tag("EditSequence", At(FirstRet(shopNow), "EditSequence")) +
                                 Tag("Name", "Closed Account")))));
  EXPECT_EQ(renamed.Status(0), 3100);
  // With the scopes switched, every kind has its own.
  plat::qb::Switches switches = control.GetSwitches();
  switches.sharedNameScopes = false;
  // Takes effect on the company as it stands: the vendor and service names refused above are free
  // in their own kinds from here on.
  control.SetSwitches(switches);
  EXPECT_EQ(addVendor("Caf\xC3\xA9 M\xC3\xBCller").Status(0), 0);
  EXPECT_EQ(addService("Grinder").Status(0), 0);
  // The same vendor again is still refused, because the switch separates the kinds but keeps names
  // unique within each.
  EXPECT_EQ(addVendor("Caf\xC3\xA9 M\xC3\xBCller").Status(0), 3100);
}

// Follows account references that are empty, unknown, of the wrong kind and given by name, then
// repeats some with the switches changed.
TEST_F(ChangeTest, ReferencesNameExistingObjectsOfTheirKind) {
  SimCompany company;
  plat::qb::CompanyControl& control = company.Control();
  // The caller chooses the income reference; the other two go out with an empty ListID in every
  // call.
  auto addItem = [&](const std::string& name, const std::string& income) {
    return Answer(company.Ask(Tag(
        "ItemInventoryAddRq",
        Tag("ItemInventoryAdd", Tag("Name", name) + Tag("IncomeAccountRef", income) +
                                    RefId("COGSAccountRef", "") + RefId("AssetAccountRef", "")))));
  };
  // Step 6 sends the three account references, empty or not: empty ones are left out.
  Answer empty = addItem("Cups", Tag("ListID", ""));
  // Three empty references are accepted here, and the two counts below show that they were dropped
  // rather than stored empty.
  ASSERT_EQ(empty.Status(0), 0) << empty.Attribute(0, "statusMessage");
  std::vector<std::string> names = ChildNames(FirstRet(empty));
  EXPECT_EQ(std::count(names.begin(), names.end(), "COGSAccountRef"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "IncomeAccountRef"), 0);

  // A ListID that names nothing, or an object of another kind, is refused.
  Answer unknown = addItem("Saucers", Tag("ListID", "80000999-1"));
  // The refused item must not be stored: the name Saucers is used again below, and would otherwise
  // meet a name already taken.
  EXPECT_EQ(unknown.Status(0), 3140);
  EXPECT_NE(unknown.Attribute(0, "statusMessage").find("IncomeAccountRef"), std::string::npos);
  std::string vendor = control.KeyOf("Vendor", "Sam Rep");
  // The vendor's key exists but is not an account's. Had KeyOf found nothing, the empty key would
  // have been left out and the add accepted, so 3140 also shows that the vendor is there.
  EXPECT_EQ(addItem("Saucers", Tag("ListID", vendor)).Status(0), 3140);
  // A FullName alone finds its object.
  Answer byName = addItem("Spoons", Tag("FullName", "Sales"));
  ASSERT_EQ(byName.Status(0), 0);
  // The request gave a name alone; the stored reference must carry the key of the account so
  // named.
  EXPECT_EQ(At(FirstRet(byName), "IncomeAccountRef/ListID"), control.KeyOf("Account", "Sales"));

  plat::qb::Switches switches = control.GetSwitches();
  // With the lookup off, the unknown income key would pass, so the refusal that follows has to
  // come from the empty reference after it.
  switches.checkReferences = false;
  switches.refuseEmptyListId = true;
  control.SetSwitches(switches);
  Answer unchecked = addItem("Saucers", Tag("ListID", "80000999-1"));
  EXPECT_EQ(unchecked.Status(0), 3140);  // the empty COGS reference now is refused
  EXPECT_NE(unchecked.Attribute(0, "statusMessage").find("COGSAccountRef"), std::string::npos);
  switches.refuseEmptyListId = false;
  control.SetSwitches(switches);
  Answer kept = addItem("Saucers", Tag("ListID", "80000999-1"));
  ASSERT_EQ(kept.Status(0), 0);
  // Unchecked, the key is stored as it was sent although it names no object.
  EXPECT_EQ(At(FirstRet(kept), "IncomeAccountRef/ListID"), "80000999-1");
  // An item without its account references is kept across a reload, though the shape calls
  // them required.
  company.Close();
  company.CloseControl();
  // Cups was stored with none of its three account references, so finding it shows that loading
  // does not insist on them.
  EXPECT_FALSE(company.Control().KeyOf("ItemInventory", "Cups").empty());
}

// The same two inputs are sent with the switches off and then on. The last add shows that strict
// reading still accepts proper input.
TEST_F(ChangeTest, StrictSwitchesRefuseNumericBooleansAndElementsOutOfOrder) {
  SimCompany company;
  plat::qb::CompanyControl& control = company.Control();
  auto add = [&](const std::string& name, const std::string& tail) {
    return Answer(company.Ask(Tag("CustomerAddRq", Tag("CustomerAdd", Tag("Name", name) + tail))));
  };
  const std::string numeric = Tag("IsActive", "0");
  // The shape has CompanyName before Phone; this sends them the other way round.
  const std::string disordered = Tag("Phone", "1") + Tag("CompanyName", "C");
  Answer lenient = add("A", numeric + disordered);
  ASSERT_EQ(lenient.Status(0), 0) << lenient.Attribute(0, "statusMessage");
  EXPECT_EQ(At(FirstRet(lenient), "IsActive"), "false");  // answered as the company writes it
  std::vector<std::string> names = ChildNames(FirstRet(lenient));
  // The lenient add must put the elements in order. A missing CompanyName fails as well, because
  // the end position is less than none.
  EXPECT_LT(std::find(names.begin(), names.end(), "CompanyName"),
            std::find(names.begin(), names.end(), "Phone"));

  plat::qb::Switches switches = control.GetSwitches();
  switches.strictBooleans = true;
  switches.strictOrder = true;
  control.SetSwitches(switches);
  Answer booleans = add("B", numeric);
  EXPECT_EQ(booleans.Status(0), 3180);
  EXPECT_NE(booleans.Attribute(0, "statusMessage").find("IsActive"), std::string::npos);
  // The message names CompanyName, the element that stands too late, and not Phone, which came
  // before it.
  Answer order = add("C", disordered);
  EXPECT_EQ(order.Status(0), 3180);
  EXPECT_NE(order.Attribute(0, "statusMessage").find("CompanyName"), std::string::npos);
  EXPECT_EQ(
      add("D", Tag("IsActive", "true") + Tag("CompanyName", "C") + Tag("Phone", "1")).Status(0), 0);
}

// Sends the same item to a company of either edition; what the first one accepts, the second must
// refuse by the element's name.
TEST_F(ChangeTest, EditionTableElementsAreTheCanadianSetsAndRefusedInTheUsSet) {
  // E is sent before G and both follow the account references, so the stored order tests the
  // sorting of repeated elements as well.
  const std::string taxCodes = Ref("TaxCodeRef", "E") + Ref("TaxCodeRef", "G");
  const std::string item = Tag("Name", "Kettle") + Ref("IncomeAccountRef", "Sales") +
                           Ref("COGSAccountRef", "Cost of Goods Sold") +
                           Ref("AssetAccountRef", "Inventory Asset");
  {
    // The braces end this company before the second one is opened.
    SimCompany canadian;
    Answer two(canadian.Ask(Tag("ItemInventoryAddRq", Tag("ItemInventoryAdd", item + taxCodes))));
    ASSERT_EQ(two.Status(0), 0) << two.Attribute(0, "statusMessage");
    std::vector<const Element*> codes;
    // Both codes have the same element name, so they are collected by walking the children.
    for (const Element* e = FirstRet(two)->FirstChild(); e; e = e->NextSibling()) {
      if (std::string(e->Name().c_str()) == "TaxCodeRef") codes.push_back(e);
    }
    // Fatal, since the two entries are read by index next.
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(At(codes[0], "FullName"), "E");  // the purchase code first, as sent
    EXPECT_EQ(At(codes[1], "FullName"), "G");
    // Two tax codes were accepted above; a third goes beyond what the shape allows.
    Answer three(
        canadian.Ask(Tag("ItemInventoryAddRq",
                         Tag("ItemInventoryAdd",
                             Tag("Name", "Pot") + taxCodes + Ref("TaxCodeRef", "G") +
                                 Ref("IncomeAccountRef", "Sales") + Ref("COGSAccountRef", "Sales") +
                                 Ref("AssetAccountRef", "Sales")))));
    EXPECT_EQ(three.Status(0), 3180);
  }
  SimCompany us("company_us.xml");
  // The request text is the one the first company accepted, so the edition makes the difference.
  Answer refused(us.Ask(Tag("ItemInventoryAddRq", Tag("ItemInventoryAdd", item + taxCodes))));
  EXPECT_EQ(refused.Status(0), 3180);
  EXPECT_NE(refused.Attribute(0, "statusMessage").find("TaxCodeRef"), std::string::npos);
  // This edition's address knows State but not County. The refused add stores nothing, which
  // leaves the name X free for the next one.
  Answer county(
      us.Ask(Tag("CustomerAddRq",
                 Tag("CustomerAdd", Tag("Name", "X") + Tag("BillAddress", Tag("County", "VT"))))));
  EXPECT_EQ(county.Status(0), 3180);
  Answer state(
      us.Ask(Tag("CustomerAddRq",
                 Tag("CustomerAdd", Tag("Name", "X") + Tag("BillAddress", Tag("State", "VT"))))));
  EXPECT_EQ(state.Status(0), 0);
}

// The name is followed through the raw response, a query by full name, and a reload of the
// company.
TEST_F(ChangeTest, NamesOutsideTheEightBitSetTravelUnchanged) {
  SimCompany company;
  // Mixes characters of two and three UTF-8 bytes. The first letter would fit an eight-bit Latin
  // set, but the others reach beyond it, so a conversion through such a set would show.
  const std::string name = "\xC3\x86gir \xC5\x81ukasz \xE2\x82\xAC \xE4\xB8\xAD";
  std::optional<std::string> response;
  // Uses Send rather than Ask to get the response as text, so that its bytes can be compared
  // before any parsing.
  ASSERT_EQ(
      company.Send(qbtest::Request(company.Header(),
                                   Tag("CustomerAddRq", Tag("CustomerAdd", Tag("Name", name)))),
                   &response),
      plat::qb::kQbOk);
  // The exact bytes must be there, so a name written with character references would fail.
  EXPECT_NE(response->find("<Name>" + name + "</Name>"), std::string::npos);
  Answer found(company.Ask("<CustomerQueryRq><FullName>" + name + "</FullName></CustomerQueryRq>"));
  EXPECT_EQ(At(FirstRet(found), "FullName"), name);
  // After a reload from the file.
  company.Close();
  company.CloseControl();
  // The same query must find the name again, now from what was written to the file and read back.
  EXPECT_EQ(At(FirstRet(Answer(company.Ask("<CustomerQueryRq><FullName>" + name +
                                           "</FullName></CustomerQueryRq>"))),
               "Name"),
            name);
}

// Follows one item through a silent edit, an external edit, deactivation and deletion, and then
// adds another under the same name.
TEST_F(ChangeTest, EditSequencesChangeWithExternalEditsOnlyAndKeysAreNeverReused) {
  SimCompany company;
  plat::qb::CompanyControl& control = company.Control();
  std::string item = control.KeyOf("ItemInventory", "Grinder");
  // Answers the item's present edit sequence and modification time, in that order, so the stages
  // below can be compared.
  auto current = [&]() {
    Answer answer(
        company.Ask("<ItemInventoryQueryRq><ListID>" + item + "</ListID></ItemInventoryQueryRq>"));
    return std::make_pair(At(FirstRet(answer), "EditSequence"),
                          At(FirstRet(answer), "TimeModified"));
  };
  auto start = current();
  std::string error;
  // One second is the smallest step that shows in TimeModified.
  m_clock.Advance(1000);
  // A silent edit moves the modification time but keeps the edit sequence; the external edit after
  // it changes both.
  ASSERT_TRUE(control.EditSilently(item, "QuantityOnHand", "99", &error)) << error;
  auto silent = current();
  EXPECT_EQ(silent.first, start.first);
  EXPECT_NE(silent.second, start.second);
  m_clock.Advance(1000);
  ASSERT_TRUE(control.EditExternally(item, "SalesDesc", "Burr grinder", &error)) << error;
  auto external = current();
  EXPECT_NE(external.first, start.first);
  EXPECT_NE(external.second, silent.second);
  // An element the item's shape does not have must make the edit fail.
  EXPECT_FALSE(control.EditExternally(item, "NoSuchElement", "x", &error));

  // A deactivated object leaves the active list; a deleted one leaves every answer, and its
  // key is not handed out again.
  ASSERT_TRUE(control.Deactivate(item, &error)) << error;
  // The query gives no ActiveStatus, so the item just deactivated is left out and one remains.
  EXPECT_EQ(Answer(company.Ask("<ItemInventoryQueryRq/>")).Rets(0).size(), 1u);
  ASSERT_TRUE(control.Delete(item, &error)) << error;
  // No switch was changed, so a query by a key that names nothing gets the default status,
  // kStatusNotFound.
  EXPECT_EQ(Answer(company.Ask("<ItemInventoryQueryRq><ListID>" + item +
                               "</ListID></ItemInventoryQueryRq>"))
                .Status(0),
            500);
  // Asks across the item kinds and includes inactive ones, so the count shows that the item is
  // deleted and not merely hidden. It follows the fixture and must change when items are added
  // there.
  EXPECT_EQ(Answer(company.Ask("<ItemQueryRq><ActiveStatus>All</ActiveStatus></ItemQueryRq>"))
                .Rets(0)
                .size(),
            11u);
  // Deleting freed the name but not the key. Add answers the new object's key, and an empty text
  // when it fails.
  std::string added =
      control.Add("<ItemInventoryRet><Name>Grinder</Name></ItemInventoryRet>", &error);
  ASSERT_FALSE(added.empty()) << error;
  EXPECT_NE(added, item);
}

// One instant is written in three time zones; the local date, the time and the offset must all fit
// together.
TEST_F(ChangeTest, TimesAreTheCompanyClockInLocalTimeWithItsOffset) {
  SimCompany company;
  struct Case {
    const char* zone;
    const char* expected;
  };
  // 2026-12-14 00:30:00 UTC.
  int zones = 0;
  // In these zone texts the sign is the reverse of the usual one: AEST-10 lies ten hours east of
  // UTC. 00:30 UTC is thus 10:30 there, and 19:30 of the day before at five hours west. December
  // lies outside that zone's summer time rule, so the offset is -05:00.
  for (Case c : {Case{"AEST-10", "2026-12-14T10:30:00+10:00"},
                 Case{"EST5EDT,M3.2.0,M11.1.0", "2026-12-13T19:30:00-05:00"},
                 Case{"IST-5:30", "2026-12-14T06:00:00+05:30"}}) {
    tovalo::testing::ScopedTimeZone zone(c.zone);
    // Seconds since 1970 in UTC. The clock is set again in each round, so the three customers
    // share one instant.
    company.Control().SetClock(1797208200);
    // The rounds share one company, where a customer's name can be used just once.
    std::string name = "Zone " + std::to_string(++zones);
    Answer added(company.Ask(Tag("CustomerAddRq", Tag("CustomerAdd", Tag("Name", name)))));
    EXPECT_EQ(At(FirstRet(added), "TimeCreated"), c.expected) << c.zone;
    EXPECT_EQ(At(FirstRet(added), "TimeModified"), c.expected) << c.zone;
    // The key carries the clock's second after its number.
    EXPECT_NE(At(FirstRet(added), "ListID").find("-1797208200"), std::string::npos);
  }
}

// The adjustment sets a new quantity, and the item must show it while its edit sequence stays as
// it was.
TEST_F(ChangeTest, AnInventoryAdjustmentChangesQuantitiesSilently) {
  SimCompany company;
  plat::qb::CompanyControl& control = company.Control();
  std::string item = control.KeyOf("ItemInventory", "Espresso Machine");
  Answer before(
      company.Ask("<ItemInventoryQueryRq><ListID>" + item + "</ListID></ItemInventoryQueryRq>"));
  Answer adjusted(
      company.Ask(Tag("InventoryAdjustmentAddRq",
                      Tag("InventoryAdjustmentAdd",
                          Ref("AccountRef", "Cost of Goods Sold") +
                              Tag("InventoryAdjustmentLineAdd",
                                  RefId("ItemRef", item) +
                                      Tag("QuantityAdjustment", Tag("NewQuantity", "4.5")))))));
  ASSERT_EQ(adjusted.Status(0), 0) << adjusted.Attribute(0, "statusMessage");
  // The difference is the new quantity less the old one: 4.5 less the 7 on hand gives -2.5.
  EXPECT_EQ(At(FirstRet(adjusted), "InventoryAdjustmentLineRet/QuantityDifference"), "-2.5");
  Answer after(
      company.Ask("<ItemInventoryQueryRq><ListID>" + item + "</ListID></ItemInventoryQueryRq>"));
  EXPECT_EQ(At(FirstRet(after), "QuantityOnHand"), "4.5");
  // An unchanged edit sequence means that one read before the adjustment is not outdated by it.
  EXPECT_EQ(At(FirstRet(after), "EditSequence"), At(FirstRet(before), "EditSequence"));
}

// Totals are made from the lines whenever a transaction is stored: the subtotal sums the line
// amounts (a group by its lines, a subtotal item's line not at all), the total adds the tax the
// transaction holds, and an invoice's balance is the total less the payments applied.
TEST_F(ChangeTest, TransactionTotalsAreMadeFromTheLinesWheneverATransactionIsStored) {
  SimCompany company;
  plat::qb::CompanyControl& control = company.Control();
  auto line = [](const char* item, const char* amount) {
    return Tag("InvoiceLineAdd", Ref("ItemRef", item) + Tag("Amount", amount));
  };
  // 700.00 + 15.00 - 35.75 makes 679.25. The subtotal item's line is sent as 715.01, a cent off
  // the true 715.00, so a total that took it in any way would show the difference.
  Answer added(company.Ask(
      Tag("InvoiceAddRq",
          Tag("InvoiceAdd", Ref("CustomerRef", "Euro Shop \xE2\x82\xAC") +
                                line("Grinder", "700.00") + line("Delivery", "15.00") +
                                line("Subtotal", "715.01") + line("Loyalty 5%", "-35.75")))));
  ASSERT_EQ(added.Status(0), 0) << added.Attribute(0, "statusMessage");
  const std::string invoice = At(FirstRet(added), "TxnID");
  // Writes the totals that are present in a fixed order, each followed by a space. An absent
  // element is left out, so the text also shows which totals a kind has: an invoice has no
  // TotalAmount.
  const auto totals = [&](const std::string& query) {
    Answer answer(company.Ask(query));
    const Element* ret = FirstRet(answer);
    std::string text;
    for (const char* name : {"Subtotal", "TotalAmount", "AppliedAmount", "BalanceRemaining",
                             "IsPaid", "CreditRemaining"}) {
      if (ret != nullptr && !At(ret, name).empty())
        text += std::string(name) + "=" + At(ret, name) + " ";
    }
    return text;
  };
  const std::string byId = "<InvoiceQueryRq><TxnID>" + invoice + "</TxnID></InvoiceQueryRq>";
  EXPECT_EQ(totals(byId),
            "Subtotal=679.25 AppliedAmount=0.00 BalanceRemaining=679.25 IsPaid=false ");

  // Changed from outside: a line's amount, the tax, the payments applied (negative or not).
  struct Step {
    const char* path;
    const char* value;
    const char* expected;
  };
  // The steps build on each other. The first changes the first line: 800.00 + 15.00 - 35.75 =
  // 779.25. The tax makes it 818.21, and payments of 800.00 leave 18.21. The last gives the
  // payment without a minus sign, and it is still answered as negative.
  const Step steps[] = {
      {"InvoiceLineRet/Amount", "800.00",
       "Subtotal=779.25 AppliedAmount=0.00 BalanceRemaining=779.25 IsPaid=false "},
      {"Tax1Total", "38.96",
       "Subtotal=779.25 AppliedAmount=0.00 BalanceRemaining=818.21 IsPaid=false "},
      {"AppliedAmount", "-800.00",
       "Subtotal=779.25 AppliedAmount=-800.00 BalanceRemaining=18.21 IsPaid=false "},
      {"AppliedAmount", "818.21",
       "Subtotal=779.25 AppliedAmount=-818.21 BalanceRemaining=0.00 IsPaid=true "},
  };
  for (const Step& step : steps) {
    std::string error;
    // Each edit touches one element; the subtotal, balance and paid mark that follow must be
    // worked out anew by the company.
    ASSERT_TRUE(control.EditSilently(invoice, step.path, step.value, &error)) << error;
    EXPECT_EQ(totals(byId), step.expected) << step.path;
  }

  // The fixture's transactions: the invoice's bundle counts by its lines, a discount subtracts.
  struct Stored {
    const char* kind;
    const char* number;
    const char* expected;
  };
  // The kinds hold different totals: a credit memo has the credit left instead of a balance, and a
  // purchase order a total alone. The amounts follow the fixture's lines and must change with
  // them.
  const Stored stored[] = {
      {"Invoice", "INV-1001",
       "Subtotal=3187.25 AppliedAmount=0.00 BalanceRemaining=3187.25 IsPaid=false "},
      {"Invoice", "INV-0990",
       "Subtotal=50.00 AppliedAmount=0.00 BalanceRemaining=50.00 IsPaid=false "},
      {"CreditMemo", "CM-5", "Subtotal=15.00 TotalAmount=15.00 CreditRemaining=15.00 "},
      {"Estimate", "EST-77", "Subtotal=2700.00 TotalAmount=2700.00 "},
      {"PurchaseOrder", "PO-12", "TotalAmount=3000.00 "},
  };
  for (const Stored& object : stored) {
    const std::string kind = object.kind;
    // Asked by reference number, since these objects come from the fixture and their keys are not
    // at hand here.
    EXPECT_EQ(totals("<" + kind + "QueryRq><RefNumber>" + object.number + "</RefNumber></" + kind +
                     "QueryRq>"),
              object.expected)
        << object.number;
  }
}

}  // namespace
