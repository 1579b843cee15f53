// The base of the handheld's accessors of a single-record table (the Control record, the user's
// settings): every read and write opens the record in a record set of its own and closes it
// again, so nothing is cached and the database is never held open by an accessor between calls.
//
// Reads are silent: a record that cannot be opened reads as the field's default (0, empty text,
// false). Writes report into the caller's status.
//
// Threads: one thread at a time (the sync client's thread uses them while the sync screen holds
// the user-interface thread); an accessor keeps nothing between calls.
#pragma once

#include <cstdint>
#include <functional>

#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

class AP_RecordAccessor {
 public:
  AP_RecordAccessor() = default;
  AP_RecordAccessor(const AP_RecordAccessor&) = delete;
  AP_RecordAccessor& operator=(const AP_RecordAccessor&) = delete;
  virtual ~AP_RecordAccessor() = default;

  // The schema whose table the accessor opens; null before Init.
  const NX_Schema* Schema() const { return m_schema; }

  // The field's value; the default when the record cannot be opened.
  int32_t GetInt(int32_t fieldId) const;
  bool GetBool(int32_t fieldId) const;
  NX_String ReadText(int32_t fieldId) const;
  // Silent changes: a record that cannot be opened or written keeps its value.
  void SetInt(int32_t fieldId, int32_t value) const;
  void SetBool(int32_t fieldId, bool value) const;
  void SetString(int32_t fieldId, const char* text) const;
  // Changes one field of the record and writes the record; false, with the status set, when the
  // record cannot be opened, has no such field or cannot be written.
  bool WriteInt(NX_Status& status, int32_t fieldId, int32_t value) const;
  bool WriteBool(NX_Status& status, int32_t fieldId, bool value) const;
  bool WriteText(NX_Status& status, int32_t fieldId, const char* text) const;

 protected:
  void SetSchema(const NX_Schema& schema) { m_schema = &schema; }
  // Stands the set on the record, creating it when the table is empty.
  virtual bool OpenOne(NX_Status& status, NX_Recordset& set) const = 0;

 private:
  // Opens the record in the set with a status of its own; its value of the field, or null when
  // the record cannot be opened or has no such field.
  NX_FieldValue* OpenField(NX_Recordset& set, int32_t fieldId) const;
  bool Change(NX_Status& status, int32_t fieldId,
              const std::function<void(NX_FieldValue&)>& change) const;

  const NX_Schema* m_schema = nullptr;
};
