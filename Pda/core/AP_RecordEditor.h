// The frame set and page base of the handheld's name-record editors (customers, vendors): one
// record of a table on a few pages and a notes sub-page, each page with its dialog, menu bar,
// caption, heading and the ids of its commands. The pages share the commands Save, Undo, New,
// Close, Home, next and previous page and Notes; a kind adds its own after those (the create
// commands that start a transaction for the record shown, New Job, ...).
//
// Every permission question goes through the edit policy (AP_EditPolicy.h): what a page shows
// and opens, New and the create commands. The kind's frame set enforces the change right at
// its save as well.
//
// What differs between the kinds (table and fields, pages, bindings, layouts, texts, the
// controls' wrappers, the create commands) is in its AP_RecordEditorKind; the kind's classes
// keep only their own checks and page behaviour.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <vector>

#include "NX_Common_V1/NX_FrameSet.h"
#include "NX_Common_V1/NX_Status.h"
#include "Pda/core/AP_EditPolicy.h"
#include "Pda/core/AP_TxnFrameSet.h"

// The commands every page has (each picture has the id of the menu item that does the same).
// A kind's command list starts with them, in this order: enum class AP_XCommand : int32_t {
// AP_RECORD_COMMANDS, <its own> }.
#define AP_RECORD_COMMANDS Save, Undo, New, Close, Home, NextPage, PrevPage, Notes
enum class AP_RecordCommand : int32_t { AP_RECORD_COMMANDS };
constexpr int kRecordCommandCount = 8;
// The most commands a kind may have.
constexpr int kRecordCommandMax = 16;

// One page: its dialog, menu bar, caption, the heading in its dialog, what its fields follow,
// the control that takes the focus, its command ids by the kind's command (0: the page has
// none) and the commands whose pictures do not react to taps (bits by command).
struct AP_RecordPageInfo {
  uint16_t dialogId;
  uint32_t menuBarId;
  const char* caption;
  const char* heading;
  AP_RecordPage kind;
  int32_t focusId;
  uint16_t ids[kRecordCommandMax];
  uint32_t tapless;
  template <typename Command>
  uint16_t Id(Command command) const {
    return ids[static_cast<int>(command)];
  }
};

// A create command: the transaction it starts and its texts.
struct AP_RecordCreate {
  int command;
  AP_TxnType type;
  const char* caption;
  const char* question;
  const char* refusal;
};

class NX_FramePage;

// One kind of editor.
struct AP_RecordEditorKind {
  // The table, the record id and the sync flags.
  int32_t tableId, recIdField, syncFlagsField;
  // The user setting of the kind's permission mask.
  int32_t permissionSetting;
  // The Control record's field of the record opened last, set at each save.
  int32_t ctrlRecId;
  // The name: its control and field.
  int32_t nameCtrlId, nameField;
  // The kind's name as a title ("Customer") and in a sentence ("customer").
  const char* title;
  const char* noun;
  const NX_BindingTableRow* bindings;
  const NX_PageTableRow* pages;
  // The pages' descriptions in page order.
  const AP_RecordPageInfo* pageInfo;
  int32_t pageCount;
  // A page's layout rows.
  const NX_LayoutRow* (*layoutOf)(uint16_t dialogId);
  uint16_t notesDialogId;
  const AP_RecordCreate* creates;
  int32_t createCount;
  // The command shown with New (-1: none).
  int newCompanion;
  // The wrapper of a bound control that is not a plain edit; null for an edit.
  std::unique_ptr<NX_Wnd> (*makeControl)(NX_FramePage* page, const NX_BindingTableRow& row);

  const AP_RecordPageInfo* PageOf(uint16_t dialogId) const;
  const AP_RecordCreate* CreateOf(int command) const;
};

// A frame set over one table of the device database (its record id and sync flags fields and
// binding table), new records numbered by the Control record: the base of the name-record and
// item editors.
class AP_TableFrameSet : public NX_FrameSet {
  NX_DECLARE_CLASS(AP_TableFrameSet, NX_FrameSet)

 public:
  AP_TableFrameSet(int32_t recIdField, int32_t syncFlagsField,
                   const NX_BindingTableRow* bindings);

  const NX_BindingTableRow* GetBindingTable() override { return m_bindings; }
  int32_t NewRecId() override;
  NX_Schema* GetSchema() override;
  // The working record's number field (0 without a record).
  int32_t WorkingInt(int32_t fieldId);

 private:
  const NX_BindingTableRow* m_bindings;
};

class AP_RecordFrameSet : public AP_TableFrameSet {
  NX_DECLARE_CLASS(AP_RecordFrameSet, AP_TableFrameSet)

 public:
  explicit AP_RecordFrameSet(const AP_RecordEditorKind& kind);

  // Builds the record set and the pages and shows the record (0: a new one) on the first page;
  // a failure is in the status, and the opener then closes the pages (ClosePages).
  void Open(NX_Status& status, int32_t recId) override;
  // NX_FrameSet::New; true when it started a record and the status is clear.
  bool New(NX_Status& status) override;

  // Starts a new transaction of the create's type for the record shown, after asking and
  // saving.
  void CreateTxn(NX_Status& status, const AP_RecordCreate& create);

  const AP_RecordEditorKind& Kind() const { return m_kind; }
  // The user's permission mask of the kind.
  int32_t KindPermission() const;

 protected:
  // Whether the working record may be written: new, or stored and the user may change it.
  bool MayWrite();
  // The name control's text, trimmed, into the name field; false (the user told) when it is
  // empty or holds a ':'.
  bool TakeName(NX_String& name);
  // False (the user told) when a state control holds neither a US nor a Canadian code.
  bool CheckStates(std::initializer_list<int32_t> ctrlIds);
  // The write under a busy notice, then the record is the one opened last; true when saved.
  bool WriteRecord(NX_Status& status, int32_t recId);

 private:
  const AP_RecordEditorKind& m_kind;
};

// The text a binding holds for its control (its control's, stored first); empty without one.
NX_String AP_BoundText(NX_FrameSet& frameSet, int32_t ctrlId);

// A page whose bound controls are wrapped (each by the class its binding asks for) and whose
// hidden controls stay hidden through layouts: the part the name-record and item editors'
// pages share.
class AP_BoundPage : public NX_FramePage {
  NX_DECLARE_CLASS(AP_BoundPage, NX_FramePage)

 public:
  using NX_FramePage::NX_FramePage;

  // Detaches the wrappers.
  void Destroy() override;
  // The layout rows, then the controls the page hid stay hidden.
  void LayoutControls(int32_t width, int32_t height, int32_t placement) override;
  // Enables or disables the page's bound controls (the window itself stays enabled).
  virtual void EnableFields(bool enable);

 protected:
  // The wrapper of a bound control that is not a plain edit; null for an edit.
  using MakeControl = std::unique_ptr<NX_Wnd> (*)(NX_FramePage* page,
                                                  const NX_BindingTableRow& row);
  // A wrapper for every control of this page's dialog in the binding table, so the frame set
  // can bind it (a control the dialog lacks is left to the frame set's attach to report).
  void WrapBoundControls(const NX_BindingTableRow* bindings, MakeControl makeControl);
  // A wrapper of an unbound control, kept until Destroy.
  void KeepControl(std::unique_ptr<NX_Wnd> control) { m_controls.push_back(std::move(control)); }
  // Shows or hides the control (id 0: none); a hidden one stays hidden through layouts.
  void ShowControl(int32_t id, bool show);
  void EnableControl(int32_t id, bool enable);
  void FocusControl(int32_t id);
  // The wrapper of a bound control; null when the page has none of that id.
  NX_Wnd* BoundControl(int32_t id) const;

 private:
  std::vector<std::unique_ptr<NX_Wnd>> m_controls;
  std::vector<int32_t> m_controlIds;  // of the first m_controlIds.size() wrappers
  std::set<int32_t> m_hidden;         // controls the page hid
};

// The page base: the controls of the dialog wrapped, the commands of the page routed, the
// access state set in Init.
class AP_RecordEditorPage : public AP_BoundPage {
  NX_DECLARE_CLASS(AP_RecordEditorPage, AP_BoundPage)

 public:
  AP_RecordEditorPage(uint16_t dialogId, AP_RecordFrameSet* frameSet);

  bool Init() override;
  bool OnCommand(plat::WPARAM id) override;
  const NX_LayoutRow* GetLayoutTable() override;

  AP_RecordFrameSet* RecordEditor() const;
  const AP_RecordPageInfo& Info() const { return *m_info; }
  // The kind's permission read in Init.
  int32_t Permission() const { return m_permission; }
  // What the policy lets the page do with the record shown when Init ran.
  const AP_RecordPageAccess& Access() const { return m_access; }

 protected:
  // Page-specific set-up, before the access state.
  virtual void SetUp() {}
  // After the access state.
  virtual void AfterAccess() {}
  // The page's New command: a new record on the first page.
  virtual void NewRecord();
  // The page's own commands (by the kind's command); false for others.
  virtual bool OnPageCommand(int command) { return false; }
  // New on this page (a first page's): the refusal text when the user may not create, else a
  // new record with the focus through the two controls in turn, Save shown, the fields enabled.
  void NewHere(const char* refusal, int32_t firstFocus, int32_t secondFocus);
  // The access state of the page (end of Init).
  void ApplyAccess();

 private:
  const AP_RecordPageInfo* m_info;
  int32_t m_permission = 0;
  AP_RecordPageAccess m_access;
};

#endif  // NX_BUILD_PDA
