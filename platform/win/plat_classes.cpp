// The layer's own window classes, registered once per process.
#include <mutex>

#include "platform/win/plat_commctrl.h"
#include "platform/win/plat_controls_internal.h"
#include "platform/win/plat_menu.h"

namespace plat::winimpl {

// Registers the layer's control, dialog and menu bar classes, pairing each class name with its
// window procedure and class style. The once flag makes repeated calls harmless, and a thread that
// calls during the first registration waits until it has finished, so the classes are there for
// each caller on return.
void RegisterBuiltInClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    // CS_DBLCLKS asks for double-click messages; classes registered with 0 do without them.
    RegisterBuiltIn(kButtonClass, ButtonProc, CS_DBLCLKS);
    RegisterBuiltIn(kEditClass, EditProc, CS_DBLCLKS);
    RegisterBuiltIn(kStaticClass, StaticProc, 0);
    RegisterBuiltIn(kScrollBarClass, ScrollBarProc, 0);
    RegisterBuiltIn(kComboBoxClass, ComboProc, CS_DBLCLKS);
    RegisterBuiltIn(kComboListClass, ComboListProc, 0);
    RegisterBuiltIn(kListBoxClass, ListBoxProc, CS_DBLCLKS);
    RegisterBuiltIn(kListViewClass, ListViewProc, CS_DBLCLKS);
    RegisterBuiltIn(kHeaderClass, HeaderProc, 0);
    RegisterBuiltIn(kTabControlClass, TabProc, 0);
    RegisterBuiltIn(kDateTimeClass, DateTimeProc, 0);
    RegisterBuiltIn(kProgressClass, ProgressProc, 0);
    RegisterBuiltIn(kUpDownClass, UpDownProc, 0);
    RegisterBuiltIn(kDialogClass, DefDlgProcImpl, CS_DBLCLKS);
    RegisterBuiltIn(kMenuBarClass, MenuBarProc, 0);
  });
}

}  // namespace plat::winimpl
