/*
 * Holds the checks behind item editing that need the device database but no window. One part turns
 * a comma-separated setting into default account ids, dropping those that don't exist. The other
 * judges whether a chosen item may become the parent of another, walking up from the chosen item
 * to catch a loop and down from the edited item to measure its depth. The answer is a code that
 * AP_ParentRefusalBox turns into a message, and the caller has to look at the status beside it.
 */
#include "Pda/records/AP_ItemRules.h"

#ifdef NX_BUILD_PDA

#include <algorithm>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_StringArray.h"
#include "Pda/core/AP_FullName.h"
#include "datamodel/Schemas.h"

namespace {

constexpr int32_t kAccountTable = 1100;
constexpr int32_t kAccountRecId = 1101;
// Field offsets within the three editable item tables (2900, 3500, 4900).
constexpr int32_t kRecIdOffset = 1;
// Added to the table id, so one walk serves all three tables: 2900 gives parent field 2913, and
// 3500 gives 3513.
constexpr int32_t kParentOffset = 13;

// An id of 0 or less is turned down without a lookup, and a failed lookup counts as a missing
// account.
bool AccountExists(NX_Recordset& accounts, int32_t recId) {
  NX_Status status;
  return recId > 0 && accounts.FindRecId(status, recId) && status.IsGood();
}

// A missing field reads as 0, which the walk up takes as having no parent.
int32_t NumberOf(const NX_FieldValue* value) { return value ? value->GetI32() : 0; }

// How many levels the records below the parent go, walking the parent-reference index; the
// walk ends at the full-name depth limit (damaged data answers that depth).
int32_t SubtreeDepth(NX_Status& status, NX_SchemaTable* table, int32_t parentId, int32_t level) {
  // Also what ends the recursion if damaged parent links form a circle.
  if (level >= AP_FULL_NAME_MAX_DEPTH) return level;
  NX_SchemaField* parentRef = table->FindFieldById(table->GetId() + kParentOffset);
  if (!parentRef) return level;
  NX_FieldValue* wanted = NX_Record::NewValue(parentRef);
  wanted->SetI32(parentId);
  // Each level opens a recordset of its own, so going down into a child doesn't disturb the
  // position among its siblings.
  NX_Recordset children(new NX_Filter(table, new NX_FilterWhereExact(wanted), parentRef->GetId()));
  if (!children.OpenDefault(status)) return level;
  int32_t deepest = level;
  for (; !children.IsBOF() && !children.IsEOF() && status.IsGood(); children.MoveNext(status)) {
    const int32_t childId = NumberOf(children.FieldById(table->GetId() + kRecIdOffset));
    // For an item with one child that has one child itself, the calls run at levels 0, 1 and 2,
    // and the answer is 2.
    deepest = std::max(deepest, SubtreeDepth(status, table, childId, level + 1));
  }
  return deepest;
}

// Whether the chosen record stands below the item (its parents lead to the item).
bool StandsBelow(NX_Status& status, NX_SchemaTable* table, int32_t chosenId, int32_t itemId) {
  const int32_t recIdField = table->GetId() + kRecIdOffset;
  NX_Recordset records(new NX_Filter(table, recIdField));
  if (!records.OpenDefault(status)) return false;
  int32_t at = chosenId;
  // Climbs one parent per step. With parents 9 to 5 to 2 and item 2, the second step finds it. The
  // step limit ends the climb on circular links. The chosen record itself isn't compared, as the
  // caller has already done that.
  for (int32_t steps = 0; at != 0 && steps <= AP_FULL_NAME_MAX_DEPTH; ++steps) {
    if (!records.FindRecId(status, at)) return false;
    at = NumberOf(records.FieldById(table->GetId() + kParentOffset));
    if (at == itemId) return true;
  }
  return false;
}

}  // namespace

std::vector<int32_t> AP_DefaultItemAccounts(const NX_String& setting, int32_t count) {
  // The result has count entries whatever happens below, or none for a negative count, so callers
  // can index it by position.
  std::vector<int32_t> ids(static_cast<size_t>(std::max(count, 0)), 0);
  if (setting.IsEmpty() || ids.empty()) return ids;
  NX_StringArray parts;
  NX_Status split;
  CsvSplit(split, setting.c_str(), -1, ',', parts);  // parts read before a quoting fault stay
  NX_Recordset accounts(new NX_Filter(PdaSchema.FindTableById(kAccountTable), kAccountRecId));
  NX_Status status;
  if (!accounts.OpenDefault(status)) return ids;
  const int32_t read = std::min(count, parts.GetCount());
  for (int32_t i = 0; i < read; ++i) {
    const int32_t id = StringToLong(parts.GetAt(i));
    // A rejected id leaves 0 in its place rather than moving the later ones up: "7,99,8" without
    // an account 99 gives 7, 0, 8.
    if (AccountExists(accounts, id)) ids[static_cast<size_t>(i)] = id;
  }
  return ids;
}

// Runs the tests that need no database first. kAllowed is also the answer when a lookup failed, so
// it counts only together with a good status. The subtree depth stays 0 unless the walk down was
// reached.
AP_ParentCheck AP_CheckItemParent(NX_Status& status, int32_t tableId, int32_t itemRecId,
                                  int32_t chosenTableId, int32_t chosenRecId,
                                  int32_t chosenSublevel, int32_t* subtreeDepth) {
  if (subtreeDepth) *subtreeDepth = 0;
  if (chosenTableId != tableId) return AP_ParentCheck::kOtherKind;
  if (itemRecId != 0 && chosenRecId == itemRecId) return AP_ParentCheck::kItself;
  NX_SchemaTable* table = PdaSchema.FindTableById(tableId);
  if (!table) {
    status.SetDescriptionF("The device database has no item table %ld.",
                           static_cast<long>(tableId));
    return AP_ParentCheck::kAllowed;
  }
  // A parent on the deepest level has no room even for an item without children.
  if (chosenSublevel >= AP_ITEM_MAX_SUBLEVEL) return AP_ParentCheck::kTooDeep;
  // An item not yet stored has id 0 and so no records below it, which makes both walks pointless.
  if (itemRecId == 0) return AP_ParentCheck::kAllowed;
  if (StandsBelow(status, table, chosenRecId, itemRecId)) return AP_ParentCheck::kDescendant;
  if (status.Failed()) return AP_ParentCheck::kAllowed;
  const int32_t depth = SubtreeDepth(status, table, itemRecId, 0);
  if (subtreeDepth) *subtreeDepth = depth;
  if (status.Failed()) return AP_ParentCheck::kAllowed;
  // The item lands one level below its parent and takes its subtree along: parent level 2 and
  // depth 1 give 2 + 1 + 1 = 4, the level its deepest record would have.
  return chosenSublevel + 1 + depth > AP_ITEM_MAX_SUBLEVEL ? AP_ParentCheck::kTooDeep
                                                           : AP_ParentCheck::kAllowed;
}

// The item kind matters only for the kOtherKind text and the name only for kTooDeep; kAllowed
// gives an empty box.
AP_ParentRefusal AP_ParentRefusalBox(AP_ParentCheck check, int32_t itemKind,
                                     const NX_String& chosenName) {
  switch (check) {
    case AP_ParentCheck::kOtherKind:
      return {"Error", itemKind == 1   ? "SubItems must be same type as parent Item."
                       : itemKind == 3 ? "SubItems must be of the same type as parent Item."
                                       : "SubItems must of same type as parent Item."};
    case AP_ParentCheck::kItself:
      return {"Error", "You cannot make an item a subitem of itself."};
    case AP_ParentCheck::kDescendant:
      return {"Error", "You cannot make an item a subitem of one of its subitems."};
    case AP_ParentCheck::kTooDeep:
      return {"No More SubItems", std::string("No more subitems may be added to ") +
                                      chosenName.c_str() + ".  Maximum sublevel has been reached."};
    case AP_ParentCheck::kAllowed:
      break;
  }
  return {};
}

#endif  // NX_BUILD_PDA
