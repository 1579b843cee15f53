// The window-tree dump: stable text of classes, ids, texts, states and rectangles.
#include <cstdio>

#include "platform/win/plat_controls_internal.h"
#include "platform/win/plat_driver.h"
#include "platform/win/plat_pixels.h"
#include "platform/win/plat_window.h"

namespace plat {

namespace winimpl {

// Writes windows as indented text, a line for each window and two more spaces for each level, with
// children below their parent. Both Dump overloads collect into one string through the recursive
// DumpWindow, starting from the thread's top-level windows or from a single handle. Window texts
// pass through QuoteText, which escapes quotes, backslashes and control bytes so that a text
// cannot break its line: a line feed becomes \n and byte 1 becomes \x01, while bytes from 128 up
// stay as they are.
std::string QuoteText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Where plain char is signed, bytes from 128 up are negative and would pass the test for codes
    // below 32.
    auto code = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (code < 32 || code == 127) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\x%02X", code);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace winimpl

using namespace winimpl;

namespace {

void DumpWindow(HWND handle, int depth, std::string& out) {
  WindowPtr window = LookupOwn(handle);
  if (!window) return;
  std::string indent(static_cast<size_t>(depth) * 2, ' ');
  std::string line = indent + window->cls->name;
  bool child = (window->style & WS_CHILD) != 0;
  if (child) line += ' ' + std::to_string(window->id);
  std::string text = GetWindowTextString(handle);
  // A password shows as asterisks, so the dump still gives away its length but not its characters.
  if (EqualsNoCase(window->cls->name, kEditClass) && (window->style & ES_PASSWORD)) {
    text = std::string(text.size(), '*');
  }
  line += ' ' + QuoteText(text);
  if (!(window->style & WS_VISIBLE)) line += " hidden";
  if (window->style & WS_DISABLED) line += " disabled";
  if (GetFocus() == handle) line += " focus";
  if (GetActiveWindow() == handle) line += " active";
  if (window->minimized) line += " minimized";
  RECT rect = window->rect;
  line += " @" + std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
          std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
  std::string painted = WindowSurfaceDigest(handle);
  if (!painted.empty()) line += " painted=" + painted;
  std::string below;
  // The control may extend the window's own line and put further lines into below, which are
  // indented under it.
  if (window->control) window->control->Describe(handle, line, below);
  out += line + "\n";
  size_t start = 0;
  while (start < below.size()) {
    size_t end = below.find('\n', start);
    // A last line without a line feed still counts, and a closing line feed adds no empty line.
    if (end == std::string::npos) end = below.size();
    out += indent + "  " + below.substr(start, end - start) + "\n";
    start = end + 1;
  }
  // The loop walks a copy of the child list; children marked as parts are left out together with
  // whatever is below them.
  for (HWND childHandle : std::vector<HWND>(window->children)) {
    WindowPtr record = Lookup(childHandle);
    if (record && !record->part) DumpWindow(childHandle, depth + 1, out);
  }
}

}  // namespace

std::string Driver::Dump() {
  std::string out;
  for (HWND window : ThreadTopLevelWindows(CurrentThread())) DumpWindow(window, 0, out);
  return out;
}

std::string Driver::Dump(HWND window) {
  std::string out;
  DumpWindow(NormalizeHandle(window), 0, out);
  return out;
}

}  // namespace plat
