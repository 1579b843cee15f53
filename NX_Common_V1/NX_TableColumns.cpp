// The table's column records and the widths text the Control record keeps.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "NX_Common_V1/NX_TableCtrl.h"

namespace {

// No column is wider than this many pixels; a larger stored number is no width.
constexpr long kWidestColumn = 0x7FFF;

// With skipEmpty off, "a,,b" gives three parts and a separator at the end gives a last empty one.
std::vector<std::string> Split(std::string_view text, std::string_view separators, bool skipEmpty) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    if (!skipEmpty || end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The older form of the text: numbers only, separated by commas or blanks.
bool NumbersOnly(std::string_view text) {
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != ',' && c != ' ' && c != '-') {
      return false;
    }
  }
  return digit;
}

// A stored width: a whole number above 0 (blanks around it allowed); 0 for anything else.
int32_t StoredWidth(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  // strtol sets errno only on failure, so an old value must be cleared before the call.
  errno = 0;
  const long value = std::strtol(start, &end, 10);
  if (end == start || errno != 0) return 0;
  while (*end == ' ') ++end;
  if (*end != '\0' || value <= 0 || value > kWidestColumn) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

// The column definitions are copied only while the list is empty. A later call applies new widths
// to the copies until Clear drops them.
bool NX_TableColumns::Load(NX_Status& status, NX_TableCtrl* table, const NX_TableColumn* columns,
                           const char* widths) {
  if (!table) {
    status.SetDescription("TableCtrl has not been set");
    return false;
  }
  if (!columns) {
    status.SetDescription("No Columns Set");
    return false;
  }
  m_table = table;
  if (m_columns.empty()) {
    for (const NX_TableColumn* column = columns; column->id != NX_TABLE_COLUMNS_END; ++column) {
      m_columns.push_back(*column);
      // The title is compared and appended as a C string later, so it must end inside its array.
      m_columns.back().title[sizeof(column->title) - 1] = '\0';
    }
  }

  // The pairs of title and width; the older form pairs its numbers with the titles in order.
  std::vector<std::string> pairs;
  const std::string_view text = widths ? widths : "";
  if (NumbersOnly(text)) {
    const std::vector<std::string> numbers = Split(text, ", ", true);
    for (size_t i = 0; i < numbers.size() && i < m_columns.size(); ++i) {
      pairs.emplace_back(m_columns[i].title);
      pairs.push_back(numbers[i]);
    }
  } else if (!text.empty()) {
    // Empty parts are kept so that titles and widths stay paired: "Name,,Qty,40" gives Name its
    // default width and Qty 40.
    pairs = Split(text, ",", false);
  }

  for (NX_TableColumn& column : m_columns) {
    column.shown = 1;
    int32_t width = 0;
    // The first pair with the title wins, and a last title without a width is not read.
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
      if (pairs[i] == column.title) {
        width = StoredWidth(pairs[i + 1]);
        break;
      }
    }
    // This must come before the fallback below, which would otherwise give a column without a
    // stored width 0.
    if (column.defaultWidth == 0) column.defaultWidth = column.fullWidth;
    column.width = width > 0 ? width : column.defaultWidth;
  }
  return true;
}

// The mark lasts until the next Load, which shows all columns again.
void NX_TableColumns::Hide(int32_t id) {
  for (NX_TableColumn& column : m_columns) {
    if (column.id == id) column.shown = 0;
  }
}

int32_t NX_TableColumns::VisibleColumnId(int32_t n) const {
  for (const NX_TableColumn& column : m_columns) {
    // The count goes down only for shown columns: with ids 5, 6, 7 and 6 hidden, n = 1 gives 7.
    if (column.shown && n-- == 0) return column.id;
  }
  return -1;
}

// The pointer leads into m_columns and is no longer valid after Clear.
const NX_TableColumn* NX_TableColumns::FindColumn(int32_t id) const {
  for (const NX_TableColumn& column : m_columns) {
    if (column.id == id) return &column;
  }
  return nullptr;
}

bool NX_TableColumns::SaveText(NX_Status& status, NX_String& text) {
  if (!m_table) {
    status.SetDescription("TableCtrl has not been set");
    return false;
  }
  // The table holds only the columns that were shown, so widths are matched by id and a hidden
  // column keeps the width it had.
  for (NX_TableColumn& column : m_columns) {
    for (const NX_TableColumn& shown : m_table->GetColumns()) {
      if (shown.id == column.id) column.width = shown.width;
    }
  }
  text.Empty();
  // Writes the pairs Load reads back, such as "Name,120,Qty,40".
  for (const NX_TableColumn& column : m_columns) {
    if (!text.IsEmpty()) text += ',';
    text += column.title;
    text += ',';
    text += NX_String(std::to_string(column.width).c_str());
  }
  return true;
}

// Emptying the list is what lets the next Load copy a new set of definitions.
void NX_TableColumns::Clear() {
  m_table = nullptr;
  m_columns.clear();
}
