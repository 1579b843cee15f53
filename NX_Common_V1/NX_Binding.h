// Field bindings: each joins one field of a bound record set to one control of a dialog. The
// record set asks every binding to show its working record's value in the control (Load) after
// each move, and to read the control back into the working record (Commit) before saving. The
// binding class decides how value and control correspond: as text, as the selected record of a
// combo box, as the checked button of a radio group, as bits of a number or a true/false value
// shown by a check box, as the date of a date picker, or as the record of another table whose
// name a combo box shows as its only entry (the lookup combo).
//
// The handheld's editors declare their bindings in tables of (page dialog id, control id,
// field id, binder); a binder function makes the binding of one row.
//
// All reads and writes go through the record set's working value of the field
// (NX_BoundRecordset::WorkFieldByDef); numbers are read and written as the value's 32-bit cell.
// A binding without a record set or without a control leaves the field alone.
//
// Ownership: a binding is owned by the bound record set it was added to and dies with it. It
// never owns its control, which belongs to the dialog: pages call Unbind before the controls
// go. The field definition belongs to the schema. Threads: the user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

class NX_BoundRecordset;
class NX_CheckBox;
class NX_ComboBox;
class NX_FieldValue;
class NX_Recordset;
class NX_SchemaField;
class NX_SchemaTable;
class NX_Wnd;

class NX_FieldBinding : public NX_Object {
 public:
  explicit NX_FieldBinding(const NX_SchemaField* field) : m_field(field) {}
  ~NX_FieldBinding() override = default;

  // The bound control; null while unbound.
  virtual NX_Wnd* Control() const { return nullptr; }
  // Keeps the control and shows the field in it; null leaves the binding unbound (so does a
  // control other than a combo box for the lookup binding).
  virtual void Bind(NX_Wnd* control) {}
  // Stores the control's content once more, then forgets the control.
  virtual void Unbind() {}
  // Stores the control's content and answers the field's number.
  virtual int32_t SaveAndGetLong();
  // Makes the field refer to the record of the key (lookup bindings; others do nothing).
  virtual void SetKey(int32_t key) {}
  // Stores the control's content and answers the field's text.
  virtual void SaveAndGetText(NX_String& text);
  // The control's content into the working record.
  virtual void Save() {}
  // The working record's value into the control.
  virtual void Load(NX_BoundRecordset* recordset) {}
  // Stores the control's content; the record set is not used.
  virtual void Commit(NX_BoundRecordset* recordset) { Save(); }
  virtual const NX_SchemaField* GetFieldDef() const { return m_field; }

  // Called by the bound record set that takes the binding over.
  void SetRecordset(NX_BoundRecordset* recordset) { m_recordset = recordset; }
  NX_BoundRecordset* GetRecordset() const { return m_recordset; }
  // The record set's working value of the field; null without a record set.
  NX_FieldValue* FieldValue() const;

  // The dialog resource of the page the control lives on, and the control's id (the record
  // set finds bindings by it). Both are 0 until set; Bind takes the control's id.
  uint16_t GetDialogId() const { return m_dialogId; }
  void SetDialogId(uint16_t dialogId) { m_dialogId = dialogId; }
  uint16_t GetCtrlId() const { return m_ctrlId; }
  void SetCtrlId(uint16_t ctrlId) { m_ctrlId = ctrlId; }

 protected:
  // The control id of a control being bound becomes the binding's.
  void TakeCtrlId(NX_Wnd* control);

 private:
  uint16_t m_dialogId = 0;
  uint16_t m_ctrlId = 0;
  NX_BoundRecordset* m_recordset = nullptr;
  const NX_SchemaField* m_field;
};

// A binding that stores its control's content into the field: unbinding stores it once more.
class NX_ControlBinding : public NX_FieldBinding {
 public:
  explicit NX_ControlBinding(const NX_SchemaField* field) : NX_FieldBinding(field) {}

  NX_Wnd* Control() const override { return m_control; }
  // Stores the control's content once more, then forgets the control.
  void Unbind() override;

 protected:
  // Keeps the control (null: none) and takes its id.
  void Keep(NX_Wnd* control);

  NX_Wnd* m_control = nullptr;
};

// The field as the text of an edit box (or any window whose text is the value). Storing trims
// leading and trailing blanks, shows the trimmed text when that changed it, and converts the
// text to the field's type.
class NX_TextBinding : public NX_ControlBinding {
 public:
  explicit NX_TextBinding(const NX_SchemaField* field) : NX_ControlBinding(field) {}

  void Bind(NX_Wnd* control) override;
  void Save() override;
  void Load(NX_BoundRecordset* recordset) override;

 private:
  void Show();
};

// The field holds a code or the record id of another record; a combo box lists them. A plain
// combo box carries them as its items' data; a table-lookup combo box is asked by key (a key of
// 0 or less selects nothing there). A value no entry has shows no selection, and nothing
// selected stores the field's default.
class NX_ComboLookupBinding : public NX_ControlBinding {
 public:
  explicit NX_ComboLookupBinding(const NX_SchemaField* field) : NX_ControlBinding(field) {}

  void Bind(NX_Wnd* control) override;
  void Save() override;
  void Load(NX_BoundRecordset* recordset) override;
};

// One button of a radio group over one field: checked while the field equals the binding's
// value; storing writes the value when the button is checked and nothing otherwise. A group is
// one binding per button, all on the same field.
class NX_RadioBinding : public NX_ControlBinding {
 public:
  NX_RadioBinding(const NX_SchemaField* field, int32_t value)
      : NX_ControlBinding(field), m_value(value) {}

  void Bind(NX_Wnd* control) override;
  void Save() override;
  // Takes the field's value from the given record set into the own one, then shows it.
  void Load(NX_BoundRecordset* recordset) override;
  int32_t GetValue() const { return m_value; }

 private:
  int32_t m_value;
};

// Bits of a number as a check box: checked while any bit of the mask is set; storing sets the
// mask's bits when checked and clears them when not.
class NX_CheckBitBinding : public NX_ControlBinding {
 public:
  NX_CheckBitBinding(const NX_SchemaField* field, int32_t mask)
      : NX_ControlBinding(field), m_mask(mask) {}

  void Bind(NX_Wnd* control) override;
  void Save() override;
  // Takes the field's value from the given record set into the own one, then shows it.
  void Load(NX_BoundRecordset* recordset) override;
  int32_t GetMask() const { return m_mask; }

 protected:
  int32_t m_mask;
};

// Bits of a number as a check box that changes them one way only, by mode:
//   1  checked sets the bits, unchecked clears them; shown checked while any bit is set;
//   2  checked sets the bits, unchecked leaves them; shown checked while any bit is set;
//   3  checked clears the bits, unchecked leaves them; shown checked while no bit is set.
// Any other mode never changes the value and shows the box unchecked once a record is shown.
class NX_CheckFlagBinding : public NX_CheckBitBinding {
 public:
  static constexpr int32_t kSetAndClear = 1;
  static constexpr int32_t kSetOnly = 2;
  static constexpr int32_t kClearWhenChecked = 3;

  NX_CheckFlagBinding(const NX_SchemaField* field, int32_t mask, int32_t mode)
      : NX_CheckBitBinding(field, mask), m_mode(mode) {}

  void Bind(NX_Wnd* control) override;
  void Save() override;
  void Load(NX_BoundRecordset* recordset) override;
  int32_t GetMode() const { return m_mode; }

 private:
  int32_t m_mode;
};

// A true/false field as a check box.
class NX_CheckBoxBinding : public NX_ControlBinding {
 public:
  explicit NX_CheckBoxBinding(const NX_SchemaField* field) : NX_ControlBinding(field) {}

  void Bind(NX_Wnd* control) override;
  void Save() override;
  // Takes the field's value from the given record set into the own one, then shows it.
  void Load(NX_BoundRecordset* recordset) override;
};

// A date field (local seconds) as a date picker. A stored 0 or less is no date: the picker shows
// none, and a picker without a date stores 0. A date the field cannot hold (before 1970 or
// after 2038) is stored as no date too.
class NX_DateBinding : public NX_ControlBinding {
 public:
  explicit NX_DateBinding(const NX_SchemaField* field) : NX_ControlBinding(field) {}

  void Bind(NX_Wnd* control) override;
  void Save() override;
  void Load(NX_BoundRecordset* recordset) override;

 private:
  void Show();
};

// The field holds the record id of a record in another table (the lookup table), which the
// binding reads through a record set of its own: the key field of the looked-up records (in
// practice their record id) and the field shown for them. The lookup record set stands on the
// referenced record, or on a blank new record when the field refers to none (0, or a record
// the table does not hold).
class NX_LookupBinding : public NX_FieldBinding {
 public:
  explicit NX_LookupBinding(const NX_SchemaField* field);
  ~NX_LookupBinding() override;

  // Stores the lookup and opens the record set over the lookup table in that order, on the
  // device database; an empty table leaves it on a blank new record.
  bool SetLookup(NX_Status& status, NX_SchemaTable* table, const NX_SchemaField* keyField,
                 const NX_SchemaField* displayField, int32_t orderById);
  // Moves the lookup record set to the record the field refers to.
  void PositionLookup();
  // Takes the key field's value from the record set (a row the user picked in a list) and
  // makes the field refer to it (SetKey).
  void SelectFromRecord(NX_Recordset* recordset);

  NX_SchemaTable* GetLookupTable() const { return m_table; }
  const NX_SchemaField* GetKeyField() const { return m_keyField; }
  const NX_SchemaField* GetDisplayField() const { return m_displayField; }
  int32_t GetOrderById() const { return m_orderById; }
  // The lookup record set; null before SetLookup.
  NX_Recordset* GetLookup() const { return m_lookup.get(); }

 protected:
  // Moves the lookup record set to the record of the key.
  void PositionTo(int32_t key);
  // The shown field's text of the lookup's current record; empty on a blank record.
  NX_String DisplayText() const;

 private:
  NX_SchemaTable* m_table = nullptr;
  const NX_SchemaField* m_keyField = nullptr;
  const NX_SchemaField* m_displayField = nullptr;
  int32_t m_orderById = -1;
  std::unique_ptr<NX_Recordset> m_lookup;
};

// A lookup shown as the only entry of a combo box (the customer of a transaction): the entry
// is the referenced record's shown field. The field changes only through SetKey, so storing
// and unbinding leave it alone.
class NX_LookupComboBinding : public NX_LookupBinding {
 public:
  explicit NX_LookupComboBinding(const NX_SchemaField* field) : NX_LookupBinding(field) {}

  NX_Wnd* Control() const override;
  // Keeps the combo box (another control leaves the binding unbound) and shows the record the
  // field refers to.
  void Bind(NX_Wnd* control) override;
  // Forgets the combo box without storing anything.
  void Unbind() override;
  // Stores the key into the field, moves the lookup to its record and shows it.
  void SetKey(int32_t key) override;
  void Load(NX_BoundRecordset* recordset) override;

 private:
  void ShowEntry();

  NX_ComboBox* m_control = nullptr;
};

// Binder functions: the binding of one row of an editor's binding table, for the field, on the
// control of the page dialog.
using NX_BinderFunction = NX_FieldBinding* (*)(const NX_SchemaField* field, uint16_t dialogId,
                                               uint16_t ctrlId);

NX_FieldBinding* MakeTextBinding(const NX_SchemaField* field, uint16_t dialogId, uint16_t ctrlId);
NX_FieldBinding* MakeCheckBoxBinding(const NX_SchemaField* field, uint16_t dialogId,
                                     uint16_t ctrlId);
NX_FieldBinding* MakeComboLookupBinding(const NX_SchemaField* field, uint16_t dialogId,
                                        uint16_t ctrlId);
NX_FieldBinding* MakeDateBinding(const NX_SchemaField* field, uint16_t dialogId, uint16_t ctrlId);
NX_FieldBinding* MakeLookupComboBinding(const NX_SchemaField* field, uint16_t dialogId,
                                        uint16_t ctrlId);
