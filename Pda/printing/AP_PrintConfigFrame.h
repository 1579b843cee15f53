// The "Print Configuration" screen that the transaction editors open on a saved transaction:
// the print layouts of the transaction's type (AP_PrintLayoutList over the device database) and
// a number of copies, 1 to 10. Ok prints the transaction through the report-layout engine with
// the printing kit and a data source for the transaction (AP_DataSource, device form), then
// closes; Cancel and Close close without printing.
//
// The screen opens on the layout remembered for the transaction type in the user's settings
// (UserConfig, LastLayoutField), else on the first. Ok prints the chosen entry's layout (of two
// layouts with the same name, the one chosen) and remembers it, also when the print fails.
// After a print the editor that opened the screen marks its transaction printed, once
// (AP_TxnFrameSet::MarkPrinted). Any failure to find, load, interpret or print the layout shows
// one "Print Error" box with its text and marks nothing; with no layout of the type that text is
// "Print layout not found for name = ''." and nothing is remembered. A list that cannot be read
// shows a "Tovalo Msg" box and leaves both lists empty.
//
// While it prints the screen stops the scanner and disables Ok and Cancel, so no scan or second
// tap reaches the editor. The screen holds a reference on its editor while it lives.
//
// Threads: the user-interface thread.
#pragma once

#ifdef NX_BUILD_PDA

#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_Frame.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "Pda/core/AP_TxnFrameSet.h"
#include "datamodel/AP_PrintLayoutList.h"

constexpr uint16_t AP_IDD_PRINT_CONFIG = 942;
constexpr uint32_t AP_IDR_PRINT_CONFIG_MENUBAR = 928;
constexpr int32_t AP_IDC_PRINT_LAYOUT = 1936;
constexpr int32_t AP_IDC_PRINT_COPIES = 1938;
constexpr int32_t AP_IDC_PRINT_CANCEL = 1939;
constexpr int32_t AP_IDC_PRINT_OK = 1940;
constexpr int32_t AP_CMD_PRINT_CLOSE = 40102;

class AP_PrintConfigFrame : public NX_Frame {
  NX_DECLARE_CLASS(AP_PrintConfigFrame, NX_Frame)

 public:
  // For the transaction with the RecId in the table, its layout type name ("InvoicePrintLayout"
  // ...) and the editor that opened the screen (may be null).
  AP_PrintConfigFrame(NX_Schema* schema, const char* layoutType, int32_t recId,
                      int32_t tableId, AP_TxnFrameSet* editor);
  ~AP_PrintConfigFrame() override;

  // Fills the layouts (the remembered one selected, else the first) and the copies 1 to 10.
  bool Init() override;
  // Ok prints and closes; Cancel and Close close; other commands are the frame's.
  bool OnCommand(plat::WPARAM id) override;

  // The layout type and transaction table the screen prints for.
  const NX_String& LayoutType() const { return m_layoutType; }
  int32_t TableId() const { return m_tableId; }

  // The UserConfig field that remembers the layout of the transaction table (CreditMemo 7300,
  // Estimate 7700, Invoice 8100, PurchaseOrder 8500); 0 for any other table.
  static int32_t LastLayoutField(int32_t tableId);

 private:
  // The layouts of the type into the list; false with the status set when they cannot be read.
  bool LoadLayouts(NX_Status& status);
  // Prints the chosen layout; the status holds the failure.
  void Print(NX_Status& status, int32_t selected, int32_t copies);
  void OnPrint();

  NX_ComboBox m_layouts;
  NX_ComboBox m_copies;
  NX_Schema* m_schema;
  NX_String m_layoutType;
  int32_t m_recId;
  int32_t m_tableId;
  NX_Ptr<AP_TxnFrameSet> m_editor;
  std::unique_ptr<AP_PrintLayoutList> m_list;
};

// The screen's dialog and menu bar.
void AP_AddPrintConfigResources(plat::HINSTANCE module);
// Registers the screen with the handheld program (start-up).
void AP_RegisterPrintConfigScreen();

#endif  // NX_BUILD_PDA
