// The lookup combo variants over tables of the device database: entries indented by sub-level,
// entries of two fields, and the combo box that keeps the text set on it. Each fills its list
// when attached in the handheld profile and stands for its rows' record ids.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_LookupCombos.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "platform/win/plat_controls.h"

namespace {

using namespace plat;
using tovalo::testing::DeviceScreenTest;

constexpr uint16_t kPage = 3200;
constexpr int32_t kTypeId = 3201;
constexpr int32_t kTaxId = 3202;
constexpr int32_t kMessageId = 3203;

class LookupCombosTest : public DeviceScreenTest {
 protected:
  LookupCombosTest() {
    AddDialogResource(
        Module(), kPage,
        NX_HandheldDialog(
            kHandheldScreenWidth, kFrameClientHeight,
            {NX_Control(kComboBoxClass, kTypeId, "", CBS_DROPDOWNLIST, 4, 4, 200, 80),
             NX_Control(kComboBoxClass, kTaxId, "", CBS_DROPDOWNLIST, 4, 22, 200, 80),
             NX_Control(kComboBoxClass, kMessageId, "", CBS_DROPDOWNLIST, 4, 40, 200, 80)}));
    // Customer types by name, with their sub-levels (one out of range each way); tax codes
    // with and without a description; customer messages.
    const struct {
      int32_t recId;
      const char* name;
      int32_t subLevel;
    } types[] = {{21, "Retail", 0}, {22, "Walk-in", 2}, {23, "Odd", -3}, {24, "Deep", 1000000}};
    for (const auto& type : types) {
      Add(2300, {{2301, type.recId}, {2309, type.name}, {2311, 1}, {2314, type.subLevel}});
    }
    Add(6300, {{6301, 31}, {6309, "G"}, {6310, 1}, {6311, "GST only"}});
    Add(6300, {{6301, 32}, {6309, "E"}, {6310, 1}});
    Add(2100, {{2101, 41}, {2109, "Thanks"}, {2110, 1}});
    Add(2100, {{2101, 42}, {2109, "Welcome back"}, {2110, 1}});
    m_frame = new NX_Frame(kPage, false, false);
    m_frame->Create(true);
    m_types = std::make_unique<AP_ComboBoxIndentedLookup>(m_frame, Table(2300), 2309, 2309, 2314);
    m_taxes = std::make_unique<AP_ComboBoxTwoFieldLookup>(m_frame, Table(6300), 6309, 6309, 6311);
    m_messages = std::make_unique<AP_ComboBoxTextLookup>(m_frame, Table(2100), 2109, 2109);
    m_types->Attach(m_frame->GetControl(kTypeId));
    m_taxes->Attach(m_frame->GetControl(kTaxId));
    m_messages->Attach(m_frame->GetControl(kMessageId));
  }
  ~LookupCombosTest() override {
    m_types.reset();
    m_taxes.reset();
    m_messages.reset();
    m_frame->Close(0);
  }

  static std::string Entries(NX_ComboBox& combo) {
    std::string entries;
    for (int32_t index = 0; index < combo.GetCount(); ++index) {
      entries += '[' + std::string(combo.GetItemText(index).c_str()) + ']';
    }
    return entries;
  }

  NX_Frame* m_frame = nullptr;
  std::unique_ptr<AP_ComboBoxIndentedLookup> m_types;
  std::unique_ptr<AP_ComboBoxTwoFieldLookup> m_taxes;
  std::unique_ptr<AP_ComboBoxTextLookup> m_messages;
};

TEST_F(LookupCombosTest, EntriesShowTheirRowsAsEachVariantDoes) {
  const std::string deep = std::string(2 * AP_ComboBoxIndentedLookup::kMaxSubLevel, ' ') + "Deep";
  EXPECT_EQ(Entries(*m_types), "[" + deep + "][Odd][Retail][    Walk-in]");
  EXPECT_EQ(Entries(*m_taxes), "[E][G - GST only]");
  EXPECT_EQ(Entries(*m_messages), "[Thanks][Welcome back]");

  // Each entry text by row, as the list asks for it.
  const struct {
    NX_ComboBoxTableLookup* combo;
    int32_t row;
    std::string text;
  } rows[] = {
      {m_types.get(), 2, "Retail"}, {m_types.get(), 3, "    Walk-in"},
      {m_types.get(), 1, "Odd"},    {m_taxes.get(), 1, "G - GST only"},
      {m_taxes.get(), 0, "E"},      {m_types.get(), 0, deep},
  };
  for (const auto& row : rows) {
    NX_String text("stale");
    row.combo->EntryText(text, row.combo, row.row);
    EXPECT_EQ(text.c_str(), row.text) << row.row;
  }

  // The keys are the record ids.
  m_types->SelectKey(22);
  EXPECT_EQ(m_types->GetCurSel(), 3);
  EXPECT_EQ(m_types->SelectedKey(), 22);
  m_taxes->SelectKey(32);
  EXPECT_EQ(m_taxes->SelectedKey(), 32);
}

TEST_F(LookupCombosTest, TheTextLookupKeepsTheTextSetOnIt) {
  m_messages->SelectKey(42);
  m_messages->SetText("See you");
  EXPECT_STREQ(m_messages->StoredText().c_str(), "See you");
  EXPECT_STREQ(m_messages->GetText().c_str(), "Welcome back");
  m_messages->SetText(NX_WString(u"Merci"));
  EXPECT_STREQ(m_messages->StoredText().c_str(), "Merci");
  EXPECT_EQ(m_messages->SelectedKey(), 42);
}

}  // namespace
