// The data rules of an inventory count on the handheld: one InvAdjustment header per device,
// one InvAdjustmentLine per counted item under it, the quantity keypad, and what deleting,
// clearing and closing do. The count screens own the line record set (InvAdjustmentLine in
// RecId order) and call this model for every rule; the model starts and saves lines through
// its owner, so record ids and SyncFlags are set in one place (the screens' frame set).
//
// The current line is the line record set's working record: new (pending in the set) or
// stored. Its texts (name, description, bar code, quantity) are what the count page shows;
// the page's quantity field is passed in and out as text.
//
// Boxes: refusals and questions are shown here (owner window set by the screen), answered as
// the rules say; every other failure travels in the status without a box.
//
// Threads: the user-interface thread, with the screens.
#pragma once

#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_BoundRecordset.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "platform/win/plat_msgbox.h"

class AP_ItemFinder;

// InvAdjustment, the count's header.
constexpr int32_t INV_HEADER_TABLE = 7150;
constexpr int32_t INV_HEADER_REC_ID = 7151;
constexpr int32_t INV_HEADER_SYNC_FLAGS = 7154;
constexpr int32_t INV_HEADER_TXN_DATE = 7161;
constexpr int32_t INV_HEADER_USER = 7163;
// InvAdjustmentLine, one counted item.
constexpr int32_t INV_LINE_TABLE = 7200;
constexpr int32_t INV_LINE_REC_ID = 7201;
constexpr int32_t INV_LINE_SYNC_FLAGS = 7204;
constexpr int32_t INV_LINE_HEADER_REF = 7208;
constexpr int32_t INV_LINE_ITEM_TYPE = 7210;
constexpr int32_t INV_LINE_ITEM_REF = 7211;
constexpr int32_t INV_LINE_DATE_TIME = 7213;
constexpr int32_t INV_LINE_BARCODE = 7214;
constexpr int32_t INV_LINE_NAME = 7215;
constexpr int32_t INV_LINE_DESC = 7216;
constexpr int32_t INV_LINE_QUANTITY = 7217;
constexpr int32_t INV_LINE_QUANTITY_ON_HAND = 7218;
// Control record: the RecId of the last saved count line (0 after clearing).
constexpr int32_t CTRL_STOCK_TAKE_REC_ID = 141;

class AP_InventoryCount {
 public:
  // The screen that owns the line record set: starts a new line (a record id and SyncFlags
  // SF_PDA_NEW in the set's pending record; no record id fails the status) and saves the
  // current one. Both answer true when the status stays clear.
  class Owner {
   public:
    virtual ~Owner() = default;
    virtual bool NewLine(NX_Status& status) = 0;
    virtual bool SaveLine(NX_Status& status) = 0;
  };

  // The record set stays the caller's and must be open on InvAdjustmentLine.
  AP_InventoryCount(NX_BoundRecordset& lines, Owner& owner);
  ~AP_InventoryCount();

  // The window that owns the boxes (none: boxes without owner).
  void SetOwnerWindow(plat::WindowHandle window) { m_window = window; }

  // Takes the device's header, or creates it (a record id of its own, TxnDate now, SyncFlags
  // SF_PDA_NEW, User_RecId the user's UserConfig RecId), and starts a new line. No record id
  // for the header fails the status, and nothing is written.
  bool Open(NX_Status& status);
  // The header's RecId; -1 until opened.
  int32_t HeaderRecId() const { return m_headerRecId; }
  int32_t TxnDate();
  // Changes the header's TxnDate and writes the header.
  bool StoreTxnDate(NX_Status& status, int32_t date);

  // The owner's new line, linked to the header; the link counts as the line's unchanged state.
  bool NewLine(NX_Status& status);
  // Saves the current line with the quantity field's text (an empty text as 0), and remembers
  // its RecId in the Control record. A new line without an item is not saved (true).
  bool SaveLine(NX_Status& status, const NX_String& quantityText);
  // Counts the item the finder stands on: only inventory (1) and non-inventory (3) items; any
  // other kind shows "Invalid item type" and answers false, the line as it was. Otherwise the
  // current line is saved with the quantity text and a new line is filled from the item at
  // quantity 1.
  bool CountItem(NX_Status& status, AP_ItemFinder& item, const NX_String& quantityText);

  // The keypad. Each takes the quantity field's text (empty as 0) into the line, applies the
  // key, and puts the line's new quantity text into the field. A key whose result would leave
  // the quantity's range changes neither and answers false.
  // "+1", "+10", "-10", "-1".
  bool StepQuantity(int32_t step, NX_String& quantityText);
  // A digit key: quantity x 10 + digit, the sign of the text kept.
  bool TypeDigit(int32_t digit, NX_String& quantityText);

  // Delete: a saved line after "Delete the current record?" is answered Yes, an unsaved line at
  // once. The set then holds an empty record (no header link); true when the line went and
  // the page's fields are to be emptied. False for No, or with the status set on a failure.
  bool DeleteLine(NX_Status& status);
  // Clear Inventory: when lines exist and "Clear all inventory data ?" is answered Yes, every
  // line is deleted, the Control record forgets the last line and a new line starts. True when
  // the lines were cleared.
  bool ClearInventory(NX_Status& status);
  // Closing the screen: with lines, the header is written with the date; without, every
  // InvAdjustment record is deleted, so an empty count leaves no header.
  bool Close(NX_Status& status, int32_t txnDate);

  // The current line's text of a field.
  NX_String LineText(int32_t fieldId);
  // The count's difference from the quantity on hand: no trailing zeros, "+" before a positive
  // difference; empty when either value is missing or NULL.
  static NX_String DifferenceText(const NX_FieldValue* quantity, const NX_FieldValue* onHand);

 private:
  NX_DecimalValue* Quantity();
  // Applies the change to the quantity taken from the text (with keepSign, to its magnitude, the
  // sign put back after); refused outside the range.
  bool ChangeQuantity(NX_String& quantityText, double (*change)(double, int32_t), int32_t arg,
                      bool keepSign);
  bool OpenHeader(NX_Status& status);
  bool CreateHeader(NX_Status& status);
  bool StandOnHeader(NX_Status& status);
  int32_t Ask(const char* text, const char* caption, int32_t kind) const;

  NX_BoundRecordset& m_lines;
  Owner& m_owner;
  plat::WindowHandle m_window = 0;
  std::unique_ptr<NX_Recordset> m_header;
  int32_t m_headerRecId = -1;
};
