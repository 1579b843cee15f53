// Writing a Document as XML text (UTF-8). One walk serves both the length and the writing, so
// the text always fills its buffer exactly.
//
// Per element, indent starting at 0 for the root and growing by 3 per level: in the pretty
// form a line break and indent blanks before every element but the root; '<', the name and
// each attribute as  name="value"  then '>'; the children; in the pretty form a line break
// and indent blanks before the end tag of an element with children; the text only when there
// are no children; "</", the name, '>'.
//
// WritePretty gives the same pretty text straight from parse events, without the tree.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "NX_Common_V1/NX_Charset.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Xml.h"
#include "NX_Common_V1/desktop/NX_XmlExpat.h"

namespace {

constexpr int32_t kIndentStep = 3;

// Counts the bytes that a CopySink would write.
class CountSink {
 public:
  void Put(char) { ++m_count; }
  void Put(const char*, size_t count) { m_count += static_cast<int64_t>(count); }
  void Blanks(int32_t count) { m_count += count; }
  int64_t Count() const { return m_count; }

 private:
  int64_t m_count = 0;
};

class CopySink {
 public:
  explicit CopySink(char* out) : m_p(out) {}
  void Put(char c) { *m_p++ = c; }
  void Put(const char* bytes, size_t count) {
    std::memcpy(m_p, bytes, count);
    m_p += count;
  }
  void Blanks(int32_t count) {
    std::memset(m_p, ' ', static_cast<size_t>(count));
    m_p += count;
  }
  char* End() const { return m_p; }

 private:
  char* m_p;
};

const char* EntityFor(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '\'':
      return "&apos;";
    case '"':
      return "&quot;";
    default:
      return nullptr;
  }
}

// Stored text as UTF-8 (8-bit text converted, UTF-8 as it is), with entities for the five
// special characters when asked.
// Appends to a text.
class StringSink {
 public:
  explicit StringSink(std::string& out) : m_out(out) {}
  void Put(char c) { m_out.push_back(c); }
  void Put(const char* bytes, size_t count) { m_out.append(bytes, count); }
  void Blanks(int32_t count) { m_out.append(static_cast<size_t>(count), ' '); }

 private:
  std::string& m_out;
};

template <class Sink>
void PutText(Sink& sink, std::string_view text, bool entities, bool utf8) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    // A run of plain ASCII (or of UTF-8) goes out in one piece.
    const char* run = p;
    while (p < end && (utf8 || static_cast<unsigned char>(*p) < 0x80) &&
           (!entities || EntityFor(*p) == nullptr)) {
      ++p;
    }
    if (p > run) sink.Put(run, static_cast<size_t>(p - run));
    if (p == end) break;
    const char* entity = entities ? EntityFor(*p) : nullptr;
    if (entity != nullptr) {
      sink.Put(entity, std::strlen(entity));
    } else {
      char bytes[3];
      sink.Put(bytes,
               static_cast<size_t>(Cp1252ToUtf8Bytes(static_cast<unsigned char>(*p), bytes)));
    }
    ++p;
  }
}

template <class Sink>
void PutText(Sink& sink, const NX_String& text, bool entities, bool utf8) {
  PutText(sink, std::string_view(text.c_str(), static_cast<size_t>(text.GetLength())), entities,
          utf8);
}

template <class Sink>
void LineBreak(Sink& sink, int32_t indent) {
  sink.Put("\r\n", 2);
  sink.Blanks(indent);
}

template <class Sink>
void PutEndTag(Sink& sink, const Element& element, bool utf8) {
  sink.Put("</", 2);
  PutText(sink, element.Name(), false, utf8);
  sink.Put('>');
}

template <class Sink>
void PutTree(Sink& sink, const Element& root, bool pretty, bool utf8) {
  const Element* e = &root;
  int32_t indent = 0;
  for (;;) {
    if (pretty && indent > 0) LineBreak(sink, indent);
    sink.Put('<');
    PutText(sink, e->Name(), false, utf8);
    for (int32_t i = 0; i < e->AttributeCount(); ++i) {
      const NX_XmlAttribute& attribute = e->AttributeAt(i);
      sink.Put(' ');
      PutText(sink, attribute.name, false, utf8);
      sink.Put("=\"", 2);
      PutText(sink, attribute.value, true, utf8);
      sink.Put('"');
    }
    sink.Put('>');
    if (e->FirstChild() != nullptr) {
      e = e->FirstChild();
      indent += kIndentStep;
      continue;
    }
    PutText(sink, e->Text(), true, utf8);
    PutEndTag(sink, *e, utf8);
    // Close every element whose last child this was, up to one with a next sibling.
    for (;;) {
      if (e == &root) return;
      if (e->NextSibling() != nullptr) {
        e = e->NextSibling();
        break;
      }
      e = e->Parent();
      indent -= kIndentStep;
      if (pretty) LineBreak(sink, indent);
      PutEndTag(sink, *e, utf8);
    }
  }
}

// The pretty text of a UTF-8 text as its parse events arrive, handed to the sink in pieces of
// about kPieceBytes. An element's start tag is written at once; its text is held until its end
// tag and dropped when a child starts, since only an element without children shows its text.
class PrettyWriter {
 public:
  static constexpr size_t kPieceBytes = 64 * 1024;

  PrettyWriter(NX_XmlTextSink& sink, XML_Parser parser)
      : m_sink(sink), m_parser(parser), m_out(m_piece) {
    m_piece.reserve(kPieceBytes + 4096);
  }

  // Hands over what is left; false when the sink refused a piece.
  bool Finish() { return Flush(); }
  bool Refused() const { return m_refused; }

  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<PrettyWriter*>(data)->Start(name, attributes);
  }
  static void XMLCALL OnEnd(void* data, const XML_Char* name) {
    static_cast<PrettyWriter*>(data)->End(name);
  }
  static void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    PrettyWriter& w = *static_cast<PrettyWriter*>(data);
    if (!w.m_hasChildren.empty() && !w.m_hasChildren.back() && length > 0) {
      w.m_text.append(text, static_cast<size_t>(length));
    }
  }

 private:
  void Start(const XML_Char* name, const XML_Char** attributes) {
    const int32_t depth = static_cast<int32_t>(m_hasChildren.size());
    if (depth > 0) {
      m_hasChildren.back() = true;
      LineBreak(m_out, depth * kIndentStep);
    }
    m_out.Put('<');
    m_out.Put(name, std::strlen(name));
    for (const XML_Char** pair = attributes; pair[0] != nullptr; pair += 2) {
      m_out.Put(' ');
      m_out.Put(pair[0], std::strlen(pair[0]));
      m_out.Put("=\"", 2);
      m_value.assign(pair[1]);
      m_sink.Filter(m_value);
      PutText(m_out, m_value, true, true);
      m_out.Put('"');
    }
    m_out.Put('>');
    m_hasChildren.push_back(false);
    m_text.clear();
  }

  void End(const XML_Char* name) {
    const bool children = m_hasChildren.back();
    m_hasChildren.pop_back();
    if (children) {
      LineBreak(m_out, static_cast<int32_t>(m_hasChildren.size()) * kIndentStep);
    } else {
      m_sink.Filter(m_text);
      PutText(m_out, m_text, true, true);
    }
    m_text.clear();
    m_out.Put("</", 2);
    m_out.Put(name, std::strlen(name));
    m_out.Put('>');
    if (m_piece.size() >= kPieceBytes && !Flush()) XML_StopParser(m_parser, XML_FALSE);
  }

  bool Flush() {
    if (!m_refused && !m_piece.empty() && !m_sink.Put(m_piece)) m_refused = true;
    m_piece.clear();
    return !m_refused;
  }

  NX_XmlTextSink& m_sink;
  XML_Parser m_parser;
  std::string m_piece;
  StringSink m_out;
  std::vector<bool> m_hasChildren;
  std::string m_text;
  std::string m_value;
  bool m_refused = false;
};

}  // namespace

bool Document::WritePretty(std::string_view text, NX_XmlTextSink& sink) {
  NX_XmlParserPtr parser = NX_NewXmlParser();
  if (!parser) return false;
  PrettyWriter writer(sink, parser.get());
  XML_SetUserData(parser.get(), &writer);
  XML_SetElementHandler(parser.get(), PrettyWriter::OnStart, PrettyWriter::OnEnd);
  XML_SetCharacterDataHandler(parser.get(), PrettyWriter::OnText);
  // expat copies what it is given into a buffer of its own: pieces keep that buffer small.
  constexpr size_t kInputPiece = 256 * 1024;
  bool parsed = true;
  do {
    const size_t piece = text.size() < kInputPiece ? text.size() : kInputPiece;
    const bool last = piece == text.size();
    parsed = XML_Parse(parser.get(), text.data(), static_cast<int>(piece), last ? 1 : 0) !=
             XML_STATUS_ERROR;
    text.remove_prefix(piece);
  } while (parsed && !text.empty());
  if (writer.Refused() || !writer.Finish()) {
    NX_Status::ThreadStatus().SetDescription("Document::WritePretty(): the text was not taken.");
    return false;
  }
  if (!parsed) NX_FailXmlParse(parser.get());
  return parsed;
}

void Element::AppendXml(std::string& out, NX_XmlTextForm form) const {
  StringSink sink(out);
  PutTree(sink, *this, false, form == NX_XmlTextForm::kUtf8);
}

int32_t Document::TextLength(bool pretty) const {
  if (Root() == nullptr) return 0;
  CountSink sink;
  PutTree(sink, *Root(), pretty, m_textForm == NX_XmlTextForm::kUtf8);
  return sink.Count() < INT32_MAX ? static_cast<int32_t>(sink.Count()) : -1;
}

void Document::WriteText(char* out, bool pretty) const {
  CopySink sink(out);
  if (Root() != nullptr) PutTree(sink, *Root(), pretty, m_textForm == NX_XmlTextForm::kUtf8);
  *sink.End() = '\0';
}

bool Document::Write(NX_Buffer& buffer, bool pretty) const {
  buffer.SetLength(0);
  if (Root() == nullptr) return true;
  int32_t length = TextLength(pretty);
  if (length < 0) {
    NX_Status::ThreadStatus().SetDescription("Document::Write(): the text is too long.");
    return false;
  }
  if (!buffer.Reserve(length + 1, false)) {
    NX_Status::ThreadStatus().SetDescription("Document::Write(): out of memory.");
    return false;
  }
  WriteText(reinterpret_cast<char*>(buffer.Data()), pretty);
  buffer.SetLength(length);
  return true;
}
