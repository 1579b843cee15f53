// Bound record sets: a record set that drives the controls of a dialog page through field
// bindings. Edits are made in a working record, a copy of the stored (the cursor's) record that
// holds only the values somebody asked for: after every move the set starts a fresh working
// record and each binding shows its field; before saving each binding reads its control back,
// and the values of the working record are copied into the stored record and written. So an
// update writes exactly the fields that bindings or the page touched, and the change tests
// compare only those.
//
// Value access: FieldByDef and FieldById serve the working record, as do WorkFieldByDef and
// WorkFieldById; StoredFieldByDef and StoredFieldById reach the cursor's record. A working
// value is created on first use from the stored value; where there is no stored record
// (before the first or after the last record, or in an empty set) it takes the field's default.
//
// Ownership: the set owns its bindings (deleted with it, in the order added) and its working
// record; the bindings point back to it. A bound record set is used by one thread at a time,
// the one that owns its dialog's controls.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_Recordset.h"

class NX_BoundRecordset : public NX_Recordset {
 public:
  NX_BoundRecordset() = default;
  // Takes over the filter.
  explicit NX_BoundRecordset(NX_Filter* filter) : NX_Recordset(filter) {}
  ~NX_BoundRecordset() override;

  // The working record follows the set to the table it opened (a table is opened anew after
  // its database was let go, say after a failed write).
  bool Open(NX_Status& status, NX_TableCreate& reference) override;

  // Moves show the record they reach in the bound controls. MoveFirst shows nothing when it
  // finds no record and no new record is pending.
  void MoveFirst(NX_Status& status) override;
  void MoveNext(NX_Status& status) override;
  void MovePrev(NX_Status& status) override;
  void MoveLast(NX_Status& status) override;
  void MoveTo(NX_Status& status, int32_t position) override;
  // Shows whatever the search reached.
  bool FindRecId(NX_Status& status, int32_t recId) override;
  // The controls show the empty new record.
  void AddNew(NX_Status& status) override;
  void CancelNew(NX_Status& status) override;
  // Reads the controls, copies the working record into the stored one and writes it (an insert
  // while a new record is pending). Fails without a current record.
  bool Update(NX_Status& status) override;
  // Shows the record the set moved to; a set left empty shows empty values and keeps no new
  // record pending.
  bool Delete(NX_Status& status) override;

  // True when the working record holds a value for the field that differs from the stored one.
  bool IsFieldChanged(const NX_SchemaField* field) override;
  bool IsFieldIdChanged(int32_t fieldId) override;
  // Reads the controls first; true when any working value differs from its stored value.
  bool IsChanged() override;

  NX_FieldValue* FieldByDef(const NX_SchemaField* field) override { return WorkFieldByDef(field); }
  NX_FieldValue* FieldById(int32_t fieldId) override { return WorkFieldById(fieldId); }
  NX_FieldValue* StoredFieldByDef(const NX_SchemaField* field) override {
    return NX_Recordset::FieldByDef(field);
  }
  NX_FieldValue* StoredFieldById(int32_t fieldId) override {
    return NX_Recordset::FieldById(fieldId);
  }
  // The working value of the field, created on first use (see the header comment); null for
  // no field.
  NX_FieldValue* WorkFieldByDef(const NX_SchemaField* field) override;
  NX_FieldValue* WorkFieldById(int32_t fieldId) override;
  // The working record; null until a record was shown or a working value was asked for.
  NX_Record* WorkRecord() override { return m_work.get(); }

  // Takes the binding over and tells it its record set.
  virtual void AddBinding(NX_FieldBinding* binding);
  virtual NX_FieldBinding* BindingAt(int32_t index) const;
  virtual int32_t BindingCount() const { return static_cast<int32_t>(m_bindings.size()); }
  // The first binding of the control id; null when none has it.
  virtual NX_FieldBinding* FindBinding(int32_t ctrlId) const;
  // With renew, a fresh working record replaces the old one first; then every binding, in the
  // order added, shows the record in its control.
  virtual void ShowRecord(bool renew);
  // Every binding, in the order added, reads its control back into the working record.
  virtual void ReadControls();

  // Copies every working value into the stored record (creating values there as needed).
  void CopyWorkingRecord();

 private:
  // The stored value of the field (created when missing); null without a stored record.
  NX_FieldValue* StoredValueFor(const NX_SchemaField* field);
  // Whether a working value differs from the stored one (a missing one counts as default).
  bool DiffersFromStored(const NX_FieldValue& work);

  std::vector<std::unique_ptr<NX_FieldBinding>> m_bindings;
  std::unique_ptr<NX_Record> m_work;
};
