// tovalo_device_db: looks into and adds to the device database of a device root
// (TOVALO_DEVICE_ROOT), for the demonstration run, the tests and a developer at a terminal.
//
//   tovalo_device_db print [TABLE...]
//       every table of the device database with its record count ("table Customer 12"), then
//       the records of each table named, one block a record: "record Customer 1073741824" and a
//       line "  Field: value" for each field the record holds with a text that is not empty.
//       Card numbers are masked.
//   tovalo_device_db offline-work [--phone CUSTOMER NUMBER]
//       adds work done on the device without its screens: a new customer and a signed invoice
//       of two lines for the first active inventory or service item the device holds, each
//       marked new, with record ids the Control record hands out. Then what it added, a line
//       each: "records: N", "customer: NAME", "invoice: REFNUMBER, customer NAME", "line: ITEM,
//       quantity Q, rate R, amount A" and "signature: TEXT". With --phone, the received
//       customer of that Name also gets the new phone number and the device's change mark
//       (SyncFlags 0x20), as an edit on its customer screen leaves it: "phone: CUSTOMER,
//       NUMBER". It takes the device lock (AP_DEVICE_LOCK) first, and refuses while the
//       handheld program runs on the device and holds it.
//
// Exit status: 0 done, 1 failed or refused (the reason on standard error), 2 usage.
#include <cstdio>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Charset.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_App.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_DevicePaths.h"
#include "Pda/core/AP_WinMain.h"
#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_folders.h"
#include "platform/os/plat_namedlock.h"
#include "platform/os/plat_usage.h"
#include "sync/CardNumberMask.h"
#include "testing/sync/OfflineRecords.h"
#include "testing/sync/TfrFileTesting.h"

namespace {

using tovalo::testing::OfflineItem;
using tovalo::testing::OfflineRecord;

constexpr const char* kUsage =
    "usage: tovalo_device_db print [TABLE...]\n"
    "       tovalo_device_db offline-work [--phone CUSTOMER NUMBER]\n"
    "\n"
    "print: the record count of every table of the device database, then the records of the\n"
    "tables named. offline-work: adds a new customer and a signed invoice of two lines, as\n"
    "work done on the device (--phone also changes a received customer's phone); refused\n"
    "while Tovalo runs on the device.\n"
    "\n"
    "  TOVALO_DEVICE_ROOT   the device root (default $XDG_DATA_HOME/tovalo-device,\n"
    "                       ~/.local/share/tovalo-device); when set it must not be empty\n"
    "\n"
    "Exit status: 0 done, 1 failed or refused (the reason on standard error), 2 usage.\n";

int Usage() {
  return plat::AnswerUsage(kUsage, false);
}

int Failure(const std::string& reason) {
  std::fprintf(stderr, "tovalo_device_db: %s\n", reason.c_str());
  return 1;
}

// Opens a table of the device database without creating the database or the table.
bool OpenTable(NX_Status& status, NX_Recordset& set, NX_SchemaTable* table) {
  NX_DbDbTableCreate reference(table, PTH_PdaDbPath(), false);
  set.SetFilter(status, new NX_Filter(table, table->GetId() + 1));
  return set.Open(status, reference);
}

// The device's 8-bit text as the terminal shows it.
std::string Utf8(const std::string& text) {
  return Cp1252ToUtf8(text.c_str(), static_cast<int32_t>(text.size())).c_str();
}

// A field's text as printed: card numbers masked wherever they stand.
std::string Printable(const NX_SchemaField& field, const NX_FieldValue& value) {
  std::string text = value.Text().c_str();
  const std::string name = field.GetName();
  if (name.find("CardNumber") != std::string::npos || name.find("CardNo") != std::string::npos) {
    text = std::string(kCardNumberMark) + text;
    MaskCardNumbers(text);
    return Utf8(text.substr(std::string(kCardNumberMark).size()));
  }
  MaskCardNumbers(text);
  return Utf8(text);
}

bool PrintRecords(NX_SchemaTable* table) {
  NX_Recordset set;
  NX_Status status;
  if (!OpenTable(status, set, table)) {
    std::printf("record %s: none (%s)\n", table->GetName(), status.Description().c_str());
    return true;
  }
  for (set.MoveFirst(status); status.IsGood() && !set.IsEOF(); set.MoveNext(status)) {
    NX_Record* record = set.GetRecord();
    const NX_FieldValue* recId = record->FieldById(table->GetId() + 1, false);
    std::printf("record %s %d\n", table->GetName(), recId ? static_cast<int>(recId->GetI32()) : 0);
    NX_SchemaIterator<NX_SchemaField> fields;
    for (table->GetFieldIterator(fields); fields.Get(); fields.Next()) {
      const NX_FieldValue* value = record->FieldById(fields.Get()->GetId(), false);
      if (!value) continue;
      const std::string text = Printable(*fields.Get(), *value);
      if (!text.empty()) std::printf("  %s: %s\n", fields.Get()->GetName(), text.c_str());
    }
  }
  if (status.Failed()) return false;
  return true;
}

int Print(const std::vector<std::string>& names) {
  std::vector<NX_SchemaTable*> chosen;
  for (const std::string& name : names) {
    NX_SchemaTable* found = nullptr;
    NX_SchemaIterator<NX_SchemaTable> tables;
    for (PdaSchema.GetTableIterator(tables); tables.Get(); tables.Next()) {
      if (name == tables.Get()->GetName()) found = tables.Get();
    }
    if (!found) return Failure("the device database has no table " + name);
    chosen.push_back(found);
  }
  if (!NX_File(PTH_PdaDbPath(), "rb").Exists()) {
    return Failure("the device holds no database " + std::string(PTH_PdaDbPath().CStr()));
  }
  NX_SchemaIterator<NX_SchemaTable> tables;
  for (PdaSchema.GetTableIterator(tables); tables.Get(); tables.Next()) {
    NX_Recordset set;
    NX_Status status;
    if (!OpenTable(status, set, tables.Get())) {
      std::printf("table %s -\n", tables.Get()->GetName());
      continue;
    }
    std::printf("table %s %d\n", tables.Get()->GetName(), static_cast<int>(set.GetCount(status)));
  }
  for (NX_SchemaTable* table : chosen) {
    if (!PrintRecords(table)) return Failure(std::string("cannot read ") + table->GetName());
  }
  return 0;
}

// The first active inventory item, else service item, of the device database.
bool FindItem(OfflineItem* item) {
  const struct {
    int32_t tableId;
    int32_t itemType;
  } kinds[] = {{2900, 1}, {4900, 4}};
  for (const auto& kind : kinds) {
    NX_Recordset set;
    NX_Status status;
    if (!OpenTable(status, set, PdaSchema.FindTableById(kind.tableId))) continue;
    for (set.MoveFirst(status); status.IsGood() && !set.IsEOF(); set.MoveNext(status)) {
      const NX_FieldValue* active = set.FieldById(kind.tableId + 12);
      if (!active || active->GetI32() == 0) continue;
      item->recId = set.FieldById(kind.tableId + 1)->GetI32();
      item->name = set.FieldById(kind.tableId + 11)->Text().c_str();
      item->itemType = kind.itemType;
      return true;
    }
  }
  return false;
}

bool AddRecord(NX_Status& status, const OfflineRecord& record) {
  NX_Recordset set;
  NX_SchemaTable* table = PdaSchema.FindTableById(record.tableId);
  NX_DbDbTableCreate reference(table, PTH_PdaDbPath(), true);
  set.SetFilter(status, new NX_Filter(table, record.tableId + 1));
  if (!set.Open(status, reference)) return false;
  set.AddNew(status);
  for (const auto& [fieldId, text] : record.values) {
    tovalo::testing::StoreFieldText(set.FieldById(fieldId), text);
  }
  return set.Update(status);
}

std::string Value(const OfflineRecord& record, int32_t fieldId) {
  for (const auto& [id, text] : record.values) {
    if (id == fieldId) return text;
  }
  return "";
}

constexpr int32_t kCustomerTable = 1900;
constexpr int32_t kCustomerSyncFlags = 1904;
constexpr int32_t kCustomerName = 1909;
constexpr int32_t kCustomerPhone = 1934;

// The received customer of that Name (terminal text) gets the phone number and the device's
// change mark; a record still new on the device keeps its new mark alone.
bool ChangePhone(NX_Status& status, const std::string& name, const std::string& phone) {
  const NX_String deviceName = Utf8ToCp1252(name.c_str());
  NX_Recordset set;
  if (!OpenTable(status, set, PdaSchema.FindTableById(kCustomerTable))) return false;
  for (set.MoveFirst(status); status.IsGood() && !set.IsEOF(); set.MoveNext(status)) {
    const NX_FieldValue* shown = set.FieldById(kCustomerName);
    if (!shown || shown->Text() != deviceName) continue;
    tovalo::testing::StoreFieldText(set.FieldById(kCustomerPhone),
                                    Utf8ToCp1252(phone.c_str()).c_str());
    NX_FieldValue* flags = set.FieldById(kCustomerSyncFlags);
    if ((flags->GetI32() & SF_PDA_NEW) == 0) flags->SetI32(flags->GetI32() | SF_PDA_MOD);
    return set.Update(status);
  }
  if (status.IsGood()) status.SetDescription(("the device holds no customer named " + name).c_str());
  return false;
}

int OfflineWork(const std::vector<std::string>& arguments) {
  // The handheld program holds the device lock while it runs: the two never write at once.
  plat::NamedLock deviceLock(AP_DEVICE_LOCK, plat::DeviceRoot());
  int32_t lockError = plat::kErrorSuccess;
  if (!deviceLock.Acquire(&lockError)) {
    return Failure(lockError == plat::kErrorAlreadyExists
                       ? "Tovalo runs on the device " + plat::DeviceRoot() +
                             ": end it before the device's offline work is added"
                       : "the device lock cannot be taken: " + plat::SystemErrorText(lockError));
  }
  if (!NX_File(PTH_PdaDbPath(), "rb").Exists()) {
    return Failure("the device holds no database: sync it first");
  }
  const bool phoneChange = arguments.size() == 3;
  OfflineItem item;
  if (!FindItem(&item)) return Failure("the device holds no active inventory or service item");
  NX_Status status;
  // The change first: a customer the device does not hold adds nothing.
  if (phoneChange && !ChangePhone(status, arguments[1], arguments[2])) {
    return Failure(status.Description().c_str());
  }
  AP_ControlRecord control;
  control.Init(status, PdaSchema);
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < tovalo::testing::kOfflineRecordCount && status.IsGood(); ++i) {
    ids.push_back(control.NextRecId(status));
  }
  if (status.Failed()) return Failure(status.Description().c_str());
  for (size_t i = 1; i < ids.size(); ++i) {
    if (ids[i] != ids[0] + static_cast<int32_t>(i)) {
      return Failure("the Control record handed out record ids that do not follow each other");
    }
  }
  const std::vector<OfflineRecord> records =
      tovalo::testing::OfflineRecords(item, ids[0], NX_Date::Today().Seconds());
  for (const OfflineRecord& record : records) {
    if (!AddRecord(status, record)) return Failure(status.Description().c_str());
  }
  std::printf("records: %d\n", static_cast<int>(records.size()));
  std::printf("customer: %s\n", Value(records[0], 1909).c_str());
  std::printf("invoice: %s, customer %s\n", Value(records[1], 8119).c_str(),
              Value(records[1], 8112).c_str());
  for (size_t i = 2; i < records.size(); ++i) {
    std::printf("line: %s, quantity %s, rate %s, amount %s\n",
                Utf8(Value(records[i], 8316)).c_str(),
                Value(records[i], 8317).c_str(), Value(records[i], 8319).c_str(),
                Value(records[i], 8321).c_str());
  }
  std::printf("signature: %s\n", Value(records[1], 8168).c_str());
  if (phoneChange) {
    std::printf("phone: %s, %s\n", arguments[1].c_str(), arguments[2].c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (plat::AsksForUsage(argc, argv)) return plat::AnswerUsage(kUsage, true);
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  std::vector<std::string> arguments(argv + 2, argv + argc);
  if (command != "print" && command != "offline-work") return Usage();
  if (command == "offline-work" && !arguments.empty() &&
      (arguments.size() != 3 || arguments[0] != "--phone")) {
    return Usage();
  }
  if (plat::DeviceRootVariableIsEmpty()) {
    return Failure(
        "TOVALO_DEVICE_ROOT is set but empty: name the device root, or unset it for "
        "the default one");
  }
  // The device's database as the program opens it: the schema, the paths below the device
  // root and the database lock of the application object.
  AP_StartUp();
  AP_DefineDeviceSchema();
  const int result = command == "print" ? Print(arguments) : OfflineWork(arguments);
  AP_ShutDown();
  std::fflush(stdout);
  return result;
}
