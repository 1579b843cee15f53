// The inventory count review's model: the counts the handhelds sent (InvAdjustment sheets with
// their InvAdjustmentLine lines in the company's server database), summed per item, with the
// administrator's review adjustment and include flag, which live as review rows (lines with no
// sheet, HeaderRef_RecId 0, one per item).
//
// Items are the company's inventory items in full-name order followed by its non-inventory
// items in full-name order. Every count of every sheet adds to its item's total. Rows are
// matched to items by the item's RecId (items created on a device have no ListID). A count or
// review row whose item is gone from the database does not stop the load: such counts are kept
// as orphans, shown beside the items and left out of the export.
//
// Ownership: the set owns its items and sheets; an item owns its entries, a sheet refers to
// them. Threads: the caller's (the user-interface thread); the set keeps no database open.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

struct AP_InvCountSheet;
struct AP_InvCountItem;

// One count line of a sheet: when it was counted and how many.
struct AP_InvCountEntry {
  int32_t recId = 0;
  int32_t dateTime = 0;  // seconds, as stored
  AP_InvCountSheet* sheet = nullptr;
  AP_InvCountItem* item = nullptr;
  double quantity = 0;
};

struct AP_InvCountItem {
  static constexpr int32_t kInventory = 1;
  static constexpr int32_t kNonInventory = 3;

  int32_t recId = 0;
  NX_String listId;
  int32_t type = kInventory;
  NX_String name;
  NX_String fullName;
  NX_String description;
  NX_String barcode;
  double quantityOnHand = 0;
  double reviewAdjustment = 0;
  // 1 included in the commit, 0 not; -1 only while loading (not decided yet).
  int32_t include = -1;
  std::vector<std::unique_ptr<AP_InvCountEntry>> entries;

  // The sum of every count of the item.
  double TotalCount() const;
  double NewQuantity() const { return TotalCount() + reviewAdjustment; }
  double Difference() const { return NewQuantity() - quantityOnHand; }
  // Whether the item needs no review row: its flag is what its counts give and no adjustment.
  bool AtDefault() const;
};

struct AP_InvCountSheet {
  int32_t recId = 0;
  int32_t txnDate = 0;  // seconds, as stored
  int32_t userRecId = 0;
  NX_String userName;
  std::vector<AP_InvCountEntry*> entries;
};

// A count whose item is no longer in the server database.
struct AP_InvCountOrphan {
  int32_t itemRecId = 0;
  NX_String userName;
  double quantity = 0;
  // "Item %ld not found (counted by %s)".
  NX_String Text() const;
};

class AP_InvCountSet {
 public:
  // Fills the empty set from the company's server database.
  bool Load(NX_Status& status, int32_t companyRecId);
  // Stores the review adjustments and include flags: one review row for each item off its
  // default, rows of items back at default deleted, unchanged rows not written.
  bool SaveReview(NX_Status& status, int32_t companyRecId);
  // Asks, then deletes every sheet and line of the company and empties the set. False with a
  // good status when the user said no.
  bool ClearCounts(NX_Status& status, int32_t companyRecId);
  // Writes every item as a tab-separated line (CR LF) under a header line.
  bool ExportToFile(NX_Status& status, const NX_Path& path);
  // Sends the included items to the company file as one inventory adjustment dated date: each
  // item's new quantity when newQuantity holds, else its difference. Writes nothing to the
  // databases; the status tells every refusal and failure.
  bool CommitToQuickBooks(NX_Status& status, int32_t companyRecId, bool newQuantity,
                          const NX_Date& date);
  // The item with that RecId; null with "Failed to find item" in the status.
  AP_InvCountItem* FindItemByRecId(NX_Status& status, int32_t recId);
  // The UserName of that UserConfig row of the administration database; empty when none.
  NX_String UserNameForRecId(NX_Status& status, int32_t userRecId);

  const std::vector<std::unique_ptr<AP_InvCountItem>>& Items() const { return m_items; }
  const std::vector<std::unique_ptr<AP_InvCountSheet>>& Sheets() const { return m_sheets; }
  const std::vector<AP_InvCountOrphan>& Orphans() const { return m_orphans; }
  bool IsModified() const { return m_modified; }
  void SetModified() { m_modified = true; }
  void Clear();

 private:
  bool LoadItems(NX_Status& status, const NX_Path& serverDb, int32_t tableId, int32_t type);

  std::vector<std::unique_ptr<AP_InvCountItem>> m_items;
  std::vector<std::unique_ptr<AP_InvCountSheet>> m_sheets;
  std::vector<AP_InvCountOrphan> m_orphans;
  std::unordered_map<int32_t, AP_InvCountItem*> m_byRecId;
  std::unordered_map<int32_t, NX_String> m_userNames;
  bool m_modified = false;
};

// Quantities as the review shows and writes them: up to 5 places, no trailing zeros.
NX_String AP_QuantityText(double value);
