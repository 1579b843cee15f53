/*
 * Builds a small editor and plain screens over one table, and writes the life of each frame into
 * one shared event list for tests to read. The frames name their dialogs only by id, so
 * AddResources has to run before one is shown. The editor takes a recordset on the table and
 * builds its pages from the page and binding tables. Opening it puts the recordset on a record and
 * then shows the first page, whose Init attaches the control objects to the dialog's controls.
 */
#include "Pda/core/tests/SampleEditor.h"

#include "NX_Common_V1/NX_DbIndex.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_ControlRecord.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_resources.h"
#include "testing/DbTestSchema.h"

namespace tovalo::testing::sample {

using namespace plat;

namespace {

// The index is a position in kPages, so this one factory serves every row and the page differs
// only by its dialog id.
NX_FramePage* MakePage(NX_FrameSet* frameSet, int32_t index) {
  return new Page(kPages[index].dialogId, frameSet);
}

// Sample lives in "\Sample.mrx", ordered by its record id.
NX_DbTable* OpenSample(NX_Status& status, const NX_TableCreate& reference) {
  // A table already open on the same file is returned instead of a second object, so recordsets
  // opened together share one.
  const NX_DbDbTableCreate file(reference.GetSchemaTable(), NX_Path("\\Sample.mrx"), true);
  if (NX_Ptr<NX_DbTable> open = NX_DbTable::FindOpenTable(file)) return open.Get();
  auto* table = new NX_DbFileTable();
  table->SetSchemaTable(file.GetSchemaTable());
  table->AddIndex(new NX_DbIndexInt32(table, kRecId, kRecId));
  // The table is returned even when opening fails, so the caller has to look at the status.
  table->Open(status, file);
  return table;
}

// The Address name is also the answer for any id not listed. The name becomes the window title and
// the start of the page's events, so tests depend on its exact text.
const char* PageName(uint16_t dialogId) {
  switch (dialogId) {
    case kGeneral:
      return "General";
    case kNotesPage:
      return "Notes";
    case kSummary:
      return "Summary";
    default:
      return "Address";
  }
}

// Every page has Close and Home buttons at the bottom.
std::vector<DialogItemTemplate> WithButtons(std::vector<DialogItemTemplate> controls) {
  controls.push_back(NX_Control(kButtonClass, kCloseId, "Close", WS_TABSTOP, 4, 240, 60, 18));
  controls.push_back(NX_Control(kButtonClass, kHomeId, "Home", WS_TABSTOP, 70, 240, 60, 18));
  return controls;
}

}  // namespace

const NX_PageTableRow kPages[] = {
    {kGeneral, &MakePage}, {kNotesPage, &MakePage}, {kSummary, &MakePage},
    {kAddress, &MakePage}, {NX_TABLE_END, nullptr},
};

const NX_BindingTableRow kBindings[] = {
    {kGeneral, kNameId, kName, &MakeTextBinding},
    {kGeneral, kActiveId, kActive, &MakeCheckBoxBinding},
    {kGeneral, kPhoneId, kPhone, &MakeTextBinding},
    {kNotesPage, kNotesId, kNotes, &MakeTextBinding},
    {kAddress, kCityId, kCity, &MakeTextBinding},
    {NX_TABLE_END, 0, 0, nullptr},
};

// Created at the first call and kept until the process ends, so frames can still record their end
// in it. Nothing here empties it, so a test that compares the whole list must clear it first.
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// The schema is built at the first call and never deleted, so table and field pointers taken from
// it stay valid for later tests.
NX_Schema& Schema() {
  static DbTestSchema* rows = [] {
    auto* built = new DbTestSchema;
    built->Table(kTable, "Sample", &OpenSample)
        .Field(kTable, kRecId, "RecId", NX_FT_I32)
        .Field(kTable, kSyncFlags, "SyncFlags", NX_FT_I32)
        .Field(kTable, kName, "Name", NX_FT_TEXT, 30)
        .Field(kTable, kNotes, "Notes", NX_FT_TEXT, 5000)
        .Field(kTable, kActive, "IsActive", NX_FT_BOOL)
        .Field(kTable, kPhone, "Phone", NX_FT_TEXT, 21)
        .Field(kTable, kCity, "City", NX_FT_TEXT, 31);
    built->Build();
    return built;
  }();
  return rows->Schema();
}

NX_SchemaTable* Table() {
  return Schema().FindTableById(kTable);
}

// The control ids given here must be those that kBindings and Page::Init use, since both find a
// control by its id alone.
void AddResources(HINSTANCE module) {
  AddDialogResource(
      module, kGeneral,
      NX_HandheldDialog(
          kHandheldScreenWidth, kFrameClientHeight,
          WithButtons({NX_Control(kEditClass, kNameId, "", WS_TABSTOP, 4, 4, 150, 14),
                       NX_Control(kButtonClass, kActiveId, "Active", BS_AUTOCHECKBOX | WS_TABSTOP,
                                  4, 22, 80, 14),
                       NX_Control(kEditClass, kPhoneId, "", WS_TABSTOP, 4, 40, 150, 14)})));
  AddDialogResource(
      module, kNotesPage,
      NX_HandheldDialog(kHandheldScreenWidth, kFrameClientHeight,
                        WithButtons({NX_Control(kEditClass, kNotesId, "", ES_MULTILINE | WS_TABSTOP,
                                                4, 4, 230, 200)})));
  AddDialogResource(
      module, kSummary,
      NX_HandheldDialog(
          kHandheldScreenWidth, kFrameClientHeight,
          WithButtons({NX_Control(kStaticClass, 9301, "Summary", 0, 4, 4, 150, 14)})));
  AddDialogResource(
      module, kAddress,
      NX_HandheldDialog(
          kHandheldScreenWidth, kFrameClientHeight,
          WithButtons({NX_Control(kEditClass, kCityId, "", WS_TABSTOP, 4, 4, 150, 14)})));
  AddDialogResource(
      module, kScreen,
      NX_HandheldDialog(kHandheldScreenWidth, kFrameClientHeight,
                        {NX_Control(kStaticClass, 9501, "Screen", 0, 4, 4, 150, 14)}));
}

// --- Pages ----------------------------------------------------------------------------------

Page::Page(uint16_t dialogId, NX_FrameSet* frameSet)
    : NX_FramePage(dialogId, frameSet, false, false),
      edit1(this),
      edit2(this),
      check(this),
      m_name(PageName(dialogId)) {
  SetTitle(m_name.c_str());
}

// "freed" marks the end of the C++ object, while "destroyed" in WindowProc marks the end of its
// window. Tests can thus tell the two apart and check their order.
Page::~Page() {
  Events().push_back(m_name + " freed");
}

// The dialog id decides which controls exist: General uses all three control objects, Notes and
// Address only edit1, and Summary none. They are attached before the base class's Init runs.
bool Page::Init() {
  switch (GetDialogId()) {
    case kGeneral:
      edit1.Attach(GetControl(kNameId));
      check.Attach(GetControl(kActiveId));
      edit2.Attach(GetControl(kPhoneId));
      break;
    case kNotesPage:
      edit1.Attach(GetControl(kNotesId));
      break;
    case kAddress:
      edit1.Attach(GetControl(kCityId));
      break;
    default:
      break;
  }
  Events().push_back(m_name + " shown");
  return NX_FramePage::Init();
}

void Page::OnAttached() {
  Events().push_back(m_name + " attached");
}

// The low word of a command is the control id; the high word carries the notification code and is
// dropped. The status is local, so a failure of either prompt is not passed on from here.
bool Page::OnCommand(WPARAM id) {
  NX_Status status;
  switch (LOWORD(id)) {
    case kCloseId:
      GetFrameSet()->SaveChangesPrompt(status);  // this page may be gone now
      return true;
    case kHomeId:
      GetFrameSet()->AskSaveChanges(status);
      return true;
    default:
      return NX_FramePage::OnCommand(id);
  }
}

LRESULT Page::WindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  // Recorded before the base class handles the message, while m_name is certainly still there. The
  // handle test limits the event to the page's own window.
  if (message == WM_DESTROY && handle == GetHwnd()) Events().push_back(m_name + " destroyed");
  return NX_FramePage::WindowProc(handle, message, wParam, lParam);
}

// --- The editor -----------------------------------------------------------------------------

Editor::Editor() : NX_FrameSet(false, false) {
  // The filter names kRecId, the one key for which OpenSample adds an index.
  SetDocument(new NX_BoundRecordset(new NX_Filter(Table(), kRecId)));
  SetSyncFlagsField(kSyncFlags);
  SetRecIdField(kRecId);
  BuildPages(kPages, kBindings);
}

Editor::~Editor() {
  Events().push_back("editor freed");
}

void Editor::Open(NX_Status& status, int32_t recId) {
  if (!GetDocument()->OpenDefault(status)) return;
  // Zero asks for a new record and any other id for an existing one. If either fails no page is
  // shown, and the reason is left to the status.
  if (recId == 0 ? New(status) : GoToRecord(status, recId)) ShowFirstPage();
}

// The id comes from the current Control record and not from Sample, so adding a record needs the
// device database as well as Sample's own file.
int32_t Editor::NewRecId() {
  return AP_ControlRecord::Current()->NextRecIdQuiet();
}

// --- Screens --------------------------------------------------------------------------------

Screen::Screen(std::string name, bool closeOnOpenChild, bool stayOpen)
    : NX_Frame(kScreen, closeOnOpenChild, false), m_name(std::move(name)), m_stayOpen(stayOpen) {
  SetTitle(m_name.c_str());
}

Screen::~Screen() {
  Events().push_back(m_name + " freed");
}

bool Screen::Init() {
  Events().push_back(m_name + " shown");
  return NX_Frame::Init();
}

}  // namespace tovalo::testing::sample
