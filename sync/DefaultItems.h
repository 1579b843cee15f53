// The accounts of the company's default items in a user's settings: the handheld fills in the
// accounts of an item created on the device from them (income, cost of goods and asset account
// of an inventory item from field 412; the first account of field 413 or 414 for a
// non-inventory or service item).
//
// Runs on the thread of the step that calls it (a device connection's, a batch step's, the
// conduit's); it keeps no state.
#pragma once

#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Status.h"
#include "sync/SyncStep.h"

// Fills the user's UserConfig record (in memory; the caller writes it) from the default items
// (QBCompany fields 715, 716, 717: ListIDs) of its company (field 307) in the administration
// database params.admPath. Each item is looked up in the company's server database
// params.svrPath and its account references become the RecIds of the same accounts in the
// user database params.usrPath:
//   DefaultInventoryItemAccounts 412     "income,cogs,asset"
//   DefaultNonInventoryItemAccounts 413  "income, expense", or "account" without an income
//   DefaultServiceItemAccounts 414       account, or empty without any account (logged)
// A reference of 0 stays 0. A kind without a default item, or whose item the company no longer
// has, gets the empty text and a log line; the sync goes on. A missing company, a failing open
// and an account the user database lacks fail the status; fields filled before stay filled.
void SetupDefaultItems(NX_Status& status, NX_Record& userConfig, const SyncStepParams& params);
