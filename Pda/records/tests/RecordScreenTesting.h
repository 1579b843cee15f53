// Fixtures of the record lists' and record editors' tests: a device database made with the
// builder, the Control record and the user's settings made current, a main screen that stays
// open under the screens a test opens, and the kind's resources added; the list fixture opens
// a list and reads its rows as the grid asks for them, the editor fixture opens an editor as
// the list does and drives its current page.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_Resources.h"
#include "NX_Common_V1/NX_TableCtrl.h"
#include "Pda/core/AP_ControlRecord.h"
#include "Pda/core/AP_Pickers.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/core/tests/DeviceScreenTesting.h"
#include "Pda/transactions/AP_TxnEditor.h"
#include "Pda/transactions/AP_TxnEditorTables.h"
#include "platform/win/plat_window.h"

namespace tovalo::testing {

// The screen under every screen a test opens.
class RecordMainScreen : public NX_Frame {
 public:
  static constexpr uint16_t kDialog = 9500;
  RecordMainScreen() : NX_Frame(kDialog, false, false) {}
  bool StayOpen() override { return true; }
};

// Closes whatever is open above the screen main.
inline void CloseAbove(NX_Frame* main) {
  NX_Frame::SetCloseChain(true);
  if (NX_Frame* top = NX_Frame::CurrentFrame(); top && top != main) top->Close(0);
  NX_Frame::SetCloseChain(false);
}

// A list's rows as its grid asks for them (List::CellText), the shown columns joined by "|".
template <typename List>
std::vector<std::string> GridRows(List* list) {
  std::vector<std::string> rows;
  NX_TableCtrl& grid = list->Grid();
  const int32_t columns = static_cast<int32_t>(grid.GetColumns().size());
  for (int32_t row = 0; row < grid.GetRowCount(); ++row) {
    std::string line;
    for (int32_t column = 0; column < columns; ++column) {
      NX_String text;
      int32_t hasText = 1;
      List::CellText(list, text, &grid, row, column, NX_TABLE_CELL_TEXT, &hasText);
      line += (column ? "|" : "") + std::string(text.c_str());
    }
    rows.push_back(line);
  }
  return rows;
}

// What a picker handed back.
struct Picked {
  void* context = nullptr;
  int32_t recId = 0;
  NX_Frame* list = nullptr;
  int calls = 0;
};

// A picker callback's work for a table whose record id is recIdField.
inline void TakePicked(void* context, NX_Frame* list, NX_Recordset& records, int32_t recIdField) {
  auto* picked = static_cast<Picked*>(context);
  picked->context = context;
  picked->recId = records.FieldById(recIdField)->GetI32();
  picked->list = list;
  ++picked->calls;
}

class RecordScreenTest : public DeviceScreenTest {
 protected:
  // addResources: the kind's resources; permissionSetting: the user setting SetMask sets;
  // allPermissions: every mask of the device's user; withTxnEditors: the transaction editors'
  // dialogs and slot as well.
  RecordScreenTest(void (*addResources)(plat::HINSTANCE), int32_t permissionSetting,
                   int32_t allPermissions, bool withTxnEditors)
      : m_permissionSetting(permissionSetting) {
    plat::AddDialogResource(Module(), RecordMainScreen::kDialog, NX_HandheldDialog(240, 268, {}));
    addResources(Module());
    if (withTxnEditors) {
      AP_AddTxnEditorDialogs(Module());
      AP_RegisterTxnEditors();
    }
    NX_Status status;
    m_control.Init(status, PdaSchema);
    AP_ControlRecord::SetCurrent(&m_control);
    m_db.SetAllPermissions(allPermissions);
    m_config.Init(PdaSchema);
    AP_UserConfig::SetCurrent(&m_config);
  }
  ~RecordScreenTest() override {
    if (m_mainAlive && *m_mainAlive) m_main->Close(0);
    AP_SetNewTxnEditor(nullptr);
    AP_UserConfig::SetCurrent(nullptr);
    AP_ControlRecord::SetCurrent(nullptr);
  }

  // Shows the main screen (after the records are added).
  void ShowMain() {
    m_main = new RecordMainScreen;
    m_mainAlive = m_main->LifeToken();
    m_main->Create(true);
  }
  void SetMask(int32_t mask) { m_config.SetInt(m_permissionSetting, mask); }

  DeviceDbBuilder m_db;
  AP_ControlRecord m_control;
  AP_UserConfig m_config;
  RecordMainScreen* m_main = nullptr;
  std::shared_ptr<const bool> m_mainAlive;

 private:
  int32_t m_permissionSetting;
};

// A name list's fixture; its picker slot is emptied at the end.
template <typename List>
class NameListTest : public RecordScreenTest {
 protected:
  NameListTest(void (*addResources)(plat::HINSTANCE), int32_t permissionSetting,
               int32_t allPermissions, AP_PickerKind pickerKind)
      : RecordScreenTest(addResources, permissionSetting, allPermissions, false),
        m_pickerKind(pickerKind) {}
  ~NameListTest() override {
    if (m_mainAlive && *m_mainAlive) CloseAbove(m_main);
    AP_SetNewPicker(m_pickerKind, nullptr);
  }

  List* OpenList(List* list = new List) {
    m_list = list;
    m_listAlive = list->LifeToken();
    m_main->OpenChild(list);
    m_driver.PumpUntilIdle();
    return list;
  }
  bool ListAlive() const { return m_listAlive && *m_listAlive; }

  // The rows as the grid asks for them: "name|balance" (or the name alone).
  std::vector<std::string> Rows() { return GridRows(m_list); }

  List* m_list = nullptr;
  std::shared_ptr<const bool> m_listAlive;

 private:
  AP_PickerKind m_pickerKind;
};

// A record editor's fixture, with the transaction editors unless withTxnEditors is false.
template <typename Editor, typename EditorPage>
class RecordEditorTest : public RecordScreenTest {
 protected:
  RecordEditorTest(void (*addResources)(plat::HINSTANCE), int32_t permissionSetting,
                   int32_t allPermissions, bool withTxnEditors = true)
      : RecordScreenTest(addResources, permissionSetting, allPermissions, withTxnEditors) {}
  ~RecordEditorTest() override { CloseEditor(); }

  // Opens a new editor as the list does: Open, then the child of the screen under it.
  Editor* Open(int32_t recId) { return OpenEditor(new Editor, recId); }
  Editor* OpenEditor(Editor* editor, int32_t recId) {
    CloseEditor();
    m_editor = editor;
    NX_Status status;
    m_editor->Open(status, recId);
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    if (m_editor->CurrentPage()) m_main->OpenChild(m_editor.Get());
    m_driver.PumpUntilIdle();
    return m_editor.Get();
  }
  void CloseEditor() {
    NX_Status status;
    if (m_editor && m_editor->CurrentPage()) m_editor->ClosePages(status);
    m_editor = nullptr;
  }
  EditorPage* Page() { return static_cast<EditorPage*>(m_editor->CurrentPage()); }
  plat::HWND Control(int32_t id) { return Page()->GetControl(id); }
  void SetText(int32_t id, const char* text) { plat::SetWindowText(Control(id), text); }
  void Command(uint32_t id) {
    Page()->OnCommand(id);
    m_driver.PumpUntilIdle();
  }
  bool Shown(int32_t id) { return Control(id) && plat::IsWindowVisible(Control(id)); }
  bool Enabled(int32_t id) { return Control(id) && plat::IsWindowEnabled(Control(id)); }

  NX_Ptr<Editor> m_editor;
};

}  // namespace tovalo::testing
