// Field bindings: each joins one field of a bound record set to one control of a dialog. The
// record set asks every binding to show its working record's value in the control (Load) after
// each move, and to read the control back into the working record (Commit) before saving. The
// binding class decides how value and control correspond: as text, as the selected record of a
// combo box, as the checked button of a radio group, or as bits of a number shown by a check
// box.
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

#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_String.h"

class NX_BoundRecordset;
class NX_CheckBox;
class NX_FieldValue;
class NX_SchemaField;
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

// The field as the text of an edit box (or any window whose text is the value). Storing trims
// leading and trailing blanks, shows the trimmed text when that changed it, and converts the
// text to the field's type.
class NX_TextBinding : public NX_FieldBinding {
 public:
  explicit NX_TextBinding(const NX_SchemaField* field) : NX_FieldBinding(field) {}

  NX_Wnd* Control() const override { return m_control; }
  void Bind(NX_Wnd* control) override;
  void Unbind() override;
  void Save() override;
  void Load(NX_BoundRecordset* recordset) override;

 private:
  void Show();

  NX_Wnd* m_control = nullptr;
};

// The field holds the record id of another record; a combo box lists those records. A plain
// combo box carries the record ids as its items' data; a table-lookup combo box is asked by
// key. Nothing selected stores the field's default.
class NX_ComboLookupBinding : public NX_FieldBinding {
 public:
  explicit NX_ComboLookupBinding(const NX_SchemaField* field) : NX_FieldBinding(field) {}

  NX_Wnd* Control() const override { return m_control; }
  void Bind(NX_Wnd* control) override;
  void Unbind() override;
  void Save() override;
  void Load(NX_BoundRecordset* recordset) override;

 private:
  NX_Wnd* m_control = nullptr;  // an NX_ComboBox
};

// One button of a radio group over one field: checked while the field equals the binding's
// value; storing writes the value when the button is checked and nothing otherwise. A group is
// one binding per button, all on the same field.
class NX_RadioBinding : public NX_FieldBinding {
 public:
  NX_RadioBinding(const NX_SchemaField* field, int32_t value)
      : NX_FieldBinding(field), m_value(value) {}

  NX_Wnd* Control() const override { return m_control; }
  void Bind(NX_Wnd* control) override;
  void Unbind() override;
  void Save() override;
  // Takes the field's value from the given record set into the own one, then shows it.
  void Load(NX_BoundRecordset* recordset) override;
  int32_t GetValue() const { return m_value; }

 private:
  NX_Wnd* m_control = nullptr;
  int32_t m_value;
};

// Bits of a number as a check box: checked while any bit of the mask is set; storing sets the
// mask's bits when checked and clears them when not.
class NX_CheckBitBinding : public NX_FieldBinding {
 public:
  NX_CheckBitBinding(const NX_SchemaField* field, int32_t mask)
      : NX_FieldBinding(field), m_mask(mask) {}

  NX_Wnd* Control() const override { return m_control; }
  void Bind(NX_Wnd* control) override;
  void Unbind() override;
  void Save() override;
  // Takes the field's value from the given record set into the own one, then shows it.
  void Load(NX_BoundRecordset* recordset) override;
  int32_t GetMask() const { return m_mask; }

 protected:
  NX_Wnd* m_control = nullptr;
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
