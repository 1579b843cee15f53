// Inside the layer: the list view's data and the helpers its messages (plat_listview.cpp) and
// its input (plat_listview_input.cpp) share. Everything here runs on the list's thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win/plat_controls_internal.h"

namespace plat::winimpl::listview {

constexpr int32_t kTextBufferSize = 260;
constexpr int32_t kStringCharWidth = 6;
// The check box at the left of an item's first column.
constexpr int32_t kCheckBoxWidth = 16;

struct SubItem {
  std::string text;
  bool callback = false;
};

struct Item {
  std::vector<SubItem> texts;  // index 0 is the item's own text
  LPARAM param = 0;
  UINT state = 0;
  int32_t image = 0;
};

struct Column {
  std::string text;
  int32_t width = 0;
  int32_t format = LVCFMT_LEFT;
};

// What a hit test found: the item (-1 for none), the sub-item, LVHT_* flags.
struct Hit {
  int32_t item = -1;
  int32_t subItem = 0;
  UINT flags = LVHT_NOWHERE;
};

// A press of the pen on the list, told as a click when the pen comes up.
struct Press {
  bool active = false;
  Hit hit;
  POINT at;
  bool wasSelected = false;  // the item was selected and focused before (two-click activation)
};

// A press on the header: on a column (a click, or with LVS_EX_HEADERDRAGDROP a drag to
// another place) or on a column's right border (a width drag).
struct HeaderPress {
  int32_t column = -1;
  bool tracking = false;
  bool dragging = false;
  int32_t startX = 0;
};

struct ListViewData : ControlData {
  std::vector<Column> columns;
  std::vector<int32_t> order;  // column indexes in the order shown
  std::vector<Item> items;
  int32_t ownerCount = 0;
  std::map<int32_t, UINT> ownerStates;
  uint32_t exStyle = 0;
  int32_t top = 0;
  int32_t originX = 0;
  HWND header = 0;
  HWND labelEdit = 0;
  int32_t labelItem = -1;
  Press press;
  HeaderPress headerPress;

  void Describe(HWND self, std::string& line, std::string& below) override;
};

bool OwnerData(const WindowPtr& window);
int32_t Count(const WindowPtr& window, const ListViewData* data);
bool ValidItem(const WindowPtr& window, const ListViewData* data, int32_t index);
UINT StateOf(const WindowPtr& window, ListViewData* data, int32_t index);
LPARAM ParamOf(const WindowPtr& window, const ListViewData* data, int32_t index);
int32_t HeaderHeight(const WindowPtr& window);
int32_t PerPage(const WindowPtr& window);
void Clamp(const WindowPtr& window, ListViewData* data);
RECT CellRect(const WindowPtr& window, const ListViewData* data, int32_t index, int32_t column);
void EnsureVisible(const WindowPtr& window, ListViewData* data, int32_t index);
void Paint(const WindowPtr& window, ListViewData* data);
// Changes one item's state with LVN_ITEMCHANGING (which may refuse; not sent for owner data)
// and LVN_ITEMCHANGED.
bool ChangeState(const WindowPtr& window, ListViewData* data, int32_t index, UINT state, UINT mask);
// Sets the state of an item (or of all, index -1). Selecting in a single-selection list, or
// as the user does, deselects the others; focusing one item takes the focus from the others.
bool SetItemState(const WindowPtr& window, ListViewData* data, int32_t index, UINT state, UINT mask,
                  bool exclusiveSelection);
ListViewData* ListOf(HWND list, WindowPtr* window);

// Input (plat_listview_input.cpp).
Hit HitTest(const WindowPtr& window, const ListViewData* data, POINT point, bool subItems);
LRESULT OnListInput(const WindowPtr& window, ListViewData* data, UINT message, WPARAM wParam,
                    LPARAM lParam);
// The columns in the order shown changed: insert or remove a column index.
void OrderInsert(ListViewData* data, int32_t column);
void OrderErase(ListViewData* data, int32_t column);

}  // namespace plat::winimpl::listview
