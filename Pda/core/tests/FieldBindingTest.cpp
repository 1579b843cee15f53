// Field bindings on a customer page of the handheld, over the device database: the bindings are
// made by the binder functions from a binding table, as an editor declares them, and bound to
// the controls of a real dialog. Each kind shows the stored value, stores what the control
// holds, and stores (or, for the lookup combo, leaves) its field when unbound.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_ComboBoxTableLookup.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_queue.h"

namespace {

using namespace plat;
using tovalo::testing::DeviceScreenTest;

// Customer (1900) fields, and the customer types (2300) a combo box lists.
constexpr int32_t kCustomer = 1900;
constexpr int32_t kRecId = 1901;
constexpr int32_t kName = 1909;
constexpr int32_t kActive = 1911;
constexpr int32_t kParent = 1912;
constexpr int32_t kType = 1942;
constexpr int32_t kJobStatus = 1959;
constexpr int32_t kStartDate = 1960;
constexpr int32_t kCustomerType = 2300;
constexpr int32_t kTypeName = 2309;
constexpr int32_t kTypeActive = 2311;

constexpr uint16_t kPage = 3100;
constexpr uint16_t kNameId = 3101;
constexpr uint16_t kActiveId = 3102;
constexpr uint16_t kStatusId = 3103;
constexpr uint16_t kTypeId = 3104;
constexpr uint16_t kDateId = 3105;
constexpr uint16_t kParentId = 3106;

// The page's binding table.
struct BindingRow {
  uint16_t dialogId;
  uint16_t ctrlId;
  int32_t fieldId;
  NX_BinderFunction binder;
};
const BindingRow kBindings[] = {
    {kPage, kNameId, kName, &MakeTextBinding},
    {kPage, kActiveId, kActive, &MakeCheckBoxBinding},
    {kPage, kStatusId, kJobStatus, &MakeComboLookupBinding},
    {kPage, kTypeId, kType, &MakeComboLookupBinding},
    {kPage, kDateId, kStartDate, &MakeDateBinding},
    {kPage, kParentId, kParent, &MakeLookupComboBinding},
};

int32_t Seconds(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                uint16_t second) {
  plat::SystemTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  return NX_Date(time).Seconds();
}

class CustomerPage : public NX_Frame {
 public:
  CustomerPage()
      : NX_Frame(kPage, false, false),
        name(this),
        active(this),
        status(this),
        type(this, PdaSchema.FindTableById(kCustomerType), kTypeName, kTypeName),
        date(this),
        parent(this) {}

  bool Init() override {
    name.Attach(GetControl(kNameId));
    active.Attach(GetControl(kActiveId));
    status.Attach(GetControl(kStatusId));
    type.Attach(GetControl(kTypeId));
    date.Attach(GetControl(kDateId));
    parent.Attach(GetControl(kParentId));
    status.AddItem("None", 0);
    status.AddItem("Pending", 1);
    status.AddItem("Awarded", 2);
    return NX_Frame::Init();
  }

  NX_Wnd* ControlOf(uint16_t id) {
    switch (id) {
      case kNameId:
        return &name;
      case kActiveId:
        return &active;
      case kStatusId:
        return &status;
      case kTypeId:
        return &type;
      case kDateId:
        return &date;
      default:
        return &parent;
    }
  }

  // The controls as the user sees them: name | check | status | type | date | parent entries.
  std::string Shown() {
    std::string text = std::string(name.GetText().c_str()) + " | " +
                       (active.IsChecked() ? "[x]" : "[ ]") + " | " + Selected(status) + " | " +
                       Selected(type) + " | " + DateText() + " | [";
    for (int32_t index = 0; index < parent.GetCount(); ++index) {
      if (index > 0) text += ",";
      text += parent.GetItemText(index).c_str();
    }
    return text + "]";
  }

  std::string DateText() {
    SYSTEMTIME time;
    if (SendMessage(date.GetHwnd(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) !=
        GDT_VALID) {
      return "none";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d", time.wYear, time.wMonth,
                  time.wDay, time.wHour, time.wMinute);
    return text;
  }

  NX_EditCtrl name;
  NX_CheckBox active;
  NX_ComboBox status;
  NX_ComboBoxTableLookup type;
  NX_DateTimeCtrl date;
  NX_ComboBox parent;

 private:
  static std::string Selected(NX_ComboBox& combo) {
    const int32_t selected = combo.GetCurSel();
    return selected < 0 ? "-" : combo.GetItemText(selected).c_str();
  }
};

class FieldBindingTest : public DeviceScreenTest {
 protected:
  FieldBindingTest() {
    AddDialogResource(
        Module(), kPage,
        NX_HandheldDialog(
            kHandheldScreenWidth, kFrameClientHeight,
            {NX_Control(kEditClass, kNameId, "", WS_TABSTOP, 4, 4, 150, 14),
             NX_Control(kButtonClass, kActiveId, "Active", BS_AUTOCHECKBOX | WS_TABSTOP, 4, 22, 80,
                        14),
             NX_Control(kComboBoxClass, kStatusId, "", CBS_DROPDOWNLIST | WS_TABSTOP, 4, 40, 150,
                        80),
             NX_Control(kComboBoxClass, kTypeId, "", CBS_DROPDOWNLIST | WS_TABSTOP, 4, 58, 150, 80),
             NX_Control(kDateTimeClass, kDateId, "", DTS_SHOWNONE | WS_TABSTOP, 4, 76, 150, 14),
             NX_Control(kComboBoxClass, kParentId, "", CBS_DROPDOWNLIST | WS_TABSTOP, 4, 94, 150,
                        80)}));
    Add(kCustomerType, {{2301, 21}, {kTypeName, "Retail"}, {kTypeActive, 1}});
    Add(kCustomerType, {{2301, 22}, {kTypeName, "Wholesale"}, {kTypeActive, 1}});
    // A customer with every field set, a job of it with nothing set, and one whose references
    // name nothing the device holds.
    Add(kCustomer, {{kRecId, 1},
                    {kName, "Smith"},
                    {kActive, 1},
                    {kJobStatus, 2},
                    {kType, 21},
                    {kStartDate, Seconds(2024, 3, 15, 13, 45, 10)}});
    Add(kCustomer, {{kRecId, 2}, {kName, "Smith Job"}, {kParent, 1}});
    Add(kCustomer, {{kRecId, 3},
                    {kName, "Jones"},
                    {kActive, 1},
                    {kJobStatus, 7},
                    {kType, 99},
                    {kStartDate, -5},
                    {kParent, 77}});
  }

  ~FieldBindingTest() override {
    if (m_page) {
      for (int32_t index = 0; index < m_document.BindingCount(); ++index) {
        m_document.BindingAt(index)->Unbind();
      }
      m_page->Close(0);
    }
  }

  // Opens the document on the customers, makes the page's bindings from its binding table,
  // gives the parent combo its lookup and binds every control, as an editor does.
  void OpenPage() {
    NX_Status status;
    m_document.SetFilter(status, new NX_Filter(Table(kCustomer), kRecId));
    ASSERT_TRUE(m_document.OpenDefault(status)) << status.Description().c_str();
    for (const BindingRow& row : kBindings) {
      NX_FieldBinding* binding =
          row.binder(Field(kCustomer, row.fieldId), row.dialogId, row.ctrlId);
      EXPECT_EQ(binding->GetDialogId(), row.dialogId);
      EXPECT_EQ(binding->GetCtrlId(), row.ctrlId);
      EXPECT_EQ(binding->GetFieldDef()->GetId(), row.fieldId);
      m_document.AddBinding(binding);
    }
    ASSERT_TRUE(Lookup()->SetLookup(status, Table(kCustomer), Field(kCustomer, kRecId),
                                    Field(kCustomer, kName), kRecId))
        << status.Description().c_str();
    m_page = new CustomerPage;
    ASSERT_TRUE(m_page->Create(true));
    for (const BindingRow& row : kBindings) {
      m_document.FindBinding(row.ctrlId)->Bind(m_page->ControlOf(row.ctrlId));
    }
  }

  NX_LookupComboBinding* Lookup() {
    return static_cast<NX_LookupComboBinding*>(m_document.FindBinding(kParentId));
  }

  void Show(int32_t recId) {
    NX_Status status;
    ASSERT_TRUE(m_document.FindRecId(status, recId)) << recId;
  }

  int32_t Working(int32_t fieldId) { return m_document.FieldById(fieldId)->GetI32(); }

  NX_BoundRecordset m_document;
  CustomerPage* m_page = nullptr;
};

TEST_F(FieldBindingTest, EachControlShowsItsField) {
  OpenPage();
  // The set opens on the first customer; moves show the record they reach. References that
  // name nothing show no selection and a blank lookup entry, and a key of 0 selects the plain
  // combo's entry with data 0 but nothing in the table-lookup combo. A date of 0 is none; one
  // before 1970 (negative seconds) is the date it is.
  const struct {
    int32_t recId;
    const char* shown;
  } cases[] = {
      {1, "Smith | [x] | Awarded | Retail | 2024-03-15 13:45 | []"},
      {3, "Jones | [x] | - | - | 1969-12-31 23:59 | []"},
      {1, "Smith | [x] | Awarded | Retail | 2024-03-15 13:45 | []"},
      {2, "Smith Job | [ ] | None | - | none | [Smith]"},
  };
  EXPECT_EQ(m_page->Shown(), cases[0].shown);
  for (const auto& c : cases) {
    Show(c.recId);
    EXPECT_EQ(m_page->Shown(), c.shown) << c.recId;
  }
  EXPECT_FALSE(m_document.IsChanged());
}

TEST_F(FieldBindingTest, SavingStoresWhatTheControlsHold) {
  OpenPage();

  // Untouched controls store the record as it was, to the second.
  Show(1);
  EXPECT_FALSE(m_document.IsChanged());
  m_document.ReadControls();
  EXPECT_EQ(Working(kStartDate), Seconds(2024, 3, 15, 13, 45, 10));

  // What the user enters: the text is stored trimmed and shown so.
  m_driver.Type(kNameId, "  Smythe  ");
  m_driver.Tap(kActiveId);
  m_driver.Choose(kStatusId, "Pending");
  m_driver.Choose(kTypeId, "Wholesale");
  SYSTEMTIME date;
  date.wYear = 2025;
  date.wMonth = 1;
  date.wDay = 2;
  date.wHour = 8;
  m_driver.SetDate(kDateId, date);
  NX_Status status;
  ASSERT_TRUE(m_document.Update(status)) << status.Description().c_str();
  EXPECT_EQ(m_page->Shown(), "Smythe | [ ] | Pending | Wholesale | 2025-01-02 08:00 | []");
  EXPECT_EQ(Stored(kCustomer, 1, kName), "Smythe");
  EXPECT_EQ(Stored(kCustomer, 1, kActive), "0");
  EXPECT_EQ(Stored(kCustomer, 1, kJobStatus), "1");
  EXPECT_EQ(Stored(kCustomer, 1, kType), "22");
  EXPECT_EQ(Stored(kCustomer, 1, kStartDate), std::to_string(Seconds(2025, 1, 2, 8, 0, 0)));

  // A picker left without a date stores 0.
  m_driver.ClearDate(kDateId);
  ASSERT_TRUE(m_document.Update(status)) << status.Description().c_str();
  EXPECT_EQ(Stored(kCustomer, 1, kStartDate), "0");

  // Combos without a selection store their fields' defaults (never -1); the lookup combo
  // leaves its field alone, and a stored date before 1970 stays as it was.
  Show(3);
  m_document.ReadControls();
  EXPECT_EQ(Working(kJobStatus), 0);
  EXPECT_EQ(Working(kType), 0);
  EXPECT_EQ(Working(kStartDate), -5);
  EXPECT_EQ(Working(kParent), 77);
}

TEST_F(FieldBindingTest, ACheckBoxShowsTheValueOfAnotherRecordset) {
  OpenPage();
  Show(1);
  NX_BoundRecordset other;
  NX_Status status;
  other.SetFilter(status, new NX_Filter(Table(kCustomer), kRecId));
  ASSERT_TRUE(other.OpenDefault(status));
  ASSERT_TRUE(other.FindRecId(status, 2));

  m_document.FindBinding(kActiveId)->Load(&other);
  EXPECT_FALSE(m_page->active.IsChecked());
  EXPECT_EQ(Working(kActive), 0);
  EXPECT_EQ(Stored(kCustomer, 1, kActive), "1");
}

TEST_F(FieldBindingTest, TheLookupComboShowsTheRecordItsKeyNames) {
  OpenPage();
  Show(2);
  NX_LookupComboBinding& lookup = *Lookup();
  EXPECT_EQ(m_page->Shown(), "Smith Job | [ ] | None | - | none | [Smith]");

  // A key put into the field shows its record, 0 a blank entry; the entry stays the only one.
  lookup.SetKey(3);
  EXPECT_EQ(Working(kParent), 3);
  EXPECT_EQ(m_page->Shown(), "Smith Job | [ ] | None | - | none | [Jones]");
  EXPECT_EQ(m_page->parent.GetCurSel(), 0);
  lookup.SetKey(0);
  EXPECT_EQ(Working(kParent), 0);
  EXPECT_EQ(m_page->Shown(), "Smith Job | [ ] | None | - | none | []");

  // A row picked in a list gives its key.
  NX_Recordset picked(new NX_Filter(Table(kCustomer), kRecId));
  NX_Status status;
  ASSERT_TRUE(picked.OpenDefault(status));
  ASSERT_TRUE(picked.FindRecId(status, 1));
  lookup.SelectFromRecord(&picked);
  EXPECT_EQ(Working(kParent), 1);
  EXPECT_EQ(m_page->Shown(), "Smith Job | [ ] | None | - | none | [Smith]");

  // Storing keeps the key; unbinding stores nothing and lets the combo go.
  ASSERT_TRUE(m_document.Update(status)) << status.Description().c_str();
  EXPECT_EQ(Stored(kCustomer, 2, kParent), "1");
  lookup.Unbind();
  EXPECT_EQ(lookup.Control(), nullptr);
  lookup.SetKey(3);
  EXPECT_EQ(Working(kParent), 3);
  EXPECT_EQ(m_page->parent.GetItemText(0), "Smith");
}

TEST_F(FieldBindingTest, UnbindingStoresTheControlFirst) {
  OpenPage();
  Show(1);
  m_driver.Type(kNameId, "Smythe ");
  m_driver.Tap(kActiveId);
  m_driver.Choose(kStatusId, "None");
  m_driver.Choose(kTypeId, "Wholesale");
  m_driver.ClearDate(kDateId);
  for (int32_t index = 0; index < m_document.BindingCount(); ++index) {
    m_document.BindingAt(index)->Unbind();
    EXPECT_EQ(m_document.BindingAt(index)->Control(), nullptr);
  }
  EXPECT_STREQ(m_document.FieldById(kName)->Text().c_str(), "Smythe");
  EXPECT_EQ(Working(kActive), 0);
  EXPECT_EQ(Working(kJobStatus), 0);
  EXPECT_EQ(Working(kType), 22);
  EXPECT_EQ(Working(kStartDate), 0);
  EXPECT_EQ(Working(kParent), 0);
  EXPECT_EQ(Stored(kCustomer, 1, kName), "Smith");
}

}  // namespace
