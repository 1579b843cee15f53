// Parsing XML text into a Document with expat. The tree grows as the handlers run: a start tag
// adds an element below the current one, character data (white space between child elements
// included) is collected for the current element and stored into it at its end tag, which
// then climbs back to the parent (after telling a watcher, which may drop the element). Text
// arrives as UTF-8 and is stored as 8-bit text, or as it came in a document that holds UTF-8.
//
// expat is set up for outside input (NX_XmlExpat.h).
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "NX_Common_V1/NX_Charset.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Xml.h"
#include "NX_Common_V1/desktop/NX_XmlExpat.h"

namespace {

// Distinct names kept for sharing; a document with more names than this converts the rest
// each time they occur.
constexpr size_t kMaxCachedNames = 4096;

unsigned long HashSalt() {
  static const unsigned long salt = [] {
    std::random_device device;
    return (static_cast<unsigned long>(device()) << 16) ^ device();
  }();
  return salt;
}

struct StringViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

struct ParseContext {
  Document* document = nullptr;
  XML_Parser parser = nullptr;
  Element* current = nullptr;
  // The character data of each open element, by depth, stored into the element in one piece
  // at its end tag; the buffers are kept for the next elements at the same depth.
  std::vector<std::string> texts;
  // Whether the text of the open element at each depth lost characters in the 8-bit form.
  std::vector<bool> lost;
  size_t depth = 0;
  // Element and attribute names by their UTF-8 form, so that repeated names share a buffer.
  std::unordered_map<std::string, NX_String, StringViewHash, std::equal_to<>> names;
  std::vector<char> scratch;
  std::vector<NX_XmlAttribute> attributes;
  // False when the document holds UTF-8: the text is stored as it came.
  bool toCp1252 = true;
  // Told of each element as it starts and ends; set when it stopped the parse.
  NX_XmlParseWatcher* watcher = nullptr;
  bool stopped = false;

  // The stored form of UTF-8 text, NUL-terminated, in the scratch buffer.
  const char* Convert(const char* utf8, size_t length) {
    scratch.resize(length + 1);
    int32_t n = static_cast<int32_t>(length);
    if (toCp1252) {
      n = Utf8ToCp1252(utf8, n, scratch.data());
    } else {
      std::memcpy(scratch.data(), utf8, length);
    }
    scratch[static_cast<size_t>(n)] = '\0';
    return scratch.data();
  }

  NX_String Name(const char* utf8) {
    std::string_view key(utf8);
    auto found = names.find(key);
    if (found != names.end()) return found->second;
    NX_String name(Convert(utf8, key.size()));
    if (names.size() < kMaxCachedNames) names.emplace(std::string(key), name);
    return name;
  }

  void AppendText(const char* utf8, size_t length) {
    std::string& text = texts[depth - 1];
    if (!toCp1252) {
      text.append(utf8, length);
      return;
    }
    size_t used = text.size();
    text.resize(used + length);  // the 8-bit form is never longer
    bool lostHere = false;
    int32_t n = Utf8ToCp1252(utf8, static_cast<int32_t>(length), text.data() + used, &lostHere);
    text.resize(used + static_cast<size_t>(n));
    if (lostHere) lost[depth - 1] = true;
  }

  // Stores the collected text into the current element and climbs to its parent; with tell
  // set, the watcher hears of the element first and may drop it.
  void CloseCurrent(bool tell = false) {
    std::string& text = texts[depth - 1];
    if (!text.empty()) {
      current->SetText(NX_String(text.c_str(), static_cast<int32_t>(text.size())));
      text.clear();
    }
    if (lost[depth - 1]) {
      current->SetTextLost(true);
      lost[depth - 1] = false;
    }
    Element* closed = current;
    current = current->Parent();
    NX_XmlParseWatcher::Next next = NX_XmlParseWatcher::Next::kGoOn;
    // expat may still report an end tag after a stop.
    if (tell && watcher && !stopped) {
      next = watcher->Ended(*closed, static_cast<int32_t>(depth));
    }
    --depth;
    if (next == NX_XmlParseWatcher::Next::kDrop && current != nullptr) {
      delete current->RemoveChild(closed);
    } else if (next == NX_XmlParseWatcher::Next::kStop) {
      Stop();
    }
  }

  void Stop() {
    if (stopped) return;
    stopped = true;
    XML_StopParser(parser, XML_FALSE);
  }
};

void XMLCALL OnStartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  ParseContext& context = *static_cast<ParseContext*>(data);
  Element* element = new Element(context.Name(name));
  element->SetPosition(static_cast<int32_t>(XML_GetCurrentLineNumber(context.parser)),
                       static_cast<int32_t>(XML_GetCurrentColumnNumber(context.parser)));
  if (attributes[0] != nullptr) {
    for (const XML_Char** pair = attributes; pair[0] != nullptr; pair += 2) {
      NX_String attributeName = context.Name(pair[0]);
      context.attributes.push_back(
          {attributeName, NX_String(context.Convert(pair[1], std::strlen(pair[1])))});
    }
    element->SetAttributes(context.attributes.data(),
                           static_cast<int32_t>(context.attributes.size()),
                           context.document->RepeatedAttributes());
    context.attributes.clear();
  }
  if (context.current != nullptr) {
    context.current->AddChild(element);
  } else {
    context.document->SetRoot(element);
  }
  context.current = element;
  if (++context.depth > context.texts.size()) {
    context.texts.emplace_back();
    context.lost.push_back(false);
  }
  if (context.watcher && !context.stopped &&
      context.watcher->Started(*element, static_cast<int32_t>(context.depth)) ==
          NX_XmlParseWatcher::Next::kStop) {
    context.Stop();
  }
}

void XMLCALL OnEndElement(void* data, const XML_Char* name) {
  ParseContext& context = *static_cast<ParseContext*>(data);
  if (context.current != nullptr) context.CloseCurrent(true);
}

void XMLCALL OnCharacterData(void* data, const XML_Char* text, int length) {
  ParseContext& context = *static_cast<ParseContext*>(data);
  if (context.current == nullptr || length <= 0) return;
  context.AppendText(text, static_cast<size_t>(length));
}

}  // namespace

NX_XmlParserPtr NX_NewXmlParser() {
  NX_XmlParserPtr parser(XML_ParserCreate(nullptr));
  if (!parser) {
    NX_Status::ThreadStatus().SetDescription("Not enough memory for XML parser");
    return parser;
  }
  XML_SetHashSalt(parser.get(), HashSalt());
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  return parser;
}

void NX_FailXmlParse(XML_Parser parser) {
  NX_Status::ThreadStatus().SetDescriptionF("XML Parser error on line %d : %s",
                                            static_cast<int>(XML_GetCurrentLineNumber(parser)),
                                            XML_ErrorString(XML_GetErrorCode(parser)));
}

Document::Document(const char* text, int32_t length) {
  Parse(text, length);
}

bool Document::Parse(const char* text, int32_t length, NX_XmlParseWatcher* watcher) {
  SetRoot(nullptr);
  if (text == nullptr) {
    text = "";
    length = 0;
  } else if (length < 0) {
    size_t n = std::strlen(text);
    length = n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
  }
  NX_XmlParserPtr parser = NX_NewXmlParser();
  if (!parser) return false;
  ParseContext context;
  context.document = this;
  context.parser = parser.get();
  context.toCp1252 = m_textForm == NX_XmlTextForm::kCp1252;
  context.watcher = watcher;
  XML_SetUserData(parser.get(), &context);
  XML_SetElementHandler(parser.get(), OnStartElement, OnEndElement);
  XML_SetCharacterDataHandler(parser.get(), OnCharacterData);
  // expat copies what it is given into a buffer of its own: pieces keep that buffer small.
  constexpr int32_t kPiece = 256 * 1024;
  XML_Status parsed = XML_STATUS_OK;
  do {
    const int32_t piece = length < kPiece ? length : kPiece;
    parsed = XML_Parse(parser.get(), text, piece, piece == length ? 1 : 0);
    text += piece;
    length -= piece;
  } while (parsed != XML_STATUS_ERROR && length > 0);
  if (parsed == XML_STATUS_ERROR) {
    // The elements still open keep the text they had received.
    while (context.current != nullptr) context.CloseCurrent();
    if (!context.stopped) NX_FailXmlParse(parser.get());
    return false;
  }
  return true;
}

bool Document::LoadFile(const NX_Path& path) {
  SetRoot(nullptr);
  NX_Status& status = NX_Status::ThreadStatus();
  status.Reset();
  NX_File file(path, "rb");
  if (!file.Open(status)) return false;
  // Read in pieces up to the end, so a file that changes meanwhile is still read whole.
  std::vector<char> text;
  constexpr int32_t kPiece = 1 << 16;
  for (;;) {
    size_t used = text.size();
    if (used > static_cast<size_t>(INT32_MAX - kPiece)) {
      status.SetDescription("Document::LoadFile(): the file '" + path.ToString() +
                            "' is too large.");
      return false;
    }
    text.resize(used + kPiece);
    int32_t n = file.Read(status, text.data() + used, kPiece);
    if (status.Failed()) return false;
    text.resize(used + static_cast<size_t>(n > 0 ? n : 0));
    if (n <= 0) break;
  }
  return Parse(text.data(), static_cast<int32_t>(text.size()));
}
