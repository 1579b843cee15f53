/*
 * Turns a message id and named arguments into the text shown to the user. The process-wide table
 * is filled with the shared rows on first use; a lookup finds the row by id, copies its text and
 * replaces each placeholder with the argument of that name. Each argument takes its placeholder's
 * printf format apart and rebuilds it with a length modifier that fits the stored value, so a text
 * from the table is not handed to printf as it stands. One mutex guards the rows, while the
 * formatting of a found text runs outside it.
 */
#include "NX_Common_V1/NX_MessageText.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Bounds the padding a format can ask for; a fifth digit makes the whole format unusable.
constexpr int kMaxFieldDigits = 4;  // widths and precisions up to 9999

// A placeholder's printf format, taken apart: literal text around exactly one conversion
// %[flags][width][.precision][length]conversion. Anything else is not a usable format.
struct PlaceholderFormat {
  // Set last in ParseFormat: after an early return the other members may be half filled and must
  // not be used.
  bool valid = false;
  std::string prefix;
  std::string spec;  // '%', flags, width and precision, without length and conversion
  char conversion = 0;
  std::string suffix;
};

// Appends literal text, turning "%%" into "%"; false for any other '%'.
bool AppendLiteral(std::string& out, const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p) {
    if (*p == '%') {
      // Compares with end, not with a terminator, because the prefix stops in the middle of the
      // format string.
      if (p + 1 >= end || p[1] != '%') return false;
      ++p;
    }
    out += *p;
  }
  return true;
}

// Splits "0x%08x" into prefix "0x", spec "%08", conversion 'x' and an empty suffix. A '*' width is
// refused, since it would make printf read an argument that is not passed.
PlaceholderFormat ParseFormat(const char* format) {
  PlaceholderFormat result;
  const char* end = format + std::strlen(format);
  const char* start = format;
  // Steps over "%%" as a pair, so its second '%' is not mistaken for the start of a conversion.
  while (start < end && !(start[0] == '%' && (start + 1 >= end || start[1] != '%'))) {
    start += (start[0] == '%') ? 2 : 1;
  }
  if (start >= end || !AppendLiteral(result.prefix, format, start)) return result;
  const char* p = start + 1;
  while (p < end && std::strchr("-+ #0", *p)) ++p;
  for (int digits = 0; p < end && *p >= '0' && *p <= '9'; ++p) {
    if (++digits > kMaxFieldDigits) return result;
  }
  if (p < end && *p == '.') {
    ++p;
    for (int digits = 0; p < end && *p >= '0' && *p <= '9'; ++p) {
      if (++digits > kMaxFieldDigits) return result;
    }
  }
  // Taken before the length modifiers are skipped: "%ld" leaves the spec "%", and
  // NX_MsgArg::Format adds the length it needs.
  result.spec.assign(start, p);
  while (p < end && std::strchr("hlqjzt", *p)) ++p;  // length modifiers: replaced below
  // Limits conversions to those NX_MsgArg::Format can supply a value for; 'n', which writes
  // through a pointer, is among those refused.
  if (p >= end || !std::strchr("diouxXcs", *p)) return result;
  result.conversion = *p++;
  // A second conversion, as in "%d %d", fails here and makes the format invalid, because only one
  // value is passed.
  if (!AppendLiteral(result.suffix, p, end)) return result;
  result.valid = true;
  return result;
}

// printf into a string; the format is built here from a validated placeholder format.
template <class T>
std::string FormatOne(const std::string& format, T value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The first call only measures. The count leaves out the terminator, so the buffer gets one byte
  // more and is cut back afterwards. Type T must match the conversion and length in the format.
  int n = std::snprintf(nullptr, 0, format.c_str(), value);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format.c_str(), value);
#pragma GCC diagnostic pop
  out.resize(static_cast<size_t>(n));
  return out;
}

void FormatNotFound(NX_String& out, const char* messageId) {
  out.Format("Text detail for message:\n  %s\nwas not found.", messageId);
}

}  // namespace

NX_String NX_MsgArg::Format(const char* format) const {
  PlaceholderFormat parsed = ParseFormat(format ? format : "");
  const char* text = m_text ? m_text : "";
  // An absent or unusable format, as for "{rec}", still shows the value: a text unchanged, an
  // integer in plain decimal.
  if (!parsed.valid) {
    return m_isText ? NX_String(text) : FormatString("%lld", static_cast<long long>(m_integer));
  }
  std::string body;
  const char c = parsed.conversion;
  if (c == 's') {
    std::string decimal = std::to_string(m_integer);
    // An integer under %s is padded like a text: 42 with "%5s" gives three spaces and "42".
    body = FormatOne(parsed.spec + "s", m_isText ? text : decimal.c_str());
  } else if (m_isText) {
    body = text;  // a text for a number: shown as it is
  } else if (c == 'c') {
    body = FormatOne(parsed.spec + "c", static_cast<int>(static_cast<unsigned char>(m_integer)));
  } else if (c == 'd' || c == 'i') {
    // The stored integer has 64 bits on every path, so "ll" and the cast must stay together.
    body = FormatOne(parsed.spec + "ll" + c, static_cast<long long>(m_integer));
  } else {
    // Unsigned forms of 32-bit arguments show their 32-bit pattern (0x{hr=%08x}).
    unsigned long long value = m_wide ? static_cast<unsigned long long>(m_integer)
                                      : static_cast<uint32_t>(m_integer);
    // An int32_t of -2147467259 with "%08x" gives 80004005; sign-extended to 64 bits it would show
    // ffffffff80004005.
    body = FormatOne(parsed.spec + "ll" + c, value);
  }
  std::string all = parsed.prefix + body + parsed.suffix;
  return NX_String(all.c_str(), static_cast<int32_t>(all.size()));
}

void NX_MessageTable::Add(int32_t languageId, const char* messageId, const char* text) {
  // Stores the pointers, not copies. A null id becomes "" because Format compares ids with strcmp;
  // a null text stays null.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_rows.push_back({languageId, messageId ? messageId : "", text});
}

int32_t NX_MessageTable::Count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int32_t>(m_rows.size());
}

NX_MessageRow NX_MessageTable::RowAt(int32_t index) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A bad index yields an empty row. Rows are returned by value, since a later Add may move the
  // vector's storage.
  if (!NX_VERIFY(index >= 0 && index < static_cast<int32_t>(m_rows.size()))) {
    return {0, "", nullptr};
  }
  return m_rows[static_cast<size_t>(index)];
}

void NX_MessageTable::Format(NX_String& out, const char* messageId, NX_MsgArgs args) const {
  if (messageId == nullptr) messageId = "";
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_rows.empty()) {
    FormatNotFound(out, messageId);
    return;
  }
  const NX_MessageRow* row = nullptr;
  for (const NX_MessageRow& candidate : m_rows) {
    if (std::strcmp(candidate.messageId, messageId) == 0) {
      row = &candidate;
      break;
    }
  }
  if (row == nullptr) {
    FormatNotFound(out, messageId);
    return;
  }
  // Copied while the lock is held: once it is released, another thread's Add may reallocate the
  // vector and leave row dangling.
  const char* text = row->text;
  lock.unlock();  // rows are never removed and their texts are static

  if (std::strncmp(messageId, "ERR_", 4) == 0) {
    out.Format("MsgId: MSG_%s", messageId + 4);
  } else {
    out.Format("MsgId: %s", messageId);
  }
  out += "\n\n";
  // A row without text still gives the id line and the blank line.
  if (text == nullptr) return;

  const char* p = text;
  while (*p) {
    const char* open = std::strchr(p, '{');
    if (open == nullptr) {
      out += p;
      break;
    }
    out += NX_String(p, static_cast<int32_t>(open - p));
    const char* close = std::strchr(open, '}');
    if (close == nullptr) break;  // an unfinished placeholder at the end is dropped
    // The search stops at the closing brace, so an '=' later in the text is not taken for this
    // placeholder's. "{user=%s}" gives name "user" and format "%s"; "{user}" gives an empty
    // format.
    const char* equals = static_cast<const char*>(std::memchr(open, '=', close - open));
    std::string name(open + 1, equals ? equals : close);
    std::string format = equals ? std::string(equals + 1, close) : std::string();
    // The inserted text is not scanned again, so braces inside an argument's value appear as they
    // are.
    out += MessageTextArg(args, name.c_str(), format.c_str());
    p = close + 1;
  }
}

NX_MessageTable& MessageTextTable() {
  // Never deleted, so code running during process exit can still format messages. The shared rows
  // go in first and therefore win over a program's row with the same id.
  static NX_MessageTable* table = [] {
    auto* created = new NX_MessageTable;  // lives as long as the process
    for (const NX_MessageRow& row : MessageTextSharedRows()) {
      created->Add(row.languageId, row.messageId, row.text);
    }
    return created;
  }();
  return *table;
}

void MessageTextAdd(int32_t languageId, const char* messageId, const char* text) {
  MessageTextTable().Add(languageId, messageId, text);
}

void MessageTextFormat(NX_String& out, const char* messageId, NX_MsgArgs args) {
  MessageTextTable().Format(out, messageId, args);
}

NX_String MessageTextArg(NX_MsgArgs args, const char* name, const char* format) {
  for (const NX_MsgArg& arg : args) {
    // The argument may only point at the caller's text, so formatting has to happen while that
    // text is alive.
    if (arg.Name() != nullptr && std::strcmp(arg.Name(), name) == 0) return arg.Format(format);
  }
  return NX_String("(unknown)");
}
