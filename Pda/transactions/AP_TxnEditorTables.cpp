/*
 * Keeps the constant tables of each editor's pages, command ids and field bindings, and turns them
 * into dialog and menu resources and screen registrations. AP_RegisterTxnEditorPages walks the
 * page tables and hangs one builder, AP_AddTxnEditorDialogs, on the first screen; it makes the
 * dialogs of all four editors. Later a page hands a command id to AP_RunPageCommand, which looks
 * it up in that page's row and calls the editor. Templates, registered screens and control objects
 * must agree on a control's window class, so they all use the same binder tests and IsButton.
 */
#include "Pda/transactions/AP_TxnEditorTables.h"

#ifdef NX_BUILD_PDA

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Binding.h"
#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Resources.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_Screens.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "Pda/transactions/AP_PaymentEditor.h"
#include "Pda/transactions/AP_TxnEditor.h"
#include "Pda/transactions/AP_TxnLineFrame.h"
#include "Pda/transactions/AP_TxnLinesPage.h"
#include "Pda/transactions/AP_TxnPages.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_resources.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

namespace {

bool IsDateBinder(NX_BinderFunction binder);
bool IsCheckBoxBinder(NX_BinderFunction binder);
bool IsComboBinder(NX_BinderFunction binder);

// A command's bit is its position in the enum, the same position its id has in a page row: Save at
// 1 gives 2, Estimate -> Invoice at 11 gives 0x800. The masks are 16 bits wide, so a command at
// position 16 or above would be lost in the cast.
constexpr uint16_t Bit(AP_TxnCommand command) {
  return static_cast<uint16_t>(1U << static_cast<int>(command));
}
// Used in two ways: as part of a hidden set the three pictures are invisible, as a tapless set
// they show but do not react to a tap. In both cases the File menu still carries the commands.
constexpr uint16_t kMenuOnly = Bit(AP_TxnCommand::Print) | Bit(AP_TxnCommand::Copy) |
                               Bit(AP_TxnCommand::Delete);
// New and Save are still created, only not visible, and stay reachable from the File menu. Undo is
// not in the set, so a page that hides just these two shows Undo as its one button.
constexpr uint16_t kButtonsHidden = Bit(AP_TxnCommand::New) | Bit(AP_TxnCommand::Save);
// Hidden on all three estimate pages, where the Action menu offers the command instead.
constexpr uint16_t kToInvoice = Bit(AP_TxnCommand::ToInvoice);
constexpr uint16_t kCreditMemoHidden = kButtonsHidden | kMenuOnly | Bit(AP_TxnCommand::Undo) |
                                       Bit(AP_TxnCommand::Home);
// The lines pages: Undo, Print, Copy and Delete come from the menu; the home picture is hidden.
constexpr uint16_t kLinesHidden = kButtonsHidden | kMenuOnly | Bit(AP_TxnCommand::Undo) |
                                  Bit(AP_TxnCommand::Home);

// New, Save, Undo, Close, previous, next, Print, Copy, Delete, home, Signature, Estimate ->
// Invoice. A first page has no previous-page command, a last page no next-page command.
const AP_TxnPageCommands kPageCommands[] = {
    {823, 891, "Credit Memo",
     {1699, 1700, 1701, 1702, 0, 1703, 1705, 1707, 1708, 1706, 0, 0}, kCreditMemoHidden, 0},
    {824, 892, "Credit Memo",
     {1715, 1716, 1717, 1718, 1722, 1721, 1723, 1725, 1726, 1724, 0, 0}, kLinesHidden, 0},
    {825, 893, "Credit Memo",
     {1742, 1743, 1744, 1745, 1746, 1747, 1748, 1750, 1751, 1749, 0, 0}, kButtonsHidden, 0},
    {826, 894, "Credit Memo",
     {1757, 1758, 1759, 1760, 1761, 0, 1763, 1765, 1766, 1764, 0, 0}, kCreditMemoHidden, 0},
    {811, 896, "Estimate",
     {1530, 1531, 1532, 1533, 0, 1534, 1537, 1536, 1539, 1538, 40113, 1540},
     kButtonsHidden | kToInvoice, kMenuOnly | kToInvoice},
    {814, 897, "Estimate Details",
     {1542, 1543, 1544, 1545, 1546, 1547, 1563, 1564, 1565, 1562, 40114, 1566},
     kLinesHidden | kToInvoice, 0},
    {815, 898, "Estimate",
     {1574, 1575, 1576, 1577, 1580, 0, 1584, 1582, 1583, 1585, 40115, 1578},
     kButtonsHidden | kToInvoice, kToInvoice},
    {806, 871, "Invoice",
     {1433, 1434, 1435, 1436, 0, 1438, 1439, 1440, 1442, 1441, 40106, 0}, kButtonsHidden,
     kMenuOnly},
    {800, 870, "Invoice",
     {1449, 1450, 1451, 1452, 1456, 1455, 1457, 1459, 1460, 1458, 40105, 0}, kLinesHidden, 0},
    {807, 872, "Invoice",
     {1474, 1475, 1476, 1477, 1478, 1479, 1480, 1482, 1483, 1481, 40103, 0}, kButtonsHidden, 0},
    {808, 873, "Invoice",
     {1491, 1492, 1493, 1494, 1495, 1496, 1497, 1499, 1500, 1498, 40103, 0}, kButtonsHidden, 0},
    {809, 874, "Invoice",
     {1503, 1504, 1505, 1506, 1507, 0, 1509, 1511, 1512, 1510, 40104, 0}, kButtonsHidden, 0},
    {817, 901, "Purchase Orders",
     {1601, 1602, 1603, 1604, 0, 1606, 1632, 1630, 1631, 1633, 0, 0}, kButtonsHidden, kMenuOnly},
    {818, 902, "Purchase Order",
     {1614, 1615, 1627, 1626, 1619, 1618, 1620, 1623, 1629, 1621, 0, 0}, kLinesHidden, 0},
    {819, 903, "Purchase Order",
     {1641, 1642, 1643, 1644, 1645, 1646, 1648, 1647, 1650, 1649, 0, 0}, kButtonsHidden, 0},
    {820, 905, "Purchase Order",
     {1658, 1659, 1660, 1661, 1662, 1663, 1666, 1664, 1665, 1667, 0, 0}, kButtonsHidden, 0},
    {821, 906, "Purchase Order",
     {1672, 1673, 1674, 1675, 1676, 0, 1678, 1680, 1681, 1679, 0, 0}, kButtonsHidden, 0},
};

// The label of a command's button, picture or menu item.
const char* CommandText(AP_TxnCommand command) {
  // Indexed by the enum value, so the order must be that of AP_TxnCommand and of the id columns in
  // kPageCommands. The same text serves the control and the menu item, except that the Close
  // picture shows an X.
  static const char* const kTexts[kTxnCommandCount] = {
      "New", "Save", "Undo", "Close", "<", ">", "Print", "Copy", "Delete", "H", "Signature...",
      "Estimate -> Invoice"};
  return kTexts[static_cast<int>(command)];
}

bool IsButton(AP_TxnCommand command) {
  return command == AP_TxnCommand::New || command == AP_TxnCommand::Save ||
         command == AP_TxnCommand::Undo;
}

// The command controls of a page: the pictures in a row above the buttons at the foot.
void AddCommandControls(const AP_TxnPageCommands& commands,
                        std::vector<plat::DialogItemTemplate>& items) {
  // Separate counters keep the two rows dense: a command without an id takes no place, but a
  // hidden one does. The fullest page, 814, has eight pictures; the last starts at 4 + 19 * 7 =
  // 137 and ends at 154, inside the dialog width of 160.
  int32_t picture = 0, button = 0;
  for (int i = 0; i < kTxnCommandCount; ++i) {
    const auto command = static_cast<AP_TxnCommand>(i);
    // Signature has an id on the estimate and invoice pages but no control; it is reached from the
    // File menu only. AP_RegisterTxnEditorPages skips it in the same way and must keep doing so.
    if (commands.ids[i] == 0 || command == AP_TxnCommand::Signature) continue;
    plat::DialogItemTemplate item;
    if (IsButton(command)) {
      item = NX_ControlDlu(plat::kButtonClass, commands.ids[i], CommandText(command),
                           plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 4 + 40 * button++, 152, 36, 12);
    } else {
      // A static control tells its parent about taps only with SS_NOTIFY, so leaving the style out
      // is what makes a picture tapless.
      const uint32_t style = (commands.tapless & (1U << i)) ? 0 : plat::SS_NOTIFY;
      item = NX_ControlDlu(plat::kStaticClass, commands.ids[i],
                           command == AP_TxnCommand::Close ? "X" : CommandText(command),
                           plat::SS_CENTER | style, 4 + 19 * picture++, 138, 17, 10);
    }
    item.hidden = (commands.hidden & (1U << i)) != 0;
    items.push_back(std::move(item));
  }
}

// The menu bar of a page: File with every command but Estimate -> Invoice, which has an Action
// menu of its own.
void AddMenuBar(plat::HINSTANCE module, const AP_TxnPageCommands& commands) {
  // The order of the items in the menu, independent of the enum order. The page moves and Home are
  // not listed, so they have no menu item.
  static constexpr AP_TxnCommand kFileOrder[] = {
      AP_TxnCommand::Print, AP_TxnCommand::Copy, AP_TxnCommand::Delete,
      AP_TxnCommand::Save,  AP_TxnCommand::Undo, AP_TxnCommand::New,
      AP_TxnCommand::Signature, AP_TxnCommand::Close};
  plat::MenuItemTemplate file{"File", 0, 0, {}};
  for (const AP_TxnCommand command : kFileOrder) {
    if (commands.Id(command) != 0) {
      file.popup.push_back({CommandText(command), commands.Id(command), 0, {}});
    }
  }
  plat::MenuTemplate menu{file};
  plat::MenuBarTemplate bar{{{0, 0, "File", 0}}};
  plat::MenuItemTemplate action{"Action", 0, 0, {}};
  // Entries of the lines page come first, then Estimate -> Invoice. The Action menu is added only
  // if one of the two put something in, so pages with neither get a bar with File alone.
  AP_AddTxnLinesPageMenu(commands.dialogId, action.popup);
  if (const uint16_t toInvoice = commands.Id(AP_TxnCommand::ToInvoice)) {
    action.popup.push_back({CommandText(AP_TxnCommand::ToInvoice), toInvoice, 0, {}});
  }
  if (!action.popup.empty()) {
    menu.push_back(std::move(action));
    // The last number is the position of the popup in the menu: File is 0 and Action, pushed
    // second, is 1. Adding a menu between them means renumbering here.
    bar.buttons.push_back({0, 0, "Action", 1});
  }
  plat::AddMenuResource(module, commands.menuBarId, std::move(menu));
  plat::AddMenuBarResource(module, commands.menuBarId, std::move(bar));
}

// The header, details, completion and ship-to pages are the form pages, the second page of each
// the lines page.
constexpr NX_PageFactory kFormPage = &AP_MakeTxnFormPage;
constexpr NX_PageFactory kLinesPage = &AP_MakeTxnLinesPage;
// The rows are in page order and must list the same dialogs in the same order as the pages of the
// type's descriptor, here 823, 824, 825, 826. Loops over these tables stop only at the
// NX_TABLE_END row, so each table needs one.
const NX_PageTableRow kCreditMemoPages[] = {{823, kFormPage},
                                            {824, kLinesPage},
                                            {825, kFormPage},
                                            {826, kFormPage},
                                            {NX_TABLE_END, nullptr}};
const NX_PageTableRow kEstimatePages[] = {{811, kFormPage},
                                          {814, kLinesPage},
                                          {815, kFormPage},
                                          {NX_TABLE_END, nullptr}};
const NX_PageTableRow kInvoicePages[] = {
    {806, kFormPage}, {800, kLinesPage}, {807, kFormPage},
    {808, kFormPage}, {809, kFormPage},  {NX_TABLE_END, nullptr}};
const NX_PageTableRow kPurchaseOrderPages[] = {
    {817, kFormPage}, {818, kLinesPage}, {819, kFormPage},
    {820, kFormPage}, {821, kFormPage},  {NX_TABLE_END, nullptr}};
const NX_PageTableRow kPaymentPages[] = {
    {935, &AP_MakePaymentPage}, {937, &AP_MakePaymentPage}, {NX_TABLE_END, nullptr}};

// The binder's address also identifies the kind of control: the tests below compare against these
// constants. A binder that none of them knows is treated as a text field and gets an edit control.
constexpr NX_BinderFunction kLookupCombo = &MakeLookupComboBinding;
constexpr NX_BinderFunction kComboLookup = &MakeComboLookupBinding;
constexpr NX_BinderFunction kText = &MakeTextBinding;
constexpr NX_BinderFunction kDate = &MakeDateBinding;
constexpr NX_BinderFunction kCheckBox = &MakeCheckBoxBinding;
constexpr NX_BindingTableRow kEnd = {NX_TABLE_END, 0, 0, nullptr};

bool IsDateBinder(NX_BinderFunction binder) { return binder == kDate; }
bool IsCheckBoxBinder(NX_BinderFunction binder) { return binder == kCheckBox; }
bool IsComboBinder(NX_BinderFunction binder) {
  return binder == kLookupCombo || binder == kComboLookup;
}

// Each row gives dialog, control, field and binder. The order of a page's rows decides where the
// controls stand, top to bottom. The party row must match the descriptor: control 1694 and field
// 7311 are its partyLookupCtrl and partyField.
const NX_BindingTableRow kCreditMemoBindings[] = {
    {823, 1694, 7311, kLookupCombo}, {823, 1695, 7320, kText},
    {823, 1696, 7315, kComboLookup}, {823, 1697, 7347, kComboLookup},
    {823, 1698, 7357, kComboLookup}, {824, 1729, 7319, kDate},
    {825, 1734, 7336, kText},        {825, 1735, 7337, kComboLookup},
    {825, 1736, 7340, kComboLookup}, {825, 1737, 7343, kDate},
    {825, 1738, 7344, kComboLookup}, {825, 1739, 7342, kText},
    {825, 1740, 7356, kCheckBox},    {825, 1741, 7360, kDate},
    {826, 1752, 7354, kComboLookup}, {826, 1755, 7353, kText},
    kEnd};

const NX_BindingTableRow kEstimateBindings[] = {
    {811, 1443, 7713, kText},        {811, 1526, 7717, kText},
    {811, 1527, 7714, kComboLookup}, {811, 1528, 7733, kComboLookup},
    {811, 1529, 7743, kComboLookup}, {814, 1541, 7716, kDate},
    {815, 1568, 7726, kComboLookup}, {815, 1569, 7729, kComboLookup},
    {815, 1570, 7740, kComboLookup}, {815, 1571, 7728, kDate},
    {815, 1572, 7742, kCheckBox},    {815, 1573, 7746, kDate},
    kEnd};

// Control ids are unique only within a dialog: 1443 is the date on page 800 here and a text field
// on page 811 of the estimate. Look a control up by dialog and id together.
const NX_BindingTableRow kInvoiceBindings[] = {
    {806, 1428, 8110, kLookupCombo}, {806, 1429, 8119, kText},
    {806, 1430, 8114, kComboLookup}, {806, 1431, 8147, kComboLookup},
    {806, 1432, 8158, kComboLookup}, {800, 1443, 8118, kDate},
    {807, 1467, 8127, kText},        {807, 1468, 8128, kText},
    {807, 1469, 8129, kText},        {807, 1470, 8130, kText},
    {807, 1471, 8131, kText},        {807, 1472, 8132, kText},
    {807, 1473, 8133, kText},        {808, 1484, 8136, kText},
    {808, 1485, 8138, kComboLookup}, {808, 1486, 8140, kComboLookup},
    {808, 1487, 8143, kDate},        {808, 1488, 8144, kComboLookup},
    {808, 1489, 8142, kText},        {808, 1016, 8157, kCheckBox},
    {808, 1490, 8163, kDate},        {809, 1466, 8155, kComboLookup},
    {809, 1003, 8154, kText},        kEnd};

const NX_BindingTableRow kPurchaseOrderBindings[] = {
    {817, 1598, 8511, kLookupCombo}, {817, 1599, 8518, kText},
    {817, 1600, 8513, kComboLookup}, {818, 1607, 8517, kDate},
    {819, 1634, 8526, kText},        {819, 1635, 8527, kText},
    {819, 1636, 8528, kText},        {819, 1637, 8529, kText},
    {819, 1638, 8530, kText},        {819, 1639, 8531, kText},
    {819, 1640, 8532, kText},        {820, 1651, 8533, kComboLookup},
    {820, 1652, 8536, kDate},        {820, 1653, 8535, kDate},
    {820, 1654, 8537, kComboLookup}, {820, 1655, 8539, kText},
    {820, 1656, 8543, kCheckBox},    {820, 1657, 8545, kDate},
    {821, 1668, 8542, kText},        {821, 1670, 8541, kText},
    kEnd};

// Served through AP_TxnBindingTable like the others, but the payment is not in kEditorTypes, so
// neither its dialogs nor its screens are made here.
const NX_BindingTableRow kPaymentBindings[] = {
    {935, 1918, 8912, kDate},        {935, 1912, 8909, kLookupCombo},
    {935, 1916, 8915, kComboLookup}, {935, 1924, 8914, kText},
    {935, 1917, 8913, kText},        {937, 1002, 8919, kText},
    kEnd};

// The window class of a bound control, by its binder.
const char* BoundClass(NX_BinderFunction binder) {
  // Must give the class that AP_MakeBoundControl wraps for the same binder; a new kind of control
  // has to be added in both, and in the styles of AP_BoundControlTemplate.
  if (IsDateBinder(binder)) return plat::kDateTimeClass;
  if (IsCheckBoxBinder(binder)) return plat::kButtonClass;
  if (IsComboBinder(binder)) return plat::kComboBoxClass;
  return plat::kEditClass;
}

// The window class and style of a bound control, by its binder.
void AddNothing(plat::HINSTANCE) {}

constexpr AP_TxnType kEditorTypes[] = {AP_TxnType::CreditMemo, AP_TxnType::Estimate,
                                       AP_TxnType::Invoice, AP_TxnType::PurchaseOrder};

}  // namespace

plat::DialogItemTemplate AP_BoundControlTemplate(const NX_BindingTableRow& row, int32_t x, int32_t y) {
  // The defaults are those of a one-line edit field; the branches below replace the whole style,
  // not parts of it.
  uint32_t style = plat::WS_TABSTOP | plat::WS_BORDER | plat::ES_AUTOHSCROLL;
  int32_t height = 12;
  if (IsDateBinder(row.binder)) {
    style = plat::WS_TABSTOP | plat::DTS_SHOWNONE;  // a field without a date shows none
  } else if (IsCheckBoxBinder(row.binder)) {
    style = plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX;
  } else if (IsComboBinder(row.binder)) {
    style = plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST;
    // The height of a combo box in a template includes its dropped list, so 80 gives the list room
    // while the closed box stays one line high. With the 12 of an edit field the list could have
    // no space to open.
    height = 80;
  }
  return NX_ControlDlu(BoundClass(row.binder), row.ctrlId, "", style, x, y, 100, height);
}

// The caller owns the wrapper returned. Its type follows from the binder alone, so it fits the
// window that AP_BoundControlTemplate described for the same row.
std::unique_ptr<NX_Wnd> AP_MakeBoundControl(NX_Wnd* parent, NX_BinderFunction binder) {
  if (IsDateBinder(binder)) return std::make_unique<NX_DateTimeCtrl>(parent);
  if (IsCheckBoxBinder(binder)) return std::make_unique<NX_CheckBox>(parent);
  if (IsComboBinder(binder)) return std::make_unique<NX_ComboBox>(parent);
  return std::make_unique<NX_EditCtrl>(parent);
}

// Answers whether the id was a command of this page, not whether the command succeeded: a refused
// save or a failed print still gives true. The id is compared whole, so the caller must pass it
// without a notification code in the high word.
bool AP_RunPageCommand(AP_TxnPage& page, const AP_TxnPageCommands* commands, plat::WPARAM id) {
  NX_FrameSet* frameSet = page.GetFrameSet();
  // The class test comes before the cast because a page may sit in a frame set of another kind;
  // such a page, or one without a command row, leaves the message unhandled.
  AP_TxnEditor* editor = frameSet && frameSet->IsA(AP_TxnEditor::ClassName())
                             ? static_cast<AP_TxnEditor*>(frameSet)
                             : nullptr;
  // Commands a page does not have are stored as 0, so an id of 0 would otherwise match the first
  // empty slot and run that command.
  if (!commands || !editor || id == 0) return false;
  int found = -1;
  for (int i = 0; i < kTxnCommandCount; ++i) {
    if (commands->ids[i] == id) found = i;
  }
  if (found < 0) return false;
  // A command may close the editor and its pages: keep both until it is done.
  NX_Ptr<NX_FrameSet> hold(editor);
  NX_Status status;
  switch (static_cast<AP_TxnCommand>(found)) {
    case AP_TxnCommand::New:
      // The results of New and Save are dropped on purpose of the status: a check that refuses a
      // save has shown its own box and leaves the status clear, so only real failures are left to
      // report after the switch.
      editor->New(status);
      break;
    case AP_TxnCommand::Save:
      editor->Save(status);
      break;
    case AP_TxnCommand::Undo:
      editor->Undo(true);
      break;
    case AP_TxnCommand::Close:
      editor->SaveChangesPrompt(status);
      break;
    case AP_TxnCommand::PrevPage:
      editor->PrevPage();
      break;
    case AP_TxnCommand::NextPage:
      editor->NextPage();
      break;
    case AP_TxnCommand::Print:
      editor->PrintTransaction(status);
      break;
    case AP_TxnCommand::Copy:
      editor->CopyTransaction();
      break;
    case AP_TxnCommand::Delete:
      editor->DeleteTransaction();
      break;
    case AP_TxnCommand::Home:
      editor->AskSaveChanges(status);
      break;
    case AP_TxnCommand::Signature:
      editor->CaptureSignature(status);
      break;
    case AP_TxnCommand::ToInvoice:
      editor->ConvertToInvoice();
      break;
  }
  AP_ReportStatus(status);
  return true;
}

// Gives null for a dialog without a row, such as the payment's 935 and 937; callers test for it
// before adding or running commands.
const AP_TxnPageCommands* AP_TxnPageCommandsOf(uint16_t dialogId) {
  for (const AP_TxnPageCommands& row : kPageCommands) {
    if (row.dialogId == dialogId) return &row;
  }
  return nullptr;
}

const NX_PageTableRow* AP_TxnPageTable(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      return kCreditMemoPages;
    case AP_TxnType::Estimate:
      return kEstimatePages;
    case AP_TxnType::Invoice:
      return kInvoicePages;
    case AP_TxnType::PurchaseOrder:
      return kPurchaseOrderPages;
    case AP_TxnType::Payment:
      return kPaymentPages;
  }
  // Reached only for a value outside the enum. The loops in this code do not test for null; they
  // rely on each type in kEditorTypes having a case here and in AP_TxnBindingTable.
  return nullptr;
}

const NX_BindingTableRow* AP_TxnBindingTable(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      return kCreditMemoBindings;
    case AP_TxnType::Estimate:
      return kEstimateBindings;
    case AP_TxnType::Invoice:
      return kInvoiceBindings;
    case AP_TxnType::PurchaseOrder:
      return kPurchaseOrderBindings;
    case AP_TxnType::Payment:
      return kPaymentBindings;
  }
  return nullptr;
}

// The first two numbers repeat the descriptor's partyLookupCtrl and partyTable where the type has
// one, so a change there must be made here too. The estimate has no party lookup control and gets
// all zeros.
AP_PartyLookup AP_TxnPartyLookup(AP_TxnType type) {
  switch (type) {
    case AP_TxnType::CreditMemo:
      return {1694, 1900, 1901, 1909};
    case AP_TxnType::Invoice:
      return {1428, 1900, 1901, 1909};
    case AP_TxnType::Payment:
      return {1912, 1900, 1901, 1909};
    case AP_TxnType::PurchaseOrder:
      return {1598, 6900, 6901, 6909};
    case AP_TxnType::Estimate:
      break;
  }
  return {0, 0, 0, 0};
}

void AP_AddTxnEditorDialogs(plat::HINSTANCE module) {
  AP_AddTxnLinesPageResources(module);
  AP_AddTxnLineFrameResources(module);
  for (const AP_TxnType type : kEditorTypes) {
    // The bound controls of each page, one under the other in the rows' order.
    std::map<uint16_t, std::vector<plat::DialogItemTemplate>> controls;
    for (const NX_BindingTableRow* row = AP_TxnBindingTable(type); row->dialogId != NX_TABLE_END;
         ++row) {
      std::vector<plat::DialogItemTemplate>& items = controls[row->dialogId];
      // The list's size before the push is the row number, so controls stand 16 units apart from 4
      // down. The fullest pages have eight: the last is at 116 and ends at 128, above the pictures
      // at 138. A ninth at 132 would run into them.
      items.push_back(AP_BoundControlTemplate(*row, 50, 4 + 16 * static_cast<int32_t>(items.size())));
    }
    for (const NX_PageTableRow* page = AP_TxnPageTable(type); page->dialogId != NX_TABLE_END;
         ++page) {
      // Continues the list begun by the bindings, or starts an empty one for a page without any.
      // Commands and page-specific controls are appended after the bound ones, which therefore
      // come first in the tab order.
      std::vector<plat::DialogItemTemplate>& items = controls[page->dialogId];
      if (const AP_TxnPageCommands* commands = AP_TxnPageCommandsOf(page->dialogId)) {
        AddCommandControls(*commands, items);
        AddMenuBar(module, *commands);
      }
      AP_AddTxnFormPageControls(page->dialogId, items);
      AP_AddTxnLinesPageControls(page->dialogId, items);
      plat::AddDialogResource(module, page->dialogId, NX_HandheldDialogDlu(160, 166, items));
    }
  }
}

// The line frame's own dialogs are added by AP_AddTxnLineFrameResources inside
// AP_AddTxnEditorDialogs, so its screens are registered with the empty builder.
static void AddLineFrameScreen(const NX_ScreenInfo& screen) { AP_AddScreen(&AddNothing, screen); }

void AP_RegisterTxnEditorPages() {
  // Marks the first page, 823, whose screen alone carries the real builder. Giving it to each page
  // would add all the dialogs and menus again for every one of them.
  bool first = true;
  for (const AP_TxnType type : kEditorTypes) {
    for (const NX_PageTableRow* page = AP_TxnPageTable(type); page->dialogId != NX_TABLE_END;
         ++page) {
      NX_ScreenInfo screen;
      screen.name = "AP_TxnPage " + std::to_string(page->dialogId);
      screen.dialogId = page->dialogId;
      for (const NX_BindingTableRow* row = AP_TxnBindingTable(type);
           row->dialogId != NX_TABLE_END; ++row) {
        if (row->dialogId == page->dialogId) {
          // Describes the controls the dialog is expected to hold, so it has to follow the same
          // rows and class choice as AP_AddTxnEditorDialogs.
          screen.controls.push_back({row->ctrlId, BoundClass(row->binder)});
        }
      }
      if (const AP_TxnPageCommands* commands = AP_TxnPageCommandsOf(page->dialogId)) {
        screen.menuBarId = commands->menuBarId;
        for (int i = 0; i < kTxnCommandCount; ++i) {
          if (commands->ids[i] == 0) continue;
          screen.commands.push_back(commands->ids[i]);
          const auto command = static_cast<AP_TxnCommand>(i);
          // The id is already in the command list, since the menu sends it, but no control with it
          // exists in the dialog.
          if (command == AP_TxnCommand::Signature) continue;
          screen.controls.push_back(
              {commands->ids[i], IsButton(command) ? plat::kButtonClass : plat::kStaticClass});
        }
      }
      AP_AddTxnFormPageScreen(page->dialogId, screen);
      AP_AddTxnLinesPageScreen(page->dialogId, screen);
      // The dialogs of all pages come in one go.
      AP_AddScreen(first ? &AP_AddTxnEditorDialogs : &AddNothing, screen);
      first = false;
    }
  }
  AP_AddTxnLineFrameScreens(&AddLineFrameScreen);
}

#endif  // NX_BUILD_PDA
