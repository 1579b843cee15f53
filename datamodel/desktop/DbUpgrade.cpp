#include "datamodel/DbUpgrade.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageText.h"
#include "NX_Common_V1/NX_Version.h"
#include "datamodel/DbPaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/SchemaTables.h"
#include "datamodel/Schemas.h"

namespace {

// Tables and fields of the administration database that the upgrade reads or changes.
constexpr int32_t kControlTable = 100;
constexpr int32_t kUserConfigTable = 300;
constexpr int32_t kPrintInfoTable = 480;
constexpr int32_t kQBCompanyTable = 700;
constexpr int32_t kUserFilePath = 306;
constexpr int32_t kCustomerSalesRepFilter = 346;
constexpr int32_t kCustomerTypeFilter = 347;
constexpr int32_t kPrintInfoType = 486;
constexpr int32_t kPrintInfoBlob = 487;
constexpr int32_t kServerFilePath = 705;
// The users' change flags of document numbers (credit memo, estimate, invoice, purchase order)
// and of the print layouts of the same four.
constexpr int32_t kUserChangeFlags[] = {350, 373, 382, 448, 357, 379, 388, 454};

constexpr int32_t kVersionCompareLength = 10;

// ---- older table layouts ----

// An older layout: the current server table without some fields.
struct OldLayout {
  int32_t tableId;
  std::initializer_list<int32_t> absent;
};

const OldLayout kUserConfigBefore4_3 = {
    kUserConfigTable, {346, 347, 356, 357, 378, 379, 387, 388, 412, 413, 414, 453, 454}};
const OldLayout kQBCompanyBefore4_4 = {kQBCompanyTable, {714, 715, 716, 717, 718}};
const OldLayout kUserConfigBefore4_4 = {kUserConfigTable,
                                        {356, 357, 378, 379, 387, 388, 412, 413, 414, 453, 454}};
const OldLayout kControlBefore4_4_006 = {kControlTable, {186, 187, 188, 189, 196}};
const OldLayout kUserConfigBefore4_4_006 = {kUserConfigTable,
                                            {356, 357, 378, 379, 387, 388, 453, 454}};

// One table a schema step copies: read with an older layout, or with the current one (null).
struct TableCopy {
  int32_t tableId;
  const OldLayout* layout;
};

struct SchemaStep {
  const char* target;
  const char* backupSuffix;
  std::initializer_list<TableCopy> tables;
};

const SchemaStep kSchemaSteps[] = {
    {"4.3.000.0",
     "_vOld",
     {{kControlTable, nullptr},
      {kQBCompanyTable, nullptr},
      {kUserConfigTable, &kUserConfigBefore4_3}}},
    {"4.4.000.0",
     "_v4_3",
     {{kControlTable, nullptr},
      {kQBCompanyTable, &kQBCompanyBefore4_4},
      {kUserConfigTable, &kUserConfigBefore4_4}}},
    {"4.4.006.0",
     "_vOld",
     {{kControlTable, &kControlBefore4_4_006},
      {kPrintInfoTable, nullptr},
      {kQBCompanyTable, nullptr},
      {kUserConfigTable, &kUserConfigBefore4_4_006}}},
};

const char* const kRepairTargets[] = {"4.4.006.4", "4.4.006.6", "4.4.007.4", "5.0.000.0"};

// The static rows of a step's older layouts, built once from the server dictionary and kept
// for the whole run, as schema rows must be.
struct LayoutRows {
  std::vector<NX_SchemaTableRow> tables;
  std::vector<NX_SchemaFieldRow> fields;
};

bool IsAbsent(const OldLayout& layout, int32_t fieldId) {
  for (int32_t absent : layout.absent) {
    if (absent == fieldId) return true;
  }
  return false;
}

const LayoutRows& RowsOfStep(size_t step) {
  static std::array<LayoutRows, std::size(kSchemaSteps)> rows;
  static std::array<std::once_flag, std::size(kSchemaSteps)> built;
  std::call_once(built[step], [step] {
    LayoutRows& built = rows[step];
    for (const TableCopy& copy : kSchemaSteps[step].tables) {
      if (!copy.layout) continue;
      for (const NX_SchemaTableRow* row = SvrTableRegistry; !NX_IsEndRow(*row); ++row) {
        if (row->id != copy.tableId) continue;
        NX_SchemaTableRow table = *row;
        // The current table's opener, so the older layout is opened with the same indexes.
        const NX_SchemaTable* current = SvrSchema.FindTableById(copy.tableId);
        table.opener = current ? current->GetOpener() : row->opener;
        built.tables.push_back(table);
      }
      for (const NX_SchemaFieldRow* row = SvrFieldDictionary; !NX_IsEndRow(*row); ++row) {
        if (row->tableId == copy.tableId && !IsAbsent(*copy.layout, row->fieldId)) {
          built.fields.push_back(*row);
        }
      }
    }
    built.tables.push_back(NX_SchemaTableRow{0, "", nullptr});
    built.fields.push_back(NX_SchemaFieldRow{-1, 0, nullptr, NX_FT_TEXT, 0, 0, NX_VF_CREATE});
  });
  return rows[step];
}

// ---- small helpers ----

NX_String ProgramVersion() {
  NX_VersionInfo info;
  return info.ProductVersion();
}

bool VersionBefore(const NX_String& version, const char* target) {
  return std::strncmp(version.c_str(), target, kVersionCompareLength) < 0;
}

void LogPerformingRepair(const NX_String& version) {
  LogPrintf("*******Performing DbRepair(v%s->v%s) on files*******", version.c_str(),
            ProgramVersion().c_str());
}

// A record set over a whole table of a database file, standing on its first record.
NX_Ptr<NX_Recordset> OpenWholeTable(NX_Status& status, NX_SchemaTable* table, const NX_Path& path) {
  if (!table) {
    status.SetDescription("*** DbUpgrade: the schema does not hold a table it needs ***");
    return nullptr;
  }
  return RS_RsForTable(status, path, table, -1);
}

NX_String TextOf(NX_Recordset& recordset, int32_t fieldId) {
  NX_FieldValue* value = recordset.FieldById(fieldId);
  return value ? value->Text() : NX_String();
}

// Deletes a file when it exists; false when it is still there afterwards.
bool RemoveIfPresent(const NX_Path& path) {
  NX_File file(path, "rb");
  if (!file.Exists()) return true;
  file.Delete();
  return !file.Exists();
}

// Copies the step's tables from the source into a new file at the temporary path and writes
// it; on failure the temporary file is removed again.
bool RebuildInto(NX_Status& status, size_t step, const NX_Path& source, const NX_Path& rebuilt) {
  const LayoutRows& rows = RowsOfStep(step);
  NX_Schema oldSchema;
  SchemaLoadFromTables(oldSchema, rows.tables.data(), rows.fields.data(), nullptr);
  {
    // Held across the copies, so the new file stays open and is written with a status here.
    NX_Ptr<NX_DbFile> database = OpenSharedDatabase(status, rebuilt, true);
    for (const TableCopy& copy : kSchemaSteps[step].tables) {
      if (status.Failed()) break;
      NX_Schema& from = copy.layout ? oldSchema : SvrSchema;
      CopyTable(status, copy.tableId, from, SvrSchema, source, rebuilt);
    }
    if (database && status.IsGood()) database->Commit(status);
  }
  if (status.IsGood() && FindOpenDatabase(rebuilt)) {
    status.SetDescriptionF("The rebuilt database '%s' is still in use.", rebuilt.CStr());
  }
  if (status.Failed()) RemoveIfPresent(rebuilt);
  return status.IsGood();
}

// Puts the rebuilt database in the old one's place in one step. A journal beside the old one
// would belong to it, not to the rebuilt file, so the place must have none.
bool ReplaceDatabase(NX_Status& status, const NX_Path& rebuilt, const NX_Path& path) {
  if (NX_File(NX_DbJournal::PathOf(path), "rb").Exists()) {
    status.SetDescriptionF("Unable to replace file:\n   %s\n\nits journal '%s' is still there.",
                           path.CStr(), NX_DbJournal::PathOf(path).CStr());
    return false;
  }
  if (!ReplaceFile(status, rebuilt, path)) {
    status.SetDescription(status.Description() +
                          "\n\nPerhaps TovaloAdmin is running?\n\nClear this message (click Ok) "
                          "then\nclose then restart TovaloAdmin");
    return false;
  }
  return true;
}

void RunSchemaStep(NX_Status& status, size_t step) {
  const NX_Path path = PTH_TovaloAdminDbPath();
  if (path.IsEmpty() || status.Failed()) return;
  const SchemaStep& definition = kSchemaSteps[step];
  const NX_String version = ReadDbVersion(status, path);
  if (status.Failed() || version.IsEmpty() || !VersionBefore(version, definition.target)) return;
  LogPerformingRepair(version);

  // The backup stays as the database was. The tables are read from a working copy, since
  // opening a table in an older layout may add index rows to its file.
  NX_Path backup = path;
  backup.AddToFileName(definition.backupSuffix);
  if (!NX_File(path, "rb").CopyTo(status, backup)) return;
  NX_Path source = path;
  source.AddToFileName("_vSrc");
  NX_Path rebuilt = path;
  rebuilt.AddToFileName("_vNew");
  for (const NX_Path& stale : {source, rebuilt}) {
    if (!RemoveIfPresent(stale)) {
      status.SetDescriptionF("Unable to remove file:\n   %s", stale.CStr());
      return;
    }
  }
  if (!NX_File(path, "rb").CopyTo(status, source)) return;
  const bool rebuiltWell = RebuildInto(status, step, source, rebuilt);
  RemoveIfPresent(source);
  if (!rebuiltWell) return;

  // The rebuilt database is repaired before it takes the old one's place, so a stop at any
  // moment leaves either the old database (and the next start runs the step again) or the
  // rebuilt and repaired one: never none.
  if (!RepairUserFiles(status, rebuilt) || !ReplaceDatabase(status, rebuilt, path)) {
    RemoveIfPresent(rebuilt);
    return;
  }
  LogPrintf("Db Repair on PC files completed");
}

bool IsPrintLayoutType(const NX_String& type) {
  for (const char* layout : {"CreditMemoPrintLayout", "InvoicePrintLayout", "EstimatePrintLayout",
                             "PurchaseOrderPrintLayout"}) {
    if (type == layout) return true;
  }
  return false;
}

// Whether a schema step or a repair would change the administration database: its version is
// before one of their targets.
bool UpgradeDue(NX_Status& status) {
  const NX_Path path = PTH_TovaloAdminDbPath();
  if (path.IsEmpty()) return false;
  const NX_String version = ReadDbVersion(status, path);
  if (status.Failed() || version.IsEmpty()) return false;
  for (const SchemaStep& step : kSchemaSteps) {
    if (VersionBefore(version, step.target)) return true;
  }
  for (const char* target : kRepairTargets) {
    if (VersionBefore(version, target)) return true;
  }
  return false;
}

// Deletes the print layouts whose blob is not a serialised document.
void RemoveBadLayouts(NX_Status& status) {
  const NX_Path path = PTH_TovaloAdminDbPath();
  if (path.IsEmpty() || status.Failed() || !DbFileExists(path)) return;
  NX_Ptr<NX_Recordset> layouts =
      OpenWholeTable(status, SvrSchema.FindTableById(kPrintInfoTable), path);
  if (!layouts) return;
  static const char kSerialized[] = "Serialized_XmlDoc";
  const int32_t serializedLength = static_cast<int32_t>(std::strlen(kSerialized));
  bool logged = false;
  while (status.IsGood() && !layouts->IsEOF()) {
    NX_FieldValue* blob = layouts->FieldById(kPrintInfoBlob);
    const int32_t length = blob ? blob->BlobLength() : 0;
    const bool bad = IsPrintLayoutType(TextOf(*layouts, kPrintInfoType)) && length > 0 &&
                     (length < serializedLength ||
                      std::memcmp(blob->BlobBytes(), kSerialized, serializedLength) != 0);
    if (!bad) {
      layouts->MoveNext(status);
      continue;
    }
    if (!logged) {
      LogPrintf("*** Performing DbRepair(Remove bad XML layouts) on files ***");
      logged = true;
    }
    // The set stays at the deleted record's position, which now holds the next record.
    const int32_t position = layouts->GetPosition();
    if (!layouts->Delete(status)) break;
    if (position >= layouts->GetCount(status)) break;
    layouts->MoveTo(status, position);
  }
}

}  // namespace

bool DbUpgrade(NX_Status& status) {
  // The steps and repairs each read the database's version, each opening it anew: a database
  // that none of them would change (the version of the newest or later, or none at all) is
  // opened once to learn that.
  const bool due = UpgradeDue(status);
  for (size_t step = 0; due && step < std::size(kSchemaSteps) && status.IsGood(); ++step) {
    RunSchemaStep(status, step);
  }
  RemoveBadLayouts(status);
  for (const char* target : kRepairTargets) {
    if (!due || status.Failed()) break;
    RepairToVersion(status, target);
  }
  if (status.Failed()) LogText(status.Description().c_str());
  return status.IsGood();
}

NX_String ReadDbVersion(NX_Status& status, const NX_Path& path) {
  if (!DbFileExists(path)) return NX_String();
  NX_Ptr<NX_DbFile> database = OpenSharedDatabase(status, path, false);
  if (!database || status.Failed()) return NX_String();
  return database->Header()->Version2();
}

bool WriteDbVersion(NX_Status& status, const NX_Path& path, const char* version) {
  if (!DbFileExists(path)) return true;
  NX_Ptr<NX_DbFile> database = OpenSharedDatabase(status, path, false);
  if (!database || status.Failed()) return false;
  NX_DbHeaderSlot* header = database->Header();
  if (!header->SetVersions(version)) {
    status.SetDescriptionF("Version text '%s' does not fit the header of '%s'", version,
                           path.CStr());
    return false;
  }
  header->SetDirty(true);
  return database->SlotWrite(status, header);
}

bool DbFileExists(const NX_Path& path) {
  return !path.IsEmpty() && NX_File(path, "rb").Exists();
}

bool CopyTable(NX_Status& status, int32_t tableId, NX_Schema& oldSchema, NX_Schema& newSchema,
               const NX_Path& source, const NX_Path& destination) {
  NX_SchemaTable* oldTable = oldSchema.FindTableById(tableId);
  NX_SchemaTable* newTable = newSchema.FindTableById(tableId);
  NX_Ptr<NX_Recordset> from = OpenWholeTable(status, oldTable, source);
  if (!from) return false;
  NX_Ptr<NX_Recordset> to = OpenWholeTable(status, newTable, destination);
  if (!to) return false;
  while (status.IsGood() && !from->IsEOF()) {
    NX_Record* record = from->GetRecord();
    to->AddNew(status);
    if (status.Failed() || !record) break;
    for (NX_SchemaField* field = newTable->GetFirstField(); field; field = field->GetNext()) {
      const int32_t id = field->GetId();
      const NX_SchemaField* oldField = oldTable->FindFieldById(id);
      NX_FieldValue* value = to->FieldByDef(field);
      if (!value) continue;
      if (oldField) {
        const NX_FieldValue* old = record->FieldByDef(oldField, false);
        if (old) value->Assign(*old);
      } else if (id == kCustomerSalesRepFilter || id == kCustomerTypeFilter) {
        value->SetString("<all>");
      }
    }
    if (!to->Update(status)) break;
    from->MoveNext(status);
  }
  return status.IsGood();
}

bool RepairUserFiles(NX_Status& status, const NX_Path& adminDbPath) {
  {
    NX_Ptr<NX_Recordset> companies =
        OpenWholeTable(status, SvrSchema.FindTableById(kQBCompanyTable), adminDbPath);
    while (companies && status.IsGood() && !companies->IsEOF()) {
      const NX_Path server = TextOf(*companies, kServerFilePath);
      if (!DeleteDatabaseFile(status, server)) break;
      companies->MoveNext(status);
    }
  }
  if (status.Failed()) return false;
  NX_Ptr<NX_Recordset> users =
      OpenWholeTable(status, SvrSchema.FindTableById(kUserConfigTable), adminDbPath);
  while (users && status.IsGood() && !users->IsEOF()) {
    const NX_Path user = TextOf(*users, kUserFilePath);
    for (int32_t flag : kUserChangeFlags) {
      if (NX_FieldValue* value = users->FieldById(flag)) value->SetBool(true);
    }
    if (!users->Update(status)) break;
    if (!DeleteDatabaseFile(status, user)) break;
    users->MoveNext(status);
  }
  return status.IsGood();
}

bool RepairToVersion(NX_Status& status, const char* targetVersion) {
  const NX_Path path = PTH_TovaloAdminDbPath();
  if (path.IsEmpty() || status.Failed()) return status.IsGood();
  const NX_String version = ReadDbVersion(status, path);
  if (status.Failed() || version.IsEmpty() || !VersionBefore(version, targetVersion)) {
    return status.IsGood();
  }
  LogPerformingRepair(version);
  if (!RepairUserFiles(status, path)) return false;
  if (!WriteDbVersion(status, path, targetVersion)) return false;
  LogPrintf("Db Repair on PC files completed");
  return true;
}

bool DeleteDatabaseFile(NX_Status& status, const NX_Path& path) {
  if (!DbFileExists(path)) return true;
  if (!PTH_IsInAdminFolder(path)) {
    LogPrintf("*** '%s' lies outside the folder '%s' and was left alone ***", path.CStr(),
              PTH_AdminFolder().CStr());
    return true;
  }
  // An open database would be written again from memory once unlinked: it counts as in use.
  if (!FindOpenDatabase(path)) {
    NX_File file(path, "rb");
    file.Delete();
    if (!file.Exists()) {
      NX_File(NX_DbJournal::PathOf(path), "rb").Delete();
      LogPrintf("Deleted '%s'", path.CStr());
      return true;
    }
  }
  LogPrintf("Failed to Remove() '%s'", path.CStr());
  NX_String text;
  MessageTextFormat(text, "ERR_FILE_DEL", {{"file", path.ToString()}});
  status.SetMessage(text, "ERR_FILE_DEL");
  return false;
}
