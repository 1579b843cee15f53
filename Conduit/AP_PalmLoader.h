// The direct road's checks and load: whether the desktop and the Palm still belong together
// (asking the user wherever Palm data could be lost), then every table of the user database
// written into its Palm database record by record with one index pass per table, and the
// UserConfig record merged both ways.
//
// Nothing is deleted or marked for resend before the question that governs it has been
// answered Yes: after a No the Palm, the shadow database, the user database and the admin row
// are as they were. The questions go through the message-box service.
//
// These calls take no database lock: the HotSync run holds the inter-process lock around them.
// One object serves one HotSync on the HotSync Manager's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "Conduit/AP_AccessPda.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"

// A user table above this many records (those marked for deletion aside) does not go to the
// Palm; it also keeps every index within a Palm index record.
constexpr int32_t AP_PALM_RECORD_LIMIT = 15000;

// The run's questions are asked while it holds the database lock, which keeps every device and
// batch out: one left on screen this long (platform clock) is answered No.
constexpr uint32_t AP_QUESTION_TIMEOUT_MS = 5 * 60 * 1000;

// The company-change question (Yes/No, warning icon, "Marlix Tovalo"); false with "HotSync
// aborted by user." for No.
bool AP_AskCompanyChange(NX_Status& status);

class AP_PalmLoader {
 public:
  // The admin database's UserConfig record set standing on the user's row and the HotSync user
  // name; the record set outlives the object.
  AP_PalmLoader(NX_Recordset& adminUser, const char* hotSyncUser);

  bool CheckPalmState(NX_Status& status);
  // Removes the user database's companion file, then the Palm database of every device table.
  bool DeletePdaTables(NX_Status& status);
  // Marks the whole user database for a full resend; the desktop then wins every UserConfig
  // field.
  bool SetupReload(NX_Status& status);
  bool CheckRecordLimits(NX_Status& status);
  // Loads every table but UserConfig, DbCheck, TfrState, TfrData and the inventory adjustments.
  bool UsrToPda(NX_Status& status);
  bool UsrToPdaTable(NX_Status& status, NX_SchemaTable& deviceTable, NX_SchemaTable& userTable);
  // Merges the UserConfig records both ways and stamps both with the start time (seconds).
  bool MergeUserConfig(NX_Status& status, int32_t startTime);
  // Field by field between the Palm's UserConfig record and the user database's.
  void MergeUserConfigFields(NX_Record& palm, NX_Record& user);

  bool Reload() const { return m_reload; }
  const NX_Path& UserDbPath() const { return m_userDbPath; }

  // Answers Yes or No to a question; false with "HotSync aborted by user." for No, also the
  // No of the question's time-out (AP_QUESTION_TIMEOUT_MS).
  static bool Ask(NX_Status& status, const char* text, const char* caption, bool warning);

 private:
  // Reads a Palm record whole (starting with a 2000-byte buffer); the Sync Manager's result.
  static int32_t ReadWhole(uint8_t handle, uint32_t id, std::vector<uint8_t>& bytes);
  bool CheckPalmUserConfig(NX_Status& status, int32_t lastSync, int32_t slot);
  bool ForgetOldUserFile(NX_Status& status);
  // The admin row's field as text or number.
  NX_String AdminText(int32_t fieldId);
  int32_t AdminNumber(int32_t fieldId);

  NX_Recordset& m_admin;
  NX_String m_user;
  AP_AccessPda m_access;
  NX_Path m_userDbPath;
  bool m_reload = false;
};
