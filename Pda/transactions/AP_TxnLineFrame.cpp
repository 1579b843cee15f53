/*
 * Edits one line of a transaction in a dialog whose control ids, captions and special rules come
 * from a constant row per transaction type. Init reads the line's fields through the page that
 * opened the frame, fills the boxes, and hides or disables what the line's kind, the permission
 * mask or a read-only transaction rules out. Nothing is written back until Ok, which copies the
 * boxes into the row. Ok, cancel and delete all end in Finish, which hands a result code to the
 * page and then closes the frame. The same constant rows also drive the functions that build the
 * dialogs and describe the screens, so an id is changed in one place.
 */
#include "Pda/transactions/AP_TxnLineFrame.h"

#ifdef NX_BUILD_PDA

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_RowBufferRecordset.h"
#include "NX_Common_V1/NX_String.h"
#include "Pda/core/AP_LookupCombos.h"
#include "Pda/core/AP_MessageBox.h"
#include "Pda/core/AP_UserConfig.h"
#include "Pda/transactions/AP_TxnLinesPage.h"
#include "datamodel/Schemas.h"
#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls.h"
#include "platform/win/plat_menu.h"
#include "platform/win/plat_win_messages.h"
#include "platform/win/plat_window.h"

// One row of this struct holds everything that differs between the types, so the methods test a
// field of it and seldom the type itself. An id of 0 means that the dialog has no such control,
// and code that walks several ids must skip the zeros.
struct AP_TxnLineFrameInfo {
  AP_TxnType type;
  uint16_t dialogId, menuBarId;
  const char* title;
  uint16_t desc, quantity, rate, cost;
  uint16_t quantityLabel, rateLabel, costLabel, unitLabel, taxLabel, readOnly;
  uint16_t taxCode, taxRates, amtsIncTax;  // 0: none
  uint16_t ok, cancel, remove, close;
  uint16_t menuClose, serviceDate, dateLabel;
  const char* readOnlyText;
  bool hidesKind12;     // a group line without item shows only the description
  bool groupOnly;       // only item groups hide their price fields
  bool discountSign;    // discounts are edited positive, stored negative
  const NX_LayoutRow* layout;
};

namespace {

// These ids mean something only in the estimate's dialog. In the invoice's dialog 1002 is the
// description box and 1027 the OK button, so the type must be checked with HasMarkup before any of
// them is used.
constexpr uint16_t kMarkupBox = 1002;    // estimate
constexpr uint16_t kMarkupUnit = 1027;   // estimate: "$" or "%"
constexpr uint16_t kMarkupLabel = 1867;  // estimate

// A button row changes only the top edge: 237 pixels with the input panel down, 162 with it up.
// The -1 entries leave the other values alone.
constexpr NX_LayoutRow Button(int32_t id) {
  return {id, 1, {{-1, 237, -1, -1}, {-1, 162, -1, -1}}};
}
constexpr NX_LayoutRow kEnd = {NX_LAYOUT_END, 0, {{-1, -1, -1, -1}, {-1, -1, -1, -1}}};
constexpr NX_LayoutRow kCreditMemoLayout[] = {Button(1829), Button(1830), Button(1831), kEnd};
constexpr NX_LayoutRow kEstimateLayout[] = {Button(1839), Button(1840), Button(1841), kEnd};
constexpr NX_LayoutRow kInvoiceLayout[] = {Button(1027), Button(1030), Button(1090), kEnd};
constexpr NX_LayoutRow kPurchaseOrderLayout[] = {Button(1848), Button(1849), Button(1850), kEnd};

// The order of the rows matters in one place: InfoOf falls back to index 2, the invoice. The
// values are positional, so a field added to the struct must be added at the same place in every
// row here.
const AP_TxnLineFrameInfo kFrames[] = {
    {AP_TxnType::CreditMemo, 924, 928, "CreditMemo", 1822, 1824, 1825, 1827, 1854, 1855, 1823,
     1826, 1856, 1863, 1828, 1860, 1899, 1829, 1830, 1831, 1853, 40102, 0, 0, "Read Only", false,
     false, true, kCreditMemoLayout},
    {AP_TxnType::Estimate, 925, 928, "Estimate", 1832, 1833, 1835, 1837, 1857, 1858, 1834, 1836,
     1859, 1864, 1838, 1860, 1900, 1839, 1840, 1841, 1852, 40102, 0, 0, "Read Only", false,
     false, true, kEstimateLayout},
    {AP_TxnType::Invoice, 923, 928, "Invoice", 1002, 1003, 1004, 1028, 1860, 1861, 1818, 1819,
     1862, 1865, 1821, 1895, 1016, 1027, 1030, 1090, 1820, 40102, 1943, 1863, "Read Only", true,
     false, true, kInvoiceLayout},
    {AP_TxnType::PurchaseOrder, 926, 908, "PurchaseOrder", 1842, 1843, 1844, 1846, 0, 1872, 1847,
     1845, 0, 1866, 0, 0, 0, 1848, 1849, 1850, 1851, 40095, 0, 0, "ReadOnly", false, true, false,
     kPurchaseOrderLayout},
};

// The result refers to constant data that outlives every frame, so m_info can keep it as a
// reference. A type without a row gets the invoice's.
const AP_TxnLineFrameInfo& InfoOf(AP_TxnType type) {
  for (const AP_TxnLineFrameInfo& info : kFrames) {
    if (info.type == type) return info;
  }
  return kFrames[2];
}

void ShowControl(plat::HWND handle, bool shown) {
  if (handle) plat::ShowWindow(handle, shown ? plat::SW_SHOW : plat::SW_HIDE);
}
void EnableControl(plat::HWND handle, bool enabled) {
  if (handle) plat::EnableWindow(handle, enabled);
}
// Moves a control of the dialog to y (pixels of the dialog), its x and size kept.
void MoveControlToY(plat::HWND handle, int32_t y) {
  // GetWindowRect answers in screen coordinates while SetWindowPos places a child in its parent's
  // client coordinates, so the corner is converted first. Without that step the control would
  // shift by the dialog's own position on the screen.
  if (!handle) return;
  plat::RECT rect{};
  plat::GetWindowRect(handle, &rect);
  plat::POINT topLeft{rect.left, rect.top};
  plat::ScreenToClient(plat::GetParent(handle), &topLeft);
  // The two zeros for the size are ignored because of SWP_NOSIZE, and SWP_NOZORDER keeps the tab
  // order as it was.
  plat::SetWindowPos(handle, 0, topLeft.x, y, 0, 0, plat::SWP_NOSIZE | plat::SWP_NOZORDER);
}

// The estimate's discount line has neither cost nor markup: its tax rates and "Amts Inc Tax"
// move up into their place (pixels).
constexpr int32_t kDiscountRatesY = 110;
constexpr int32_t kDiscountAmtsIncTaxY = 115;

}  // namespace

// The page must not be null here, since its life token is taken at once. The token is what later
// tells whether m_page may still be used; the plain pointer alone can't.
AP_TxnLineFrame::AP_TxnLineFrame(AP_TxnType type, AP_TxnLinesPage* page, int32_t row,
                                 bool editable, int32_t permission)
    : NX_Frame(InfoOf(type).dialogId, false, true),
      m_info(InfoOf(type)),
      m_page(page),
      m_pageAlive(page->LifeToken()),
      m_row(row),
      m_editable(editable),
      m_permission(permission),
      m_desc(this),
      m_quantity(this, true, 5),
      m_rate(this, true, 2),
      m_date(this),
      m_cost(this, true, 2),
      m_markup(this, true, 2) {
  SetMenuBarId(m_info.menuBarId);
  SetTitle("Tovalo");
  SetSecondTitle(m_info.title);
}

// Defined here and not in the header because the header only forward-declares the tax code combo,
// and deleting it through the unique_ptr needs the full type.
AP_TxnLineFrame::~AP_TxnLineFrame() = default;

// Finds a field of the edited row by its name. The result is null when the page is gone, the page
// has no lines, the table has no field of that name or the read fails, so each caller has to test
// it. With forChange the row is opened for editing through EditFieldAt; plain reads go through
// FieldAt and leave it unedited.
NX_FieldValue* AP_TxnLineFrame::Field(const char* name, bool forChange) {
  NX_RowBufferRecordset* lines = m_pageAlive && *m_pageAlive ? m_page->Lines() : nullptr;
  const NX_SchemaField* field = lines ? lines->GetSchemaTable()->FindFieldByName(name) : nullptr;
  if (!field) return nullptr;
  NX_Status status;
  NX_FieldValue* value = forChange ? lines->EditFieldAt(status, m_row, field)
                                   : lines->FieldAt(status, m_row, field);
  return status.IsGood() ? value : nullptr;
}

// The order of the steps counts. The boxes are attached before text is set, the line's kind is
// read before anything is hidden by kind, and the tax code is selected before ShowTaxRates reads
// it. Hiding by kind, by read-only state and by permission are separate steps that add up, so a
// later one must not show again what an earlier one hid.
bool AP_TxnLineFrame::Init() {
  m_desc.Attach(GetControl(m_info.desc));
  m_quantity.Attach(GetControl(m_info.quantity));
  m_rate.Attach(GetControl(m_info.rate));
  if (m_info.serviceDate) m_date.Attach(GetControl(m_info.serviceDate));
  // The combo exists only for types with a tax code control. The later code tests m_taxCode for
  // null and so needs no check of the type.
  if (m_info.taxCode) {
    m_taxCode = std::make_unique<AP_ComboBoxTwoFieldLookup>(this, PdaSchema.FindTableById(6300),
                                                            6309, 6309, 6311);
    m_taxCode->Attach(GetControl(m_info.taxCode));
  }
  // The cost is for reading only, also when the line may be edited. Ok never writes it.
  EnableControl(GetControl(m_info.cost), false);
  // "Amts Inc Tax" is not in use: hidden, and its toggle does nothing.
  if (m_info.amtsIncTax) ShowControl(GetControl(m_info.amtsIncTax), false);
  const NX_FieldValue* kind = Field("ItemType", false);
  // A line whose kind can't be read counts as kind 0, which is in none of the lists below and so
  // gets the full set of boxes.
  m_kind = kind ? kind->GetI32() : 0;
  // Decides whether the line shows little more than its description. For the purchase order only
  // kind 5 does; for the others kinds 5 and 10 do, and for the invoice kind 12 as well. A line of
  // kind 12 thus loses its price boxes on an invoice but keeps them on an estimate.
  const bool bare = m_info.groupOnly
                        ? m_kind == 5
                        : (m_kind == 5 || m_kind == 10 || (m_info.hidesKind12 && m_kind == 12));
  if (bare) {
    for (const uint16_t id :
         {m_info.quantityLabel, m_info.rateLabel, m_info.costLabel, m_info.unitLabel,
          m_info.taxLabel, m_info.dateLabel, m_info.quantity, m_info.rate, m_info.cost,
          m_info.taxCode, m_info.taxRates, m_info.amtsIncTax, m_info.serviceDate}) {
      if (id) ShowControl(GetControl(id), false);
    }
  } else if (m_taxCode) {
    const NX_FieldValue* code = Field("SalesTaxCodeRef_RecId", false);
    // A stored code of 0 or less means no tax code and is passed on as -1; real keys start at 1.
    m_taxCode->SelectKey(code && code->GetI32() >= 1 ? code->GetI32() : -1);
  }
  const NX_FieldValue* desc = Field("Desc", false);
  const NX_FieldValue* percent = Field("RateOrPercent", false);
  m_percent = percent && percent->GetBool();
  // The line keeps its rate in one of two fields, and RateOrPercent tells which. The choice is
  // remembered in m_percent so that Ok writes to the same field the text came from.
  const NX_FieldValue* rate = Field(m_percent ? "RatePercent" : "Rate", false);
  NX_String rateText = rate ? rate->Text() : NX_String();
  // The minus of a discount is taken off for display, so a stored "-10.00" is shown as "10.00". Ok
  // puts it back.
  if (m_info.discountSign && m_kind == 11 && rateText.c_str()[0] == '-') {
    rateText = NX_String(rateText.c_str() + 1);
  }
  m_desc.SetText(desc ? desc->Text().c_str() : "");
  // A percentage has no quantity, so the box is emptied and disabled.
  if (m_percent) {
    EnableControl(m_quantity.GetHwnd(), false);
    m_quantity.SetText("");
  } else {
    const NX_FieldValue* quantity = Field("Quantity", false);
    m_quantity.SetText(quantity ? quantity->Text().c_str() : "");
  }
  // The unit beside the rate follows m_percent. The purchase order shows it only for a percentage
  // and hides the "$".
  if (m_info.unitLabel) {
    plat::SetWindowText(GetControl(m_info.unitLabel), m_percent ? "%" : "$");
    if (!m_percent && m_info.type == AP_TxnType::PurchaseOrder) {
      ShowControl(GetControl(m_info.unitLabel), false);
    }
  }
  m_rate.SetText(rateText.c_str());
  // In a read-only transaction the boxes can't be typed in and only OK is left of the three
  // buttons. LayoutControls has to hide Cancel and Delete again, because the layout rows mark them
  // visible.
  if (!m_editable) {
    for (const uint16_t id :
         {m_info.desc, m_info.quantity, m_info.rate, m_info.taxCode, m_info.serviceDate}) {
      if (id) EnableControl(GetControl(id), false);
    }
    ShowControl(GetControl(m_info.cancel), false);
    ShowControl(GetControl(m_info.remove), false);
  }
  ShowControl(GetControl(m_info.readOnly), !m_editable);
  // Bit 0x0200 of the permission mask allows changing the rate. Without it the box is only
  // disabled and keeps its text, which Ok still reads. A mask of 0x0001, for example, leaves the
  // rate locked while the description stays editable.
  if ((m_permission & 0x0200) == 0) EnableControl(m_rate.GetHwnd(), false);
  if (m_info.serviceDate) {
    const NX_FieldValue* date = Field("ServiceDate", false);
    // 0 is no date; one before 1970 is negative and shows as the date it is.
    m_date.SetDate(date ? date->GetI32() : 0);
  }
  if (HasMarkup()) {
    m_markup.Attach(GetControl(kMarkupBox));
    const NX_FieldValue* byPercent = Field("MarkupRateOrPercent", false);
    const bool percentMarkup = byPercent && byPercent->GetBool();
    // As with the rate, a flag picks between a percentage field and an amount field for the
    // markup.
    const NX_FieldValue* markup = Field(percentMarkup ? "MarkupRatePercent" : "MarkupRate", false);
    m_markup.SetText(markup ? markup->Text().c_str() : "");
    // The caption of this button is the only place where the unit is kept while the editor is
    // open. OnCommand flips it and Ok reads it back, so any other caption than "$" counts as a
    // percentage.
    plat::SetWindowText(GetControl(kMarkupUnit), percentMarkup ? "%" : "$");
    // Kinds 5, 10 and 11 carry no markup. Hiding the box also keeps the stored markup from being
    // overwritten, since Ok tests whether the box is visible.
    const bool shown = !(m_kind == 5 || m_kind == 10 || m_kind == 11);
    for (const uint16_t id : {kMarkupBox, kMarkupUnit, kMarkupLabel}) {
      ShowControl(GetControl(id), shown);
    }
    if (!m_editable) {
      EnableControl(m_markup.GetHwnd(), false);
      EnableControl(GetControl(kMarkupUnit), false);
    }
    if (m_kind == 11) {
      MoveControlToY(GetControl(m_info.taxRates), kDiscountRatesY);
      MoveControlToY(GetControl(m_info.amtsIncTax), kDiscountAmtsIncTaxY);
    }
  }
  // Comes after m_kind is known, because the kind decides both whether a cost is shown and which
  // item table it is read from.
  ShowCost();
  ShowTaxRates();
  // Wraps the layout's buttons, which have no object of their own so far. It skips handles that
  // already have one, so it belongs after the Attach calls above.
  AP_AttachLayoutControls(*this, m_laidOut);
  // The editor is typed into: the input panel comes up while it is active.
  plat::SHSipPreference(GetHwnd(), plat::SIP_UP);
  const bool done = NX_Frame::Init();
  // Hidden a second time because the base Init has run in between; this makes the state of a bare
  // line final whatever that call showed.
  if (bare) {
    for (const uint16_t id : {m_info.quantity, m_info.rate, m_info.taxCode, m_info.serviceDate}) {
      if (id) ShowControl(GetControl(id), false);
    }
  }
  return done;
}

bool AP_TxnLineFrame::HasMarkup() const { return m_info.type == AP_TxnType::Estimate; }

// The kind is looked at first: only kinds 1, 3 and 4 have a cost, whatever the transaction. Each
// has its own permission field in the user's configuration, and bit 0x0040 grants the view. For
// kind 3, a value of 0x0041 in field 404 shows the cost and 0x0001 does not. Without a user
// configuration the answer is no, except on an estimate.
bool AP_TxnLineFrame::MaySeeCost() const {
  int32_t field = 0;
  if (m_kind == 1) field = 400;
  if (m_kind == 3) field = 404;
  if (m_kind == 4) field = 410;
  if (field == 0) return false;
  // The estimate's rate is the cost: it always shows it.
  if (m_info.type == AP_TxnType::Estimate) return true;
  return AP_UserConfig::Current() && (AP_UserConfig::Current()->GetInt(field) & 0x0040) != 0;
}

// The cost is not part of the line; it is read from the item record that the line refers to. The
// box is attached only when it is shown, which is why Destroy asks for its handle before detaching
// it.
void AP_TxnLineFrame::ShowCost() {
  const bool shown = MaySeeCost() && !(HasMarkup() && m_kind == 11);
  if (shown) {
    m_cost.Attach(GetControl(m_info.cost));
    // MaySeeCost has let through only kinds 1, 3 and 4, so the last branch of both choices stands
    // for kind 4. A new kind with a cost needs a change there and in both lines here.
    const int32_t table = m_kind == 1 ? 2900 : m_kind == 3 ? 3500 : 4900;
    const int32_t costField = m_kind == 1 ? 2925 : m_kind == 3 ? 3532 : 4932;
    const NX_FieldValue* item = Field("ItemRef_RecId", false);
    // The key field's id is the table's id plus one, for example 2901 for table 2900.
    NX_Recordset items(new NX_Filter(PdaSchema.FindTableById(table), table + 1));
    NX_Status status;
    // When the line has no item or the record isn't found, the box stays empty but is still shown
    // with its label.
    if (item && items.OpenDefault(status) && items.FindRecId(status, item->GetI32())) {
      const NX_FieldValue* cost = items.FieldById(costField);
      m_cost.SetText(cost ? cost->Text().c_str() : "");
    }
  }
  ShowControl(GetControl(m_info.cost), shown);
  ShowControl(GetControl(m_info.costLabel), shown);
}

// Takes the wrapper objects off their controls before the base class destroys the window. The cost
// and markup boxes may never have been attached, depending on kind and type, so their handles are
// tested first. The wrappers in m_laidOut are detached before clear deletes them.
void AP_TxnLineFrame::Destroy() {
  if (m_cost.GetHwnd()) m_cost.Detach();
  if (m_markup.GetHwnd()) m_markup.Detach();
  m_desc.Detach();
  m_quantity.Detach();
  m_rate.Detach();
  if (m_info.serviceDate) m_date.Detach();
  if (m_taxCode) m_taxCode->Detach();
  for (auto& control : m_laidOut) control->Detach();
  m_laidOut.clear();
  NX_Frame::Destroy();
}

const NX_LayoutRow* AP_TxnLineFrame::GetLayoutTable() { return m_info.layout; }

void AP_TxnLineFrame::LayoutControls(int32_t width, int32_t height, int32_t placement) {
  NX_Frame::LayoutControls(width, height, placement);
  // The layout shows its rows; a read-only editor keeps only OK.
  if (!m_editable) {
    ShowControl(GetControl(m_info.cancel), false);
    ShowControl(GetControl(m_info.remove), false);
  }
}

// Builds the label from the tax code record the combo's lookup stands on. There is no search by
// key here, so the lookup must already be at the selected code when this is called.
void AP_TxnLineFrame::ShowTaxRates() {
  // Types without a tax code have no label to fill and leave here.
  if (!m_info.taxRates || !m_taxCode) return;
  std::string text = "GST - PST -";  // no tax code chosen
  const int32_t key = m_taxCode->SelectedKey();
  NX_Recordset* codes = m_taxCode->GetLookup();
  if (key >= 1 && codes) {
    const auto number = [codes](int32_t id) {
      const NX_FieldValue* value = codes->FieldById(id);
      return value ? value->GetDouble() : 0.0;
    };
    const auto flag = [codes](int32_t id) {
      const NX_FieldValue* value = codes->FieldById(id);
      return value && value->GetBool();
    };
    // A rate of 0 with the exempt flag set gives "GST -", while a rate of 0 without the flag is
    // printed as a number. That keeps exempt apart from taxed at zero.
    const auto part = [&](const char* name, int32_t rate, int32_t exempt) {
      if (number(rate) == 0 && flag(exempt)) return std::string(name) + " -";
      return std::string(name) + " " + DecimalToString(number(rate), 1, 1).c_str();
    };
    text = part("GST", 6312, 6314) + " " + part("PST", 6313, 6315);
    if (flag(6316)) text += " P";
  }
  plat::SetWindowText(GetControl(m_info.taxRates), text.c_str());
}

// Splits the text at the selection and puts the scan between the two parts. With "red box" and
// characters 4 to 7 selected, a scan of "123" gives "red 123". With only a caret, start equals end
// and the scan is inserted there.
void AP_TxnLineFrame::OnScan(const NX_String& text) {
  uint32_t start = 0, end = 0;
  plat::SendMessage(m_desc.GetHwnd(), plat::EM_GETSEL, reinterpret_cast<plat::WPARAM>(&start),
                    reinterpret_cast<plat::LPARAM>(&end));
  const std::string before = m_desc.GetText().c_str();
  // Both ends are limited to the text's length, and the end is never before the start. substr
  // throws when its start lies past the end of the string, so the limits must stay.
  const size_t s = std::min<size_t>(start, before.size());
  const size_t e = std::max(s, std::min<size_t>(end, before.size()));
  m_desc.SetText((before.substr(0, s) + text.c_str() + before.substr(e)).c_str());
}

// The result is 0 for OK, 1 for cancel and 2 for delete, and OnLineEditorClosed acts on these
// numbers. The page may remove the row during that call, so m_row must not be used after it. If
// the page is already gone, the frame just closes.
void AP_TxnLineFrame::Finish(int32_t result) {
  if (m_pageAlive && *m_pageAlive) m_page->OnLineEditorClosed(result);
  Close(0);
}

void AP_TxnLineFrame::Ok() {
  // A transaction that may not be changed keeps its line.
  if (m_editable) {
    // Each field is fetched and tested by itself, so one that is missing doesn't stop the others
    // from being written.
    if (NX_FieldValue* desc = Field("Desc", true)) desc->FromString(m_desc.GetText().c_str());
    if (NX_FieldValue* quantity = Field("Quantity", true)) {
      quantity->FromString(m_quantity.GetText().c_str());
    }
    std::string rate = m_rate.GetText().c_str();
    // Restores the sign that Init removed: "10" becomes "-10". A minus typed by the user is kept
    // and not doubled.
    if (m_info.discountSign && m_kind == 11 && (rate.empty() || rate[0] != '-')) {
      rate = "-" + rate;
    }
    if (NX_FieldValue* value = Field(m_percent ? "RatePercent" : "Rate", true)) {
      value->FromString(rate.c_str());
    }
    if (m_taxCode) {
      // Kinds 5 and 10 carry no tax code, so 0 is written for them whatever the hidden combo
      // holds.
      const int32_t key = m_kind == 5 || m_kind == 10 ? 0 : m_taxCode->SelectedKey();
      // No tax code is 0, as everywhere else.
      if (NX_FieldValue* code = Field("SalesTaxCodeRef_RecId", true)) code->SetI32(key < 1 ? 0 : key);
    }
    if (m_info.serviceDate) {
      if (NX_FieldValue* date = Field("ServiceDate", true)) date->SetI32(m_date.GetDate());
    }
    // IsWindowVisible stands in for a check of the kind here: the markup is written only if the
    // user could see it.
    if (HasMarkup() && m_markup.GetHwnd() && plat::IsWindowVisible(m_markup.GetHwnd())) {
      const bool dollars = GetControlText(kMarkupUnit) == "$";
      const double markup = std::atof(m_markup.GetText().c_str());
      // The flag is true for a percentage. Only the field of the chosen unit gets the number; the
      // other keeps its old value, and the flag tells readers which one counts.
      if (NX_FieldValue* byPercent = Field("MarkupRateOrPercent", true)) byPercent->SetBool(!dollars);
      if (NX_FieldValue* value = Field(dollars ? "MarkupRate" : "MarkupRatePercent", true)) {
        value->SetDouble(markup);
      }
    }
    Finish(0);
    return;
  }
  // OK on a read-only transaction writes nothing but reports 0 like a normal OK, so the page keeps
  // the line and refreshes its totals.
  Finish(0);
}

// The low 16 bits of wParam are the id of the control or menu item. The on-screen close picture,
// the menu's close and Cancel all end with result 1. OK is tested first, and the markup unit only
// for the estimate, because the two share id 1027 across types.
bool AP_TxnLineFrame::OnCommand(plat::WPARAM wParam) {
  const auto id = static_cast<uint16_t>(wParam & 0xFFFF);
  if (id == m_info.ok) {
    Ok();
  } else if (id == m_info.cancel || id == m_info.close || id == m_info.menuClose ||
             (id == 1001 && m_info.type != AP_TxnType::CreditMemo)) {
    Finish(1);
  } else if (id == m_info.remove) {
    Finish(2);
  } else if (HasMarkup() && id == kMarkupUnit) {
    // Only the caption flips. The typed number stays and is read in the new unit, so 10 in "$"
    // becomes 10 in "%".
    plat::SetWindowText(GetControl(kMarkupUnit), GetControlText(kMarkupUnit) == "$" ? "%" : "$");
  } else if (m_info.amtsIncTax && id == m_info.amtsIncTax) {
    // Amounts never include tax here: the box changes nothing.
  } else if (m_info.taxCode && id == m_info.taxCode) {
    // A new tax code changes the rates label at once. Unlike the branches above, this one returns
    // false, so the caller doesn't take the command as handled.
    ShowTaxRates();
    return false;
  } else {
    return NX_Frame::OnCommand(wParam);
  }
  return true;
}

namespace {

// Where the rows of a line editor's dialog lie (dialog units): every box above the buttons'
// place while the input panel is up. The estimate's tax code comes before its cost and markup,
// so that a discount's tax rates fill the place those leave.
struct LineFrameRows {
  int32_t quantity, rate, cost, tax, rates, extra;  // extra: markup or date
  int32_t ratesX, ratesWidth, amtsX, amtsY;
};
constexpr LineFrameRows kRows = {26, 37, 48, 59, 70, 81, 44, 100, 100, 48};
// Compared with the common rows, tax moves up to 48 and cost down to 59, with the markup at 70 and
// the rates at 81. The rates label starts at the left edge here, leaving x 100 on the same row for
// the check box.
constexpr LineFrameRows kEstimateRows = {26, 37, 59, 48, 81, 70, 4, 90, 100, 81};

}  // namespace

// Builds one dialog per descriptor row. Init expects to find these controls, so an id added to the
// descriptor must also be given a control here.
void AP_AddTxnLineFrameResources(plat::HINSTANCE module) {
  using plat::DialogItemTemplate;
  for (const AP_TxnLineFrameInfo& f : kFrames) {
    const LineFrameRows& r = f.type == AP_TxnType::Estimate ? kEstimateRows : kRows;
    const auto label = [](int32_t id, const char* text, int32_t x, int32_t y, int32_t w) {
      return NX_ControlDlu(plat::kStaticClass, id, text, 0, x, y, w, 10);
    };
    const auto number = [](uint16_t id, int32_t x, int32_t y) {
      return NX_ControlDlu(plat::kEditClass, id, "", plat::WS_BORDER | plat::WS_TABSTOP, x, y, 50,
                           11);
    };
    // Controls are created in this order, and in a dialog that is also the tab order: description,
    // quantity, rate, cost, then the buttons. The tax, markup and date controls are appended later
    // and so come after the buttons.
    std::vector<DialogItemTemplate> items = {
        NX_ControlDlu(plat::kEditClass, f.desc, "",
                      plat::WS_BORDER | plat::WS_TABSTOP | plat::ES_MULTILINE | plat::WS_VSCROLL,
                      4, 4, 140, 20),
        number(f.quantity, 44, r.quantity),
        number(f.rate, 44, r.rate),
        number(f.cost, 44, r.cost),
        // The purchase order's "Quantity" caption is one the code never names.
        label(f.quantityLabel ? f.quantityLabel : -1, "Quantity", 4, r.quantity + 2, 38),
        label(f.rateLabel, "Rate", 4, r.rate + 2, 38),
        label(f.costLabel, "Cost", 4, r.cost + 2, 38),
        label(f.unitLabel, "$", 96, r.rate + 2, 10),
        NX_ControlDlu(plat::kButtonClass, f.ok, "OK", plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 4,
                      140, 40, 14),
        NX_ControlDlu(plat::kButtonClass, f.cancel, "Cancel",
                      plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 50, 140, 40, 14),
        NX_ControlDlu(plat::kButtonClass, f.remove, "Delete",
                      plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 96, 140, 40, 14),
        NX_ControlDlu(plat::kStaticClass, f.close, "X", plat::SS_NOTIFY | plat::SS_CENTER, 146,
                      4, 10, 10)};
    // Created hidden; Init shows it when the transaction may not be changed.
    DialogItemTemplate readOnly = label(f.readOnly, f.readOnlyText, 110, r.quantity, 46);
    readOnly.hidden = true;
    items.push_back(std::move(readOnly));
    if (f.taxCode) {
      items.push_back(label(f.taxLabel, "Tax", 4, r.tax + 2, 38));
      // The height of 60 covers the list when it is dropped down, not just the closed box.
      items.push_back(NX_ControlDlu(plat::kComboBoxClass, f.taxCode, "",
                                    plat::WS_TABSTOP | plat::WS_VSCROLL | plat::CBS_DROPDOWNLIST,
                                    44, r.tax, 80, 60));
      // The rates in this text only hold the place. ShowTaxRates replaces them during Init.
      items.push_back(label(f.taxRates, "GST 7.0% PST 8.0%", r.ratesX, r.rates, r.ratesWidth));
    }
    if (f.amtsIncTax) {
      DialogItemTemplate amts =
          NX_ControlDlu(plat::kButtonClass, f.amtsIncTax, "Amts Inc Tax",
                        plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP, r.amtsX, r.amtsY, 56, 10);
      amts.hidden = true;
      items.push_back(std::move(amts));
    }
    if (f.type == AP_TxnType::Estimate) {
      items.push_back(label(kMarkupLabel, "Markup", 4, r.extra + 2, 38));
      items.push_back(number(kMarkupBox, 44, r.extra));
      items.push_back(NX_ControlDlu(plat::kButtonClass, kMarkupUnit, "$",
                                    plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 96, r.extra, 12, 11));
    }
    if (f.serviceDate) {
      items.push_back(label(f.dateLabel, "Date", 4, r.extra + 2, 38));
      // DTS_SHOWNONE lets the picker stand for no date, which the line stores as 0.
      items.push_back(NX_ControlDlu(plat::kDateTimeClass, f.serviceDate, "",
                                    plat::WS_TABSTOP | plat::DTS_SHOWNONE, 44, r.extra, 70, 11));
    }
    plat::AddDialogResource(module, f.dialogId, NX_HandheldDialogDlu(160, 166, items));
  }
  plat::AddMenuBarResource(module, 908, {{{40095, 0, "Close", -1}}});
}

// Describes each dialog by the controls that the code reaches by id and by the commands it can
// send. The screen passed to add is a local variable of the loop, so a receiver that wants to keep
// it has to copy it.
void AP_AddTxnLineFrameScreens(void (*add)(const NX_ScreenInfo& screen)) {
  for (const AP_TxnLineFrameInfo& f : kFrames) {
    NX_ScreenInfo screen;
    screen.name = "AP_TxnLineFrame " + std::to_string(f.dialogId);
    screen.dialogId = f.dialogId;
    screen.menuBarId = f.menuBarId;
    screen.layout = f.layout;
    screen.controls = {{f.desc, plat::kEditClass},   {f.quantity, plat::kEditClass},
                       {f.rate, plat::kEditClass},   {f.cost, plat::kEditClass},
                       {f.ok, plat::kButtonClass},   {f.cancel, plat::kButtonClass},
                       {f.remove, plat::kButtonClass}, {f.close, plat::kStaticClass}};
    if (f.taxCode) screen.controls.push_back({f.taxCode, plat::kComboBoxClass});
    if (f.amtsIncTax) screen.controls.push_back({f.amtsIncTax, plat::kButtonClass});
    if (f.serviceDate) screen.controls.push_back({f.serviceDate, plat::kDateTimeClass});
    screen.commands = {f.ok, f.cancel, f.remove, f.close, f.menuClose, 1001};
    if (f.taxCode) screen.commands.push_back(f.taxCode);
    if (f.amtsIncTax) screen.commands.push_back(f.amtsIncTax);
    // Listed only for the estimate, since the same ids name other controls in the invoice's
    // dialog.
    if (f.type == AP_TxnType::Estimate) {
      screen.controls.push_back({kMarkupBox, plat::kEditClass});
      screen.controls.push_back({kMarkupUnit, plat::kButtonClass});
      screen.commands.push_back(kMarkupUnit);
    }
    add(screen);
  }
}

#endif  // NX_BUILD_PDA
