/*
 * Builds an in-memory view of one company's inventory counts and carries the administrator's
 * review back out of it. Load has to run first: it reads the item tables, then the count lines,
 * then the sheets, and ties them together through m_byRecId, whose plain pointers lead into
 * m_items. The items' include flag and reviewAdjustment then decide what SaveReview stores and
 * what CommitToQuickBooks sends, while ExportToFile writes the whole list. Saving and committing
 * are independent, so neither one triggers the other. Each operation opens its own recordsets and
 * reports failures through the caller's NX_Status.
 */
#include "Admin/AP_InvCountSet.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <strings.h>
#include <string>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_DbFile.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/DbPaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "sync/QBSession.h"
#include "platform/win/plat_msgbox.h"

namespace {

constexpr int32_t kUserConfigTable = 300;
constexpr int32_t kUserName = 305;
constexpr int32_t kSheetTable = 7150;
constexpr int32_t kSheetRecId = 7151;
constexpr int32_t kSheetTxnDate = 7161;
constexpr int32_t kSheetUser = 7163;
constexpr int32_t kLineTable = 7200;
constexpr int32_t kLineRecId = 7201;
constexpr int32_t kLineHeader = 7208;
constexpr int32_t kLineItemRecId = 7211;
constexpr int32_t kLineItemListId = 7212;
constexpr int32_t kLineDateTime = 7213;
constexpr int32_t kLineQuantity = 7217;
constexpr int32_t kLineSend = 7219;
constexpr int32_t kQuickBooksFile = 704;
constexpr int32_t kAdjustmentAccount = 718;
// Adjustments this close count as equal, so floating-point noise does not cause a row to be
// rewritten. A change of 0.00001, the smallest step AP_QuantityText shows, is a hundred times
// larger and is still saved.
constexpr double kQuantityTolerance = 0.0000001;
constexpr const char* kCaptionMsg = "Tovalo Admin Msg";

// The fields of an item table the review reads.
struct ItemFields {
  int32_t recId, listId, barcode, name, fullName, description, quantityOnHand;
};

// Any table other than 2900 gets the second layout, so a further item table would need its own
// case. A quantityOnHand id of 0 marks a table without that field; LoadItems then takes 0 and
// reads nothing.
ItemFields FieldsOf(int32_t tableId) {
  if (tableId == 2900) return {2901, 2905, 2909, 2910, 2911, 2920, 2933};
  return {3501, 3505, 3509, 3510, 3511, 3521, 0};
}

// A null quantity counts as 0.
double Quantity(NX_Recordset& set) {
  const NX_FieldValue* value = set.FieldById(kLineQuantity);
  return value ? value->GetDouble() : 0;
}

// A null flag counts as false.
bool Flag(NX_Recordset& set, int32_t fieldId) {
  const NX_FieldValue* value = set.FieldById(fieldId);
  return value && value->GetBool();
}

// Null stands for an unknown table as well as a recordset that could not be opened, so callers
// test the pointer before use.
NX_Ptr<NX_Recordset> Open(NX_Status& status, const NX_Path& db, int32_t tableId) {
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, tableId);
  return table ? RS_RsForTable(status, db, table, -1) : nullptr;
}

// Calls visit for every record of the set, in its order; stops at a failure.
template <typename Visit>
bool ForEach(NX_Status& status, NX_Recordset& set, Visit visit) {
  // The count is taken once, so visit must not add or delete records. The loop also checks the
  // status after each visit, which lets a visit stop the walk by failing it.
  const int32_t count = set.GetCount(status);
  for (int32_t position = 0; status.IsGood() && position < count; ++position) {
    set.MoveTo(status, position);
    if (status.IsGood()) visit();
  }
  return status.IsGood();
}

// Tabs and line ends in a text would break the export's rows and columns.
std::string ExportText(const NX_String& text) {
  std::string result = text.c_str();
  // Each character is replaced by one blank, so a CR LF pair becomes two blanks.
  std::replace_if(
      result.begin(), result.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; },
      ' ');
  return result;
}

}  // namespace

NX_String AP_QuantityText(double value) {
  return DecimalToString(value, 5, 0);
}

double AP_InvCountItem::TotalCount() const {
  double total = 0;
  for (const auto& entry : entries) total += entry->quantity;
  return total;
}

// The default flag follows the counts: 1 for an item with at least one entry, even if its entries
// sum to 0, and 0 for an uncounted one. Load fills in the same values when there is no review row,
// which is why SaveReview can drop the row without losing anything. A counted item with include 0
// is off its default, so its exclusion gets stored.
bool AP_InvCountItem::AtDefault() const {
  const bool counted = !entries.empty();
  return ((counted && include == 1) || (!counted && include == 0)) && reviewAdjustment == 0;
}

NX_String AP_InvCountOrphan::Text() const {
  return FormatString("Item %ld not found (counted by %s)", static_cast<long>(itemRecId),
                      userName.c_str());
}

// Sheets point at entries the items own, and m_byRecId points into m_items, so these must be
// emptied together or pointers would dangle. Item pointers obtained earlier from FindItemByRecId
// become invalid here too.
void AP_InvCountSet::Clear() {
  m_sheets.clear();
  m_items.clear();
  m_orphans.clear();
  m_byRecId.clear();
  m_userNames.clear();
}

AP_InvCountItem* AP_InvCountSet::FindItemByRecId(NX_Status& status, int32_t recId) {
  const auto found = m_byRecId.find(recId);
  if (found != m_byRecId.end()) return found->second;
  status.SetDescription("Failed to find item");
  return nullptr;
}

// Each user is looked up once and the answer kept until Clear, including the empty name of a user
// who was not found. The lookup uses a status of its own, so a missing user cannot make Load fail.
NX_String AP_InvCountSet::UserNameForRecId(NX_Status& status, int32_t userRecId) {
  const auto known = m_userNames.find(userRecId);
  if (known != m_userNames.end()) return known->second;
  NX_String name;
  NX_Status lookup;
  NX_SchemaTable* table = RS_SchemaTableForId(lookup, SvrSchema, kUserConfigTable);
  NX_Ptr<NX_Recordset> users = table ? RS_AdminRsForTableOrderByRecId(lookup, table, -1) : nullptr;
  if (users && users->FindRecId(lookup, userRecId) && lookup.IsGood()) {
    name = users->FieldText(kUserName);
  }
  m_userNames[userRecId] = name;
  return name;
}

// Items collect in a local vector and join the set only after the whole table has been read, so a
// failed read adds nothing. Sorting that vector alone keeps each table's items together, in the
// order Load calls this.
bool AP_InvCountSet::LoadItems(NX_Status& status, const NX_Path& serverDb, int32_t tableId,
                               int32_t type) {
  NX_Ptr<NX_Recordset> set = Open(status, serverDb, tableId);
  if (!set) return false;
  const ItemFields fields = FieldsOf(tableId);
  std::vector<std::unique_ptr<AP_InvCountItem>> items;
  const bool read = ForEach(status, *set, [&] {
    auto item = std::make_unique<AP_InvCountItem>();
    item->recId = set->FieldI32(fields.recId);
    item->listId = set->FieldText(fields.listId);
    item->type = type;
    item->name = set->FieldText(fields.name);
    item->fullName = set->FieldText(fields.fullName);
    item->description = set->FieldText(fields.description);
    item->barcode = set->FieldText(fields.barcode);
    item->quantityOnHand =
        fields.quantityOnHand ? StringToDouble(set->FieldText(fields.quantityOnHand)) : 0;
    items.push_back(std::move(item));
  });
  if (!read) return false;
  // The comparison ignores case, and the stable sort leaves items with equal names in the order
  // they were read.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    return strcasecmp(a->fullName.c_str(), b->fullName.c_str()) < 0;
  });
  // The map entry must be made before the move empties the unique_ptr. The item itself stays at
  // its heap address, so the pointer holds while m_items grows.
  for (auto& item : items) {
    m_byRecId[item->recId] = item.get();
    m_items.push_back(std::move(item));
  }
  return true;
}

// Items come first because lines are matched to them by RecId, and review rows come before sheets
// because a stored flag outranks the one derived from counts. After a failure the set may be
// partly filled, so use its content only when this returns true.
bool AP_InvCountSet::Load(NX_Status& status, int32_t companyRecId) {
  Clear();
  // The slots read stay cached while the tables are walked (index chunks are read again for
  // every record otherwise); mode 1 lets any other writer's change be written at once.
  NX_DbCacheUse cached(1);
  const NX_Path serverDb = PTH_CompanyServerFilePath(status, companyRecId);
  if (status.Failed()) return false;
  if (!LoadItems(status, serverDb, 2900, AP_InvCountItem::kInventory) ||
      !LoadItems(status, serverDb, 3500, AP_InvCountItem::kNonInventory)) {
    return false;
  }

  // Every line once, in RecId order: review rows apply at once, count lines wait for their
  // sheet.
  struct CountLine {
    int32_t recId, itemRecId, dateTime;
    double quantity;
  };
  std::unordered_map<int32_t, std::vector<CountLine>> linesOfSheet;
  NX_Ptr<NX_Recordset> lines = Open(status, serverDb, kLineTable);
  if (!lines) return false;
  const bool linesRead = ForEach(status, *lines, [&] {
    const int32_t header = lines->FieldI32(kLineHeader);
    const int32_t itemRecId = lines->FieldI32(kLineItemRecId);
    if (header != 0) {
      linesOfSheet[header].push_back({lines->FieldI32(kLineRecId), itemRecId,
                                      lines->FieldI32(kLineDateTime), Quantity(*lines)});
      return;
    }
    const auto found = m_byRecId.find(itemRecId);
    if (found == m_byRecId.end()) {
      LogPrintf("Inventory review row %d names item %d, which is gone", lines->FieldI32(kLineRecId),
                itemRecId);
      return;
    }
    // Should an item have several review rows, the last one read wins.
    found->second->reviewAdjustment = Quantity(*lines);
    // This replaces the -1, so counts attached later cannot overturn the stored choice. An item
    // with counts and a stored flag of false stays at 0.
    found->second->include = Flag(*lines, kLineSend) ? 1 : 0;
  });
  if (!linesRead) return false;
  lines = nullptr;

  NX_Ptr<NX_Recordset> sheets = Open(status, serverDb, kSheetTable);
  if (!sheets) return false;
  const bool sheetsRead = ForEach(status, *sheets, [&] {
    auto sheet = std::make_unique<AP_InvCountSheet>();
    sheet->recId = sheets->FieldI32(kSheetRecId);
    sheet->txnDate = sheets->FieldI32(kSheetTxnDate);
    sheet->userRecId = sheets->FieldI32(kSheetUser);
    sheet->userName = UserNameForRecId(status, sheet->userRecId);
    // Indexing gives a sheet without lines an empty list, so it is still kept, with no entries.
    for (const CountLine& line : linesOfSheet[sheet->recId]) {
      const auto found = m_byRecId.find(line.itemRecId);
      if (found == m_byRecId.end()) {
        m_orphans.push_back({line.itemRecId, sheet->userName, line.quantity});
        continue;
      }
      AP_InvCountItem* item = found->second;
      auto entry = std::make_unique<AP_InvCountEntry>();
      entry->recId = line.recId;
      entry->dateTime = line.dateTime;
      entry->sheet = sheet.get();
      entry->item = item;
      entry->quantity = line.quantity;
      // The sheet's plain pointer has to be taken before the next line moves ownership of the
      // entry to the item.
      sheet->entries.push_back(entry.get());
      item->entries.push_back(std::move(entry));
      if (item->include == -1) item->include = 1;
    }
    m_sheets.push_back(std::move(sheet));
  });
  if (!sheetsRead) return false;
  // Whatever is still undecided has neither a review row nor a count. From here on include is 0 or
  // 1.
  for (auto& item : m_items) {
    if (item->include == -1) item->include = 0;
  }
  // A failure reported on ending the cached use fails the load, even though every row was read.
  return cached.End(status);
}

// Works in two passes: existing review rows are deleted, updated or left alone, then items that
// are off their default and had no row get a new one.
bool AP_InvCountSet::SaveReview(NX_Status& status, int32_t companyRecId) {
  const NX_Path serverDb = PTH_CompanyServerFilePath(status, companyRecId);
  if (status.Failed()) return false;
  NX_Ptr<NX_Recordset> lines = Open(status, serverDb, kLineTable);
  if (!lines) return false;
  // The review rows first, then each visited by its RecId: deleting keeps the others' places.
  std::vector<int32_t> reviewRows;
  if (!ForEach(status, *lines, [&] {
        if (lines->FieldI32(kLineHeader) == 0) reviewRows.push_back(lines->FieldI32(kLineRecId));
      })) {
    return false;
  }
  // Records every item whose row was met, including deleted and unchanged rows, so the second pass
  // does not add a second row for it.
  std::unordered_map<const AP_InvCountItem*, bool> handled;
  for (int32_t rowRecId : reviewRows) {
    if (!lines->FindRecId(status, rowRecId) || status.Failed()) return false;
    const auto found = m_byRecId.find(lines->FieldI32(kLineItemRecId));
    // The row of an item that is gone is left in the table untouched.
    if (found == m_byRecId.end()) continue;
    AP_InvCountItem* item = found->second;
    handled[item] = true;
    if (item->AtDefault()) {
      if (!lines->Delete(status)) return false;
      continue;
    }
    const bool send = item->include == 1;
    // With 2 stored and 2.00000001 in memory the change is 0.00000001, within the tolerance, so
    // the row is skipped if the flag matches too. With 2.5 in memory it is written.
    const double change = item->reviewAdjustment - Quantity(*lines);
    if (Flag(*lines, kLineSend) == send && change >= -kQuantityTolerance &&
        change <= kQuantityTolerance) {
      continue;
    }
    lines->FieldById(kLineSend)->SetBool(send);
    lines->FieldById(kLineQuantity)->SetDouble(item->reviewAdjustment);
    if (!lines->Update(status)) return false;
  }
  ControlTableRs control(SvrSchema);
  bool controlOpen = false;
  for (const auto& item : m_items) {
    if (handled.count(item.get()) || item->AtDefault()) continue;
    // The control table is opened when the first new row needs a RecId, so a save that adds no
    // rows never touches it.
    if (!controlOpen && !(controlOpen = control.Open(status, serverDb))) return false;
    const int32_t recId = control.NextRecId(status);
    if (status.Failed()) return false;
    lines->AddNew(status);
    if (status.Failed()) return false;
    // The header field is not set here; Load and SaveReview recognize a review row by a header of
    // 0.
    lines->FieldById(kLineRecId)->SetI32(recId);
    lines->FieldById(kLineItemRecId)->SetI32(item->recId);
    lines->FieldById(kLineItemListId)->SetString(item->listId);
    lines->FieldById(kLineSend)->SetBool(item->include == 1);
    lines->FieldById(kLineQuantity)->SetDouble(item->reviewAdjustment);
    if (!lines->Update(status)) return false;
  }
  return true;
}

namespace {

// The child is handed to its parent and not deleted here; the returned pointer serves to nest
// further elements below it.
Element* AddElement(Element& parent, const char* name, const NX_String& text = NX_String()) {
  auto* child = new Element(NX_String(name), text);
  parent.AddChild(child);
  return child;
}

}  // namespace

// The company's settings and the item selection are checked before a QuickBooks session is
// created, so those refusals never reach QuickBooks. Copies of the request and the response are
// dumped to files along the way.
bool AP_InvCountSet::CommitToQuickBooks(NX_Status& status, int32_t companyRecId,
                                        bool newQuantity, const NX_Date& date) {
  NX_String companyFile, account;
  {
    // A separate status keeps the lookup's own error out of the caller's, which gets the message
    // naming the company.
    NX_Status lookup;
    NX_Ptr<NX_Recordset> company = RS_QBCompanyRsForRecId(lookup, companyRecId);
    if (!company) {
      status.SetDescriptionF("Unable to find Company record for RecId(%d).", companyRecId);
      return false;
    }
    companyFile = company->FieldText(kQuickBooksFile);
    account = company->FieldText(kAdjustmentAccount);
  }
  if (companyFile.IsEmpty()) {
    status.SetDescription("QuickBooks file path is missing.");
    return false;
  }
  if (account.IsEmpty()) {
    status.SetDescription("QuickBooks ItemAdjustment expense account has not been set.");
    return false;
  }

  Document document;
  Element* adjustment = AddElement(
      *NewQbRequest(document, "continueOnError", "InventoryAdjustmentAddRq", 1234),
      "InventoryAdjustmentAdd");
  // qbXML is strict about element order, so the account, the date and the lines must be added in
  // this sequence.
  AddElement(*AddElement(*adjustment, "AccountRef"), "ListID", account);
  AddElement(*adjustment, "TxnDate", date.Format("%Y-%m-%d"));
  int32_t lines = 0;
  for (const auto& item : m_items) {
    if (item->include == 0) continue;
    Element* line = AddElement(*adjustment, "InventoryAdjustmentLineAdd");
    AddElement(*AddElement(*line, "ItemRef"), "ListID", item->listId);
    Element* quantity = AddElement(*line, "QuantityAdjustment");
    // With counts of 4 and 5, an adjustment of 1 and 12 on hand, NewQuantity gives 10 and
    // Difference gives -2. An included item whose difference is 0 is still sent.
    if (newQuantity) {
      AddElement(*quantity, "NewQuantity", AP_QuantityText(item->NewQuantity()));
    } else {
      AddElement(*quantity, "QuantityDifference", AP_QuantityText(item->Difference()));
    }
    ++lines;
  }
  if (lines == 0) {
    status.SetDescription("There were no items selected for sending to QuickBooks.");
    return false;
  }
  NX_Buffer body(0);
  if (!document.Write(body, true)) {
    status.MergeThreadStatus();
    return false;
  }

  QBSession session(kQbAppId, kQbAppName, 0, NX_Path(companyFile));
  if (!session.IsVersionSupported(status, "2.0", QB_COUNTRY_ANY)) {
    // A good status here means the check itself worked and the version is too old. Otherwise the
    // status already holds the real error, which this text would overwrite.
    if (status.IsGood()) {
      status.SetDescription(
          "Sending InventoryAdjustments to QuickBooks is not\n supported with the version of "
          "QuickBooks.\n\nQuickBooks 2003 or later is required.");
    }
    return false;
  }
  const NX_String header = session.ChooseHeader(status);
  if (status.Failed()) return false;
  std::string request(header.c_str());
  request += "\n";
  request.append(reinterpret_cast<const char*>(body.Data()), static_cast<size_t>(body.Length()));
  // Dumped before sending, so the request can be inspected even when processing it fails.
  DumpQbXml(request, QbDumpPath("QB_ItemAdjustmentReq.xml"));
  const std::string response = session.ProcessRequest(status, request);
  if (status.Failed()) return false;
  DumpQbXml(response, QbDumpPath("QB_ItemAdjustmentResp.xml"));

  Document answer;
  // Parse takes a 32-bit length, so a larger response is refused before the cast could change its
  // size.
  if (response.size() > static_cast<size_t>(INT32_MAX) ||
      !answer.Parse(response.data(), static_cast<int32_t>(response.size()))) {
    status.MergeThreadStatus();
    if (status.IsGood()) status.SetDescription("The QuickBooks response could not be read.");
    return false;
  }
  const Element* added = answer.Find("InventoryAdjustmentAddRs");
  if (!added) {
    status.SetDescription(
        "Error: TovaloAdmin expected an 'InventoryAdjustmentAddRs' from QuickBooks.");
    return false;
  }
  // A response that parses can still be a refusal; any statusCode other than 0 is treated as
  // failure and its message passed on.
  if (added->GetAttribute("statusCode") != "0") {
    status.SetDescriptionF("Send of InventoryAdjustment to QuickBooks failed with msg '%s'",
                           added->GetAttribute("statusMessage").c_str());
    return false;
  }
  return true;
}

// The set in memory is emptied only after both tables are cleared. Clear drops the items as well,
// though their tables are not touched, so a new Load is needed to show them again.
bool AP_InvCountSet::ClearCounts(NX_Status& status, int32_t companyRecId) {
  if (plat::MessageBox(0, "Proceed to remove the InventoryCount data from TovaloAdmin?",
                       kCaptionMsg, plat::MB_YESNO) != plat::IDYES) {
    LogPrintf("Inventory count data kept (the user said no)");
    return false;
  }
  const NX_Path serverDb = PTH_CompanyServerFilePath(status, companyRecId);
  if (status.Failed()) return false;
  for (int32_t tableId : {kSheetTable, kLineTable}) {
    NX_Ptr<NX_Recordset> set = Open(status, serverDb, tableId);
    if (!set || !set->DeleteAll(status)) return false;
  }
  Clear();
  plat::MessageBox(0, "Inventory adjustment data removed.", kCaptionMsg, plat::MB_OK);
  return true;
}

// The include flag plays no part here, so excluded items are written too. The values must keep the
// column order of the header line.
bool AP_InvCountSet::ExportToFile(NX_Status& status, const NX_Path& path) {
  NX_File file(path, "w+b");
  if (!file.Open(status)) return false;
  if (!file.WriteLine(status, "FullName\tDescription\tBarcode\tQuickBooks QOH\tPdaCount\t"
                              "ReviewAdjustment")) {
    return false;
  }
  for (const auto& item : m_items) {
    const std::string line = ExportText(item->fullName) + '\t' + ExportText(item->description) +
                             '\t' + ExportText(item->barcode) + '\t' +
                             AP_QuantityText(item->quantityOnHand).c_str() + '\t' +
                             AP_QuantityText(item->TotalCount()).c_str() + '\t' +
                             AP_QuantityText(item->reviewAdjustment).c_str();
    if (!file.WriteLine(status, line.c_str())) return false;
  }
  // Flushing explicitly brings out a failure to write buffered data while it can still be
  // reported. Flush takes no status, so the message is set here.
  if (!file.Flush()) {
    status.SetDescription("Unable to write '" + path.ToString() + "'");
    return false;
  }
  file.Close();
  return true;
}
