/*
 * Builds and runs the form pages of the credit memo, estimate, invoice and purchase order editors
 * from two tables: one row per page, and one row per control that no binding supplies. The same
 * tables feed the dialog templates, the screen registration and the live page, so the three agree
 * on ids. A live page attaches control objects on Init, then shows, hides and enables them
 * according to the editor's state. Commands lead to the party pickers, the address copying or the
 * base page. Values reach the record through the editor's bindings, apart from a few fields set
 * directly.
 */
#include "Pda/transactions/AP_TxnPages.h"

#ifdef NX_BUILD_PDA

#include <memory>
#include <string>
#include <utility>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_ComboBoxTableLookup.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "Pda/core/AP_EditPolicy.h"
#include "Pda/core/AP_Edition.h"
#include "Pda/core/AP_LookupCombos.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_PartyPicker.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/transactions/AP_TxnEditor.h"
#include "Pda/transactions/AP_TxnEditorTables.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

namespace {

// Which step of the form a page is. Not every type has all four: the estimate, for example, has
// only a header and a details page, and its customer message sits on the details.
enum class PageKind : uint8_t { kHeader, kDetails, kCompletion, kShipTo };

// --- Layout rows ----------------------------------------------------------------------------

constexpr NX_LayoutRow At(int32_t id, int32_t top, int32_t topWithPanel) {
  // The two groups are the positions for the two placements, the second with the panel. Only the
  // top is given; -1 marks a coordinate the row leaves open. The 1 marks the control as shown,
  // where HiddenAt has 0.
  return {id, 1, {{-1, top, -1, -1}, {-1, topWithPanel, -1, -1}}};
}
constexpr NX_LayoutRow At(int32_t id, int32_t top) { return At(id, top, top); }
constexpr NX_LayoutRow HiddenAt(int32_t id, int32_t top) {
  return {id, 0, {{-1, top, -1, -1}, {-1, top, -1, -1}}};
}
// Every layout table must end with this row, as the tables carry no length.
constexpr NX_LayoutRow kEndRow = {NX_LAYOUT_END, 0, {{-1, -1, -1, -1}, {-1, -1, -1, -1}}};

// The hidden tax combo 1697 and the tax code combo 1698 share top 64, as do their labels 1804 and
// 1805, so the tax code takes the place of the tax. The estimate and invoice headers do the same.
constexpr NX_LayoutRow kCreditMemoHeaderLayout[] = {
    At(1694, 24), At(1696, 44), HiddenAt(1697, 64), At(1698, 64), At(1695, 84),
    HiddenAt(1804, 64), At(1805, 65, 64), At(1891, 86, 84), kEndRow};
constexpr NX_LayoutRow kEstimateHeaderLayout[] = {
    At(1525, 24), At(1527, 44), HiddenAt(1528, 64), At(1529, 64), At(1526, 84), At(1443, 104),
    HiddenAt(1809, 64), At(1810, 64), At(1888, 84), At(1889, 104), kEndRow};
constexpr NX_LayoutRow kInvoiceHeaderLayout[] = {
    At(1428, 24), At(1430, 44), HiddenAt(1431, 64), At(1432, 64), At(1429, 84),
    HiddenAt(1812, 64), At(1813, 64), At(1882, 84), kEndRow};
constexpr NX_LayoutRow kPurchaseOrderHeaderLayout[] = {At(1598, 24), At(1600, 44), At(1599, 64),
                                                       kEndRow};
constexpr NX_LayoutRow kCreditMemoDetailsLayout[] = {
    At(1736, 24), At(1735, 44), At(1738, 64), At(1734, 84), At(1737, 104), At(1739, 124),
    At(1741, 144), At(1740, 164), kEndRow};
constexpr NX_LayoutRow kEstimateDetailsLayout[] = {
    At(1569, 24), At(1568, 44), At(1570, 64), At(1002, 84), At(1571, 124), At(1573, 144),
    At(1572, 164), kEndRow};
constexpr NX_LayoutRow kInvoiceDetailsLayout[] = {
    At(1486, 24), At(1485, 44), At(1488, 64), At(1484, 84), At(1487, 104), At(1489, 124),
    At(1490, 144), At(1016, 164), kEndRow};
constexpr NX_LayoutRow kPurchaseOrderDetailsLayout[] = {
    At(1651, 24), At(1654, 44), At(1652, 64), At(1653, 84), At(1655, 104), At(1657, 124),
    At(1656, 144), kEndRow};
// The first address edit has a row without a top; the six after it follow in steps of 20 from 44.
constexpr NX_LayoutRow kInvoiceShipLayout[] = {
    {1467, 1, {{-1, -1, -1, -1}, {-1, -1, -1, -1}}},
    At(1468, 44), At(1469, 64), At(1470, 84), At(1471, 104), At(1472, 124), At(1473, 144),
    At(1027, 164), kEndRow};
// The three buttons share top 165 and are told apart by their x, which comes from the dialog
// template: 4, 56 and 108 dialog units.
constexpr NX_LayoutRow kPurchaseOrderShipLayout[] = {
    {1634, 1, {{-1, -1, -1, -1}, {-1, -1, -1, -1}}},
    At(1635, 44), At(1636, 64), At(1637, 84), At(1638, 104), At(1639, 124), At(1640, 144),
    At(1027, 165), At(1030, 165), At(1090, 165), kEndRow};
// For the completion pages: a valid table that ends at once, so no control is repositioned by a
// row.
constexpr NX_LayoutRow kNoLayout[] = {kEndRow};

// --- The pages ------------------------------------------------------------------------------

// One page: its control roles (0 where the page has none).
struct FormPage {
  uint16_t dialogId;
  AP_TxnType type;
  PageKind kind;
  // Also serves as the Job Name edit of the estimate header, 1443, where ShowEstimateCustomer
  // writes the job.
  uint16_t focus;           // takes the focus on an editable page
  uint16_t keptEnabled;     // stays enabled on a read-only page ("Open Until")
  uint16_t partyCombo;      // the header's customer or vendor combo
  uint16_t taxCombo;        // the header's tax combo and its label: never shown
  uint16_t taxLabel;
  uint16_t taxCodeCombo;
  uint16_t messageCombo;    // the customer message combo and its text display
  uint16_t messageDisplay;
  // The seven edits must have consecutive ids, because SetAddress counts up from this one: 1634 to
  // 1640 on the purchase order.
  uint16_t addressFirst;    // the first of the ship-to page's seven address edits
  uint16_t stateLabel;      // the ship-to page's "State:" label
  uint16_t disabledArrow;   // the first page's previous or the last page's next, drawn disabled
  const NX_LayoutRow* layout;
};

using T = AP_TxnType;
using K = PageKind;
// Control ids are unique only within a dialog: 1002 is the message display of both 815 and 809.
// Any lookup by control id therefore needs the dialog id as well.
constexpr FormPage kFormPages[] = {
    {823, T::CreditMemo, K::kHeader, 0, 0, 1694, 1697, 1804, 1698, 0, 0, 0, 0, 1704,
     kCreditMemoHeaderLayout},
    {825, T::CreditMemo, K::kDetails, 1734, 1741, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     kCreditMemoDetailsLayout},
    {826, T::CreditMemo, K::kCompletion, 1755, 0, 0, 0, 0, 0, 1752, 1753, 0, 0, 1762, kNoLayout},
    {811, T::Estimate, K::kHeader, 1443, 0, 1525, 1528, 1809, 1529, 0, 0, 0, 0, 1535,
     kEstimateHeaderLayout},
    {815, T::Estimate, K::kDetails, 0, 0, 0, 0, 0, 0, 1570, 1002, 0, 0, 1581,
     kEstimateDetailsLayout},
    {806, T::Invoice, K::kHeader, 0, 0, 1428, 1431, 1812, 1432, 0, 0, 0, 0, 1437,
     kInvoiceHeaderLayout},
    {807, T::Invoice, K::kShipTo, 1467, 0, 0, 0, 0, 0, 0, 0, 1467, 1811, 0, kInvoiceShipLayout},
    {808, T::Invoice, K::kDetails, 1484, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kInvoiceDetailsLayout},
    {809, T::Invoice, K::kCompletion, 1003, 0, 0, 0, 0, 0, 1466, 1002, 0, 0, 1508, kNoLayout},
    {817, T::PurchaseOrder, K::kHeader, 0, 0, 1598, 0, 0, 0, 0, 0, 0, 0, 1605,
     kPurchaseOrderHeaderLayout},
    {819, T::PurchaseOrder, K::kShipTo, 1634, 0, 0, 0, 0, 0, 0, 0, 1634, 1814, 0,
     kPurchaseOrderShipLayout},
    {820, T::PurchaseOrder, K::kDetails, 1655, 1657, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     kPurchaseOrderDetailsLayout},
    {821, T::PurchaseOrder, K::kCompletion, 1668, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1677, kNoLayout},
};

// The pointer leads into a constant table that lives as long as the program, which is why a page
// can keep a reference to its row.
const FormPage* FormPageOf(uint16_t dialogId) {
  for (const FormPage& page : kFormPages) {
    if (page.dialogId == dialogId) return &page;
  }
  return nullptr;
}

// The ship-to buttons.
constexpr uint16_t kClear = 1027;
constexpr uint16_t kDefaultAddress = 1030;
constexpr uint16_t kShipTo = 1090;
// The same count applies to the edits and to the source fields, which are also numbered
// consecutively.
constexpr int32_t kAddressFields = 7;

// --- The page's own controls in the dialog --------------------------------------------------

enum class Extra : uint8_t { kLabel, kCombo, kDisplay, kScrollBar, kButton, kArrow };

// A control the page adds beyond the editor's binding table. Init, the dialog template and the
// screen registration each pick out the rows with their dialog id.
struct ExtraControl {
  uint16_t dialogId;
  uint16_t ctrlId;
  Extra what;
  const char* text;
  uint16_t beside;  // labels and scroll bars: the control they stand next to
};

// Within a dialog, a display must come before the scroll bar beside it. AP_AddTxnFormPageControls
// gives the display its row when it reaches it, so a bar listed earlier would not find that row
// and would land on the first one.
constexpr ExtraControl kExtras[] = {
    {823, 1804, Extra::kLabel, "Tax:", 1697},
    {823, 1805, Extra::kLabel, "Tax Code:", 1698},
    {823, 1891, Extra::kLabel, "Credit Memo:", 1695},
    {823, 1704, Extra::kArrow, "<", 0},
    {826, 1753, Extra::kDisplay, "", 0},
    {826, 1754, Extra::kScrollBar, "", 1753},
    {826, 1756, Extra::kScrollBar, "", 1755},
    {826, 1762, Extra::kArrow, ">", 0},
    {811, 1525, Extra::kCombo, "", 0},
    {811, 1809, Extra::kLabel, "Tax:", 1528},
    {811, 1810, Extra::kLabel, "Tax Code:", 1529},
    {811, 1888, Extra::kLabel, "Estimate No:", 1526},
    {811, 1889, Extra::kLabel, "Job Name:", 1443},
    {811, 1535, Extra::kArrow, "<", 0},
    {815, 1002, Extra::kDisplay, "", 0},
    {815, 1579, Extra::kScrollBar, "", 1002},
    {815, 1581, Extra::kArrow, ">", 0},
    {806, 1812, Extra::kLabel, "Tax:", 1431},
    {806, 1813, Extra::kLabel, "Tax Code:", 1432},
    {806, 1882, Extra::kLabel, "Invoice No:", 1429},
    {806, 1437, Extra::kArrow, "<", 0},
    {807, 1811, Extra::kLabel, "State:", 1471},
    {807, kClear, Extra::kButton, "Clear Ship Address", 0},
    {809, 1002, Extra::kDisplay, "", 0},
    {809, 1501, Extra::kScrollBar, "", 1002},
    {809, 1502, Extra::kScrollBar, "", 1003},
    {809, 1508, Extra::kArrow, ">", 0},
    {817, 1605, Extra::kArrow, "<", 0},
    {819, 1814, Extra::kLabel, "State:", 1638},
    {819, kClear, Extra::kButton, "Clear", 0},
    {819, kDefaultAddress, Extra::kButton, "Default Addr.", 0},
    {819, kShipTo, Extra::kButton, "Ship To", 0},
    {821, 1669, Extra::kScrollBar, "", 1668},
    {821, 1671, Extra::kScrollBar, "", 1670},
    {821, 1677, Extra::kArrow, ">", 0},
};

const char* ClassOf(Extra what) {
  switch (what) {
    case Extra::kCombo:
      return plat::kComboBoxClass;
    case Extra::kDisplay:
      return plat::kEditClass;
    case Extra::kScrollBar:
      return plat::kScrollBarClass;
    case Extra::kButton:
      return plat::kButtonClass;
    case Extra::kLabel:
    case Extra::kArrow:
      break;
  }
  return plat::kStaticClass;
}

// --- Lookup combos --------------------------------------------------------------------------

NX_SchemaTable* Table(int32_t tableId) { return PdaSchema.FindTableById(tableId); }

// The control object of a bound control: the lookup combos by the field they fill, the others
// by their binder.
std::unique_ptr<NX_Wnd> MakeControl(NX_Wnd* parent, const NX_BindingTableRow& row) {
  // Branching on the field's name rather than its id lets the tables of different transaction
  // types share a branch. A field missing from the schema leaves the name empty and falls through
  // to the binder's own control.
  const NX_SchemaField* field = PdaSchema.FindFieldById(row.fieldId);
  const std::string name = field ? field->GetName() : "";
  if (name == "ClassRef_RecId") {
    return std::make_unique<AP_ComboBoxIndentedLookup>(parent, Table(1300), 1310, 1309, 1314);
  }
  if (name == "ItemSalesTaxRef_RecId") {
    return std::make_unique<NX_ComboBoxTableLookup>(parent, Table(4700), 4709, 4709, 4707);
  }
  if (name == "CustomerSalesTaxCodeRef_RecId") {
    return std::make_unique<AP_ComboBoxTwoFieldLookup>(parent, Table(6300), 6309, 6309, 6311);
  }
  if (name == "TermsRef_RecId") {
    return std::make_unique<NX_ComboBoxTableLookup>(parent, Table(1500), 1509, 1509, 1507);
  }
  if (name == "SalesRepRef_RecId") {
    return std::make_unique<NX_ComboBoxTableLookup>(parent, Table(6100), 6109, 6109);
  }
  if (name == "ShipMethodRef_RecId") {
    return std::make_unique<NX_ComboBoxTableLookup>(parent, Table(6500), 6509, 6509);
  }
  if (name == "CustomerMsg_RecId") {
    return std::make_unique<AP_ComboBoxTextLookup>(parent, Table(2100), 2109, 2109);
  }
  return AP_MakeBoundControl(parent, row.binder);
}

// --- The page -------------------------------------------------------------------------------

class AP_TxnFormPage : public AP_TxnPage {
 public:
  // The editor is the frame set that owns the record; the commands may be null for a dialog, so
  // each use of m_commands is preceded by a check.
  AP_TxnFormPage(const FormPage& info, AP_TxnEditor* editor)
      : AP_TxnPage(info.dialogId, editor),
        m_info(info),
        m_commands(AP_TxnPageCommandsOf(info.dialogId)) {
    if (m_commands) {
      SetMenuBarId(m_commands->menuBarId);
      SetTitle("Tovalo");
      SetSecondTitle(m_commands->title);
    }
  }
  ~AP_TxnFormPage() override { DetachControls(); }

  // Starts by dropping earlier control objects, so a second Init does not attach twice. The bound
  // and extra controls must be attached before ApplyEditState and ShowMessageText, because both
  // reach them through Control(); the base Init runs last.
  bool Init() override {
    DetachControls();
    AP_TxnEditor* editor = Editor();
    for (const NX_BindingTableRow* row = editor ? editor->GetBindingTable() : nullptr;
         row && row->dialogId != NX_TABLE_END; ++row) {
      if (row->dialogId == GetDialogId()) Keep(row->ctrlId, MakeControl(this, *row));
    }
    for (const ExtraControl& extra : kExtras) {
      if (extra.dialogId != GetDialogId()) continue;
      switch (extra.what) {
        case Extra::kCombo:
          Keep(extra.ctrlId, std::make_unique<NX_ComboBox>(this));
          break;
        case Extra::kDisplay:
          Keep(extra.ctrlId, std::make_unique<NX_EditCtrl>(this));
          break;
        case Extra::kButton:
          Keep(extra.ctrlId, std::make_unique<NX_Button>(this));
          break;
        case Extra::kLabel:
          Keep(extra.ctrlId, std::make_unique<NX_Label>(this));
          break;
        case Extra::kScrollBar:
        case Extra::kArrow:
          break;  // nothing is attached to them
      }
    }
    // Replaces the "State:" of the dialog template with the label text of this build.
    if (m_info.stateLabel != 0) SetControlText(m_info.stateLabel, AP_STATE_LABEL);
    // The permission asked for is the invoice's, not the estimate's, since the command creates an
    // invoice.
    if (m_info.type == AP_TxnType::Estimate && m_info.kind == PageKind::kDetails && m_commands) {
      // The invoice it would make: shown with the right to create invoices.
      ShowControl(m_commands->Id(AP_TxnCommand::ToInvoice),
           AP_MayCreate(AP_UserSetting(AP_TxnPermissionField(AP_TxnType::Invoice))));
    }
    ApplyEditState();
    ShowMessageText(true);
    return AP_TxnPage::Init();
  }

  // Detaches while the page still has its windows, before the base takes the page down.
  void Destroy() override {
    DetachControls();
    AP_TxnPage::Destroy();
  }

  // The credit memo's completion page adds no item made after a scan.
  bool OnActivate() override {
    if (m_info.type == AP_TxnType::CreditMemo && m_info.kind == PageKind::kCompletion) return true;
    return AP_TxnPage::OnActivate();
  }

  const NX_LayoutRow* GetLayoutTable() override { return m_info.layout; }

  // Brings the whole page in line with the editor's state and the user's permission for this type.
  // It can be run again at any time; without an editor or a window it does nothing.
  void ApplyEditState() override {
    AP_TxnEditor* editor = Editor();
    if (!editor || !GetHwnd()) return;
    const int32_t mask = AP_UserSetting(AP_TxnPermissionField(m_info.type));
    const bool editable = editor->PagesEditable(mask);
    const bool fixed = editor->FixedParty();
    if (m_info.taxCombo != 0) {
      ShowControl(m_info.taxCombo, false);
      ShowControl(m_info.taxLabel, false);
    }
    if (m_info.type == AP_TxnType::Estimate && m_info.kind == PageKind::kHeader) {
      if (m_commands) ShowControl(m_commands->Id(AP_TxnCommand::ToInvoice), AP_MayCreate(mask));
      ShowEstimateCustomer(*editor);
    }
    AP_PageButtons buttons = AP_TxnPageButtons(editable, fixed, mask);
    // For a fixed party the credit memo offers New on its header page only, whatever
    // AP_TxnPageButtons answered.
    if (m_info.type == AP_TxnType::CreditMemo && m_info.kind != PageKind::kHeader && fixed) {
      buttons.showNew = false;
    }
    if (m_commands) {
      ShowControl(m_commands->Id(AP_TxnCommand::New), buttons.showNew);
      ShowControl(m_commands->Id(AP_TxnCommand::Save), buttons.showSave);
    }
    // Every bound control (and the estimate's customer combo, the message display) follows
    // the state; the header's party combo stays as it is for a fixed party.
    auto enable = [&](uint16_t ctrlId, bool on) {
      if (NX_Wnd* control = Control(ctrlId)) control->Enable(on);
    };
    // Runs before the party combo is set, as that combo can have a row here too: the loop would
    // enable it on an editable page, and the next step takes that back for a fixed party. The kept
    // control, such as 1741 on the credit memo details, stays enabled on a read-only page.
    for (const NX_BindingTableRow* row = editor->GetBindingTable();
         row && row->dialogId != NX_TABLE_END; ++row) {
      if (row->dialogId == GetDialogId()) {
        enable(row->ctrlId, editable || row->ctrlId == m_info.keptEnabled);
      }
    }
    if (m_info.partyCombo != 0) enable(m_info.partyCombo, editable && !fixed);
    if (m_info.messageDisplay != 0) enable(m_info.messageDisplay, editable);
    // Must be stored before ShowShipToButtons, which reads it, and LayoutControls relies on it
    // later.
    m_editable = editable;
    ShowShipToButtons();
    // Comes after the enabling, since a disabled window cannot take keyboard input.
    if (editable && m_info.focus != 0) {
      if (NX_Wnd* control = Control(m_info.focus)) control->SetFocus();
    }
  }

  // The layout rows show the ship-to buttons; a read-only page keeps them hidden.
  void LayoutControls(int32_t width, int32_t height, int32_t placement) override {
    // The base applies the rows and shows the buttons, so hiding them has to follow it.
    AP_TxnPage::LayoutControls(width, height, placement);
    ShowShipToButtons();
  }

  // The low 16 bits hold the control id and the high 16 bits the notification code. With the Win32
  // value 3 for CBN_SETFOCUS, combo 1694 arrives as 3 * 65536 + 1694 = 198302. True means handled
  // here; false lets the control's own handling go on.
  bool OnCommand(plat::WPARAM id) override {
    const auto ctrlId = static_cast<uint16_t>(id & 0xFFFF);
    const auto code = static_cast<uint16_t>((id >> 16) & 0xFFFF);
    // Menu choices and plain clicks have code 0. The ship-to buttons do too, and reach their
    // branch below only when no page command claims the id.
    if (code == 0 && AP_RunPageCommand(*this, m_commands, id)) return true;
    // Roles a page lacks are stored as 0, so an id of 0 would match the first absent role in the
    // comparisons below.
    if (ctrlId == 0) return AP_TxnPage::OnCommand(id);
    if (ctrlId == m_info.partyCombo &&
        (code == plat::CBN_SETFOCUS || code == plat::CBN_DROPDOWN)) {
      // A tap on the combo: the list is not opened, and the focus moves on to the number, so
      // that coming back from the picker does not open it again.
      plat::SendMessage(GetControl(ctrlId), plat::CB_SHOWDROPDOWN, 0, 0);
      if (NX_Wnd* number = Control(NumberEdit())) number->SetFocus();
      OpenPartyPicker();
      return true;
    }
    if (ctrlId == m_info.taxCombo || ctrlId == m_info.taxCodeCombo) {
      if (AP_TxnEditor* editor = Editor()) editor->ResetTaxState();
      return false;  // the combo's own handling goes on
    }
    // The combo already shows the new choice, so its text is copied as it stands, not read through
    // the binding.
    if (ctrlId == m_info.messageCombo) {
      ShowMessageText(false);
      return false;
    }
    if (m_info.kind == PageKind::kShipTo && code == plat::BN_CLICKED) {
      if (ctrlId == kClear) {
        SetAddress([](int32_t) { return NX_String(); });
        return false;  // the edits' texts reach the record through their bindings
      }
      // The type is checked because the invoice's ship-to page has only the Clear button.
      if (ctrlId == kDefaultAddress && m_info.type == AP_TxnType::PurchaseOrder) {
        CopyCompanyAddress();
        return true;
      }
      if (ctrlId == kShipTo && m_info.type == AP_TxnType::PurchaseOrder) {
        OpenShipToPicker();
        return true;
      }
    }
    return AP_TxnPage::OnCommand(id);
  }

 private:
  // Checks the class before the cast and answers null for any other frame set, or none. Callers
  // treat null as "nothing to do".
  AP_TxnEditor* Editor() const {
    NX_FrameSet* frameSet = GetFrameSet();
    return frameSet && frameSet->IsA(AP_TxnEditor::ClassName())
               ? static_cast<AP_TxnEditor*>(frameSet)
               : nullptr;
  }

  // Takes ownership. A control without a window in the dialog is dropped here, and Control() then
  // finds no window for it either.
  void Keep(uint16_t ctrlId, std::unique_ptr<NX_Wnd> control) {
    const plat::HWND handle = GetControl(ctrlId);
    if (!handle) return;  // the editor's attach reports a bound control missing
    control->Attach(handle);
    m_controls.push_back(std::move(control));
  }

  // Detaches before the objects are destroyed, skipping any that no longer has a window.
  void DetachControls() {
    for (const std::unique_ptr<NX_Wnd>& control : m_controls) {
      if (control->GetHwnd()) control->Detach();
    }
    m_controls.clear();
  }

  // Finds the object through its window. Role 0 and ids absent from the dialog give null, so
  // callers can pass a role without checking it first.
  NX_Wnd* Control(uint16_t ctrlId) {
    const plat::HWND handle = ctrlId != 0 ? GetControl(ctrlId) : 0;
    return handle ? NX_Wnd::FromHandle(handle) : nullptr;
  }

  // Works on the window itself, so it also reaches controls that have no object attached. Role 0
  // and missing windows are ignored.
  void ShowControl(uint16_t ctrlId, bool show) {
    if (const plat::HWND handle = ctrlId != 0 ? GetControl(ctrlId) : 0) {
      plat::ShowWindow(handle, show ? plat::SW_SHOW : plat::SW_HIDE);
    }
  }

  // The estimate's customer combo shows one part of the customer's full name: the whole name
  // without ':'; else the last part for a new estimate, and for a saved one the second-to-last
  // part with the last (the job) in the Job Name.
  void ShowEstimateCustomer(AP_TxnEditor& editor) {
    // For "Smith:Kitchen" a new estimate shows "Kitchen"; a saved one shows "Smith" and puts
    // "Kitchen" in the Job Name. With "A:B:C" a saved one shows "B" and the job "C". An empty name
    // leaves the combo as it is.
    auto* combo = dynamic_cast<NX_ComboBox*>(Control(m_info.partyCombo));
    const std::string full = editor.CustomerFullName().c_str();
    if (!combo || full.empty()) return;
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
      const size_t colon = full.find(':', start);
      // For the last part colon is npos, and substr then takes everything to the end.
      parts.push_back(full.substr(start, colon == std::string::npos ? colon : colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    std::string shown = full;
    if (parts.size() > 1 && editor.IsNew()) {
      shown = parts.back();
    } else if (parts.size() > 1) {
      shown = parts[parts.size() - 2];
      // Both values: merely viewing the estimate changes nothing.
      NX_BoundRecordset* document = editor.GetDocument();
      constexpr int32_t jobField = 7713;  // the estimate's JobName
      if (NX_FieldValue* stored = document->StoredFieldById(jobField)) {
        stored->SetString(parts.back().c_str());
      }
      if (NX_FieldValue* working = document->FieldById(jobField)) {
        working->SetString(parts.back().c_str());
      }
      // The edit is set as well as the record values, since the text on screen would otherwise
      // stay as it was.
      if (m_info.focus != 0) SetControlText(m_info.focus, parts.back().c_str());
    }
    ShowOnlyEntry(*combo, shown.c_str());
  }

  void ShowShipToButtons() {
    if (m_info.kind != PageKind::kShipTo) return;
    // The invoice page has only the Clear button; ShowControl skips the two it lacks. Until
    // ApplyEditState has run, m_editable is false and the buttons stay hidden.
    for (const uint16_t button : {kClear, kDefaultAddress, kShipTo}) {
      ShowControl(button, m_editable);
    }
  }

  // Reduces the list to the one entry to be displayed. The combo does not serve for choosing here,
  // as a tap opens the picker instead.
  static void ShowOnlyEntry(NX_ComboBox& combo, const char* text) {
    combo.ResetContent();
    combo.AddItem(text, 0);
    combo.SetCurSel(0);
  }

  // The message display shows the chosen message's name: at Init through the editor's binding
  // bound for a moment, later from the combo as it stands.
  void ShowMessageText(bool fromRecord) {
    if (m_info.messageCombo == 0) return;
    NX_Wnd* combo = Control(m_info.messageCombo);
    NX_Wnd* display = Control(m_info.messageDisplay);
    AP_TxnEditor* editor = Editor();
    if (!combo || !display || !editor) return;
    // When no binding is found, the text is taken from the combo as it stands. Otherwise the text
    // must be read between Bind and Unbind.
    NX_FieldBinding* binding = fromRecord ? editor->FindBinding(m_info.messageCombo) : nullptr;
    if (binding) binding->Bind(combo);
    display->SetText(combo->GetText().c_str());
    if (binding) binding->Unbind();
  }

  // --- The party pickers ---

  // The header's number edit.
  uint16_t NumberEdit() {
    AP_TxnEditor* editor = Editor();
    for (const NX_BindingTableRow* row = editor ? editor->GetBindingTable() : nullptr;
         row && row->dialogId != NX_TABLE_END; ++row) {
      if (row->dialogId == GetDialogId() && row->fieldId == editor->Info().refNumberField) {
        return row->ctrlId;
      }
    }
    return 0;
  }

  void OpenPartyPicker() {
    AP_TxnEditor* editor = Editor();
    if (!editor) return;
    const bool vendor = m_info.type == AP_TxnType::PurchaseOrder;
    int32_t preselected = 0;
    // The estimate's party combo is one of the page's own controls and has no binding row in
    // kExtras, so the id comes from the editor; the other types read it through the combo's
    // binding.
    if (m_info.type == AP_TxnType::Estimate) {
      preselected = editor->CustomerRecId();
    } else if (NX_FieldBinding* binding = editor->FindBinding(m_info.partyCombo)) {
      preselected = binding->SaveAndGetLong();
    }
    // The customer list starts at the one opened last; no vendor has id 0, so the vendor list
    // starts at its first row.
    if (!vendor && preselected == 0) preselected = -1;
    // The callback holds a plain pointer to the page and may run after the page is gone. The
    // shared token outlives the page, so it is read before anything else is touched.
    std::shared_ptr<const bool> alive = LifeToken();
    AP_OpenPartyPicker(vendor ? AP_PartyKind::Vendor : AP_PartyKind::Customer, this, preselected,
                       [this, alive](NX_Status&, NX_Recordset& chosen) {
                         if (*alive) OnPartyPicked(chosen);
                       });
  }

  // A party chosen: its defaults into the working record, and the combo shows it.
  void OnPartyPicked(NX_Recordset& chosen) {
    // Runs when the picker returns a record. The defaults go into the working record first; then
    // the estimate sets its party field and combo by hand, while the other types let the lookup
    // binding select the record.
    AP_TxnEditor* editor = Editor();
    if (!editor) return;
    editor->CopyPartyDefaults(chosen, true);
    if (m_info.type == AP_TxnType::Estimate) {
      NX_FieldValue* recId = chosen.FieldById(1901);
      NX_FieldValue* name = chosen.FieldById(1909);
      // The estimate's customer field follows at once, so the choice counts as a change.
      if (NX_FieldValue* party = editor->FieldById(editor->Info().partyField); party && recId) {
        party->SetI32(recId->GetI32());
      }
      if (auto* combo = dynamic_cast<NX_ComboBox*>(Control(m_info.partyCombo)); combo && name) {
        ShowOnlyEntry(*combo, name->Text().c_str());
      }
    } else if (auto* binding = dynamic_cast<NX_LookupBinding*>(
                   editor->FindBinding(m_info.partyCombo))) {
      binding->SelectFromRecord(&chosen);
    }
  }

  // --- Ship-to ---

  template <class TextOf>
  void SetAddress(TextOf textOf) {
    for (int32_t i = 0; i < kAddressFields; ++i) {
      SetControlText(m_info.addressFirst + i, textOf(i).c_str());
    }
  }

  void CopyCompanyAddress() {
    NX_Recordset company(new NX_Filter(Table(1700), 1701));
    NX_Status status;
    // A company table that cannot be read, or holds no record, changes nothing.
    if (!company.OpenDefault(status) || status.Failed() || company.IsBOF() || company.IsEOF()) {
      return;
    }
    // Reads fields 1711 to 1717 of the company record, one for each edit.
    SetAddress([&](int32_t i) { return company.FieldText(1711 + i); });
  }

  void OpenShipToPicker() {
    std::shared_ptr<const bool> alive = LifeToken();
    AP_OpenPartyPicker(AP_PartyKind::Customer, this, 0,
                       [this, alive](NX_Status&, NX_Recordset& chosen) {
                         if (!*alive) return;
                         // The ship address, or the bill address when it has no first line.
                         NX_FieldValue* shipFirst = chosen.FieldById(1927);
                         // One block is taken whole, 1927 to 1933 or 1920 to 1926; lines of the
                         // two addresses are not mixed.
                         const int32_t first =
                             shipFirst && !shipFirst->Text().IsEmpty() ? 1927 : 1920;
                         SetAddress([&](int32_t i) { return chosen.FieldText(first + i); });
                       });
  }

  // Refers to a row of the constant page table, so it stays valid for the life of the page.
  const FormPage& m_info;
  const AP_TxnPageCommands* m_commands;
  // Owns the control objects, not their windows; it must be emptied through DetachControls.
  std::vector<std::unique_ptr<NX_Wnd>> m_controls;
  bool m_editable = false;  // as the edit state found it last
};

}  // namespace

bool AP_IsTxnFormPage(uint16_t dialogId) { return FormPageOf(dialogId) != nullptr; }

// Answers null when the frame set is not a transaction editor or the page is not a form page. The
// index must lie within the editor's page table, as it is not checked here. The caller receives a
// new page object.
NX_FramePage* AP_MakeTxnFormPage(NX_FrameSet* frameSet, int32_t pageIndex) {
  auto* editor = frameSet && frameSet->IsA(AP_TxnEditor::ClassName())
                     ? static_cast<AP_TxnEditor*>(frameSet)
                     : nullptr;
  const NX_PageTableRow* pages = editor ? editor->GetPageTable() : nullptr;
  const FormPage* info = pages ? FormPageOf(pages[pageIndex].dialogId) : nullptr;
  return info ? new AP_TxnFormPage(*info, editor) : nullptr;
}

// Appends the page's own controls to a dialog template that is still being built. It works from
// the type's binding table alone, without an editor, and leaves items unchanged for other dialogs.
void AP_AddTxnFormPageControls(uint16_t dialogId, std::vector<plat::DialogItemTemplate>& items) {
  const FormPage* page = FormPageOf(dialogId);
  if (!page) return;
  // The bound controls stand one under the other, 16 units apart, in their rows' order; the
  // page's own controls take the rows after them, labels and scroll bars the row beside which
  // they stand.
  std::vector<uint16_t> rows;
  for (const NX_BindingTableRow* row = AP_TxnBindingTable(page->type);
       row->dialogId != NX_TABLE_END; ++row) {
    if (row->dialogId == dialogId) rows.push_back(row->ctrlId);
  }
  auto rowOf = [&rows](uint16_t ctrlId) {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == ctrlId) return static_cast<int32_t>(i);
    }
    // An id without a row falls back to the first row.
    return 0;
  };
  // In dialog units: row 0 starts at 4, row 3 at 4 + 48 = 52.
  auto top = [](int32_t row) { return 4 + 16 * row; };
  int32_t buttons = 0;
  // Taken before the loop, so it is the first row after the bound controls, and all buttons of a
  // page share it.
  const int32_t buttonRow = static_cast<int32_t>(rows.size());
  for (const ExtraControl& extra : kExtras) {
    if (extra.dialogId != dialogId) continue;
    plat::DialogItemTemplate item;
    switch (extra.what) {
      case Extra::kLabel:
        item = NX_ControlDlu(plat::kStaticClass, extra.ctrlId, extra.text, 0, 2,
                             top(rowOf(extra.beside)), 46, 10);
        break;
      case Extra::kCombo:
        // Adds the control's row first, so that rowOf finds it just below and a scroll bar listed
        // later can stand beside it.
        rows.push_back(extra.ctrlId);
        item = NX_ControlDlu(plat::kComboBoxClass, extra.ctrlId, "",
                             plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST, 50,
                             top(rowOf(extra.ctrlId)), 100, 80);
        break;
      case Extra::kDisplay:
        rows.push_back(extra.ctrlId);
        item = NX_ControlDlu(plat::kEditClass, extra.ctrlId, "",
                             plat::WS_BORDER | plat::ES_MULTILINE | plat::ES_AUTOVSCROLL, 50,
                             top(rowOf(extra.ctrlId)), 100, 22);
        break;
      case Extra::kScrollBar:
        item = NX_ControlDlu(plat::kScrollBarClass, extra.ctrlId, "", plat::SBS_VERT, 152,
                             top(rowOf(extra.beside)), 6, 12);
        item.hidden = true;
        break;
      case Extra::kButton:
        // Each button is 50 wide and the step is 52, so they stand at x 4, 56 and 108 in table
        // order.
        item = NX_ControlDlu(plat::kButtonClass, extra.ctrlId, extra.text,
                             plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 4 + 52 * buttons++,
                             top(buttonRow), 50, 12);
        break;
      case Extra::kArrow:
        // Drawn disabled, and no tap reaches the page.
        item = NX_ControlDlu(plat::kStaticClass, extra.ctrlId, extra.text,
                             plat::SS_CENTER | plat::WS_DISABLED, extra.text[0] == '<' ? 23 : 42,
                             124, 17, 10);
        break;
    }
    items.push_back(std::move(item));
  }
}

// Adds the page's own controls to the screen's registration with the window classes the template
// uses. Only the buttons are entered as commands. The bound controls are not added here, and a
// dialog without a form page leaves the screen unchanged.
void AP_AddTxnFormPageScreen(uint16_t dialogId, NX_ScreenInfo& screen) {
  const FormPage* page = FormPageOf(dialogId);
  if (!page) return;
  for (const ExtraControl& extra : kExtras) {
    if (extra.dialogId != dialogId) continue;
    screen.controls.push_back({extra.ctrlId, ClassOf(extra.what)});
    if (extra.what == Extra::kButton) screen.commands.push_back(extra.ctrlId);
  }
  screen.layout = page->layout;
}

#endif  // NX_BUILD_PDA
