// The Control record of the device database (table 100): its one record hands out the record
// ids of the records the handheld creates (NextRecId, from 0x40000000 up) and remembers the
// screens' state (last record shown, sort order, chosen column, column widths, item filter,
// line calculation switches).
//
// AP_ControlRecord keeps no record set open: each operation opens the record and closes it
// again (AP_RecordAccessor), and a table found empty gets the record with its creation
// defaults. Get and Set are silent: a record that cannot be opened or written reads as the
// field's default and drops the change. NextRecId reports into the caller's status.
//
// One accessor serves the process while the application main runs (Current).
//
// Threads: one thread at a time (the sync client's thread uses them while the sync screen holds
// the user-interface thread); an accessor keeps nothing between calls.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "Pda/core/AP_RecordAccessor.h"

// Field ids of the Control record the accessor itself uses.
constexpr int32_t CTRL_TABLE = 100;
constexpr int32_t CTRL_REC_ID = 101;
constexpr int32_t CTRL_NEXT_REC_ID = 103;
constexpr int32_t CTRL_ITEM_FILTER = 121;
// The Control record's own id, and the first id the handheld hands out.
constexpr int32_t CTRL_RECORD_REC_ID = 0x3FFFFFFF;
constexpr int32_t CTRL_FIRST_DEVICE_REC_ID = 0x40000000;

class AP_ControlRecord : public AP_RecordAccessor {
 public:
  AP_ControlRecord() = default;

  // The process-wide accessor (null while none is set).
  static AP_ControlRecord* Current();
  static void SetCurrent(AP_ControlRecord* accessor);

  // Keeps the schema and opens the record once, creating it in an empty table; nothing is
  // reported.
  void Init(NX_Status& status, const NX_Schema& schema);
  // Stands the set on the Control record of the database the reference names (none: the
  // device database), ordered by RecId; an empty table first gets the record with its
  // creation defaults.
  bool Open(NX_Status& status, NX_Recordset& set, NX_TableCreate* reference = nullptr) const;

  // GetInt, SetInt, GetBool, SetBool and SetString: AP_RecordAccessor's.
  void GetString(NX_String& text, int32_t fieldId) const { text = ReadText(fieldId); }

  // Takes one record id: answers NextRecId and stores it plus one; -1, with the status set,
  // when that fails.
  int32_t NextRecId(NX_Status& status);
  // The same with a status of its own: a failure answers -1 and is not reported.
  int32_t NextRecIdQuiet();

  // The field that remembers the last item shown of a kind (ItemKind's numbers); 0 for a kind
  // above 11.
  static int32_t LastItemRecIdField(int32_t itemKind);
  int32_t GetLastItemRecId(int32_t itemKind) const;
  int32_t GetItemFilter() const { return GetInt(CTRL_ITEM_FILTER); }
  void SetItemFilter(int32_t itemKind) { SetInt(CTRL_ITEM_FILTER, itemKind); }
  // 0 while the filter shows all kinds; else the last item shown of the filter's kind.
  int32_t GetLastItemRecIdForFilter() const;

 protected:
  bool OpenOne(NX_Status& status, NX_Recordset& set) const override { return Open(status, set); }
};

// Raises NextRecId above the highest record id of every table of the device database (run
// after a sync has brought records with ids of their own). Stops at the first table that
// cannot be opened or read, with the status set; the tables before it keep their raise.
void AP_FixNextRecId(NX_Status& status);
