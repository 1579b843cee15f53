// The user's settings on the device: the one UserConfig record (table 300) that the desktop
// fills and synchronisation brings (permission masks, number prefixes and counters, print
// layouts, company name). Every get and set opens the record in a record set of its own, so a
// value that synchronisation changed is seen at once; nothing is cached.
//
// An empty table (before the first sync, or after a data refresh) is told in the box
// "UserConfigRec is being created on pda!!!!" and gets a record with every field at its default
// (all rights withheld). When the database cannot be opened, gets answer 0 or the empty text
// and sets change nothing; nothing is reported.
//
// One accessor serves the process once UserConfig holds a record (Current).
//
// Threads: one thread at a time (the sync client's thread uses them while the sync screen holds
// the user-interface thread); an accessor keeps nothing between calls.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_String.h"
#include "Pda/core/AP_EditPolicy.h"
#include "Pda/core/AP_RecordAccessor.h"
#include "datamodel/UserPermissions.h"

class AP_UserConfig : public AP_RecordAccessor {
 public:
  AP_UserConfig() = default;

  // The process-wide accessor (null while none is set).
  static AP_UserConfig* Current();
  static void SetCurrent(AP_UserConfig* accessor);

  // Keeps the device schema and opens the record once, so a missing one is created now.
  void Init(const NX_Schema& schema);
  // Stands the set on the record, ordered by RecId, creating it (with the box) in an empty
  // table; false when the database cannot be opened.
  bool OpenRecord(NX_Recordset& set) const;

  // GetInt, SetInt and SetString: AP_RecordAccessor's. The field's text form (a date-time
  // field gives its text):
  void GetString(int32_t fieldId, NX_String& text) const { text = ReadText(fieldId); }

 protected:
  bool OpenOne(NX_Status& status, NX_Recordset& set) const override;
};

// The number of records in the device's UserConfig table (a record set over table 300 with no
// order); -1 with the status set when it cannot be counted.
int32_t AP_UserConfigCount(NX_Status& status, const NX_Schema& schema);
// Once UserConfig holds a record and no accessor exists yet, creates the process-wide accessor
// over the schema. False with the status set when the table cannot be counted.
bool AP_AttachUserConfig(NX_Status& status, const NX_Schema& schema);

// The field's value in the process-wide accessor's record; 0 while no accessor is set.
int32_t AP_UserSetting(int32_t fieldId);
// The three item masks of the process-wide accessor's record (all 0 while none is set).
AP_ItemMasks AP_UserItemMasks();
