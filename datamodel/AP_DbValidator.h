// AP_DbValidator: the administration program's check of every database of the installation.
// It writes one report, "TovaloDbCheckReport.txt" in the program folder (replacing the previous
// one), checking in turn the administration database TovaloAdmin.mrx, the server database of
// every QuickBooks company recorded there and the database of every device user recorded
// there; for the conflicts table it also lists each stored conflict with its record copies.
//
// The check creates no database: a database that is recorded but missing is an error, named
// as missing in the report and skipped; one recorded outside the installation's folder (the
// program folder) is an error too and is not opened. Card numbers in reported records show only
// their last four digits (the conflicts' record copies included) and expiry dates show empty.
//
// Desktop build only. A checker belongs to one thread and runs once; the caller holds the
// database lock around Run.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_DbCheck.h"

class AP_DbValidator : public NX_DbCheck {
 public:
  AP_DbValidator() = default;

  // The whole check. Returns at once when the status has already failed. The status fails
  // when the report cannot be written or a database cannot be read; the report then ends with
  // that failure's error line and has no summary.
  bool Run(NX_Status& status) override;
  // Lists the conflicts before the conflicts table (500) is checked.
  void BeforeTable(NX_Status& status, NX_SchemaTable& schemaTable, NX_DbTable& table) override;

  // Whether checking the administration database found errors, or the check stopped inside it
  // (a failure to read it or the companies and users it records).
  bool AdminDbHasErrors() const { return m_adminDbHasErrors; }

 private:
  void ReportConflicts(NX_Status& status, NX_DbTable& table);
  // Checks a recorded company or user database (owner: the text that names it); a missing one,
  // or one outside the installation's folder, is an error and is skipped (its line after a
  // blank one when asked).
  void CheckRecordedDatabase(NX_Status& status, NX_Schema& schema, const NX_String& path,
                             const char* owner, bool blankLineFirst);
  bool CheckCompanies(NX_Status& status, const NX_Path& adminDb);
  bool CheckUsers(NX_Status& status, const NX_Path& adminDb);
  // ReportStatus of a read of the administration database: a failure marks it damaged.
  bool ReportAdminStatus(NX_Status& status);
  void ReportSummary();

  bool m_adminDbHasErrors = false;
};
