// The print layout editor: a modal dialog that lists the handhelds' print layouts of one type
// (the administration database's PrintInfo rows, AP_PrintLayoutList), shows the chosen one as
// pretty XML text and lets the user edit, reset to the built-in default, clone, create, check,
// store and delete layouts, and open the printer images from it.
//
// A check parses the text (typographic double quotes first become plain ones), runs the report
// engine's layout-check form over it without a transaction (every element, attribute and field
// name is validated, the trace "PrintBoyReport.cpp" is written into the program's folder and a
// trace that cannot be written never fails the check) and looks for the printer images the
// layout names, ignoring case as the handheld does, offering to add each missing one. A layout
// is stored only after its check passed; a passed check shows the text in the stored form.
//
// A new or cloned layout lives only in the list and the combo until it is saved: leaving it
// without saving (No to "Save Changes?" on a combo change, New, Clone or Cancel) drops it.
// "Modified" compares the edit's text byte for byte with the stored pretty text (the empty
// text for a new layout). When the answer to "Save Changes?" is Yes and the save fails, the
// failure is shown and the command stops, so nothing typed is lost.
//
// Every box is captioned "Tovalo Print Layout Msg", except Delete's ("Delete Layout").
//
// Threads: the user-interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_DesktopDialogs.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Xml.h"
#include "datamodel/AP_PrintLayoutList.h"

// Dialog 207 and its controls.
inline constexpr uint16_t AP_IDD_LAYOUT_EDITOR = 207;
inline constexpr int32_t AP_IDC_LAYOUT_COMBO = 1193;
inline constexpr int32_t AP_IDC_LAYOUT_TEXT = 1183;
inline constexpr int32_t AP_IDC_LAYOUT_SAVE = 1197;
inline constexpr int32_t AP_IDC_LAYOUT_CANCEL = 2;
inline constexpr int32_t AP_IDC_LAYOUT_RESET = 1182;
inline constexpr int32_t AP_IDC_LAYOUT_CLONE = 1192;
inline constexpr int32_t AP_IDC_LAYOUT_NEW = 1194;
inline constexpr int32_t AP_IDC_LAYOUT_CHECK = 1195;
inline constexpr int32_t AP_IDC_LAYOUT_IMAGES = 1196;
inline constexpr int32_t AP_IDC_LAYOUT_DELETE = 1017;

// Dialog 209: a name asked for a new layout or image.
inline constexpr uint16_t AP_IDD_LAYOUT_NAME = 209;
inline constexpr int32_t AP_IDC_LAYOUT_NAME = 1183;

inline constexpr const char* AP_kLayoutMsgCaption = "Tovalo Print Layout Msg";

// Asks a name: the title is the caller's; OK ends with 0 and keeps the text, Cancel with 2.
class AP_LayoutNameDlg : public NX_Frame {
  NX_DECLARE_CLASS(AP_LayoutNameDlg, NX_Frame)

 public:
  explicit AP_LayoutNameDlg(const char* title);

  bool Init() override;
  bool OnCommand(plat::WPARAM id) override;
  const NX_String& Name() const { return m_name; }

 private:
  NX_EditCtrl m_edit;
  NX_String m_caption;
  NX_String m_name;
};

class AP_LayoutEditorDlg : public NX_Frame {
  NX_DECLARE_CLASS(AP_LayoutEditorDlg, NX_Frame)

 public:
  // The editor of the layouts of the type ("InvoicePrintLayout", ...), run modally.
  explicit AP_LayoutEditorDlg(const char* type);

  // Moves to the parent's top-left corner, sets the title, loads the list, shows the first.
  bool Init() override;
  bool OnCommand(plat::WPARAM id) override;

  // Fills the combo with the list and the edit with the current layout's stored text.
  bool Fill(NX_Status& status);
  bool IsModified();
  // Checks the edit's text and, when it passed, stores it into the current layout.
  bool SaveCurrent(NX_Status& status);
  // Asks a name and adds a new layout with the text (stored only by Save).
  bool NewLayout(NX_Status& status, const NX_String& text);
  bool DeleteCurrent(NX_Status& status);
  bool CheckLayout(NX_Status& status);
  bool CheckImages(NX_Status& status, const Document& layout);

  const AP_PrintLayoutList& List() const { return m_list; }
  const AP_PrintLayoutEntry* Current() const { return m_current; }

 private:
  // Before another layout is shown: offers to save a modified one, then drops an unsaved new
  // one. False (with the save's failure) when the command must stop.
  bool LeaveCurrent(NX_Status& status);
  void OnComboChange(NX_Status& status);
  int32_t Box(const char* text, uint32_t flags, const char* caption = AP_kLayoutMsgCaption);

  NX_ComboBox m_combo;
  NX_EditCtrl m_edit;
  AP_PrintLayoutList m_list;
  AP_PrintLayoutEntry* m_current = nullptr;
};

// The names of the stored printer images (PrintInfo rows of Type "Image"), or with allTypes
// of every PrintInfo row, in RecId order.
bool AP_PrintInfoNames(NX_Status& status, bool allTypes, std::vector<NX_String>& names);
// Moves a modal dialog to the top-left corner of the window that owns it.
void AP_MoveToParentCorner(plat::HWND dialog);
// Whether the list holds the name, ignoring case.
bool AP_HasNameNoCase(const std::vector<NX_String>& names, const char* name);

// The templates of the editor, the name dialog and the image dialog, and their part of the
// dialog check.
void AP_AddLayoutEditorResources(plat::HINSTANCE module);
void AP_AddLayoutEditorDialogInfo(std::vector<NX_DialogInfo>& list);
