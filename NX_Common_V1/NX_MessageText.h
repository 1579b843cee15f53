// The message-text table: message ids (such as "ERR_DB_LOCK") with texts that carry named
// placeholders of the form {name=format}, e.g. "{user=%s}" or "0x{hr=%08x}". Statuses of
// user-facing failures carry the id beside the formatted text.
//
// The process-wide table holds the shared rows of every program from its first use (the
// desktop build adds its four QuickBooks rows after the first row); programs add their own rows
// with MessageTextAdd during start-up. Reading and adding are safe from any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "NX_Common_V1/NX_String.h"

constexpr int32_t NX_LANGUAGE_ENGLISH_US = 1033;

// One named argument of a message: a name with an integer or a text.
class NX_MsgArg {
 public:
  NX_MsgArg(const char* name, int32_t value) : m_name(name), m_integer(value) {}
  NX_MsgArg(const char* name, uint32_t value) : m_name(name), m_integer(value) {}
  NX_MsgArg(const char* name, int64_t value) : m_name(name), m_integer(value), m_wide(true) {}
  NX_MsgArg(const char* name, const char* text) : m_name(name), m_text(text), m_isText(true) {}
  NX_MsgArg(const char* name, const NX_String& text)
      : m_name(name), m_text(text.c_str()), m_isText(true) {}

  const char* Name() const { return m_name; }
  // The argument formatted by a placeholder's printf format.
  NX_String Format(const char* format) const;

 private:
  const char* m_name;
  int64_t m_integer = 0;
  const char* m_text = nullptr;
  bool m_isText = false;
  bool m_wide = false;  // an integer wider than 32 bits
};

using NX_MsgArgs = std::initializer_list<NX_MsgArg>;

struct NX_MessageRow {
  int32_t languageId;
  const char* messageId;
  const char* text;  // null: a row without text
};

class NX_MessageTable {
 public:
  void Add(int32_t languageId, const char* messageId, const char* text);
  void Format(NX_String& out, const char* messageId, NX_MsgArgs args) const;
  int32_t Count() const;
  NX_MessageRow RowAt(int32_t index) const;

 private:
  mutable std::mutex m_mutex;
  std::vector<NX_MessageRow> m_rows;  // the texts are static
};

// The process-wide table, holding the shared rows.
NX_MessageTable& MessageTextTable();

// Appends a row to the process-wide table; the texts must live as long as the process.
void MessageTextAdd(int32_t languageId, const char* messageId, const char* text);

// Formats a message: the line "MsgId: " with the id (an id beginning "ERR_" shown with "MSG_" in
// its place), a blank line, then the row's text with its placeholders filled from the
// arguments. An id without a row gives "Text detail for message:\n  <id>\nwas not found.".
void MessageTextFormat(NX_String& out, const char* messageId, NX_MsgArgs args = {});

// The text of one placeholder: the first argument of that name (case-sensitive) formatted by
// the placeholder's format; "(unknown)" when there is none.
NX_String MessageTextArg(NX_MsgArgs args, const char* name, const char* format);

// The shared rows in registration order, for the build at hand (30 in the handheld build, 34
// in desktop builds).
const std::vector<NX_MessageRow>& MessageTextSharedRows();
