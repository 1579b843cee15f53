/*
 * Builds reports in memory from an ordered series of calls and turns a finished one into an HTML
 * file. A building call takes the lock on the one shared state, looks its handle up with Find, and
 * lets Expect record it and compare the report's stage with the one it needs; only on a match does
 * it change the content or move the stage on. Execute then renders the nested tables, rows and
 * cells through Html, hands the text to WriteReport, and keeps a copy of the record that outlives
 * the report. Since the lock is not recursive, the helpers rely on their caller holding it.
 */
#include "platform/printkit/plat_printkit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "NX_Common_V1/NX_Charset.h"
#include "NX_Common_V1/NX_Log.h"
#include "platform/os/plat_folders.h"
#include "platform/win/plat_gdi.h"

namespace plat {
namespace {

// A clean report moves kCreated, kBegun, kInTable, kInRow, back to kInTable and kBegun as row and
// table close, then kEnded and kExecuted. kBegun therefore means "no table open", both before the
// first table and after each one, which is why BeginTable and End both ask for it.
enum class Stage { kCreated, kBegun, kInTable, kInRow, kEnded, kExecuted };

// One cell as it prints: a text cell, or a picture copied into a .bmp file.
struct Cell {
  bool picture = false;
  std::string text;  // 8-bit
  int16_t width = 0;
  int16_t align = 0;
  std::string font;
  int16_t size = 0;
  bool bold = false;
  bool italic = false;
  bool border = false;
  std::string bmp;
  int32_t pictureWidth = 0;
  int32_t pictureHeight = 0;
};

struct Row {
  std::vector<Cell> cells;
};

struct Table {
  // Per cent of the page; Html writes it only when it lies between 1 and 100.
  int16_t width = 0;
  bool border = false;
  std::vector<Row> rows;
};

// The stage guards the content: kInTable and kInRow are reached only after a table, or a table and
// a row, has been appended, so the calls that use back() find an element there.
struct Report {
  Stage stage = Stage::kCreated;
  std::string title;
  std::vector<Table> tables;
  ReportLayoutRecord record;
};

// The mutex guards every other field, across all reports. lastExecuted is a copy and not a pointer
// into the map, so it stays valid when Destroy erases the entry.
struct KitState {
  std::mutex mutex;
  std::map<HREPORTLAYOUT, Report> reports;
  HREPORTLAYOUT next = 0x5250'0000;  // handles never reused
  ReportLayoutRecord lastExecuted;
  HREPORTLAYOUT lastExecutedHandle = 0;
  int64_t stray = 0;
  ReportLayoutSwitches switches;
};

// A function-local static is built once, at the first call, even if several threads arrive
// together.
KitState& State() {
  static KitState state;
  return state;
}

// The report's bytes: each UTF-16 unit narrowed to one byte, '?' above 0xFF.
std::string Narrow(const char16_t* text) {
  std::string bytes;
  if (text == nullptr) return bytes;
  for (; *text != 0; ++text) bytes += *text > 0xFF ? '?' : static_cast<char>(*text);
  return bytes;
}

std::string Flag(bool value) { return value ? "true" : "false"; }

// A report's call, or 0 with the call counted as stray. Logged either way when out of place.
Report* Find(KitState& state, HREPORTLAYOUT report, const char* call) {
  // The pointer returned below stays good only while the caller holds the lock, because Destroy
  // can erase the entry afterwards.
  auto found = state.reports.find(report);
  if (found == state.reports.end()) {
    ++state.stray;
    LogPrintf("ReportLayout%s: %#llx is no report.", call,
              static_cast<unsigned long long>(report));
    return nullptr;
  }
  return &found->second;
}

void Violation(Report& report, const std::string& text) {
  LogPrintf("Report layout order: %s", text.c_str());
  report.record.violations.push_back(text);
}

// Records the call and checks that the report is at the stage it needs.
bool Expect(Report& report, const std::string& call, Stage stage, const char* where) {
  // The call is recorded before the check, so refused calls appear in the record too. On a refusal
  // the stage stays as it was, and later calls are judged from there: one missing BeginTable also
  // makes the row and cell calls after it violations.
  report.record.calls.push_back(call);
  if (report.stage == stage) return true;
  Violation(report, call + " " + where);
  return false;
}

// Reads a live bitmap section into a .bmp file's bytes; false for anything else.
bool CopyPicture(HBITMAP bitmap, Cell& cell) {
  DIBSECTION section;
  // GetObject fills a whole DIBSECTION only for a bitmap section; a plain bitmap or a dead handle
  // gives another size and is turned away here. All refusals come before the cell is touched.
  if (bitmap == 0 ||
      GetObject(static_cast<HGDIOBJ>(bitmap), sizeof(section), &section) !=
          static_cast<int32_t>(sizeof(section))) {
    return false;
  }
  const BITMAP& bm = section.dsBm;
  const int32_t bits = bm.bmBitsPixel;
  // The side limit also keeps the file size within its 4-byte header field: at 32 bits, 32767 x
  // 32767 pixels take 131068 * 32767 = 4294705156 bytes, which with the headers is still below
  // 2^32.
  if ((bits != 1 && bits != 24 && bits != 32) || bm.bmWidth <= 0 || bm.bmHeight <= 0 ||
      bm.bmBits == nullptr || bm.bmWidth > 32767 || bm.bmHeight > 32767) {
    return false;
  }
  // Rows in a .bmp are padded to whole 4-byte groups: 3 pixels at 1 bit give (3 + 31) / 32 * 4 = 4
  // bytes, and at 24 bits (72 + 31) / 32 * 4 = 12.
  const int64_t stride = (static_cast<int64_t>(bm.bmWidth) * bits + 31) / 32 * 4;
  // Each row is read for stride bytes further down, so a section with shorter rows would be read
  // past its end.
  if (bm.bmWidthBytes < stride) return false;
  RGBQUAD colors[2] = {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}};
  // Only 1-bit pixels are palette indexes. The colour table can be read only through a device
  // context that has the bitmap selected, and the old object goes back in before the context is
  // deleted.
  if (bits == 1) {
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(bitmap));
    GetDIBColorTable(dc, 0, 2, colors);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  const uint32_t paletteSize = bits == 1 ? 8 : 0;
  // File header, info header and palette come before the pixels, so they start at 54, or at 62
  // with two palette entries. A 3 x 2 picture at 1 bit has 8 pixel bytes and makes a file of 70.
  const uint32_t offset = 14 + 40 + paletteSize;
  const uint64_t pixels = static_cast<uint64_t>(stride) * static_cast<uint64_t>(bm.bmHeight);
  std::string& out = cell.bmp;
  out.reserve(offset + pixels);
  // Writes the lowest byte first, as the format wants, whatever the byte order of the machine:
  // put(62, 4) appends 3E 00 00 00.
  auto put = [&out](uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  out += "BM";
  put(offset + pixels, 4);
  put(0, 4);
  put(offset, 4);
  put(40, 4);
  put(static_cast<uint32_t>(bm.bmWidth), 4);
  // The rows keep the section's direction: a negative height runs top-down.
  const int32_t height = section.dsBmih.biHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  put(static_cast<uint32_t>(height), 4);
  put(1, 2);
  put(static_cast<uint32_t>(bits), 2);
  put(0, 4);
  put(pixels, 4);
  put(2835, 4);
  put(2835, 4);
  put(bits == 1 ? 2 : 0, 4);
  put(0, 4);
  if (bits == 1) {
    for (const RGBQUAD& color : colors) {
      out += static_cast<char>(color.rgbBlue);
      out += static_cast<char>(color.rgbGreen);
      out += static_cast<char>(color.rgbRed);
      out += '\0';
    }
  }
  const auto* rows = static_cast<const char*>(bm.bmBits);
  for (int32_t y = 0; y < bm.bmHeight; ++y) {
    // The source advances by the section's own row length while only the padded .bmp row is
    // copied, so extra bytes at the end of a row stay out of the file.
    out.append(rows + static_cast<int64_t>(y) * bm.bmWidthBytes, static_cast<size_t>(stride));
  }
  cell.pictureWidth = bm.bmWidth;
  cell.pictureHeight = bm.bmHeight;
  return true;
}

// Windows-1252 bytes as UTF-8 with the characters that matter to HTML escaped.
void AppendText(std::string& out, const std::string& bytes) {
  for (char byte : bytes) {
    switch (byte) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: {
        char utf8[3];
        // One byte can grow to three: 0x80, the euro sign, becomes E2 82 AC, which is why the
        // buffer holds three. The cast keeps bytes from 0x80 up from turning negative.
        out.append(utf8, static_cast<size_t>(Cp1252ToUtf8Bytes(static_cast<unsigned char>(byte), utf8)));
      }
    }
  }
}

// The face reduced to characters that can never end its CSS string.
std::string FontFace(const std::string& face) {
  // Quotes, braces, semicolons and angle brackets are dropped, so neither the string, the style
  // attribute nor the tag can be closed from here. A face made only of such characters comes back
  // empty and Html falls back to sans-serif.
  std::string kept;
  for (char c : face) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
        c == '-' || c == '_') {
      kept += c;
    }
  }
  return kept;
}

const char* Alignment(int16_t align) {
  return align == 1 ? "center" : align == 2 ? "right" : "left";
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Three bytes make 24 bits, written as four digits of 6 bits each. The unsigned casts stop a
  // byte above 0x7F from spreading sign bits over its neighbours.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    // One or two bytes are left; the gap is filled with zero bits and '='. "Ma" gives v = 0x4D6100
    // and the digits 19, 22 and 4, hence "TWE=", while a single byte ends in "==".
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    const bool two = i + 1 < bytes.size();
    if (two) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Html(const Report& report) {
  // Works from the stored content alone and checks no stage, so a half-built report renders as far
  // as it got, still with all its tags closed, because the closing tags come from the loops and
  // not from the End calls.
  std::string out =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  AppendText(out, report.title);
  out +=
      "</title>\n<style>\n"
      "body { margin: 0; background: #ddd; }\n"
      ".page { width: 72mm; margin: 0 auto; padding: 2mm 0; background: #fff; "
      "font-family: sans-serif; font-size: 9pt; }\n"
      "table { border-collapse: collapse; margin: 0 0 1mm 0; table-layout: fixed; }\n"
      "td { white-space: pre-wrap; overflow-wrap: anywhere; vertical-align: top; "
      "padding: 0 0.5mm; }\n"
      "img { max-width: 100%; height: auto; }\n"
      ".b { border: 1px solid #000; }\n"
      "</style>\n</head>\n<body>\n<div class=\"page\">\n";
  for (const Table& table : report.tables) {
    out += "<table";
    if (table.border) out += " class=\"b\"";
    if (table.width >= 1 && table.width <= 100) {
      out += " style=\"width: " + std::to_string(table.width) + "%\"";
    }
    out += ">\n";
    for (const Row& row : table.rows) {
      out += "<tr>";
      for (const Cell& cell : row.cells) {
        std::string style;
        // A width outside the range leaves the property out, and the fixed table layout then
        // shares out the space. Pictures get no width, font or size here.
        if (!cell.picture && cell.width >= 1 && cell.width <= 100) {
          style += "width: " + std::to_string(cell.width) + "%; ";
        }
        style += "text-align: ";
        style += Alignment(cell.align);
        style += ';';
        if (!cell.picture) {
          const std::string face = FontFace(cell.font);
          style += face.empty() ? " font-family: sans-serif;"
                                : " font-family: '" + face + "', sans-serif;";
          if (cell.size > 0) style += " font-size: " + std::to_string(cell.size) + "pt;";
          if (cell.bold) style += " font-weight: bold;";
          if (cell.italic) style += " font-style: italic;";
        }
        out += "<td";
        if (cell.border) out += " class=\"b\"";
        out += " style=\"" + style + "\">";
        if (cell.picture) {
          // The picture travels inside the page as a data URI, so the file needs nothing beside
          // it.
          out += "<img alt=\"\" width=\"" + std::to_string(cell.pictureWidth) + "\" height=\"" +
                 std::to_string(cell.pictureHeight) + "\" src=\"data:image/bmp;base64," +
                 Base64(cell.bmp) + "\">";
        } else {
          AppendText(out, cell.text);
        }
        out += "</td>";
      }
      out += "</tr>\n";
    }
    out += "</table>\n";
  }
  out += "</div>\n</body>\n</html>\n";
  return out;
}

// Writes the report under a temporary name and links it to the next free number; the file's
// system path, or empty after a failure (logged).
std::string WriteReport(const std::string& html) {
  const std::string folder = DeviceRoot() + "/Printed";
  // An existing folder is the normal case from the second report on. EEXIST also comes back when
  // the name belongs to a plain file; mkstemp then fails below and the caller still gets an empty
  // path.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    LogPrintf("Unable to create %s: %s", folder.c_str(), std::strerror(errno));
    return {};
  }
  std::string temp = folder + "/.report-XXXXXX";
  // mkstemp replaces the X's in place, so temp holds the real name from here on, and it opens the
  // file readable and writable by its owner only.
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    LogPrintf("Unable to write a report in %s: %s", folder.c_str(), std::strerror(errno));
    return {};
  }
  size_t written = 0;
  while (written < html.size()) {
    // write may take only part of the data or be interrupted by a signal, so the loop carries on
    // from the bytes already accepted.
    const ssize_t n = write(fd, html.data() + written, html.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // The data is flushed before the file gets its final name, so a report under its number is a
  // complete one.
  const bool whole = written == html.size() && fsync(fd) == 0;
  // Saved at once, as close may overwrite errno before the message is logged.
  const int writeError = errno;
  close(fd);
  std::string result;
  if (!whole) {
    LogPrintf("Unable to write the report %s: %s", temp.c_str(), std::strerror(writeError));
  } else {
    for (int number = 1; number <= 9999; ++number) {
      char name[32];
      std::snprintf(name, sizeof(name), "/report-%04d.html", number);
      const std::string path = folder + name;
      // link refuses with EEXIST when the name is taken, so testing and claiming a number are one
      // step, even between processes. With 0001, 0002 and 0004 present, the report becomes 0003.
      if (link(temp.c_str(), path.c_str()) == 0) {
        result = path;
        break;
      }
      if (errno != EEXIST) {
        LogPrintf("Unable to name the report %s: %s", path.c_str(), std::strerror(errno));
        break;
      }
    }
    if (result.empty()) LogPrintf("No free report name in %s.", folder.c_str());
  }
  // Runs after success and failure alike. After a successful link this drops only the second name;
  // the file lives on under its number.
  unlink(temp.c_str());
  return result;
}

}  // namespace

HREPORTLAYOUT ReportLayoutCreate() {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.switches.failCreate) return 0;
  // Counts up before use, so the first handle is 0x52500001, and 0 stays free to mean failure.
  const HREPORTLAYOUT handle = ++state.next;
  state.reports[handle].record.calls.push_back("Create()");
  return handle;
}

void ReportLayoutBegin(HREPORTLAYOUT handle, const char16_t* title) {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  Report* report = Find(state, handle, "Begin");
  if (report == nullptr) return;
  const std::string text = Narrow(title);
  if (Expect(*report, "Begin(\"" + text + "\")", Stage::kCreated, "not first")) {
    report->title = text;
    report->stage = Stage::kBegun;
  }
}

void ReportLayoutBeginTable(HREPORTLAYOUT handle, int16_t width, bool border) {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  Report* report = Find(state, handle, "BeginTable");
  if (report == nullptr) return;
  if (Expect(*report, "BeginTable(" + std::to_string(width) + ", " + Flag(border) + ")",
             Stage::kBegun, "outside Begin and End")) {
    report->tables.push_back(Table{width, border, {}});
    report->stage = Stage::kInTable;
  }
}

void ReportLayoutBeginTableRow(HREPORTLAYOUT handle) {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  Report* report = Find(state, handle, "BeginTableRow");
  if (report == nullptr) return;
  if (Expect(*report, "BeginTableRow()", Stage::kInTable, "outside a table")) {
    // The row goes into the table opened last, which the stage check has just shown to be the open
    // one.
    report->tables.back().rows.emplace_back();
    report->stage = Stage::kInRow;
  }
}

void ReportLayoutAddTableCell(HREPORTLAYOUT handle, const char16_t* text, int16_t width,
                              int16_t align, const char16_t* font, int16_t size, bool bold,
                              bool italic, bool border) {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  Report* report = Find(state, handle, "AddTableCell");
  if (report == nullptr) return;
  Cell cell;
  cell.text = Narrow(text);
  cell.width = width;
  cell.align = align;
  cell.font = Narrow(font);
  cell.size = size;
  cell.bold = bold;
  cell.italic = italic;
  cell.border = border;
  // The line is built before the check so that a misplaced cell is still recorded with its
  // arguments, and before the move below empties the cell's strings.
  const std::string call = "AddTableCell(\"" + cell.text + "\", " + std::to_string(width) + ", " +
                           std::to_string(align) + ", \"" + cell.font + "\", " +
                           std::to_string(size) + ", " + Flag(bold) + ", " + Flag(italic) +
                           ", " + Flag(border) + ")";
  if (Expect(*report, call, Stage::kInRow, "outside a row")) {
    report->tables.back().rows.back().cells.push_back(std::move(cell));
  }
}

void ReportLayoutAddTableCellBitmap(HREPORTLAYOUT handle, HBITMAP bitmap, int16_t width,
                                    int16_t height, int16_t percent, int16_t align,
                                    bool border) {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  Report* report = Find(state, handle, "AddTableCellBitmap");
  if (report == nullptr) return;
  Cell cell;
  cell.picture = true;
  cell.align = align;
  cell.border = border;
  const bool copied = CopyPicture(bitmap, cell);
  const std::string picture = copied ? std::to_string(cell.pictureWidth) + "x" +
                                           std::to_string(cell.pictureHeight)
                                     : "no bitmap";
  const std::string call = "AddTableCellBitmap(" + picture + ", " + std::to_string(width) +
                           ", " + std::to_string(height) + ", " + std::to_string(percent) +
                           ", " + std::to_string(align) + ", " + Flag(border) + ")";
  // Order is judged before the picture, so a dead bitmap outside a row counts as one violation and
  // not two.
  if (!Expect(*report, call, Stage::kInRow, "outside a row")) return;
  if (!copied) {
    Violation(*report, call + " is no live bitmap section");
    return;
  }
  report->tables.back().rows.back().cells.push_back(std::move(cell));
}

void ReportLayoutEndTableRow(HREPORTLAYOUT handle) {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  Report* report = Find(state, handle, "EndTableRow");
  if (report == nullptr) return;
  if (Expect(*report, "EndTableRow()", Stage::kInRow, "outside a row")) {
    report->stage = Stage::kInTable;
  }
}

void ReportLayoutEndTable(HREPORTLAYOUT handle) {
  // A row still open leaves the stage at kInRow, so EndTable is refused and the table stays open;
  // End is then refused as well.
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  Report* report = Find(state, handle, "EndTable");
  if (report == nullptr) return;
  if (Expect(*report, "EndTable()", Stage::kInTable, "outside a table or inside a row")) {
    report->stage = Stage::kBegun;
  }
}

void ReportLayoutEnd(HREPORTLAYOUT handle) {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  Report* report = Find(state, handle, "End");
  if (report == nullptr) return;
  if (Expect(*report, "End()", Stage::kBegun, "without Begin or inside a table")) {
    report->stage = Stage::kEnded;
  }
}

int32_t ReportLayoutExecute(HREPORTLAYOUT handle) {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  Report* report = Find(state, handle, "Execute");
  if (report == nullptr) return kReportLayoutOrderError;
  const bool inOrder = Expect(*report, "Execute()", Stage::kEnded,
                              report->stage == Stage::kExecuted ? "again" : "before End");
  int32_t result = 0;
  // Violations are kept for the life of the report, so an early slip still fails an Execute that
  // itself comes at the right time. The order check stands before the test switches, so a forced
  // result cannot hide it.
  if (!inOrder || !report->record.violations.empty()) {
    result = kReportLayoutOrderError;
  } else if (state.switches.executeResult != 0) {
    result = state.switches.executeResult;
  } else if (state.switches.fileOutput) {
    report->record.file = WriteReport(Html(*report));
    if (report->record.file.empty()) result = kReportLayoutOutputError;
  }
  // Even a failed run in order uses up the report: a second Execute is answered with the order
  // error. An Execute before End leaves the stage alone, so End can still follow.
  if (report->stage == Stage::kEnded) report->stage = Stage::kExecuted;
  report->record.executeResult = result;
  state.lastExecuted = report->record;
  state.lastExecutedHandle = handle;
  return result;
}

void ReportLayoutDestroy(HREPORTLAYOUT handle) {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  Report* report = Find(state, handle, "Destroy");
  if (report == nullptr) return;
  report->record.calls.push_back("Destroy()");
  // Refreshes the kept copy so that it includes the Destroy line. This must come before the erase,
  // which ends the life of what report points to.
  if (handle == state.lastExecutedHandle) state.lastExecuted = report->record;
  state.reports.erase(handle);
}

ReportLayoutRecord ReportLayoutRecordOf(HREPORTLAYOUT handle) {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Looks the handle up directly and not through Find, so asking about a dead handle is not
  // counted as a stray call.
  auto found = state.reports.find(handle);
  if (found != state.reports.end()) return found->second.record;
  if (handle != 0 && handle == state.lastExecutedHandle) return state.lastExecuted;
  return {};
}

ReportLayoutRecord LastExecutedReportLayout() {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.lastExecuted;
}

int64_t StrayReportLayoutCalls() {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.stray;
}

void SetReportLayoutSwitches(const ReportLayoutSwitches& switches) {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Replaces all switches at once, for the whole process; a field the caller leaves at its default
  // is reset by this.
  state.switches = switches;
}

std::string ReportLayoutHtml(HREPORTLAYOUT handle) {
  KitState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto found = state.reports.find(handle);
  return found == state.reports.end() ? std::string() : Html(found->second);
}

}  // namespace plat
