// A simulated Palm device application, the peer the conduit parks its data for: it merges the
// AP_TFRDATA records into the Palm tables when it starts and does the device work a salesman
// does (new customers and jobs, transactions with lines, changed fields, payments, inventory
// counts), marking what it creates or changes as the conduit expects (SyncFlags 0x10 or 0x20 and
// the modified attribute). It works through the conduit's Palm table layer, so every table keeps
// its order and index records; `palmstore check` is the independent check of the layout.
//
// Every operation runs inside device work on the user's store (plat::PalmBeginDeviceWork) or a
// HotSync; only one Palm database is open at a time. One object, one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "testing/sync/TfrFileTesting.h"

namespace tovalo::testing {

// The first RecId the device hands out on a new Palm, and the Control record's own.
inline constexpr int32_t kPalmFirstDeviceRecId = 0x40000000;
inline constexpr int32_t kPalmControlRecId = 0x3FFFFFFF;

class PalmApp {
 public:
  // The device-format schema, built with the conduit's openers (it outlives the object).
  explicit PalmApp(const NX_Schema& pdaSchema);

  // --- The application opened on the Palm.
  // Merges parked transfer data when the state says it was received and not yet merged, then
  // marks the state merged. A damaged or incomplete set of pieces is refused, nothing applied.
  bool Start(NX_Status& status);

  // --- Device work. Values name device fields by id (texts, numbers as text).
  // A new record: RecId from the Control record, SyncFlags 0x10 (unless the values give
  // SyncFlags), the modified attribute unless marked is false; answers the RecId.
  int32_t Add(NX_Status& status, int32_t tableId, const FieldTexts& values, bool marked = true);
  // Changes fields of the record with that RecId: SyncFlags gains 0x20 unless it has 0x10, and
  // the record is marked modified.
  bool Change(NX_Status& status, int32_t tableId, int32_t recId, const FieldTexts& values);
  // A customer, and a job of a customer (a Customer record under it).
  int32_t AddCustomer(NX_Status& status, const std::string& name);
  int32_t AddJob(NX_Status& status, int32_t customerRecId, const std::string& job);
  struct Line {
    std::string desc;
    double quantity = 0;
    double rate = 0;
    int32_t itemRecId = 0;
    int32_t itemType = 0;  // ItemType of the line (1 Item, 4 ItemService); 0: not set
  };
  // A transaction (CreditMemo 7300, Estimate 7700, Invoice 8100, PurchaseOrder 8500) with its
  // lines: each line links its header, its amount is quantity x rate, and the header's subtotal
  // is their sum (no tax). Answers the header's RecId.
  int32_t AddTransaction(NX_Status& status, int32_t headerTable, const FieldTexts& header,
                         const std::vector<Line>& lines);
  // A transaction held open on the device until the date (local seconds).
  bool SetKeepOpen(NX_Status& status, int32_t headerTable, int32_t recId, int32_t seconds);
  // A payment of a customer.
  int32_t AddPayment(NX_Status& status, int32_t customerRecId, const std::string& ref,
                     double amount);
  // An inventory count of one item: an InvAdjustment with one line.
  int32_t AddInventoryCount(NX_Status& status, int32_t itemRecId, double counted);

  // Creates the Control record as the handheld does when the Palm has none.
  bool CreateControl(NX_Status& status) { return static_cast<bool>(OpenControl(status)); }
  // The Control record's NextRecId (0 when there is none).
  int32_t NextRecId(NX_Status& status);

 private:
  bool MergeParked(NX_Status& status, bool* merged);
  bool Merge(NX_Status& status, const std::string& bytes, int32_t* maxRecId);
  bool RaiseNextRecId(NX_Status& status, int32_t above);
  int32_t TakeRecId(NX_Status& status);
  NX_Ptr<NX_Recordset> OpenControl(NX_Status& status);

  const NX_Schema& m_schema;
};

// A small script of device work, one command a line ('#' starts a comment):
//   customer <name>
//   job <name> / <job>                  (of the customer added or named)
//   invoice|estimate|creditmemo|purchaseorder <ref> / <customer name>
//   line <quantity> <rate> <description> [/ <item full name>]
//                                       (an Item or ItemService record of the Palm)
//   keepopen <days from today>          (the last transaction)
//   payment <ref> <amount> / <customer name>
//   count <item RecId> <quantity>
//   change <table id> <RecId> <field id>=<text>
// Answers false with the line's number and what is wrong.
bool RunPalmWorkScript(NX_Status& status, PalmApp& app, const std::string& script);

}  // namespace tovalo::testing
