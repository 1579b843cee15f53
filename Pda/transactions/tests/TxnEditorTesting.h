// The fixture of the transaction editors' tests: a device database made with the builder, the
// user's settings with the type's number series, the editors' dialogs and screens, a main
// screen the editor opens over, and helpers to open an editor, type into its controls and read
// the stored transaction back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/printing/AP_PrintConfigFrame.h"
#include "Pda/transactions/AP_SignatureFrame.h"
#include "Pda/transactions/AP_TxnEditor.h"
#include "Pda/transactions/AP_TxnEditorTables.h"
#include "Pda/transactions/AP_TxnNumbers.h"
#include "platform/win/plat_queue.h"
#include "testing/MessageBoxScript.h"

namespace tovalo::testing {

using namespace plat;

constexpr uint16_t kMainDialog = 9500;
constexpr int32_t kCreate = 0x0001;
constexpr int32_t kEditPrinted = 0x0400;
constexpr int32_t kSignature = 0x10000;

class MainScreen : public NX_Frame {
 public:
  MainScreen() : NX_Frame(kMainDialog, false, false) {}
  bool StayOpen() override { return true; }
};

const std::vector<NamedTexts> kTwoLines = {{{"ItemType", "1"}, {"Desc", "a"}},
                                           {{"ItemType", "1"}, {"Desc", "b"}}};

// The test name of a transaction type in parameterised suites.
inline std::string TxnTypeTestName(const ::testing::TestParamInfo<AP_TxnType>& info) {
  switch (info.param) {
    case AP_TxnType::CreditMemo:
      return "CreditMemo";
    case AP_TxnType::Estimate:
      return "Estimate";
    case AP_TxnType::Invoice:
      return "Invoice";
    default:
      return "PurchaseOrder";
  }
}

class TxnEditorTest : public DeviceScreenTest, public ::testing::WithParamInterface<AP_TxnType> {
 protected:
  TxnEditorTest() : m_info(*AP_TxnEditorInfoFor(GetParam())) {
    AddDialogResource(Module(), kMainDialog, NX_HandheldDialog(240, 268, {}));
    AP_AddTxnEditorDialogs(Module());
    AP_RegisterSignatureScreen();
    AP_AddSignatureResources(Module());
    AP_RegisterPrintConfigScreen();
    AP_AddPrintConfigResources(Module());
    NX_Status status;
    m_control.Init(status, PdaSchema);
    AP_ControlRecord::SetCurrent(&m_control);
    m_db.SetAllPermissions(kCreate);
    m_config.Init(PdaSchema);
    AP_UserConfig::SetCurrent(&m_config);
    const AP_TxnKind* kind = AP_FindTxnKind(m_info.headerTable);
    m_config.SetString(kind->prefixField, "T-");
    m_config.SetInt(kind->counterField, 7);
    m_party = Vendor() ? m_db.AddVendor("Maple") : m_db.AddCustomer("Acme");
    m_main = new MainScreen;
    m_mainAlive = m_main->LifeToken();
    m_main->Create(true);
  }
  ~TxnEditorTest() override {
    NX_Status status;
    if (EditorOpen()) m_editor->ClosePages(status);
    m_editor = nullptr;
    if (m_mainAlive && *m_mainAlive) m_main->Close(0);
    AP_UserConfig::SetCurrent(nullptr);
    AP_ControlRecord::SetCurrent(nullptr);
  }

  bool Vendor() const { return GetParam() == AP_TxnType::PurchaseOrder; }
  void SetMask(int32_t mask) { m_config.SetInt(AP_TxnPermissionField(GetParam()), mask); }
  int32_t Counter() { return m_config.GetInt(AP_FindTxnKind(m_info.headerTable)->counterField); }

  // A transaction dated today (the date control shows a date, so one without would open
  // changed).
  int32_t AddTxn(Origin origin, bool printed, NamedTexts header = {},
                 const std::vector<NamedTexts>& lines = kTwoLines, int32_t party = -1) {
    header.emplace_back("TxnDate", std::to_string(NX_Date::Today().Seconds()));
    // A transaction written on the device carries its lines' amounts and their totals (the
    // lines page writes them again when they differ).
    if (origin == Origin::kDevice) {
      for (const int32_t field : m_info.totalsFields) {
        if (field == 0) break;
        const char* name = PdaSchema.FindFieldById(field)->GetName();
        bool given = false;
        for (const auto& [key, value] : header) given = given || key == name;
        if (!given) header.emplace_back(name, "0.00");
      }
    }
    std::vector<NamedTexts> rows = lines;
    if (origin == Origin::kDevice) {
      for (NamedTexts& row : rows) {
        bool given = false;
        for (const auto& [key, value] : row) given = given || key == "Amount";
        if (!given) row.emplace_back("Amount", "0.00");
      }
    }
    return m_db.AddTxn(GetParam(), origin, party == -1 ? m_party : party, printed, rows, header);
  }
  // Opens the editor as a list screen does: OpenTxn, then the child of the main screen.
  AP_TxnEditor* Open(int32_t party, int32_t recId, bool expectGood = true) {
    m_editor = AP_NewTxnEditor(GetParam());
    NX_Status status;
    m_editor->OpenTxn(status, party, recId);
    if (expectGood) {
      EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    }
    if (m_editor->CurrentPage()) m_main->OpenChild(m_editor.Get());
    m_driver.PumpUntilIdle();
    return m_editor.Get();
  }
  bool EditorOpen() const { return m_editor && m_editor->CurrentPage() != nullptr; }
  NX_FieldValue* Working(int32_t fieldId) { return m_editor->FieldById(fieldId); }
  // Types the text into the control bound to the field on the page shown, else into the
  // working record.
  void Type(int32_t fieldId, const char* text) {
    NX_BoundRecordset* document = m_editor->GetDocument();
    for (int32_t index = 0; index < document->BindingCount(); ++index) {
      NX_FieldBinding* binding = document->BindingAt(index);
      if (binding->GetFieldDef()->GetId() == fieldId && binding->Control()) {
        SetWindowText(binding->Control()->GetHwnd(), text);
        return;
      }
    }
    Working(fieldId)->FromString(text);
  }
  std::string StoredText(int32_t fieldId) {
    return m_editor->GetDocument()->StoredFieldById(fieldId)->Text().c_str();
  }
  bool Save() {
    NX_Status status;
    const bool saved = m_editor->Save(status);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return saved;
  }
  // Adds a line to the open transaction's lines.
  void AddLine(const char* desc) {
    NX_RowBufferRecordset* lines = m_editor->Document()->Lines();
    NX_Status status;
    const int32_t row = lines->GetCount(status);
    ASSERT_TRUE(lines->InsertRow(status, row)) << status.Description().c_str();
    const NX_SchemaField* field =
        PdaSchema.FindTableById(m_info.linesTable)->FindFieldByName("Desc");
    lines->EditFieldAt(status, row, field)->FromString(desc);
    // The lines page gives each new line its record id.
    const NX_SchemaField* recId = PdaSchema.FindFieldById(m_info.linesTable + 1);
    lines->EditFieldAt(status, row, recId)->SetI32(m_control.NextRecId(status));
    ASSERT_TRUE(status.IsGood()) << status.Description().c_str();
  }
  std::string Header(int32_t recId, const char* name) {
    return Stored(m_info.headerTable, recId, FieldIdOf(m_info.headerTable, name));
  }
  static int32_t FieldIdOf(int32_t tableId, const char* name) {
    const NX_SchemaField* field = PdaSchema.FindTableById(tableId)->FindFieldByName(name);
    return field ? field->GetId() : 0;
  }
  // The line numbers of a header's lines in their stored order, with their descriptions.
  std::vector<std::string> Lines(int32_t recId) {
    std::vector<std::string> lines;
    NX_Recordset set(new NX_Filter(PdaSchema.FindTableById(m_info.linesTable),
                                   m_info.linesHeaderRefField));
    NX_Status status;
    set.OpenDefault(status);
    for (; !set.IsBOF() && !set.IsEOF(); set.MoveNext(status)) {
      if (set.FieldById(m_info.linesHeaderRefField)->GetI32() != recId) continue;
      lines.push_back(std::string(set.FieldById(m_info.linesLineNoField)->Text().c_str()) + ":" +
                      FieldText(set, "Desc"));
    }
    return lines;
  }
  // The record ids of a table's records.
  std::vector<int32_t> Records(int32_t tableId) {
    std::vector<int32_t> ids;
    NX_Recordset set(new NX_Filter(PdaSchema.FindTableById(tableId), tableId + 1));
    NX_Status status;
    set.OpenDefault(status);
    for (; !set.IsBOF() && !set.IsEOF(); set.MoveNext(status)) {
      ids.push_back(set.FieldById(tableId + 1)->GetI32());
    }
    return ids;
  }
  std::string FieldText(NX_Recordset& set, const char* name) {
    return set.FieldById(FieldIdOf(m_info.linesTable, name))->Text().c_str();
  }

  const AP_TxnEditorInfo& m_info;
  DeviceDbBuilder m_db;
  AP_ControlRecord m_control;
  AP_UserConfig m_config;
  int32_t m_party = 0;
  MainScreen* m_main = nullptr;
  std::shared_ptr<const bool> m_mainAlive;
  NX_Ptr<AP_TxnEditor> m_editor;
};

}  // namespace tovalo::testing
