/*
 * Turns requests, fixture objects and single edits into stored objects of the simulated company.
 * Adds are renamed to the answer's shape, have their references resolved, are placed in their
 * hierarchy and checked for a unique name, and only then get keys, times and totals and are
 * inserted. Changes work on a clone of the stored answer, which Revise puts through the same
 * checks before it takes the object's place. The order matters throughout: later steps look
 * elements up by their answer names and read the ListID that reference resolution has filled in. A
 * refusal from any check leaves the stored objects as they were.
 */
#include "platform/qb/plat_qb_objects.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace plat::qb {

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

Refusal Refuse(int32_t code, std::string message) {
  return Refusal{code, std::move(message)};
}

// Renames a request aggregate's "...Add" elements to the answer's "...Ret" ones where the
// answer has them, and leaves out what the answer's shape does not know.
void ToAnswerShape(Element& element, const ShapeNode& shape) {
  // The next sibling is fetched first because the current child may be deleted below.
  for (Element* child = element.FirstChild(); child != nullptr;) {
    Element* next = child->NextSibling();
    std::string_view name = NameOf(*child);
    const ShapeNode* node = shape.Child(name);
    // The rename is tried only when the shape does not know the name as it stands: InvoiceLineAdd
    // becomes InvoiceLineRet if the shape has that child, and is otherwise dropped with its whole
    // subtree.
    if (node == nullptr && EndsWith(name, "Add")) {
      std::string answerName = std::string(name.substr(0, name.size() - 3)) + "Ret";
      node = shape.Child(answerName);
      if (node != nullptr) child->SetName(ToNx(answerName));
    }
    if (node == nullptr) {
      delete element.RemoveChild(child);
    } else if (node->type == kAgg) {
      ToAnswerShape(*child, *node);
    }
    child = next;
  }
}

// Colons are refused because PlaceInHierarchy joins the levels of a full name with them; a name
// holding one could not be told from a parent and child.
Refusal CheckName(const Kind& kind, const Element& ret) {
  const Element* name = ChildNamed(ret, kind.nameElement);
  if (name == nullptr || TextOf(*name).empty()) {
    return Refuse(kStatusValueRefused,
                  "The element " + kind.retName + "/" + kind.nameElement + " is missing.");
  }
  if (TextOf(*name).find(':') != std::string_view::npos) {
    return Refuse(kStatusValueRefused, "The name \"" + std::string(TextOf(*name)) + "\" of " +
                                           kind.name + " may not hold a colon.");
  }
  return Refusal();
}

bool IsTargetOf(const std::vector<const Kind*>& targets, const StoredObject& object) {
  return std::find(targets.begin(), targets.end(), object.kind) != targets.end();
}

// Resolves one reference in place. A ListID takes precedence and FullName is used only without
// one; a reference with neither is removed from its parent. The object found must be of a kind the
// reference may name.
Refusal ResolveReference(CompanyData& data, const Kind& owner, Element& parent, Element& ref,
                         const ShapeNode& shape, const std::string& path) {
  std::string refName(NameOf(ref));
  std::vector<const Kind*> targets = ReferenceTargets(data.Kinds(), owner, refName);
  const Element* listIdElement = ChildNamed(ref, "ListID");
  std::string listId = ChildText(ref, "ListID");
  std::string fullName = ChildText(ref, "FullName");
  // An element that is present but empty is a case of its own: it is refused, or dropped so that
  // FullName can decide, depending on the switch.
  if (listIdElement != nullptr && listId.empty()) {
    if (data.switches.refuseEmptyListId) {
      return Refuse(kStatusBadReference, "The reference " + path + " has an empty ListID.");
    }
    RemoveChildren(ref, "ListID");
  }
  StoredObject* object = nullptr;
  if (!listId.empty()) {
    object = data.Find(listId);
    if (object == nullptr || !IsTargetOf(targets, *object)) {
      // With reference checks switched off, an unresolved reference stays exactly as it was given.
      if (!data.switches.checkReferences) return Refusal();
      return Refuse(kStatusBadReference, "There is an invalid reference to " + refName + " \"" +
                                             listId + "\" in " + path + ".");
    }
  } else if (!fullName.empty()) {
    object = data.FindByName(targets, fullName);
    if (object == nullptr) {
      if (!data.switches.checkReferences) return Refusal();
      return Refuse(kStatusBadReference, "There is an invalid reference to " + refName +
                                             " named \"" + fullName + "\" in " + path + ".");
    }
  } else {
    delete parent.RemoveChild(&ref);  // a reference to nothing is no reference
    return Refusal();
  }
  // Both parts are written from the object found, so a FullName that disagrees with the ListID is
  // replaced and one given by name alone gains its key.
  SetChildText(ref, shape, "ListID", object->key);
  SetChildText(ref, shape, "FullName", object->indexedName);
  return Refusal();
}

// Walks the nested aggregates and resolves each reference in them, stopping at the first refusal.
// The path grows on the way down and serves only the messages.
Refusal CompleteIn(CompanyData& data, const Kind& owner, Element& aggregate, const ShapeNode& shape,
                   const std::string& path) {
  for (Element* child = aggregate.FirstChild(); child != nullptr;) {
    // ResolveReference may delete the child, so its sibling has to be read before.
    Element* next = child->NextSibling();
    const ShapeNode* node = shape.Child(NameOf(*child));
    if (node != nullptr && node->type == kAgg) {
      std::string childPath = path + "/" + std::string(NameOf(*child));
      // The name alone is not enough: an aggregate counts as a reference only if its shape also
      // has a ListID, and is descended into otherwise.
      bool reference = EndsWith(node->name, "Ref") && node->Child("ListID") != nullptr;
      Refusal refusal = reference
                            ? ResolveReference(data, owner, aggregate, *child, *node, childPath)
                            : CompleteIn(data, owner, *child, *node, childPath);
      if (refusal) return refusal;
    }
    child = next;
  }
  return Refusal();
}

// Sets FullName and Sublevel from the parent; answers the object's name in its scope.
Refusal PlaceInHierarchy(CompanyData& data, const Kind& kind, Element& ret,
                         const StoredObject* self, std::string* scopeName) {
  std::string name = ChildText(ret, kind.nameElement);
  std::string fullName = name;
  if (kind.hasParent) {
    int64_t sublevel = 0;
    const Element* parentRef = ChildNamed(ret, "ParentRef");
    if (parentRef != nullptr) {
      // Reads the ListID that ResolveReference has written, so CompleteIn must run before this
      // even when the parent was given by name.
      std::string parentKey = ChildText(*parentRef, "ListID");
      const StoredObject* parent = data.Find(parentKey);
      if (parent == nullptr || parent->kind != &kind) {
        return Refuse(kStatusBadReference, "There is an invalid reference to ParentRef \"" +
                                               parentKey + "\" in " + kind.retName + ".");
      }
      // Only an object already stored can have others below it. Moving it under itself or one of
      // them would make a cycle in the tree.
      if (self != nullptr) {
        std::vector<StoredObject*> below = data.Descendants(*self);
        if (parent == self || std::find(below.begin(), below.end(), parent) != below.end()) {
          return Refuse(kStatusValueRefused, "The element " + kind.retName +
                                                 "/ParentRef names the object itself "
                                                 "or one below it.");
        }
      }
      // Under a parent "A:B" with Sublevel 1, the name "C" becomes "A:B:C" with Sublevel 2.
      fullName = parent->indexedName + ":" + name;
      sublevel = std::strtoll(ChildText(*parent->ret, "Sublevel").c_str(), nullptr, 10) + 1;
    }
    SetChildText(ret, *kind.ret, "Sublevel", std::to_string(sublevel));
  }
  if (kind.hasFullName) SetChildText(ret, *kind.ret, "FullName", fullName);
  *scopeName = kind.hasFullName ? fullName : name;
  return Refusal();
}

// Finding the object itself as holder is no clash, which lets a change that keeps the name pass;
// self is null for an object not stored yet.
Refusal CheckUnique(const CompanyData& data, const Kind& kind, const std::string& scopeName,
                    const StoredObject* self) {
  const StoredObject* holder = data.NameHolder(kind, scopeName);
  if (holder != nullptr && holder != self) {
    return Refuse(kStatusNameInUse,
                  "The name \"" + scopeName + "\" of the list element is already in use.");
  }
  return Refusal();
}

// Accepts 1 to 36 characters of digits, capital A to F and hyphens; small letters are refused.
bool IsKeyText(std::string_view key) {
  return !key.empty() && key.size() <= 36 && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-';
  });
}

// Makes what is missing (or, for an Add, all) of a generated element.
void Generate(Element& element, const ShapeNode& shape, std::string_view name, bool always,
              const std::string& value) {
  // An element the kind's shape lacks is skipped silently, so callers can ask for IsActive or
  // TxnNumber without knowing the kind.
  if (shape.Child(name) == nullptr) return;
  if (always || ChildText(element, name).empty()) SetChildText(element, shape, name, value);
}

// Gives ids to the lines named in the kind's lineNames and to the lines inside a group. With
// always, ids that came with the object are replaced too; without it only the missing ones are
// made.
void GenerateLineIds(CompanyData& data, const Kind& kind, Element& ret, bool always) {
  for (Element* line = ret.FirstChild(); line != nullptr; line = line->NextSibling()) {
    const ShapeNode* node = kind.ret->Child(NameOf(*line));
    if (node == nullptr || std::find(kind.lineNames.begin(), kind.lineNames.end(), node->name) ==
                               kind.lineNames.end()) {
      continue;
    }
    if (node->Child("TxnLineID") != nullptr && (always || ChildText(*line, "TxnLineID").empty())) {
      SetChildText(*line, *node, "TxnLineID", data.NewKey());
    }
    // The lines of a line group.
    for (Element* inner = line->FirstChild(); inner != nullptr; inner = inner->NextSibling()) {
      const ShapeNode* innerNode = node->Child(NameOf(*inner));
      if (innerNode != nullptr && innerNode->Child("TxnLineID") != nullptr &&
          EndsWith(innerNode->name, "LineRet") &&
          (always || ChildText(*inner, "TxnLineID").empty())) {
        SetChildText(*inner, *innerNode, "TxnLineID", data.NewKey());
      }
    }
  }
}

// Quantities of inventory adjustments, in hundred-thousandths.
bool ParseQuantity(std::string_view text, int64_t* value) {
  // Works in whole units of 0.00001 to avoid floating point: "-2.5" gives -250000. An empty text
  // is zero, and on failure value is left untouched.
  if (text.empty()) {
    *value = 0;
    return true;
  }
  bool negative = text[0] == '-';
  if (negative || text[0] == '+') text.remove_prefix(1);
  int64_t whole = 0;
  int64_t fraction = 0;
  int digits = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] != '.'; ++i) {
    // The bound is tested before each digit is added, so whole stays near 10^12 at most, and
    // multiplied by 100000 it still fits in 64 bits.
    if (text[i] < '0' || text[i] > '9' || whole > 100000000000LL) return false;
    whole = whole * 10 + (text[i] - '0');
  }
  if (i < text.size()) ++i;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    // Digits after the fifth are checked but dropped, not rounded.
    if (digits < 5) {
      fraction = fraction * 10 + (text[i] - '0');
      ++digits;
    }
  }
  // Pads a short fraction to five places: ".5" has fraction 5 after one digit and ends as 50000.
  for (; digits < 5; ++digits) fraction *= 10;
  *value = (whole * 100000 + fraction) * (negative ? -1 : 1);
  return true;
}

// The reverse of ParseQuantity without needless zeros: 250000 gives "2.5" and 300000 gives "3".
std::string QuantityText(int64_t value) {
  char text[48];
  int64_t magnitude = value < 0 ? -value : value;
  // The sign is written separately because the whole part of -50000 is 0 and would lose it; the
  // result is "-0.5". The point also stops the removal of zeros, so "10.00000" ends as "10".
  std::snprintf(text, sizeof text, "%s%" PRId64 ".%05" PRId64, value < 0 ? "-" : "",
                magnitude / 100000, magnitude % 100000);
  std::string out(text);
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

// A ListID that is not an item's gives null without a second try by FullName. The name is searched
// among the item kinds only.
StoredObject* FindItem(CompanyData& data, const Element& itemRef) {
  std::string listId = ChildText(itemRef, "ListID");
  if (!listId.empty()) {
    StoredObject* item = data.Find(listId);
    return item != nullptr && item->kind->isItem ? item : nullptr;
  }
  std::vector<const Kind*> items;
  for (const Kind* kind : data.Kinds().All()) {
    if (kind->isItem) items.push_back(kind);
  }
  return data.FindByName(items, ChildText(itemRef, "FullName"));
}

// An inventory adjustment's lines as the answer has them (QuantityDifference and
// ValueDifference against the item's quantity and value on hand); the quantities the items are
// to get once the adjustment is stored.
Refusal AdjustmentLines(CompanyData& data, Element& ret,
                        std::map<std::string, int64_t>* newQuantities) {
  for (Element* line = ret.FirstChild(); line != nullptr; line = line->NextSibling()) {
    // The lines still carry their request name, so this has to run before AddObject renames them.
    if (NameOf(*line) != "InventoryAdjustmentLineAdd") continue;
    const Element* itemRef = ChildNamed(*line, "ItemRef");
    StoredObject* item = itemRef != nullptr ? FindItem(data, *itemRef) : nullptr;
    int64_t onHand = 0;
    // The result is ignored on purpose of the default: ParseQuantity writes nothing when it fails,
    // so an unreadable quantity counts as 0 on hand.
    if (item != nullptr) ParseQuantity(ChildText(*item->ret, "QuantityOnHand"), &onHand);
    int64_t difference = 0;
    const Element* quantity = ChildNamed(*line, "QuantityAdjustment");
    const Element* value = ChildNamed(*line, "ValueAdjustment");
    const Element* source = quantity != nullptr ? quantity : value;
    if (source != nullptr) {
      int64_t amount = 0;
      // NewQuantity is a target and QuantityDifference a change: with 5 on hand, a NewQuantity of
      // 12 gives a difference of 7, while a QuantityDifference of -3 is used as it is.
      bool isNew = ChildNamed(*source, "NewQuantity") != nullptr;
      std::string text =
          isNew ? ChildText(*source, "NewQuantity") : ChildText(*source, "QuantityDifference");
      if (!ParseQuantity(text, &amount)) {
        return Refuse(kStatusValueRefused,
                      "The quantity \"" + text + "\" of InventoryAdjustmentLineAdd is too large.");
      }
      difference = isNew ? amount - onHand : amount;
    }
    if (item != nullptr) (*newQuantities)[item->key] = onHand + difference;
    // These are appended at the end of the line; SortByShape in AddObject moves them to their
    // place.
    line->AddChild(NewElement("QuantityDifference", QuantityText(difference)).release());
    line->AddChild(NewElement("ValueDifference", "0.00").release());
  }
  return Refusal();
}

// --- Totals ---------------------------------------------------------------------------------

// An amount in cents, rounded half away from zero; an empty or unreadable text counts as
// nothing.
int64_t AmountOf(std::string_view text) {
  int64_t value = 0;
  if (!ParseQuantity(text, &value)) return 0;
  // One cent is 1000 units. Rounding the magnitude and restoring the sign afterwards treats both
  // signs alike: "2.345" is 234500 units and gives 235, "-2.345" gives -235.
  const int64_t cents = ((value < 0 ? -value : value) + 500) / 1000;
  return value < 0 ? -cents : cents;
}

// As in QuantityText, the sign is kept apart from the digits, so -5 cents gives "-0.05".
std::string MoneyText(int64_t cents) {
  const int64_t magnitude = cents < 0 ? -cents : cents;
  char text[48];
  std::snprintf(text, sizeof text, "%s%" PRId64 ".%02" PRId64, cents < 0 ? "-" : "",
                magnitude / 100, magnitude % 100);
  return text;
}

bool IsSubtotalLine(CompanyData& data, const Element& line) {
  const Element* itemRef = ChildNamed(line, "ItemRef");
  const StoredObject* item = itemRef != nullptr ? FindItem(data, *itemRef) : nullptr;
  return item != nullptr && item->kind->name == "ItemSubtotal";
}

// The sum of a transaction's line amounts: a line group counts its lines (its TotalAmount when
// it has none); a subtotal item's line only shows the sum of the lines above it and adds
// nothing.
int64_t LinesTotal(CompanyData& data, const Kind& kind, const Element& ret) {
  // For lines of 10.00 and 20.00, a subtotal item's line showing 30.00 and a line of 5.00, the
  // total is 35.00.
  int64_t total = 0;
  for (const Element* line = ret.FirstChild(); line != nullptr; line = line->NextSibling()) {
    const std::string_view name = NameOf(*line);
    // The names are compared in their answer form, so a line still named as in a request would not
    // be counted.
    if (std::find(kind.lineNames.begin(), kind.lineNames.end(), name) == kind.lineNames.end()) {
      continue;
    }
    if (!EndsWith(name, "LineGroupRet")) {
      if (!IsSubtotalLine(data, *line)) total += AmountOf(ChildText(*line, "Amount"));
      continue;
    }
    bool hasLines = false;
    int64_t group = 0;
    for (const Element* inner = line->FirstChild(); inner != nullptr;
         inner = inner->NextSibling()) {
      if (!EndsWith(NameOf(*inner), "LineRet")) continue;
      // Set for any inner line, even a subtotal, so that a group whose lines add up to zero does
      // not fall back to its TotalAmount.
      hasLines = true;
      if (!IsSubtotalLine(data, *inner)) group += AmountOf(ChildText(*inner, "Amount"));
    }
    total += hasLines ? group : AmountOf(ChildText(*line, "TotalAmount"));
  }
  return total;
}

// The payments and credits applied to an invoice, as a negative amount: those its links to
// payments and credit memos carry, else what it holds already.
int64_t AppliedToInvoice(const Element& ret) {
  // Kept apart from the sum so that links amounting to zero still take precedence over the
  // AppliedAmount already held.
  bool linked = false;
  int64_t applied = 0;
  for (const Element* link = ret.FirstChild(); link != nullptr; link = link->NextSibling()) {
    if (NameOf(*link) != "LinkedTxn") continue;
    const std::string type = ChildText(*link, "TxnType");
    if (type != "ReceivePayment" && type != "CreditMemo") continue;
    linked = true;
    const int64_t amount = AmountOf(ChildText(*link, "Amount"));
    // The sign of a link's amount does not matter: links of 30.00 and -20.00 give -50.00.
    applied -= amount < 0 ? -amount : amount;
  }
  if (linked) return applied;
  const int64_t held = AmountOf(ChildText(ret, "AppliedAmount"));
  return held < 0 ? held : -held;
}

// The totals the company keeps on a transaction with lines, made again from the lines whenever
// the transaction is stored: Subtotal, the sum of the line amounts; TotalAmount, the subtotal
// and the tax totals the transaction holds; on an invoice AppliedAmount (payments and credits
// applied, negative), BalanceRemaining (the total less what was applied) and IsPaid; on a
// credit memo CreditRemaining (no credit is applied here, so the whole total). Elements the
// kind's shape does not know are left out.
void MakeTotals(CompanyData& data, const Kind& kind, Element& ret) {
  // Needs the answer's line names and the final lines, so callers run it after renaming or
  // merging. Kinds without lines, or whose shape has neither Subtotal nor TotalAmount, are left as
  // they are.
  if (!kind.transaction || kind.lineNames.empty()) return;
  const ShapeNode& shape = *kind.ret;
  if (shape.Child("Subtotal") == nullptr && shape.Child("TotalAmount") == nullptr) return;
  const int64_t subtotal = LinesTotal(data, kind, ret);
  int64_t total = subtotal;
  // Tax is taken from what the transaction holds and not calculated; an absent total adds nothing.
  for (const char* tax : {"Tax1Total", "Tax2Total", "SalesTaxTotal"}) {
    total += AmountOf(ChildText(ret, tax));
  }
  auto set = [&](std::string_view name, const std::string& value) {
    if (shape.Child(name) != nullptr) SetChildText(ret, shape, name, value);
  };
  set("Subtotal", MoneyText(subtotal));
  set("TotalAmount", MoneyText(total));
  // The presence of this element in the shape is what selects the invoice rules.
  if (shape.Child("BalanceRemaining") != nullptr) {
    const int64_t applied = AppliedToInvoice(ret);
    // The applied amount is negative, so it is added: a total of 113.00 with -50.00 applied leaves
    // 63.00, and IsPaid is true only at exactly zero.
    const int64_t balance = total + applied;
    set("AppliedAmount", MoneyText(applied));
    set("BalanceRemaining", MoneyText(balance));
    set("IsPaid", balance == 0 ? "true" : "false");
  }
  set("CreditRemaining", MoneyText(total));
}

// Replaces the stored elements with the Mod's, down to the leaves of nested aggregates.
void Merge(Element& stored, const Element& mod, const ShapeNode& shape, bool top) {
  // Names whose stored repeats were already cleared during this call. The first repeat in the Mod
  // removes all stored ones and later ones are appended; without this list each would remove the
  // one before it.
  std::vector<std::string> replacedRepeats;
  for (const Element* child = mod.FirstChild(); child != nullptr; child = child->NextSibling()) {
    std::string name(NameOf(*child));
    // Skipped at the top only, where they identify the object and its revision. Further down a
    // ListID is part of a reference and has to be merged.
    if (top && (name == "ListID" || name == "EditSequence")) continue;
    if (shape.Child(name) == nullptr && EndsWith(name, "Mod")) {
      name = name.substr(0, name.size() - 3);
    }
    const ShapeNode* node = shape.Child(name);
    if (node == nullptr) continue;  // an element only a Mod has
    if (node->group != 0) {
      // Another member of the same alternatives gives way.
      for (const ShapeNode& other : shape.children) {
        if (other.group == node->group && other.name != node->name) {
          RemoveChildren(stored, other.name);
        }
      }
    }
    // The Mod belongs to the caller and stays unchanged; what enters the stored tree is a renamed
    // copy.
    ElementPtr copy(child->Clone());
    copy->SetName(ToNx(name));
    if (node->maxCount > 1) {
      if (std::find(replacedRepeats.begin(), replacedRepeats.end(), name) ==
          replacedRepeats.end()) {
        RemoveChildren(stored, name);
        replacedRepeats.push_back(name);
      }
      stored.AddChild(copy.release());
      continue;
    }
    Element* existing = ChildNamed(stored, name);
    // References are replaced whole and not merged. Otherwise a Mod giving only a new FullName
    // would keep the old ListID, which ResolveReference prefers, and the change would be lost.
    if (node->type == kAgg && existing != nullptr && !EndsWith(name, "Ref")) {
      Merge(*existing, *copy, *node, false);
      continue;
    }
    RemoveChildren(stored, name);
    stored.AddChild(copy.release());
  }
}

// Rebuilds the full names below an object that was renamed or moved. Each name is made from its
// parent's indexedName, so a parent must be handled and reindexed before its children: with "A"
// now "X", "A:B" becomes "X:B" and then "A:B:C" becomes "X:B:C".
void RenameDescendants(CompanyData& data, StoredObject& object) {
  for (StoredObject* below : data.Descendants(object)) {
    const Element* parentRef = ChildNamed(*below->ret, "ParentRef");
    const StoredObject* parent =
        parentRef != nullptr ? data.Find(ChildText(*parentRef, "ListID")) : nullptr;
    if (parent == nullptr) continue;
    const Kind& kind = *below->kind;
    std::string fullName = parent->indexedName + ":" + ChildText(*below->ret, kind.nameElement);
    SetChildText(*below->ret, *kind.ret, "FullName", fullName);
    // The child's reference also holds the parent's name, which has to follow the new one.
    if (Element* ref = ChildNamed(*below->ret, "ParentRef")) {
      SetChildText(*ref, *kind.ret->Child("ParentRef"), "FullName", parent->indexedName);
    }
    // The switch decides whether a parent's new name counts as a change of the child. If it does,
    // an EditSequence a client read earlier for the child no longer matches in ModFromRequest.
    if (data.switches.renameTouchesChildren) {
      SetChildText(*below->ret, *kind.ret, "EditSequence", data.NewEditSequence());
      SetChildText(*below->ret, *kind.ret, "TimeModified", data.NowText());
    }
    data.Reindex(*below);
  }
}

// Checks a changed copy of a stored object and, when it passes, puts it in the object's place.
Refusal Revise(CompanyData& data, StoredObject& object, ElementPtr working, bool silent) {
  // The object is untouched until every check has passed; a refusal only discards the working
  // copy, which this function owns.
  const Kind& kind = *object.kind;
  if (!kind.nameElement.empty()) {
    if (Refusal refusal = CheckName(kind, *working)) return refusal;
  }
  // References come before the hierarchy, because a new ParentRef may have given only a FullName.
  if (Refusal refusal = CompleteIn(data, kind, *working, *kind.ret, kind.retName)) {
    return refusal;
  }
  std::string scopeName;
  if (!kind.nameElement.empty()) {
    if (Refusal refusal = PlaceInHierarchy(data, kind, *working, &object, &scopeName)) {
      return refusal;
    }
    if (Refusal refusal = CheckUnique(data, kind, scopeName, &object)) return refusal;
  }
  NormalizeBooleans(*working, *kind.ret);
  MakeTotals(data, kind, *working);
  // A silent change keeps the EditSequence, so a client holding it can still send a Mod;
  // TimeModified moves in both cases.
  if (!silent) SetChildText(*working, *kind.ret, "EditSequence", data.NewEditSequence());
  SetChildText(*working, *kind.ret, "TimeModified", data.NowText());
  SortByShape(*working, *kind.ret);
  // Copied before Reindex, which brings indexedName in line with the new content; the comparison
  // below needs the old value.
  std::string oldName = object.indexedName;
  object.ret = std::move(working);
  data.Reindex(object);
  // Runs last because the descendants read the new indexedName of this object.
  if (object.indexedName != oldName) RenameDescendants(data, object);
  return Refusal();
}

}  // namespace

// Chooses the kinds a reference may name: the owner's own kind for ParentRef, then the table, then
// the endings for accounts and tax codes. ItemRef takes each kind marked as an item, and a name no
// rule covers may refer to any kind.
std::vector<const Kind*> ReferenceTargets(const KindTable& kinds, const Kind& owner,
                                          std::string_view reference) {
  if (reference == "ParentRef") return {&owner};
  struct Target {
    const char* reference;
    const char* kinds;
  };
  static const Target kTargets[] = {
      {"CustomerRef", "Customer"},
      {"ShipToEntityRef", "Customer|Vendor"},
      {"EntityRef", "Customer|Vendor"},
      {"SalesRepEntityRef", "Customer|Vendor"},
      {"VendorRef", "Vendor"},
      {"PrefVendorRef", "Vendor"},
      {"TaxVendorRef", "Vendor"},
      {"ItemGroupRef", "ItemGroup"},
      {"ClassRef", "Class"},
      {"TermsRef", "StandardTerms|DateDrivenTerms"},
      {"SalesRepRef", "SalesRep"},
      {"ShipMethodRef", "ShipMethod"},
      {"CustomerMsgRef", "CustomerMsg"},
      {"CustomerTypeRef", "CustomerType"},
      {"VendorTypeRef", "VendorType"},
      {"JobTypeRef", "JobType"},
      {"PaymentMethodRef", "PaymentMethod"},
      {"PreferredPaymentMethodRef", "PaymentMethod"},
      {"ItemSalesTaxRef", "ItemSalesTax|ItemSalesTaxGroup"},
  };
  // The bars on both sides make the search match whole names, so "|Customer|" is not found in
  // "|CustomerType|".
  std::string wanted;
  for (const Target& target : kTargets) {
    if (reference == target.reference) wanted = std::string("|") + target.kinds + "|";
  }
  if (wanted.empty() && EndsWith(reference, "AccountRef")) wanted = "|Account|";
  if (wanted.empty() && (EndsWith(reference, "TaxCodeRef") || reference == "TaxCodeForSaleRef" ||
                         reference == "TaxCodeForPurchaseRef")) {
    wanted = "|TaxCode|SalesTaxCode|";
  }
  std::vector<const Kind*> targets;
  for (const Kind* kind : kinds.All()) {
    bool item = reference == "ItemRef" && kind->isItem;
    // The last condition is the open case: without a rule, every kind is a target, and ItemRef is
    // kept out of it so that it stays limited to items.
    if (item || (!wanted.empty() && wanted.find("|" + kind->name + "|") != std::string::npos) ||
        (wanted.empty() && reference != "ItemRef")) {
      targets.push_back(kind);
    }
  }
  return targets;
}

Refusal CompleteReferences(CompanyData& data, const Kind& owner, Element& aggregate,
                           const ShapeNode& shape) {
  return CompleteIn(data, owner, aggregate, shape, std::string(NameOf(aggregate)));
}

// Takes ownership of ret and stores it if all checks pass. The last refusal comes before the first
// NewKey, so a refused object draws no key, EditSequence or transaction number.
Refusal AddObject(CompanyData& data, const Kind& kind, ElementPtr ret, Completion completion,
                  StoredObject** stored) {
  *stored = nullptr;
  // A new object gets fresh keys, times and numbers even if it brought its own; otherwise present
  // values are kept and only the gaps filled.
  bool always = completion == Completion::kNew;
  ret->SetName(ToNx(kind.retName));
  // Comes first because all steps below look children up by the answer's names.
  ToAnswerShape(*ret, *kind.ret);
  NormalizeBooleans(*ret, *kind.ret);
  if (!kind.nameElement.empty()) {
    if (Refusal refusal = CheckName(kind, *ret)) return refusal;
  }
  if (Refusal refusal = CompleteIn(data, kind, *ret, *kind.ret, kind.retName)) return refusal;
  std::string scopeName;
  if (!kind.nameElement.empty()) {
    if (Refusal refusal = PlaceInHierarchy(data, kind, *ret, nullptr, &scopeName)) return refusal;
    if (Refusal refusal = CheckUnique(data, kind, scopeName, nullptr)) return refusal;
  }
  std::string key = ChildText(*ret, kind.KeyElement());
  // Only a key that came with the object needs this check; it must have the right form and not
  // belong to another object.
  if (!always && !key.empty() && (!IsKeyText(key) || data.Find(key) != nullptr)) {
    return Refuse(kStatusValueRefused, "The key \"" + key + "\" of " + kind.retName +
                                           " is not a key of this company or is in use.");
  }
  std::string now = data.NowText();
  if (always || key.empty()) SetChildText(*ret, *kind.ret, kind.KeyElement(), data.NewKey());
  Generate(*ret, *kind.ret, "TimeCreated", always, now);
  Generate(*ret, *kind.ret, "TimeModified", always, now);
  Generate(*ret, *kind.ret, "EditSequence", always, data.NewEditSequence());
  // Here and for TxnDate a given value is kept even on a new object, since the sender may choose
  // it.
  Generate(*ret, *kind.ret, "IsActive", false, "true");
  if (kind.transaction) {
    Generate(*ret, *kind.ret, "TxnNumber", always, data.NewTxnNumber());
    Generate(*ret, *kind.ret, "TxnDate", false, data.TodayText());
    GenerateLineIds(data, kind, *ret, always);
    // Runs after the references are resolved, since recognising a subtotal line means finding its
    // item.
    MakeTotals(data, kind, *ret);
  }
  SortByShape(*ret, *kind.ret);
  *stored = data.Insert(kind, std::move(ret));
  return Refusal();
}

// Serves an Add request. Elements that cannot be served are refused by name at the start, before
// anything is stored, where ToAnswerShape might have dropped them without a word.
Refusal AddFromRequest(CompanyData& data, const Kind& kind, const Element& add,
                       StoredObject** stored) {
  *stored = nullptr;
  for (const Element* child = add.FirstChild(); child != nullptr; child = child->NextSibling()) {
    std::string_view name = NameOf(*child);
    if (EndsWith(name, "LineGroupAdd") || name == "AppliedToTxnAdd") {
      return Refuse(kStatusNotSupported, "The element " + std::string(NameOf(add)) + "/" +
                                             std::string(name) +
                                             " is not served by the simulated company.");
    }
  }
  // The request element stays as it was sent; the lines are changed and renamed on the clone.
  ElementPtr ret(add.Clone());
  std::map<std::string, int64_t> newQuantities;
  if (kind.name == "InventoryAdjustment") {
    if (Refusal refusal = AdjustmentLines(data, *ret, &newQuantities)) return refusal;
  }
  // The items' quantities are written only after this succeeds, so a refused adjustment leaves the
  // stock unchanged.
  if (Refusal refusal = AddObject(data, kind, std::move(ret), Completion::kNew, stored)) {
    return refusal;
  }
  // The quantities on hand change silently: no new EditSequence for the items.
  for (const auto& [key, quantity] : newQuantities) {
    StoredObject* item = data.Find(key);
    // An adjustment line may name an item of a kind that keeps no quantity; such an item is left
    // alone.
    if (item != nullptr && item->kind->ret->Child("QuantityOnHand") != nullptr) {
      SetChildText(*item->ret, *item->kind->ret, "QuantityOnHand", QuantityText(quantity));
      data.Reindex(*item);
    }
  }
  return Refusal();
}

// Finds the object by its key, requires the same kind, and merges the Mod into a clone that Revise
// then checks and stores.
Refusal ModFromRequest(CompanyData& data, const Kind& kind, const Element& mod,
                       StoredObject** stored) {
  *stored = nullptr;
  std::string key = ChildText(mod, kind.KeyElement());
  StoredObject* object = data.Find(key);
  if (object == nullptr || object->kind != &kind) {
    return Refuse(kStatusUnknownObject, "The object " + std::string(kind.KeyElement()) + " \"" +
                                            key + "\" of " + std::string(NameOf(mod)) +
                                            " cannot be found.");
  }
  std::string editSequence = ChildText(mod, "EditSequence");
  // The Mod must carry the current EditSequence. If the object has been given a new one since the
  // client read it, the Mod is refused instead of overwriting that change.
  if (editSequence != ChildText(*object->ret, "EditSequence")) {
    return Refuse(kStatusOutdatedEditSequence,
                  "The edit sequence \"" + editSequence + "\" is out of date.");
  }
  ElementPtr working(object->ret->Clone());
  Merge(*working, mod, *kind.ret, true);
  if (Refusal refusal = Revise(data, *object, std::move(working), false)) return refusal;
  *stored = object;
  return Refusal();
}

// Sets one value by its path below the object, such as "BillAddress/City", or removes it when
// value is empty. The edit is made on a clone, so a path refused halfway leaves the object
// unchanged, including aggregates made on the way.
Refusal EditObject(CompanyData& data, StoredObject& object, std::string_view path,
                   std::string_view value, bool silent, bool checked) {
  const Kind& kind = *object.kind;
  ElementPtr working(object.ret->Clone());
  Element* element = working.get();
  const ShapeNode* shape = kind.ret;
  std::string_view rest = path;
  while (true) {
    size_t slash = rest.find('/');
    std::string_view step = rest.substr(0, slash);
    const ShapeNode* node = shape->Child(step);
    // The key element is refused at every level, not only the top: for a kind keyed by ListID,
    // "ParentRef/ListID" cannot be edited either.
    if (node == nullptr || step == kind.KeyElement()) {
      return Refuse(kStatusValueRefused,
                    "The element " + kind.retName + "/" + std::string(path) + " cannot be edited.");
    }
    if (slash == std::string_view::npos) {
      if (node->type == kAgg) {
        return Refuse(kStatusValueRefused,
                      "The element " + kind.retName + "/" + std::string(path) + " is not a value.");
      }
      if (value.empty()) {
        RemoveChildren(*element, step);
      } else {
        SetChildText(*element, *shape, step, value);
      }
      break;
    }
    Element* next = ChildNamed(*element, step);
    // A missing aggregate on the way is made and put where the shape wants it. The raw pointer is
    // taken first because made is empty after the move.
    if (next == nullptr) {
      ElementPtr made = NewElement(step);
      next = made.get();
      PlaceChild(*element, *shape, std::move(made));
    }
    element = next;
    shape = node;
    // Drops the step and its slash, so "BillAddress/City" leaves "City" for the next round, where
    // the search finds no slash and the walk ends.
    rest.remove_prefix(slash + 1);
  }
  // The loader's own check of a stored object: what it would refuse is never stored.
  CheckOptions options;
  // Stored objects may lack elements the shape calls required, so their absence is no reason to
  // refuse an edit.
  options.skipRequired = true;
  if (checked) {
    if (Refusal refusal = CheckAggregate(*working, *kind.ret, options)) return refusal;
  }
  return Revise(data, object, std::move(working), silent);
}

}  // namespace plat::qb
