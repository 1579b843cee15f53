// Field bindings and bound record sets over a real database file: a customer dialog driven as a
// user would (navigate, type, change tests, save, delete, move past the end), and each binding
// kind showing and storing values of the field types it serves.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_ComboBoxTableLookup.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_DbIndex.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Frame.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"
#include "testing/CheckCapture.h"
#include "testing/DbTestSchema.h"
#include "testing/DbTestSupport.h"
#include "testing/WindowTest.h"

namespace {

using namespace plat;
using tovalo::testing::Control;
using tovalo::testing::DbTestFolder;
using tovalo::testing::DbTestSchema;
using tovalo::testing::Dialog;
using tovalo::testing::WindowTest;

// Customer: a name, a reference to a Terms record, a kind shown as a radio group, flag bits, a
// balance and a one-letter grade. Terms: records a lookup combo box lists by their code.
namespace customer {
constexpr int32_t kTable = 2300;
constexpr int32_t kRecId = 2301;
constexpr int32_t kName = 2302;
constexpr int32_t kTerms = 2303;
constexpr int32_t kKind = 2304;
constexpr int32_t kFlags = 2305;
constexpr int32_t kBalance = 2306;
constexpr int32_t kGrade = 2307;
}  // namespace customer

namespace terms {
constexpr int32_t kTable = 2400;
constexpr int32_t kRecId = 2401;
constexpr int32_t kCode = 2402;
constexpr int32_t kName = 2403;
}  // namespace terms

constexpr int32_t kTaxable = 0x1;
constexpr int32_t kOnHold = 0x4;

NX_DbTable* OpenByRecIdAndName(NX_Status& status, const NX_TableCreate& reference,
                               int32_t recIdField, int32_t nameField) {
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  table->AddIndex(new NX_DbIndexInt32(table, recIdField, recIdField));
  table->AddIndex(new NX_DbIndexSingle(table, nameField, nameField));
  table->Open(status, reference);
  return table;
}

NX_DbTable* OpenCustomer(NX_Status& status, const NX_TableCreate& reference) {
  return OpenByRecIdAndName(status, reference, customer::kRecId, customer::kName);
}

// Terms are also looked up by their code.
NX_DbTable* OpenTerms(NX_Status& status, const NX_TableCreate& reference) {
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(reference)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(reference.GetSchemaTable());
  table->AddIndex(new NX_DbIndexInt32(table, terms::kRecId, terms::kRecId));
  table->AddIndex(new NX_DbIndexSingle(table, terms::kName, terms::kName));
  table->AddIndex(new NX_DbIndexInt32(table, terms::kCode, terms::kCode));
  table->Open(status, reference);
  return table;
}

// The dialog's controls.
constexpr uint16_t kCustomerDialog = 2500;
constexpr int32_t kNameId = 2501;
constexpr int32_t kTermsId = 2502;
constexpr int32_t kRetailId = 2503;
constexpr int32_t kWholesaleId = 2504;
constexpr int32_t kStaffId = 2505;
constexpr int32_t kTaxableId = 2506;
constexpr int32_t kPrevId = 2510;
constexpr int32_t kNextId = 2511;
constexpr int32_t kSaveId = 2512;
constexpr int32_t kDeleteId = 2513;
constexpr int32_t kNewId = 2514;
// Controls of the binding-kind dialog.
constexpr uint16_t kKindsDialog = 2520;
constexpr int32_t kEditId = 2521;
constexpr int32_t kComboId = 2522;
constexpr int32_t kLookupId = 2523;
constexpr int32_t kCheckId = 2524;
constexpr int32_t kRadioId = 2525;

class BindingTest : public WindowTest {
 protected:
  BindingTest() {
    m_rows.Table(customer::kTable, "Customer", &OpenCustomer)
        .Field(customer::kTable, customer::kRecId, "RecId", NX_FT_I32)
        .Field(customer::kTable, customer::kName, "Name", NX_FT_TEXT, 41)
        .Field(customer::kTable, customer::kTerms, "TermsRef_RecId", NX_FT_I32)
        .Field(customer::kTable, customer::kKind, "Kind", NX_FT_I32)
        .Field(customer::kTable, customer::kFlags, "Flags", NX_FT_I32)
        .Field(customer::kTable, customer::kBalance, "Balance", NX_FT_DECIMAL, 2)
        .Field(customer::kTable, customer::kGrade, "Grade", NX_FT_U8);
    m_rows.Table(terms::kTable, "Terms", &OpenTerms)
        .Field(terms::kTable, terms::kRecId, "RecId", NX_FT_I32)
        .Field(terms::kTable, terms::kCode, "Code", NX_FT_I32)
        .Field(terms::kTable, terms::kName, "Name", NX_FT_TEXT, 31);
    m_rows.Build();
    m_customer = &m_rows.TableById(customer::kTable);
    m_terms = &m_rows.TableById(terms::kTable);
    m_path = m_folder.SystemPath("shop.mrx");
  }

  NX_SchemaField* Field(int32_t fieldId) { return m_customer->FindFieldById(fieldId); }

  // Opens a record set over a table of the fixture's file, ordered by record id.
  void Open(NX_Recordset& set, NX_SchemaTable* table, int32_t orderBy) {
    NX_Status status;
    set.SetFilter(status, new NX_Filter(table, nullptr, orderBy));
    NX_DbDbTableCreate reference(table, m_path, true);
    ASSERT_TRUE(set.Open(status, reference)) << status.Description().c_str();
  }

  void AddCustomer(int32_t recId, const char* name, int32_t termsRef, int32_t kind, int32_t flags) {
    NX_Recordset set;
    Open(set, m_customer, customer::kRecId);
    NX_Status status;
    set.AddNew(status);
    set.FieldById(customer::kRecId)->SetI32(recId);
    set.FieldById(customer::kName)->SetString(name);
    set.FieldById(customer::kTerms)->SetI32(termsRef);
    set.FieldById(customer::kKind)->SetI32(kind);
    set.FieldById(customer::kFlags)->SetI32(flags);
    ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
  }

  void AddTerms(int32_t recId, int32_t code, const char* name) {
    NX_Recordset set;
    Open(set, m_terms, terms::kRecId);
    NX_Status status;
    set.AddNew(status);
    set.FieldById(terms::kRecId)->SetI32(recId);
    set.FieldById(terms::kCode)->SetI32(code);
    set.FieldById(terms::kName)->SetString(name);
    ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
  }

  // The customer as written in the file: "name terms kind flags", or "missing".
  std::string StoredCustomer(int32_t recId) {
    NX_Recordset set;
    Open(set, m_customer, customer::kRecId);
    NX_Status status;
    if (!set.FindRecId(status, recId)) return "missing";
    NX_Record& record = *set.GetRecord();
    return std::string(record.FieldById(customer::kName, true)->Text().c_str()) + " " +
           std::to_string(record.FieldById(customer::kTerms, true)->GetI32()) + " " +
           std::to_string(record.FieldById(customer::kKind, true)->GetI32()) + " " +
           std::to_string(record.FieldById(customer::kFlags, true)->GetI32());
  }

  int32_t CustomerCount() {
    NX_Recordset set;
    Open(set, m_customer, customer::kRecId);
    NX_Status status;
    return set.GetCount(status);
  }

  DbTestSchema m_rows;
  NX_SchemaTable* m_customer = nullptr;
  NX_SchemaTable* m_terms = nullptr;
  DbTestFolder m_folder;
  NX_Path m_path;
};

// --- The customer dialog ---------------------------------------------------------------------

// A modeless dialog that edits customers through a bound record set: the name as text, the
// terms as a plain combo box whose item data are Terms record ids, the kind as three radio
// buttons, and the taxable bit as a check box; buttons move, save, delete and add.
class CustomerFrame : public NX_Frame {
 public:
  CustomerFrame(NX_BoundRecordset& set, NX_SchemaTable& table)
      : NX_Frame(kCustomerDialog, false, false),
        name(this),
        terms(this),
        retail(this),
        wholesale(this),
        staff(this),
        taxable(this),
        m_set(set),
        m_table(table) {}

  bool Init() override {
    name.Attach(GetControl(kNameId));
    terms.Attach(GetControl(kTermsId));
    retail.Attach(GetControl(kRetailId));
    wholesale.Attach(GetControl(kWholesaleId));
    staff.Attach(GetControl(kStaffId));
    taxable.Attach(GetControl(kTaxableId));
    terms.AddItem("Net 10", 11);
    terms.AddItem("Net 30", 12);
    Add(new NX_TextBinding(FieldOf(customer::kName)), name);
    Add(new NX_ComboLookupBinding(FieldOf(customer::kTerms)), terms);
    Add(new NX_RadioBinding(FieldOf(customer::kKind), 1), retail);
    Add(new NX_RadioBinding(FieldOf(customer::kKind), 2), wholesale);
    Add(new NX_RadioBinding(FieldOf(customer::kKind), 3), staff);
    Add(new NX_CheckBitBinding(FieldOf(customer::kFlags), kTaxable), taxable);
    return NX_Frame::Init();
  }

  // The controls go with the window: the bindings let go of them first.
  void Close(int32_t argument) override {
    for (int32_t index = 0; index < m_set.BindingCount(); ++index) m_set.BindingAt(index)->Unbind();
    NX_Frame::Close(argument);
  }

  bool OnCommand(WPARAM id) override {
    NX_Status status;
    switch (id) {
      case kPrevId:
        m_set.MovePrev(status);
        break;
      case kNextId:
        m_set.MoveNext(status);
        break;
      case kSaveId:
        m_set.Update(status);
        break;
      case kDeleteId:
        m_set.Delete(status);
        break;
      case kNewId:
        m_set.AddNew(status);
        break;
      default:
        return false;
    }
    ReportStatus(status);
    return true;
  }

  // The controls as a user sees them: "name | terms | kind buttons | taxable".
  std::string Shown() {
    const int32_t selected = terms.GetCurSel();
    std::string text = std::string(name.GetText().c_str()) + " | " +
                       (selected < 0 ? "-" : terms.GetItemText(selected).c_str()) + " | ";
    for (NX_CheckBox* button : {&retail, &wholesale, &staff})
      text += button->IsChecked() ? "x" : ".";
    return text + " | " + (taxable.IsChecked() ? "taxable" : "-");
  }

  NX_EditCtrl name;
  NX_ComboBox terms;
  NX_CheckBox retail;
  NX_CheckBox wholesale;
  NX_CheckBox staff;
  NX_CheckBox taxable;

 private:
  const NX_SchemaField* FieldOf(int32_t fieldId) { return m_table.FindFieldById(fieldId); }
  void Add(NX_FieldBinding* binding, NX_Wnd& control) {
    m_set.AddBinding(binding);
    binding->Bind(&control);
  }

  NX_BoundRecordset& m_set;
  NX_SchemaTable& m_table;
};

class CustomerDialogTest : public BindingTest {
 protected:
  CustomerDialogTest() {
    AddDialogResource(
        Module(), kCustomerDialog,
        Dialog(
            "Customer", 300, 200, true,
            {Control(kEditClass, kNameId, "", WS_TABSTOP, 10, 10, 120, 14),
             Control(kComboBoxClass, kTermsId, "", CBS_DROPDOWNLIST | WS_TABSTOP, 10, 30, 120, 80),
             Control(kButtonClass, kRetailId, "Retail", BS_AUTORADIOBUTTON | WS_GROUP, 10, 50, 60,
                     14),
             Control(kButtonClass, kWholesaleId, "Wholesale", BS_AUTORADIOBUTTON, 80, 50, 60, 14),
             Control(kButtonClass, kStaffId, "Staff", BS_AUTORADIOBUTTON, 150, 50, 60, 14),
             Control(kButtonClass, kTaxableId, "Taxable", BS_AUTOCHECKBOX | WS_GROUP, 10, 70, 60,
                     14),
             Control(kButtonClass, kPrevId, "<", WS_TABSTOP, 10, 100, 30, 14),
             Control(kButtonClass, kNextId, ">", WS_TABSTOP, 50, 100, 30, 14),
             Control(kButtonClass, kSaveId, "Save", WS_TABSTOP, 90, 100, 40, 14),
             Control(kButtonClass, kDeleteId, "Delete", WS_TABSTOP, 140, 100, 40, 14),
             Control(kButtonClass, kNewId, "New", WS_TABSTOP, 190, 100, 40, 14)}));
  }

  // Opens the set over the customers by record id and shows the dialog on it.
  void ShowDialog() {
    Open(m_set, m_customer, customer::kRecId);
    m_frame = new CustomerFrame(m_set, *m_customer);
    ASSERT_TRUE(m_frame->Create(true));
  }

  void TearDown() override {
    if (m_frame) m_frame->Close(0);
  }

  NX_BoundRecordset m_set;
  CustomerFrame* m_frame = nullptr;
};

TEST_F(CustomerDialogTest, EditsCustomersThroughItsControls) {
  AddCustomer(1, "Adams", 11, 1, 0);
  AddCustomer(2, "Baker", 12, 2, kTaxable | kOnHold);
  AddCustomer(3, "Clark", 0, 3, 0);
  ShowDialog();

  // Binding shows the record the set opened on; nothing has changed yet.
  EXPECT_EQ(m_frame->Shown(), "Adams | Net 10 | x.. | -");
  EXPECT_FALSE(m_set.IsChanged());

  m_driver.Tap(kNextId);
  EXPECT_EQ(m_frame->Shown(), "Baker | Net 30 | .x. | taxable");
  EXPECT_FALSE(m_set.IsChanged());

  // Typing changes the working record only; the change test reads the controls first.
  m_driver.Type(kNameId, "  Brown ");
  EXPECT_STREQ(m_set.StoredFieldById(customer::kName)->Text().c_str(), "Baker");
  EXPECT_TRUE(m_set.IsChanged());
  EXPECT_TRUE(m_set.IsFieldIdChanged(customer::kName));
  EXPECT_FALSE(m_set.IsFieldIdChanged(customer::kTerms));
  EXPECT_STREQ(m_frame->name.GetText().c_str(), "Brown");  // the trimmed text is shown
  EXPECT_STREQ(m_set.FieldById(customer::kName)->Text().c_str(), "Brown");

  m_driver.Choose(kTermsId, "Net 10");
  m_driver.Tap(kStaffId);
  m_driver.Tap(kTaxableId);
  EXPECT_TRUE(m_set.IsChanged());
  EXPECT_TRUE(m_set.IsFieldIdChanged(customer::kKind));
  EXPECT_EQ(StoredCustomer(2), "Baker 12 2 5");

  m_driver.Tap(kSaveId);
  EXPECT_EQ(StoredCustomer(2), "Brown 11 3 4");  // the hold bit the dialog does not show stays
  EXPECT_FALSE(m_set.IsChanged());
  EXPECT_EQ(m_frame->Shown(), "Brown | Net 10 | ..x | -");

  // Back and forth shows what was written.
  m_driver.Tap(kPrevId);
  EXPECT_EQ(m_frame->Shown(), "Adams | Net 10 | x.. | -");
  m_driver.Tap(kNextId);
  EXPECT_EQ(m_frame->Shown(), "Brown | Net 10 | ..x | -");

  // Unsaved typing is dropped by a move.
  m_driver.Type(kNameId, "Nobody");
  m_driver.Tap(kNextId);
  EXPECT_EQ(m_frame->Shown(), "Clark | - | ..x | -");
  EXPECT_EQ(StoredCustomer(2), "Brown 11 3 4");
}

TEST_F(CustomerDialogTest, MovingPastTheEndShowsEmptyControlsAndSavesNothing) {
  AddCustomer(1, "Adams", 11, 1, kTaxable);
  ShowDialog();

  m_driver.Tap(kNextId);
  EXPECT_TRUE(m_set.IsEOF());
  EXPECT_EQ(m_frame->Shown(), " | - | ... | -");
  EXPECT_FALSE(m_set.IsChanged());
  // The working values take their defaults; the stored record is none.
  EXPECT_EQ(m_set.FieldById(customer::kKind)->GetI32(), 0);
  EXPECT_EQ(m_set.StoredFieldById(customer::kKind), nullptr);

  // Typing after the end is refused on saving, and nothing reaches the file.
  m_driver.Type(kNameId, "Ghost");
  EXPECT_TRUE(m_set.IsChanged());
  m_driver.AnswerBox("Tovalo Msg", IDOK,
                     "NX_BoundRecordset::Update() failed as there is no current record.");
  m_driver.Tap(kSaveId);
  EXPECT_EQ(StoredCustomer(1), "Adams 11 1 1");
  EXPECT_EQ(CustomerCount(), 1);

  m_driver.Tap(kPrevId);  // moves do not leave the end
  EXPECT_EQ(m_frame->Shown(), " | - | ... | -");
  NX_Status status;
  m_set.MoveLast(status);
  EXPECT_EQ(m_frame->Shown(), "Adams | Net 10 | x.. | taxable");
}

TEST_F(CustomerDialogTest, AddsAndDeletesCustomers) {
  AddCustomer(1, "Adams", 11, 1, 0);
  AddCustomer(2, "Baker", 12, 2, 0);
  ShowDialog();

  // A new record shows empty controls; saving inserts what was entered.
  m_driver.Tap(kNewId);
  EXPECT_TRUE(m_set.IsNew());
  EXPECT_EQ(m_frame->Shown(), " | - | ... | -");
  m_set.FieldById(customer::kRecId)->SetI32(3);  // the page sets what has no control
  m_driver.Type(kNameId, "Clark");
  m_driver.Choose(kTermsId, "Net 30");
  m_driver.Tap(kWholesaleId);
  m_driver.Tap(kSaveId);
  EXPECT_FALSE(m_set.IsNew());
  EXPECT_EQ(StoredCustomer(3), "Clark 12 2 0");
  EXPECT_EQ(m_frame->Shown(), "Clark | Net 30 | .x. | -");

  // Deleting the last record in order shows the one before it.
  ASSERT_EQ(m_set.GetPosition(), 2);
  m_driver.Tap(kDeleteId);
  EXPECT_EQ(StoredCustomer(3), "missing");
  EXPECT_EQ(m_frame->Shown(), "Baker | Net 30 | .x. | -");

  // Deleting every record leaves empty controls, no new record pending and the set at BOF.
  m_driver.Tap(kDeleteId);
  m_driver.Tap(kDeleteId);
  EXPECT_EQ(CustomerCount(), 0);
  EXPECT_EQ(m_frame->Shown(), " | - | ... | -");
  EXPECT_FALSE(m_set.IsNew());
  EXPECT_TRUE(m_set.IsBOF());
  EXPECT_FALSE(m_set.IsChanged());

  // With nothing left, Delete has no record to remove.
  m_driver.AnswerBox("Tovalo Msg", IDOK);
  m_driver.Tap(kDeleteId);
  EXPECT_EQ(m_frame->Shown(), " | - | ... | -");
}

// --- The bound record set without a dialog ---------------------------------------------------

TEST_F(BindingTest, TheWorkingRecordHoldsOnlyWhatWasAskedFor) {
  AddCustomer(1, "Adams", 11, 1, kTaxable);
  AddCustomer(2, "Baker", 12, 2, 0);
  NX_BoundRecordset set;
  Open(set, m_customer, customer::kRecId);
  NX_Status status;
  set.MoveFirst(status);

  // Nothing was asked for yet: no value in the working record, nothing changed.
  ASSERT_NE(set.WorkRecord(), nullptr);
  EXPECT_EQ(set.WorkRecord()->GetFirstField(), nullptr);
  EXPECT_FALSE(set.IsChanged());

  // A value asked for by id or by definition is the same working copy of the stored value.
  NX_FieldValue* name = set.FieldById(customer::kName);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(set.FieldByDef(Field(customer::kName)), name);
  EXPECT_EQ(set.WorkFieldByDef(Field(customer::kName)), name);
  EXPECT_NE(set.StoredFieldById(customer::kName), name);
  EXPECT_STREQ(name->Text().c_str(), "Adams");

  // Only the touched field is written; a change made to the stored record meanwhile stays.
  name->SetString("Abbott");
  set.StoredFieldById(customer::kKind)->SetI32(7);
  EXPECT_TRUE(set.IsFieldChanged(Field(customer::kName)));
  EXPECT_FALSE(set.IsFieldChanged(Field(customer::kKind)));  // not in the working record
  ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
  EXPECT_EQ(StoredCustomer(1), "Abbott 11 7 1");

  // FindRecId shows the record it found and answers whether it did.
  EXPECT_TRUE(set.FindRecId(status, 2));
  EXPECT_STREQ(set.FieldById(customer::kName)->Text().c_str(), "Baker");
  EXPECT_FALSE(set.FindRecId(status, 9));
}

TEST_F(BindingTest, AnEmptySetGivesDefaultsAndStartsNewRecords) {
  NX_BoundRecordset set;
  Open(set, m_customer, customer::kRecId);
  NX_Status status;

  // No stored record: the working values take their defaults.
  EXPECT_EQ(set.StoredFieldById(customer::kName), nullptr);
  ASSERT_NE(set.FieldById(customer::kName), nullptr);
  EXPECT_STREQ(set.FieldById(customer::kName)->Text().c_str(), "");
  EXPECT_TRUE(set.FieldById(customer::kBalance)->IsDefault());
  EXPECT_FALSE(set.IsChanged());
  set.FieldById(customer::kName)->SetString("Typed");
  EXPECT_TRUE(set.IsFieldIdChanged(customer::kName));
  EXPECT_FALSE(set.Update(status));
  EXPECT_EQ(CustomerCount(), 0);

  status.Reset();
  set.AddNew(status);
  set.FieldById(customer::kRecId)->SetI32(5);
  set.FieldById(customer::kName)->SetString("Evans");
  ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
  EXPECT_EQ(StoredCustomer(5), "Evans 0 0 0");

  // A cancelled new record on a set with records shows the current one again.
  set.AddNew(status);
  set.FieldById(customer::kName)->SetString("Dropped");
  set.CancelNew(status);
  EXPECT_STREQ(set.FieldById(customer::kName)->Text().c_str(), "Evans");
  EXPECT_EQ(CustomerCount(), 1);
}

TEST_F(BindingTest, BindingsAreOwnedAndFoundByControlId) {
  AddCustomer(1, "Adams", 11, 1, kOnHold);
  NX_BoundRecordset set;
  Open(set, m_customer, customer::kRecId);
  auto* unbound = new NX_TextBinding(Field(customer::kName));
  auto* bound = new NX_CheckBitBinding(Field(customer::kFlags), kTaxable);
  set.AddBinding(unbound);
  set.AddBinding(bound);
  bound->SetCtrlId(kTaxableId);

  EXPECT_EQ(set.BindingCount(), 2);
  EXPECT_EQ(set.BindingAt(0), unbound);
  EXPECT_EQ(unbound->GetRecordset(), &set);
  EXPECT_EQ(set.FindBinding(kTaxableId), bound);
  EXPECT_EQ(set.FindBinding(kNameId), nullptr);
  {
    tovalo::testing::CheckCapture checks;
    EXPECT_EQ(set.BindingAt(2), nullptr);
    EXPECT_EQ(checks.Count(), 1);
  }

  // Bindings without controls neither show nor store anything.
  set.ShowRecord(true);
  set.ReadControls();
  EXPECT_FALSE(set.IsChanged());
  EXPECT_EQ(bound->SaveAndGetLong(), kOnHold);
  NX_String text;
  unbound->SaveAndGetText(text);
  EXPECT_STREQ(text.c_str(), "Adams");
}

// --- Binding kinds and conversions -----------------------------------------------------------

// A dialog with one control of each kind the bindings serve.
class KindsFrame : public NX_Frame {
 public:
  // The table-lookup combo lists the Terms of the file by name and stands for their codes.
  KindsFrame(NX_SchemaTable* termsTable, const NX_Path& path)
      : NX_Frame(kKindsDialog, false, false),
        edit(this),
        combo(this),
        lookup(this, termsTable, terms::kName, terms::kName, terms::kCode) {
    lookup.SetTableCreate(new NX_DbDbTableCreate(path, true));
  }

  bool Init() override {
    edit.Attach(GetControl(kEditId));
    combo.Attach(GetControl(kComboId));
    lookup.Attach(GetControl(kLookupId));
    check.Attach(GetControl(kCheckId));
    radio.Attach(GetControl(kRadioId));
    combo.AddItem("Net 10", 11);
    combo.AddItem("Net 30", 12);
    return NX_Frame::Init();
  }

  NX_Wnd* ControlOf(int32_t id) {
    switch (id) {
      case kEditId:
        return &edit;
      case kComboId:
        return &combo;
      case kLookupId:
        return &lookup;
      case kCheckId:
        return &check;
      default:
        return &radio;
    }
  }

  // The state of a control: its text, its selected item ("-" for none) or its check mark.
  std::string State(int32_t id) {
    if (id == kEditId) return edit.GetText().c_str();
    if (id == kComboId || id == kLookupId) {
      auto* box = static_cast<NX_ComboBox*>(ControlOf(id));
      const int32_t selected = box->GetCurSel();
      return selected < 0 ? "-" : box->GetItemText(selected).c_str();
    }
    return static_cast<NX_CheckBox*>(ControlOf(id))->IsChecked() ? "[x]" : "[ ]";
  }

  // Puts the control into a state other than the given one.
  void Scramble(int32_t id, const std::string& notState) {
    if (id == kEditId) {
      edit.SetText("old");
    } else if (id == kComboId || id == kLookupId) {
      auto* box = static_cast<NX_ComboBox*>(ControlOf(id));
      box->SetCurSel(box->GetItemText(0).c_str() == notState ? 1 : 0);
    } else {
      static_cast<NX_CheckBox*>(ControlOf(id))
          ->SetCheck(notState == "[ ]" ? BST_CHECKED : BST_UNCHECKED);
    }
  }

  NX_EditCtrl edit;
  NX_ComboBox combo;
  NX_ComboBoxTableLookup lookup;
  NX_CheckBox check{this};
  NX_CheckBox radio{this};
};

using MakeBinding = std::function<NX_FieldBinding*(const NX_SchemaField*)>;
using Action = std::function<void(plat::Driver&)>;

struct KindCase {
  const char* what;
  MakeBinding make;
  int32_t fieldId;
  int32_t controlId;
  const char* stored;  // the stored value, as text
  const char* bound;   // the control once bound
  const char* shown;   // the control once a record is shown
  Action act;          // what the user does (nothing when empty)
  const char* saved;   // the working value read back, as text
};

MakeBinding Text() {
  return [](const NX_SchemaField* field) { return new NX_TextBinding(field); };
}
MakeBinding Lookup() {
  return [](const NX_SchemaField* field) { return new NX_ComboLookupBinding(field); };
}
MakeBinding Radio(int32_t value) {
  return [value](const NX_SchemaField* field) { return new NX_RadioBinding(field, value); };
}
MakeBinding Bits(int32_t mask) {
  return [mask](const NX_SchemaField* field) { return new NX_CheckBitBinding(field, mask); };
}
MakeBinding Flag(int32_t mask, int32_t mode) {
  return [mask, mode](const NX_SchemaField* field) {
    return new NX_CheckFlagBinding(field, mask, mode);
  };
}
Action TypeText(const char* text) {
  return [text](plat::Driver& driver) { driver.Type(kEditId, text); };
}
Action Choose(int32_t id, const char* item) {
  return [id, item](plat::Driver& driver) { driver.Choose(id, item); };
}
Action TapOn(int32_t id) {
  return [id](plat::Driver& driver) { driver.Tap(id); };
}

class BindingKindTest : public BindingTest {
 protected:
  BindingKindTest() {
    AddDialogResource(
        Module(), kKindsDialog,
        Dialog(
            "Kinds", 300, 200, true,
            {Control(kEditClass, kEditId, "", WS_TABSTOP, 10, 10, 120, 14),
             Control(kComboBoxClass, kComboId, "", CBS_DROPDOWNLIST | WS_TABSTOP, 10, 30, 120, 80),
             Control(kComboBoxClass, kLookupId, "", CBS_DROPDOWNLIST | WS_TABSTOP, 10, 50, 120, 80),
             Control(kButtonClass, kCheckId, "Check", BS_AUTOCHECKBOX | WS_GROUP, 10, 70, 60, 14),
             Control(kButtonClass, kRadioId, "Radio", BS_AUTORADIOBUTTON | WS_GROUP, 80, 70, 60,
                     14)}));
  }
};

TEST_F(BindingKindTest, EachKindShowsAndStoresItsField) {
  using namespace customer;
  const KindCase cases[] = {
      // Texts: trimmed, converted to the field's type, and shown by type.
      {"text", Text(), kName, kEditId, "Adams", "Adams", "Adams", TypeText(" Baker  "), "Baker"},
      {"blank text", Text(), kName, kEditId, "Adams", "Adams", "Adams", TypeText("   "), ""},
      {"number", Text(), kKind, kEditId, "42", "42", "42", TypeText(" -17 "), "-17"},
      {"not a number", Text(), kKind, kEditId, "42", "42", "42", TypeText("abc"), "0"},
      {"decimal", Text(), kBalance, kEditId, "12.5", "12.50", "12.50", TypeText("3.456"), "3.46"},
      {"decimal emptied", Text(), kBalance, kEditId, "7", "7.00", "7.00", TypeText(" "), ""},
      {"letter", Text(), kGrade, kEditId, "B", "B", "B", TypeText("A"), "A"},
      {"untouched", Text(), kBalance, kEditId, "1.5", "1.50", "1.50", nullptr, "1.50"},
      // A plain combo box: items carry the record ids.
      {"combo", Lookup(), kTerms, kComboId, "12", "Net 30", "Net 30", Choose(kComboId, "Net 10"),
       "11"},
      {"combo, unknown id", Lookup(), kTerms, kComboId, "99", "-", "-", nullptr, "0"},
      // A table-lookup combo box: selected and read by the Terms code.
      {"lookup", Lookup(), kTerms, kLookupId, "300", "COD", "COD", Choose(kLookupId, "Prepaid"),
       "100"},
      {"lookup, no key", Lookup(), kTerms, kLookupId, "0", "-", "-", nullptr, "0"},
      {"lookup, unknown key", Lookup(), kTerms, kLookupId, "999", "-", "-", nullptr, "0"},
      {"lookup, key -1", Lookup(), kTerms, kLookupId, "-1", "-", "-", nullptr, "0"},
      // Radio buttons: checked while the field equals the value; stored only when checked.
      {"radio on", Radio(2), kKind, kRadioId, "2", "[x]", "[x]", nullptr, "2"},
      {"radio off", Radio(3), kKind, kRadioId, "2", "[ ]", "[ ]", nullptr, "2"},
      {"radio chosen", Radio(3), kKind, kRadioId, "2", "[ ]", "[ ]", TapOn(kRadioId), "3"},
      // Bits: checked while any bit of the mask is set.
      {"bits set", Bits(0x3), kFlags, kCheckId, "2", "[x]", "[x]", nullptr, "3"},
      {"bits cleared", Bits(0x3), kFlags, kCheckId, "6", "[x]", "[x]", TapOn(kCheckId), "4"},
      {"bits checked", Bits(0x4), kFlags, kCheckId, "1", "[ ]", "[ ]", TapOn(kCheckId), "5"},
      {"bits, negative", Bits(0x1), kFlags, kCheckId, "-1", "[x]", "[x]", TapOn(kCheckId), "-2"},
      // Flags by mode.
      {"mode 1 unchecked", Flag(0x4, 1), kFlags, kCheckId, "5", "[x]", "[x]", TapOn(kCheckId), "1"},
      {"mode 1 checked", Flag(0x4, 1), kFlags, kCheckId, "1", "[ ]", "[ ]", TapOn(kCheckId), "5"},
      {"mode 2 unchecked", Flag(0x4, 2), kFlags, kCheckId, "5", "[x]", "[x]", TapOn(kCheckId), "5"},
      {"mode 2 checked", Flag(0x4, 2), kFlags, kCheckId, "1", "[ ]", "[ ]", TapOn(kCheckId), "5"},
      {"mode 3 as bound", Flag(0x4, 3), kFlags, kCheckId, "1", "[x]", "[x]", nullptr, "1"},
      {"mode 3 checked", Flag(0x4, 3), kFlags, kCheckId, "5", "[ ]", "[ ]", TapOn(kCheckId), "1"},
      {"mode 3 unchecked", Flag(0x4, 3), kFlags, kCheckId, "1", "[x]", "[x]", TapOn(kCheckId), "1"},
      {"mode 3 kept set", Flag(0x4, 3), kFlags, kCheckId, "5", "[ ]", "[ ]", nullptr, "5"},
      {"other mode", Flag(0x4, 7), kFlags, kCheckId, "5", "[x]", "[ ]", TapOn(kCheckId), "5"},
  };

  AddCustomer(1, "Adams", 0, 0, 0);
  AddTerms(31, 300, "COD");
  AddTerms(32, 100, "Prepaid");
  auto* frame = new KindsFrame(m_terms, m_path);
  ASSERT_TRUE(frame->Create(true));
  ASSERT_EQ(frame->lookup.GetCount(), 2);

  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.what);
    NX_BoundRecordset set;
    Open(set, m_customer, customer::kRecId);
    set.GetRecord()->FieldById(c.fieldId, true)->FromString(c.stored);
    NX_FieldBinding* binding = c.make(Field(c.fieldId));
    set.AddBinding(binding);
    // Each step must put the control into its state: it starts out in another.
    frame->Scramble(c.controlId, c.bound);
    binding->Bind(frame->ControlOf(c.controlId));
    EXPECT_EQ(binding->Control(), frame->ControlOf(c.controlId));
    EXPECT_EQ(binding->GetCtrlId(), c.controlId);
    EXPECT_EQ(frame->State(c.controlId), c.bound);
    frame->Scramble(c.controlId, c.shown);
    set.ShowRecord(true);
    EXPECT_EQ(frame->State(c.controlId), c.shown);

    if (c.act) c.act(m_driver);
    set.ReadControls();
    NX_String saved;
    set.WorkFieldById(c.fieldId)->ToString(saved);
    EXPECT_STREQ(saved.c_str(), c.saved);
    NX_String stored;
    set.StoredFieldById(c.fieldId)->ToString(stored);
    NX_String expectedStored;
    {
      NX_FieldValue* probe = NX_Record::NewValue(Field(c.fieldId));
      probe->FromString(c.stored);
      probe->ToString(expectedStored);
      delete probe;
    }
    EXPECT_STREQ(stored.c_str(), expectedStored.c_str()) << "the stored record waits for Update";

    binding->Unbind();
    EXPECT_EQ(binding->Control(), nullptr);
  }
  frame->Close(0);
}

// The rows of a table-lookup combo box: "text/data" of each entry, the selected one marked.
std::string Entries(NX_ComboBox& combo) {
  std::string entries;
  for (int32_t index = 0; index < combo.GetCount(); ++index) {
    if (index > 0) entries += ",";
    if (index == combo.GetCurSel()) entries += "*";
    entries += std::string(combo.GetItemText(index).c_str()) + "/" +
               std::to_string(combo.GetItemData(index));
  }
  return entries;
}

TEST_F(BindingKindTest, ATableLookupComboListsRowsAndSelectsByKey) {
  AddTerms(31, 100, "Prepaid");
  AddTerms(32, 300, "COD");
  AddTerms(33, 200, "Net 10");
  constexpr uint16_t kLookupDialog = 2540;
  constexpr int32_t kByCodeId = 2541;
  constexpr int32_t kByRecIdId = 2542;
  AddDialogResource(
      Module(), kLookupDialog,
      Dialog("Lookups", 200, 100, true,
             {Control(kComboBoxClass, kByCodeId, "", CBS_DROPDOWNLIST, 10, 10, 120, 80),
              Control(kComboBoxClass, kByRecIdId, "", CBS_DROPDOWNLIST, 10, 30, 120, 80)}));
  auto* frame = new NX_Frame(kLookupDialog, false, false);
  ASSERT_TRUE(frame->Create(true));
  NX_ComboBoxTableLookup byCode(frame, m_terms, terms::kName, terms::kName, terms::kCode);
  NX_ComboBoxTableLookup byRecId(frame, m_terms, terms::kName, terms::kName);
  for (NX_ComboBoxTableLookup* lookup : {&byCode, &byRecId}) {
    lookup->SetTableCreate(new NX_DbDbTableCreate(m_path, true));
  }
  byCode.Attach(frame->GetControl(kByCodeId));
  byRecId.Attach(frame->GetControl(kByRecIdId));

  // The entries are the rows in the lookup's order; an entry's data is its position.
  EXPECT_EQ(Entries(byCode), "COD/0,Net 10/1,Prepaid/2");
  EXPECT_EQ(byCode.SelectedKey(), -1);

  // With a key field: a key that is not there leaves the selection as it was; -1 clears it.
  const struct {
    int32_t key;
    const char* entries;
    int32_t selectedKey;
  } byCodeCases[] = {
      {100, "COD/0,Net 10/1,*Prepaid/2", 100}, {300, "*COD/0,Net 10/1,Prepaid/2", 300},
      {999, "*COD/0,Net 10/1,Prepaid/2", 300}, {-1, "COD/0,Net 10/1,Prepaid/2", -1},
      {999, "COD/0,Net 10/1,Prepaid/2", -1},   {0, "COD/0,Net 10/1,Prepaid/2", -1},
  };
  for (const auto& c : byCodeCases) {
    byCode.SelectKey(c.key);
    EXPECT_EQ(Entries(byCode), c.entries) << c.key;
    EXPECT_EQ(byCode.SelectedKey(), c.selectedKey) << c.key;
  }

  // Without a key field the record id is the key, and one that is not there clears.
  byRecId.SelectKey(33);
  EXPECT_EQ(Entries(byRecId), "COD/0,*Net 10/1,Prepaid/2");
  EXPECT_EQ(byRecId.SelectedKey(), 33);
  byRecId.SelectKey(99);
  EXPECT_EQ(Entries(byRecId), "COD/0,Net 10/1,Prepaid/2");
  EXPECT_EQ(byRecId.SelectedKey(), -1);

  // Opening the lookup again refills the list from the new filter; so does invalidating.
  AddTerms(34, 50, "Advance");
  NX_Status status;
  ASSERT_TRUE(byRecId.OpenLookup(status, new NX_Filter(m_terms, terms::kRecId)))
      << status.Description().c_str();
  EXPECT_EQ(Entries(byRecId), "Prepaid/0,COD/1,Net 10/2,Advance/3");
  byRecId.SelectKey(34);
  EXPECT_EQ(byRecId.SelectedKey(), 34);
  byCode.Invalidate(false);
  EXPECT_EQ(Entries(byCode), "Advance/0,COD/1,Net 10/2,Prepaid/3");
  byCode.SelectKey(50);
  EXPECT_EQ(byCode.SelectedKey(), 50);

  // A filter the table cannot serve fails the status and leaves the list as it was.
  EXPECT_FALSE(byRecId.OpenLookup(status, new NX_Filter(m_terms, 9999)));
  EXPECT_TRUE(status.Failed());

  byCode.Detach();
  byRecId.Detach();
  frame->Close(0);
}

TEST_F(BindingKindTest, ARadioGroupStoresTheCheckedButton) {
  AddCustomer(1, "Adams", 0, 2, 0);
  constexpr uint16_t kGroupDialog = 2530;
  const int32_t ids[] = {kRetailId, kWholesaleId, kStaffId};
  AddDialogResource(
      Module(), kGroupDialog,
      Dialog("Kind", 300, 200, true,
             {Control(kButtonClass, ids[0], "1", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 40, 14),
              Control(kButtonClass, ids[1], "2", BS_AUTORADIOBUTTON, 60, 10, 40, 14),
              Control(kButtonClass, ids[2], "3", BS_AUTORADIOBUTTON, 110, 10, 40, 14)}));
  auto* frame = new NX_Frame(kGroupDialog, false, false);
  ASSERT_TRUE(frame->Create(true));
  std::vector<std::unique_ptr<NX_CheckBox>> buttons;
  NX_BoundRecordset set;
  Open(set, m_customer, customer::kRecId);
  for (int32_t index = 0; index < 3; ++index) {
    buttons.push_back(std::make_unique<NX_CheckBox>(frame));
    buttons.back()->Attach(frame->GetControl(ids[index]));
    auto* binding = new NX_RadioBinding(Field(customer::kKind), index + 1);
    set.AddBinding(binding);
    binding->Bind(buttons.back().get());
  }
  auto checked = [&] {
    std::string marks;
    for (const auto& button : buttons) marks += button->IsChecked() ? "x" : ".";
    return marks;
  };

  EXPECT_EQ(checked(), ".x.");
  m_driver.Tap(kStaffId);
  EXPECT_EQ(checked(), "..x");
  EXPECT_TRUE(set.IsChanged());
  EXPECT_EQ(set.FieldById(customer::kKind)->GetI32(), 3);
  set.ShowRecord(true);
  EXPECT_EQ(checked(), ".x.");

  // Shown from another record set, a button takes that set's value into its own.
  NX_BoundRecordset other;
  Open(other, m_customer, customer::kRecId);
  other.FieldById(customer::kKind)->SetI32(1);
  set.BindingAt(0)->Load(&other);
  EXPECT_EQ(set.FieldById(customer::kKind)->GetI32(), 1);
  EXPECT_EQ(checked(), "xx.");  // only the button shown again changed

  for (int32_t index = 0; index < 3; ++index) set.BindingAt(index)->Unbind();
  buttons.clear();
  frame->Close(0);
}

}  // namespace
