/*
 * Builds and takes down the window stack the frame set tests run on, and reads and writes sample
 * records without going through the editor. Each record helper opens a recordset of its own, so it
 * sees what is stored and not what an editor holds pending. OpenEditor fills the frame pointers
 * together with their life tokens, and CloseAll asks the tokens before it uses a pointer, so it
 * can follow a test that has closed some frames itself. UnscriptedBoxes changes the global message
 * box handling for as long as it lives.
 */
#include "Pda/core/tests/FrameSetTesting.h"

#include <algorithm>

#include "platform/win/plat_window.h"
#include "testing/WindowTest.h"

namespace tovalo::testing {

FrameSetTest::FrameSetTest() {
  sample::AddResources(Module());
  Events().clear();
  NX_Status status;
  m_control.Init(status, PdaSchema);
  AP_ControlRecord::SetCurrent(&m_control);
}

FrameSetTest::~FrameSetTest() {
  // The frames are closed while the Control record is still the current one, since m_control goes
  // away with the fixture.
  CloseAll();
  AP_ControlRecord::SetCurrent(nullptr);
}

void FrameSetTest::AddSample(int32_t recId, const std::string& name, int32_t syncFlags) {
  NX_Recordset set(new NX_Filter(sample::Table(), sample::kRecId));
  NX_Status status;
  ASSERT_TRUE(set.OpenDefault(status)) << status.Description().c_str();
  set.AddNew(status);
  set.FieldById(sample::kRecId)->SetI32(recId);
  set.FieldById(sample::kName)->SetString(NX_String(name.c_str()));
  set.FieldById(sample::kSyncFlags)->SetI32(syncFlags);
  ASSERT_TRUE(set.Update(status)) << status.Description().c_str();
}

std::string FrameSetTest::Stored(int32_t recId, int32_t fieldId) {
  NX_Recordset set(new NX_Filter(sample::Table(), sample::kRecId));
  NX_Status status;
  if (!set.OpenDefault(status) || !set.FindRecId(status, recId)) return "missing";
  const NX_FieldValue* value = set.GetRecord()->FieldById(fieldId, true);
  // A field without a value object reads as empty text, which keeps it apart from "missing" for an
  // absent record.
  return value ? value->Text().c_str() : "";
}

int32_t FrameSetTest::SampleCount() {
  NX_Recordset set(new NX_Filter(sample::Table(), sample::kRecId));
  NX_Status status;
  // A table that cannot be opened gives -1, so it cannot pass for an empty one.
  return set.OpenDefault(status) ? set.GetCount(status) : -1;
}

void FrameSetTest::DeleteSamples() {
  NX_Recordset set(new NX_Filter(sample::Table(), sample::kRecId));
  NX_Status status;
  ASSERT_TRUE(set.OpenDefault(status)) << status.Description().c_str();
  ASSERT_TRUE(set.DeleteAll(status)) << status.Description().c_str();
}

sample::Editor* FrameSetTest::OpenEditor(int32_t recId) {
  m_main = new sample::Screen("main", false, true);
  m_mainAlive = m_main->LifeToken();
  m_main->Create(true);
  m_list = new sample::Screen("list", true, false);
  m_listAlive = m_list->LifeToken();
  m_main->OpenChild(m_list);
  m_editor = new sample::Editor;
  m_editorAlive = m_editor->LifeToken();
  NX_Status status;
  m_editor->Open(status, recId);
  if (status.Failed()) {
    ADD_FAILURE() << status.Description().c_str();
    // The editor has not joined the list yet, so closing the list would not reach it. Main window
    // and list stay open for CloseAll.
    m_editor->ClosePages(status);
    m_editor = nullptr;
    return nullptr;
  }
  m_list->OpenChild(m_editor);
  return m_editor;
}

void FrameSetTest::CloseAll() {
  NX_Status status;
  // The frames are closed from the top of the stack down. The token is read first because the
  // pointer may belong to a frame that is already freed.
  if (m_editorAlive && *m_editorAlive) m_editor->ClosePages(status);
  if (m_listAlive && *m_listAlive) m_list->Close(0);
  if (m_mainAlive && *m_mainAlive) m_main->Close(0);
  // This setting is static and would otherwise carry over into the next stack.
  NX_Frame::SetCloseChain(false);
  m_editor = nullptr;
  m_list = nullptr;
  m_main = nullptr;
}

int FrameSetTest::Count(const std::string& event) {
  return static_cast<int>(std::count(Events().begin(), Events().end(), event));
}

FrameSetTest::Entries FrameSetTest::FrameWindows() {
  Entries titles;
  // The callback captures nothing so that it converts to a plain function pointer, and the list of
  // titles travels through the LPARAM instead.
  plat::EnumWindows(
      [](plat::HWND window, plat::LPARAM list) {
        char name[64] = {};
        plat::GetClassName(window, name, sizeof(name));
        if (std::string(name) == kTestFrameClass) {
          reinterpret_cast<Entries*>(list)->push_back(plat::GetWindowTextString(window));
        }
        return true;
      },
      reinterpret_cast<plat::LPARAM>(&titles));
  return titles;
}

UnscriptedBoxes::UnscriptedBoxes() : m_previous(plat::SetMessageBoxHandler(nullptr)) {
  plat::UseSafeMessageBoxDefaults();
  MessageBoxesToLog();
}

UnscriptedBoxes::~UnscriptedBoxes() {
  plat::SetMessageBoxObserver(nullptr);
  // The layer's own defaults: the first button of each layout.
  const int32_t firstButtons[] = {plat::IDOK,  plat::IDOK,  plat::IDABORT,
                                  plat::IDYES, plat::IDYES, plat::IDRETRY};
  // The index is the layout number of the box type: layout 3, yes/no/cancel, gets IDYES back.
  for (uint32_t layout = 0; layout < std::size(firstButtons); ++layout) {
    plat::SetMessageBoxDefault(layout, firstButtons[layout]);
  }
  plat::SetMessageBoxHandler(std::move(m_previous));
}

}  // namespace tovalo::testing
