// Multi-page record editors of the handheld. A frame set (NX_FrameSet) edits one record, or one
// header with its lines, across small dialog pages (NX_FramePage), one page window at a time:
// it owns the edited record set (the document), keeps one entry per row of its static page
// table, binds each page's controls to record fields by the rows of its static binding table
// while the page is shown, and carries the New, Save, Undo and closing flows with their
// prompts. Subclasses give the tables, the document, the schema and the record-id source.
//
// Tables. A page table row is (dialog id, page factory); a binding table row is (page dialog
// id, control id, field id, binder). Both end with the dialog id NX_TABLE_END. The binding rows
// of one page stand together and in tab order: focus movement walks them.
//
// Frames and ownership. The frame set is a frame with dialog id 0: it has no window, takes no
// reference on itself, and joins the stack as its opener's child (NX_Frame::OpenChild). Each
// page is a frame of its own, made by CreatePage (never OpenChild), and holds a counted
// reference on its frame set; the frame set holds one on itself while it switches or closes
// pages, and any code that keeps the editor while it works on it holds one too. So the frame
// set dies when its last page has closed and nothing else holds it. A page that the stack
// closes (the stack-closing flag, or NX_WM_CLOSESTACK reaching the current frame, which is a
// page) closes the editor through ClosePages, so no entry ever points at a freed page and the
// closing goes on down the stack. A frame set whose opening failed before a page was shown is
// ended by ClosePages as well.
//
// Prompts are owned by the page shown. Threads: the user-interface thread only.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Status.h"

class NX_FramePage;
class NX_FrameSet;
class NX_FieldValue;
class NX_Schema;
class NX_SchemaField;

// The dialog id that ends a page or binding table.
constexpr uint16_t NX_TABLE_END = 0xFFFF;

// SyncFlags bits of records the handheld made (not yet taken by the desktop) or changed.
constexpr int32_t SF_PDA_NEW = 16;
constexpr int32_t SF_PDA_MOD = 32;

// MoveFocus direction that moves to the next bound control; any other moves to the previous.
constexpr int32_t NX_FOCUS_NEXT = 0x12;

// Makes the page of an entry, for the frame set and the entry's index.
using NX_PageFactory = NX_FramePage* (*)(NX_FrameSet* frameSet, int32_t pageIndex);

struct NX_PageTableRow {
  uint16_t dialogId;
  NX_PageFactory factory;
};

struct NX_BindingTableRow {
  uint16_t dialogId;  // the page that shows the control
  uint16_t ctrlId;
  int32_t fieldId;
  NX_BinderFunction binder;
};

class NX_FrameSet : public NX_Frame {
  NX_DECLARE_CLASS(NX_FrameSet, NX_Frame)

 public:
  // The failure New reports when the Control record gives no record id.
  static constexpr const char* kNoRecIdText =
      "Unable to take a new record id from the Control record.";

  NX_FrameSet(bool closeOnOpenChild, bool scannerUser);
  ~NX_FrameSet() override;

  // Opening, done by subclasses: a transaction (customer and transaction record ids) or a
  // record. Both end with ShowFirstPage. Empty here.
  virtual void OpenTxn(NX_Status& status, int32_t customerRecId, int32_t txnRecId) {}
  virtual void Open(NX_Status& status, int32_t recId) {}
  // The frame's closing question: QuerySaveOnClose.
  virtual bool QueryClose(NX_Status& status) { return QuerySaveOnClose(status); }
  // Appends one page entry per page row and adds one binding per binding row to the document.
  // A row whose field the schema lacks is skipped with a "***" log line (a failed check).
  virtual void BuildPages(const NX_PageTableRow* pages, const NX_BindingTableRow* bindings);
  // Binds the controls of the page to the document's bindings for its dialog (an edit control
  // over a text field is limited to the field's length, at most 4095 characters), then calls
  // the page's OnAttached. A binding whose control the page lacks is skipped with a "***" log
  // line (a failed check). Nothing without a document.
  virtual void AttachPage(NX_FramePage* page);
  // Every binding of the page's dialog stores its control's content and forgets the control.
  virtual void DetachPage(NX_FramePage* page);
  // The binding table the focus movement walks; none here.
  virtual const NX_BindingTableRow* GetBindingTable() { return nullptr; }
  // Moves the focus from the focused control to the next (NX_FOCUS_NEXT) or previous edit
  // control among the binding rows of the page shown, wrapping at the ends of its rows.
  virtual void MoveFocus(int32_t direction);
  // Whether the working record differs from the stored one (the controls are read first).
  virtual bool IsModified();
  // Whether the document holds a new record not yet stored.
  virtual bool IsNew();
  // A record id for a new record, from the Control record; -1 when none can be taken.
  virtual int32_t NewRecId() = 0;
  // Starts a new record (asking to save a modified one first); its RecId and SyncFlags are set
  // in the cursor's pending record. True when the status stays clear and a record was started.
  virtual bool New(NX_Status& status);
  // Moves the document to the record and shows it; a record the table lacks fails the status.
  virtual bool GoToRecord(NX_Status& status, int32_t recId);
  // Stores the working record when it was modified, marking a stored record changed (SyncFlags
  // 32 when it carries neither 16 nor 32). True when the status stays clear.
  virtual bool Save(NX_Status& status);
  // The working record's values.
  virtual NX_FieldValue* FieldByDef(const NX_SchemaField* field);
  virtual NX_FieldValue* FieldById(int32_t fieldId);
  // With no sub-page shown: direction 1 to the next page unless on the last, any other back
  // unless on the first.
  virtual void Navigate(int32_t direction);
  // Makes the page of the entry with the dialog id and creates its window shown (an entry that
  // has its page already keeps it); null when no entry has the id.
  virtual NX_FramePage* CreatePage(uint16_t dialogId);
  // Switches to the page of the index (the page shown closes first).
  virtual void ShowPage(int32_t index);
  // One page on, or back (back leaves a sub-page first); the new page is shown before the old
  // one goes.
  virtual void NextPage();
  virtual void PrevPage();
  // Shows the page of the dialog id in place of the current one, which PrevPage returns to.
  // A dialog id outside the page table, or the first page's, does nothing (a failed check).
  virtual void ShowSubPage(uint16_t dialogId);
  // SaveChangesPrompt under the stack-closing flag: closes the editor and the screens under it
  // down to the one that stays open. The flag is cleared again when the editor stays open.
  virtual bool QuerySaveOnClose(NX_Status& status);
  // The schema the binding rows' fields are found in; none here.
  virtual NX_Schema* GetSchema() { return nullptr; }
  // The editor's Close: asks to save a modified record ("Save Changes": Yes saves, No drops the
  // changes, Cancel stays), then closes the editor. False when it stayed open.
  virtual bool SaveChangesPrompt(NX_Status& status);
  // Closes the editor without asking: the opener is shown again (or, under the stack-closing
  // flag, closed unless it stays open), then every page. Answers true; the frame set is gone
  // afterwards unless someone else holds it.
  virtual bool ClosePages(NX_Status& status);
  // Asks before showing the stored record again ("Undo Changes"); false when the user declined.
  // Without changes, informs when asked to ("No Changes").
  virtual bool Undo(bool showNoChanges);

  // The frame's Close (as the stack closes it): ClosePages.
  void Close(int32_t argument) override;

  // Shows the first page (nothing when it is shown already).
  void ShowFirstPage();
  // The page shown: the sub-page when one is open, else the current page; null when none.
  NX_FramePage* CurrentPage() const;
  NX_FieldBinding* FindBinding(int32_t ctrlId) const;
  // QuerySaveOnClose: closes the editor and every screen under it down to the main window.
  bool AskSaveChanges(NX_Status& status);
  void SetSyncFlagsField(int32_t fieldId) { m_syncFlagsField = fieldId; }
  void SetRecIdField(int32_t fieldId) { m_recIdField = fieldId; }

  NX_BoundRecordset* GetDocument() const { return m_document.get(); }
  int32_t GetCurrentPageIndex() const { return m_currentPage; }
  int32_t GetSubPageIndex() const { return m_subPage; }
  int32_t PageCount() const { return static_cast<int32_t>(m_pages.size()); }
  // The page object of an entry; null while the entry has none.
  NX_FramePage* PageAt(int32_t index) const;
  // Whether an entry holds this page.
  bool HoldsPage(const NX_FramePage* page) const;

 protected:
  // Takes the document over (set by subclass constructors before BuildPages).
  void SetDocument(NX_BoundRecordset* document) { m_document.reset(document); }
  // A message box owned by the page shown (no owner without one).
  int32_t Ask(const char* text, const char* caption, int32_t kind);
  // When the record was modified, asks to save it ("Save Changes"): Yes saves, No drops the
  // changes. False when the editor must stay as it is (Cancel, or a save that failed).
  bool SaveIfAsked(NX_Status& status);

 private:
  struct PageEntry {
    uint16_t dialogId;
    NX_FramePage* page;  // null while the entry has no page
    NX_PageFactory factory;
  };

  // The entry index of the dialog id, -1 for none.
  int32_t IndexOf(uint16_t dialogId) const;
  // The index of the page shown.
  int32_t ShownIndex() const { return m_subPage != 0 ? m_subPage : m_currentPage; }
  // Creates and attaches the page of the entry.
  void OpenPage(int32_t index);
  // Detaches the entry's page (when it has one), clears the entry and closes the page's window.
  void ClosePage(int32_t index);
  // Shows the entry's page in place of the one shown, the new page first.
  void SwitchTo(int32_t index, int32_t subPage);

  std::unique_ptr<NX_BoundRecordset> m_document;
  std::vector<PageEntry> m_pages;
  int32_t m_currentPage = 0;
  int32_t m_subPage = 0;  // 0: none
  int32_t m_syncFlagsField = 0;
  int32_t m_recIdField = 0;
};

// The base of every page: a frame over one dialog that holds a reference on its frame set.
class NX_FramePage : public NX_Frame {
  NX_DECLARE_CLASS(NX_FramePage, NX_Frame)

 public:
  NX_FramePage(uint16_t dialogId, NX_FrameSet* frameSet, bool closeOnOpenChild, bool scannerUser);

  NX_FrameSet* GetFrameSet() const { return m_frameSet.Get(); }
  // The frame's closing question: the frame set's QuerySaveOnClose.
  virtual bool QueryClose(NX_Status& status) { return m_frameSet->QuerySaveOnClose(status); }
  // The frame set has bound the page's controls (they show the working record). Empty here.
  virtual void OnAttached() {}

  // A page the frame set lists closes the whole editor (ClosePages); the stack closes pages
  // this way.
  void Close(int32_t argument) override;

 private:
  friend class NX_FrameSet;
  // Takes the page off the screen when its frame set closes it.
  void ClosePageWindow() { Dismiss(); }

  NX_Ptr<NX_FrameSet> m_frameSet;
};

// Checks an editor's tables: each page is once in its table, has a factory and a dialog in the
// module; each binding row names a page of the table, a control of that page's dialog and a
// field of the schema, has a binder, and stands with the other rows of its page. Answers one
// line per finding, each starting with the name; none when the tables are sound.
std::vector<std::string> NX_CheckFrameSetTables(plat::HINSTANCE module, const std::string& name,
                                                const NX_Schema& schema,
                                                const NX_PageTableRow* pages,
                                                const NX_BindingTableRow* bindings);

#endif  // NX_BUILD_PDA
