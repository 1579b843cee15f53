// Data source expressions (AP_FieldFormatter.h).
#include "printing/AP_FieldFormatter.h"

#include "NX_Common_V1/NX_StringArray.h"

namespace {

bool Answer(NX_String& text, NX_Status& status, AP_ReportDataSource& data, const char* path,
            int32_t line) {
  return line < 0 ? data.GetField(text, status, path) : data.GetLineField(text, status, path, line);
}

// Writes the first position only when the character occurs, so the caller presets it to -1.
int32_t Count(const NX_String& text, char c, int32_t* first) {
  int32_t count = 0;
  for (int32_t i = 0; i < text.GetLength(); ++i) {
    if (text.c_str()[i] != c) continue;
    if (count++ == 0) *first = i;
  }
  return count;
}

}  // namespace

bool AP_FieldFormatter::Format(NX_String& text, NX_Status& status, AP_ReportDataSource& data,
                               const NX_String& expression, int32_t line) {
  // Cleared up front because the failure paths below return without touching it again.
  text = NX_String();
  int32_t open = -1;
  int32_t close = -1;
  const int32_t opens = Count(expression, '{', &open);
  const int32_t closes = Count(expression, '}', &close);
  if (opens == 0 && closes == 0) return Answer(text, status, data, expression.c_str(), line);

  const auto invalid = [&]() {
    status.SetDescription(NX_String("Invalid data field formatting - ") + expression);
    return false;
  };
  // With exactly one of each brace, the first positions found are the only ones, so comparing them
  // settles the order.
  if (opens != 1 || closes != 1 || close < open) return invalid();
  // For "{%s, %s} A.B,C.D" the braces are at 0 and 7, giving Mid(1, 6), "%s, %s"; anything before
  // the "{" is ignored.
  const NX_String format = expression.Mid(open + 1, close - open - 1);
  NX_String list = expression.MidFrom(close + 1);
  list.Trim();
  NX_StringArray pieces;
  // A separate status, so a failed split is reported with the whole expression.
  NX_Status split;
  CsvSplit(split, list.c_str(), -1, ',', pieces);
  if (split.Failed()) return invalid();

  const char* at = format.c_str();
  int32_t placeholders = 0;
  for (const char* p = at; p[0]; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      ++placeholders;
      ++p;
    }
  }
  // Keeps GetAt in range below; both loops must recognise placeholders the same way.
  if (placeholders != pieces.GetCount()) return invalid();

  // Built apart from the output, so a piece failing midway leaves no partial text.
  NX_String result;
  int32_t piece = 0;
  for (const char* p = at; p[0]; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      NX_String path = pieces.GetAt(piece++);
      path.Trim();
      NX_String value;
      if (!Answer(value, status, data, path.c_str(), line)) return false;
      result += value;
      ++p;
    } else {
      result += p[0];
    }
  }
  text = result;
  return true;
}
