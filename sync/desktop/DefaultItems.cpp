// The default items' accounts of a user's settings.
#include "sync/DefaultItems.h"

#include "NX_Common_V1/NX_Log.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "sync/desktop/StepRecords.h"

using fields::Number;
using fields::Text;

namespace {

constexpr int32_t kQBCompanyTable = 700;
constexpr int32_t kCompanyRecId = 701;
constexpr int32_t kUserCompany = 307;
constexpr int32_t kAccountTable = 1100;

// A kind of default item: the company's field naming it, its table, the user's field that
// takes its accounts, and its account references.
struct DefaultItem {
  int32_t companyField;
  int32_t itemTable;
  int32_t configField;
  int32_t fullName;
  bool inventory;
  // Inventory: income, cost of goods, asset. The others: account, income, expense.
  int32_t accounts[3];
};

constexpr DefaultItem kDefaultItems[] = {
    {715, 2900, 412, 2911, true, {2922, 2926, 2930}},   // DefaultInventoryItem, Item
    {716, 3500, 413, 3511, false, {3525, 3529, 3533}},  // DefaultNonInventoryItem
    {717, 4900, 414, 4911, false, {4925, 4929, 4933}},  // DeafultServiceItem, ItemService
};

// The user database's RecId of the account with that server RecId; 0 for none; -1 with the
// status failed when the user database lacks it.
int32_t UserAccount(NX_Status& status, const NX_Path& usrPath, int32_t svrRecId) {
  if (svrRecId == 0) return 0;
  NX_Ptr<NX_Recordset> set = RS_UsrRsForTableIdSvrRecId(status, usrPath, kAccountTable, svrRecId);
  return set ? RecordRecId(*set->GetRecord()) : -1;
}

// The text of the default item's accounts; false with the status failed.
bool AccountsText(NX_Status& status, const DefaultItem& kind, NX_Record& item,
                  const NX_Path& usrPath, NX_String& text) {
  // The fields whose accounts the text names, in its order.
  int32_t fields[3] = {kind.accounts[0], kind.accounts[1], kind.accounts[2]};
  int32_t count = 3;
  if (!kind.inventory) {
    if (Number(item, kind.accounts[1]) != 0) {
      fields[0] = kind.accounts[1];
      fields[1] = kind.accounts[2];
      count = 2;
    } else {
      count = Number(item, kind.accounts[0]) != 0 ? 1 : 0;
    }
  }
  long ids[3] = {0, 0, 0};
  for (int32_t i = 0; i < count; ++i) {
    ids[i] = UserAccount(status, usrPath, Number(item, fields[i]));
    if (ids[i] < 0) return false;
  }
  switch (count) {
    case 3:
      text.Format("%ld,%ld,%ld", ids[0], ids[1], ids[2]);
      break;
    case 2:
      text.Format("%ld, %ld", ids[0], ids[1]);
      break;
    case 1:
      text.Format("%ld", ids[0]);
      break;
    default:
      LogPrintf("*** Setting up default items; %s '%s' does not have an attached Account ***",
                kind.itemTable == 3500 ? "ItemNonInventory" : "ItemService",
                Text(item, kind.fullName).c_str());
      text.Empty();
      break;
  }
  return true;
}

}  // namespace

void SetupDefaultItems(NX_Status& status, NX_Record& userConfig, const SyncStepParams& params) {
  const int32_t companyRecId = Number(userConfig, kUserCompany);
  NX_SchemaTable* companyTable = RS_SchemaTableForId(status, SvrSchema, kQBCompanyTable);
  NX_Ptr<NX_Recordset> company =
      companyTable ? RS_RsForTable(status, params.admPath, companyTable, kCompanyRecId) : nullptr;
  if (!company) return;
  if (!company->FindRecId(status, companyRecId)) {
    if (status.IsGood()) {
      status.SetDescriptionF("CompanyRecId(%ld) is unknown to TovaloAdmin.",
                             static_cast<long>(companyRecId));
    }
    return;
  }

  for (const DefaultItem& kind : kDefaultItems) {
    const NX_String listId = Text(*company->GetRecord(), kind.companyField);
    NX_SchemaTable* itemTable = RS_SchemaTableForId(status, SvrSchema, kind.itemTable);
    NX_Ptr<NX_Recordset> items =
        itemTable ? RS_RsForTableOrderByListID(status, params.svrPath, itemTable, "") : nullptr;
    if (!items) return;
    NX_String text;
    if (listId.IsEmpty()) {
      LogPrintf("Setting up default items; the company has no default %s.", itemTable->GetName());
    } else if (!RS_SeekText(status, *items, itemTable->FindFieldByName("ListID"), listId)) {
      if (status.Failed()) return;
      // One item deleted in the company must not stop every user's sync.
      LogPrintf("*** Setting up default items; %s '%s' is no longer in the company ***",
                itemTable->GetName(), listId.c_str());
    } else if (!AccountsText(status, kind, *items->GetRecord(), params.usrPath, text)) {
      return;
    }
    userConfig.FieldById(kind.configField, true)->SetString(text);
  }
}
