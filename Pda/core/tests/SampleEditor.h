// A sample multi-page editor for the frame set's tests: one table (Sample, in "\Sample.mrx" of
// the device root, so faults of the device database reach only the Control record), three
// pages and a sub-page with five bindings, a main window that stays open and a list screen
// that closes on opening a child. Frames record what happens to them (shown, destroyed, freed)
// in one event list; every page frame window carries its page's name as its title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_FrameSet.h"
#include "Pda/core/tests/DeviceScreenTesting.h"

namespace tovalo::testing::sample {

constexpr int32_t kTable = 9000;
constexpr int32_t kRecId = 9001;
constexpr int32_t kSyncFlags = 9002;
constexpr int32_t kName = 9003;   // text of 30
constexpr int32_t kNotes = 9004;  // text of 5000
constexpr int32_t kActive = 9005;
constexpr int32_t kPhone = 9006;
constexpr int32_t kCity = 9007;

// Pages: General (name, active, phone), Notes, Summary (no bindings); the sub-page Address.
constexpr uint16_t kGeneral = 9100;
constexpr uint16_t kNotesPage = 9200;
constexpr uint16_t kSummary = 9300;
constexpr uint16_t kAddress = 9400;
constexpr uint16_t kNameId = 9101;
constexpr uint16_t kActiveId = 9102;
constexpr uint16_t kPhoneId = 9103;
constexpr uint16_t kNotesId = 9201;
constexpr uint16_t kCityId = 9401;
// Commands of every page: its buttons Close (SaveChangesPrompt) and Home (AskSaveChanges).
constexpr uint16_t kCloseId = 9901;
constexpr uint16_t kHomeId = 9902;
// The main window's and the list's dialog.
constexpr uint16_t kScreen = 9500;

extern const NX_PageTableRow kPages[];
extern const NX_BindingTableRow kBindings[];

// What happened to the frames, in order.
std::vector<std::string>& Events();

// The schema holding Sample (built once).
NX_Schema& Schema();
NX_SchemaTable* Table();

// Adds the dialogs of the pages and screens to the module.
void AddResources(plat::HINSTANCE module);

class Page : public NX_FramePage {
 public:
  Page(uint16_t dialogId, NX_FrameSet* frameSet);
  ~Page() override;

  bool Init() override;
  bool OnCommand(plat::WPARAM id) override;
  plat::LRESULT WindowProc(plat::HWND handle, plat::UINT message, plat::WPARAM wParam,
                           plat::LPARAM lParam) override;
  void OnAttached() override;
  const std::string& Name() const { return m_name; }

  // The controls of the page that are bound (edits and the check box).
  NX_EditCtrl edit1;
  NX_EditCtrl edit2;
  NX_CheckBox check;

 private:
  std::string m_name;
};

class Editor : public NX_FrameSet {
 public:
  Editor();
  ~Editor() override;

  // Opens the document on the record (0: a new record) and shows the first page.
  void Open(NX_Status& status, int32_t recId) override;
  int32_t NewRecId() override;
  NX_Schema* GetSchema() override { return &Schema(); }
  const NX_BindingTableRow* GetBindingTable() override { return kBindings; }
};

// The main window (stays open) and the list screen (closes on opening a child).
class Screen : public NX_Frame {
 public:
  Screen(std::string name, bool closeOnOpenChild, bool stayOpen);
  ~Screen() override;
  bool Init() override;
  bool StayOpen() override { return m_stayOpen; }

 private:
  std::string m_name;
  bool m_stayOpen;
};

}  // namespace tovalo::testing::sample
