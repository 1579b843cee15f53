/*
 * Checks the administration database, then each server and user database named in its company and
 * user tables, and writes the findings to a text report in the program's folder. Run goes in that
 * order because the later paths are read from the administration database itself. Damaged content
 * is written as report lines and the walk goes on, while a failed status goes through
 * ReportStatus, whose false result ends the run. The error count runs through all the checks and
 * decides the closing line; m_adminDbHasErrors separately records trouble in the administration
 * database. Rows of the conflict table are also listed in full, with card data masked before they
 * are printed.
 */
#include "datamodel/AP_DbValidator.h"

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Version.h"
#include "datamodel/DbPaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"

namespace {

constexpr int32_t kConflictTable = 500;
constexpr int32_t kConflictTableId = 505;
constexpr int32_t kUserConfigTable = 300;
constexpr int32_t kUserRecId = 301;
constexpr int32_t kUserName = 305;
constexpr int32_t kUserFilePath = 306;
constexpr int32_t kQBCompanyTable = 700;
constexpr int32_t kCompanyRecId = 701;
constexpr int32_t kServerFilePath = 705;
constexpr int32_t kCompanyName = 708;

// The record copies a conflict keeps, each encoded with the schema of its database.
struct ConflictCopy {
  int32_t fieldId;
  NX_Schema* schema;
};
// The row's one table id is looked up in the schema paired here, so the same id can lead to a
// different field layout for each copy.
const ConflictCopy kConflictCopies[] = {
    {508, &SvrSchema},  // HstRecord
    {509, &SvrSchema},  // SvrRecord
    {510, &UsrSchema},  // UsrRecord
    {511, &PdaSchema},  // PdaRecord
};

bool FileExists(const NX_String& path) {
  return NX_File(NX_Path(path), "rb").Exists();
}

NX_String TextOf(NX_Recordset& recordset, int32_t fieldId) {
  NX_FieldValue* value = recordset.FieldById(fieldId);
  return value ? value->Text() : NX_String();
}

// A missing field reads as 0, just as TextOf gives an empty text, so callers can print a row
// without testing each value.
long NumberOf(NX_Recordset& recordset, int32_t fieldId) {
  NX_FieldValue* value = recordset.FieldById(fieldId);
  return value ? static_cast<long>(value->GetI32()) : 0L;
}

// The record's values as one comma-separated line.
NX_String CsvLine(const NX_SchemaTable& table, NX_Record& record) {
  NX_Buffer line;
  const int32_t length = CsvFromRecord(table, record, ',', line);
  return NX_String(line.Chars(), length);
}

// Decodes a record copy with the table; false when the bytes do not hold one.
bool DecodeCopy(const NX_SchemaTable& table, const NX_FieldValue& blob, NX_Record& record) {
  NX_ByteReader in(blob.BlobBytes(), static_cast<size_t>(blob.BlobLength()));
  return RecordDeserialize(table, record, in);
}

// Hides the card data inside a record copy: a copy that decodes is encoded again with its card
// data masked; one that does not has every digit hidden.
void MaskCopy(const NX_SchemaTable* table, NX_FieldValue& blob) {
  if (blob.BlobLength() <= 0) return;
  NX_Record record;
  // The table is null when the schema does not know the id; such a copy cannot be decoded and
  // falls through to the digit masking below.
  if (table && DecodeCopy(*table, blob, record)) {
    // When nothing was masked the blob keeps its original bytes and is not encoded again.
    if (!NX_DbMaskCardData(record)) return;
    NX_Buffer bytes;
    RecordSerializeToBuffer(*table, record, bytes);
    blob.SetBlob(bytes.Data(), bytes.Length());
    return;
  }
  // This works on the blob in place and keeps its length: "Card 4111" becomes "Card ****". Binary
  // bytes in the same range change too (0x35 becomes 0x2A), so the result is fit for display, not
  // for storing.
  NX_Buffer& bytes = blob.GetBlob();
  for (int32_t i = 0; i < bytes.Length(); ++i) {
    if (bytes.Data()[i] >= '0' && bytes.Data()[i] <= '9') bytes.Data()[i] = '*';
  }
}

// A record set over the whole of a table of the administration database.
NX_Ptr<NX_Recordset> OpenAdminTable(NX_Status& status, int32_t tableId, const NX_Path& adminDb) {
  // Callers test only the status before they use the pointer, so a null result must come with a
  // failed status.
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, tableId);
  return table ? RS_RsForTable(status, adminDb, table, -1) : nullptr;
}

}  // namespace

// The result tells whether the run reached its end, not whether the databases are sound: errors
// found are only counted in the report. A missing administration database still leads to the
// summary, whereas a failure that ends the run early leaves the report without one.
bool AP_DbValidator::Run(NX_Status& status) {
  if (status.Failed()) return false;
  NX_VersionInfo program;
  const NX_Path folder(program.Folder(true));
  if (!ReportFile().OpenPath(status, folder.JoinChars("TovaloDbCheckReport.txt"), "w+b")) {
    return false;
  }

  NX_String title;
  title.Format("Database Validation using %s v%s  %s", program.FileName().c_str(),
               program.ProductVersion().c_str(), NX_Date().ToString().c_str());
  NX_String rule;
  rule.Fill('=', title.GetLength());
  Report("  ");
  Report("%s", title.c_str());
  Report("%s", rule.c_str());

  const NX_Path adminDb = folder.JoinChars("TovaloAdmin.mrx");
  if (!FileExists(adminDb.ToString())) {
    Report("  ");
    ReportError("Database File '%s' is missing.", adminDb.CStr());
  } else {
    // Comparing with the count from before the check charges the administration database only with
    // errors found inside it.
    const int32_t errorsBefore = ErrorCount();
    NX_DbDbTableCreate reference(adminDb, true);
    CheckDatabase(status, SvrSchema, reference);
    // A check that stopped inside the administration database found it damaged too.
    if (ErrorCount() > errorsBefore || status.Failed()) m_adminDbHasErrors = true;
    // The flag is set before this return, so it holds even when the run stops here.
    if (!ReportStatus(status)) return false;
    if (!CheckCompanies(status, adminDb) || !CheckUsers(status, adminDb)) return false;
  }
  ReportSummary();
  return status.IsGood();
}

bool AP_DbValidator::CheckCompanies(NX_Status& status, const NX_Path& adminDb) {
  NX_Ptr<NX_Recordset> companies = OpenAdminTable(status, kQBCompanyTable, adminDb);
  if (!ReportAdminStatus(status)) return false;
  const char* name = companies->GetSchemaTable()->GetName();
  while (!companies->IsEOF()) {
    const NX_String path = TextOf(*companies, kServerFilePath);
    const long recId = NumberOf(*companies, kCompanyRecId);
    const NX_String company = TextOf(*companies, kCompanyName);
    // A company without a path gets a plain line instead of an error, and the walk goes on.
    if (path.IsEmpty()) {
      Report("<%s> RecId (%ld) QuickBooks company '%s' does not have a SVR path.", name, recId,
             company.c_str());
    } else {
      NX_String owner;
      owner.Format("<%s> RecId (%ld) QuickBooks company '%s' SVR database", name, recId,
                   company.c_str());
      CheckRecordedDatabase(status, SvrSchema, path, owner.c_str(), false);
    }
    // A failure here belongs to the company's own database, so it does not mark the administration
    // database; the MoveNext below reads the administration database and does.
    if (!ReportStatus(status)) return false;
    companies->MoveNext(status);
    if (!ReportAdminStatus(status)) return false;
  }
  return true;
}

// Walks the users as CheckCompanies walks the companies, but with the user schema and a blank line
// ahead of each finding.
bool AP_DbValidator::CheckUsers(NX_Status& status, const NX_Path& adminDb) {
  NX_Ptr<NX_Recordset> users = OpenAdminTable(status, kUserConfigTable, adminDb);
  if (!ReportAdminStatus(status)) return false;
  const char* name = users->GetSchemaTable()->GetName();
  while (!users->IsEOF()) {
    const NX_String path = TextOf(*users, kUserFilePath);
    const long recId = NumberOf(*users, kUserRecId);
    const NX_String user = TextOf(*users, kUserName);
    if (path.IsEmpty()) {
      Report("  ");
      Report("<%s> RecId(%ld) user '%s' does not have a USR path.", name, recId, user.c_str());
    } else {
      NX_String owner;
      owner.Format("<%s> RecId(%ld) user '%s' USR database", name, recId, user.c_str());
      CheckRecordedDatabase(status, UsrSchema, path, owner.c_str(), true);
    }
    if (!ReportStatus(status)) return false;
    users->MoveNext(status);
    if (!ReportAdminStatus(status)) return false;
  }
  return true;
}

// Meant only for steps that read the administration database, since any failure passed in is
// charged to it.
bool AP_DbValidator::ReportAdminStatus(NX_Status& status) {
  if (status.Failed()) m_adminDbHasErrors = true;
  return ReportStatus(status);
}

// A path outside the folder or a missing file is reported without touching the status, so the
// caller moves on to its next row. The folder test comes first, so an outside file is not even
// opened to see whether it exists.
void AP_DbValidator::CheckRecordedDatabase(NX_Status& status, NX_Schema& schema,
                                           const NX_String& path, const char* owner,
                                           bool blankLineFirst) {
  const NX_Path database(path);
  if (!PTH_IsInAdminFolder(database)) {
    // Another installation's file (a copied folder still names the original's): not ours to
    // open, since the check may add missing tables to it.
    if (blankLineFirst) Report("  ");
    ReportError("%s '%s' lies outside the installation folder '%s' and was not checked.", owner,
                path.c_str(), PTH_AdminFolder().CStr());
    LogPrintf("*** Database check: %s '%s' lies outside the installation folder; not checked ***",
              owner, path.c_str());
    return;
  }
  if (!FileExists(path)) {
    if (blankLineFirst) Report("  ");
    ReportError("%s '%s' is missing.", owner, path.c_str());
    return;
  }
  NX_DbDbTableCreate reference(database, true);
  CheckDatabase(status, schema, reference);
}

void AP_DbValidator::ReportSummary() {
  const NX_String now = NX_Date().ToString();
  Report("  ");
  if (ErrorCount() == 0) {
    Report("Report completed %s.  No errors detected.", now.c_str());
  } else {
    Report("Report completed %s.  Error count = %ld.", now.c_str(),
           static_cast<long>(ErrorCount()));
  }
}

void AP_DbValidator::BeforeTable(NX_Status& status, NX_SchemaTable& schemaTable,
                                 NX_DbTable& table) {
  // Only the table id is compared, whichever database is being checked.
  if (schemaTable.GetId() == kConflictTable) ReportConflicts(status, table);
}

void AP_DbValidator::ReportConflicts(NX_Status& status, NX_DbTable& table) {
  const NX_SchemaTable& conflicts = *table.GetSchemaTable();
  const int32_t slots = table.RecordCount(status);
  // The first positions hold index rows and are skipped: with 3 index rows and a count of 10,
  // positions 3 to 9 are read.
  for (int32_t position = table.IndexRowCount(); position < slots && status.IsGood(); ++position) {
    const int32_t slotId = table.SlotIdAt(status, position);
    NX_Record record(&table);
    // A failed read ends the listing, and the status carries the reason back to the caller.
    if (status.Failed() || !table.Read(status, slotId, record)) return;

    NX_FieldValue* tableIdValue = record.FieldById(kConflictTableId, false);
    const int32_t copiedTable = tableIdValue ? tableIdValue->GetI32() : 0;
    // The copies are masked inside the record first, because the line printed below is made from
    // the whole record, blobs included.
    for (const ConflictCopy& copy : kConflictCopies) {
      if (NX_FieldValue* blob = record.FieldById(copy.fieldId, false)) {
        MaskCopy(copy.schema->FindTableById(copiedTable), *blob);
      }
    }
    NX_DbMaskCardData(record);
    Report("<%s> SlotId (%ld) Record detail [%s]", conflicts.GetName(), static_cast<long>(slotId),
           CsvLine(conflicts, record).c_str());

    // This second pass decodes the copies as already masked. Empty copies are skipped and are no
    // error.
    for (const ConflictCopy& copy : kConflictCopies) {
      const NX_FieldValue* blob = record.FieldById(copy.fieldId, false);
      if (!blob || blob->BlobLength() <= 0) continue;
      const NX_SchemaTable* copied = copy.schema->FindTableById(copiedTable);
      NX_Record decoded;
      // The null test must stay first, since decoding dereferences the table.
      if (!copied || !DecodeCopy(*copied, *blob, decoded)) {
        ReportError("<%s> SlotId (%ld) record copy %ld does not hold a record of table %ld.",
                    conflicts.GetName(), static_cast<long>(slotId), static_cast<long>(copy.fieldId),
                    static_cast<long>(copiedTable));
        continue;
      }
      NX_DbMaskCardData(decoded);
      Report("   <%s> Record detail [%s]", copied->GetName(), CsvLine(*copied, decoded).c_str());
    }
  }
}
