// The device-to-user transfer file and its apply to the user database. The file is a plain run
// of records with no file header and no end mark:
//   TableId u32 | BodyLength u32 | body
// both words most significant byte first; the body is the record encoding of the device table
// with that id (NX_RecordCodec.h), whose own SyncFlags say 0x10 when the record is new on the
// device. The device sends its UserConfig record and every record it created or changed.
//
// The apply:
//   - first deletes the device transactions held back at the last exchange (SyncFlags 0x80 in
//     the header and line tables of credit memos, estimates, invoices and purchase orders): the
//     device sends them again;
//   - inserts new records (UserName := the device's user; a transaction whose KeepOpen date
//     lies after today gets 0x90 and is held back; a line without an item, ItemType 12, gets
//     0x04 instead of 0x10); a new record whose RecId the user table holds already updates it;
//   - updates changed records, unless the server side changed the record too (its SyncFlags
//     exactly 0x02): then the conflict mode decides: 0 records a conflict in the
//     administration database for the administrator (once per record), 1 takes the device's
//     values, 2 keeps the user database's and says so in the event history and the log;
//   - merges the UserConfig record field by field (the user's numbers, prefixes, layouts and
//     printer settings come from the device unless the administrator changed them);
//   - writes the device's database check lines (table DbCheck) into
//     "TovaloDbCheckReport_Pda_<user>.txt" beside the user database and deletes them.
//
// Outside input: every header and length is checked against the bytes the file holds before
// anything is read or allocated; a short header or body fails the apply naming the file and
// the offset. So does a record of a table that either schema lacks, and a body that is not a
// whole record of its table (it ends inside a field or before the table's last one, or has
// bytes after it): a record that is not understood whole is never applied in part. The request
// handler reads the whole file through PdaToUsrCheckRecords first and applies nothing of a file
// it refuses. A record of a table the device never sends (Control, TfrState, TfrData), a
// changed record whose RecId the user table lacks and a UserConfig record the user database
// does not hold are skipped with a "***" log line.
//
// The apply writes through the user database's slot cache; the caller commits. Desktop build
// only; one object serves one call on one thread.
#pragma once

#if defined(NX_BUILD_PDA)
#error "PdaToUsrTfr.h belongs to the desktop build"
#endif

#include <cstdint>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

// How a device change meets a change of the server side that the device has not received.
inline constexpr int32_t PDA_CONFLICT_MANUAL = 0;
inline constexpr int32_t PDA_CONFLICT_PDA_WINS = 1;
inline constexpr int32_t PDA_CONFLICT_USR_WINS = 2;

// The conflict mode of a company's SyncResolution (QBCompany field 710): 1 PDA Wins gives 1,
// 2 QuickBooks Wins gives 2, any other value 0.
int32_t PdaConflictModeFor(int32_t syncResolution);

// A safe file-name part made of outside text: path separators, ':', control characters, ".."
// and a leading dot become '_'.
NX_String SafeFileNamePart(const NX_String& text);

// Reads every record of a device's transfer file through, before anything is applied: damage
// is empty when each one can be applied, else what is wrong with the first that cannot (a cut
// header or body, a body longer than the file, a table the device-format or the user schema
// lacks, a body that is not a whole record of its table). False, with the status failed, when
// the file cannot be opened.
bool PdaToUsrCheckRecords(NX_Status& status, const NX_Path& path, const NX_Schema& pdaSchema,
                          const NX_Schema& usrSchema, NX_String& damage);

class PdaToUsrTfr {
 public:
  // The schemas outlive the object. svrDbPath names the administration database, where
  // conflicts are recorded under the company's and the user's RecIds.
  PdaToUsrTfr(const NX_Schema& svrSchema, const NX_Schema& pdaSchema, const NX_Schema& usrSchema,
              const NX_String& pdaName, const NX_Path& pdaToUsrPath, const NX_Path& usrDbPath,
              int32_t conflictMode, const NX_Path& svrDbPath, int32_t companyRecId,
              int32_t userRecId);

  // Applies the file. The first failure ends it; what was written stays.
  bool SyncPdaToUsr(NX_Status& status);

  // The path of the device's check report for this user.
  NX_Path DbCheckReportPath() const;

 private:
  friend class PdaToUsrApply;

  const NX_Schema& m_svrSchema;
  const NX_Schema& m_pdaSchema;
  const NX_Schema& m_usrSchema;
  NX_String m_pdaName;
  NX_Path m_pdaToUsrPath;
  NX_Path m_usrDbPath;
  int32_t m_conflictMode;
  NX_Path m_svrDbPath;
  int32_t m_companyRecId;
  int32_t m_userRecId;
};
