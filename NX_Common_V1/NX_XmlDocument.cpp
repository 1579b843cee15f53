// Document: the root, its searches and the serialised form, written and read. The reader
// trusts nothing of the bytes it is given: every read is checked against the end, every count
// against what the remaining bytes could hold, and the nesting against kMaxSerializedDepth.
#include <cstdint>
#include <cstring>
#include <vector>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Xml.h"

namespace {

constexpr char kSerializeTag[] = "Serialized_XmlDoc";
// The fewest bytes an attribute (two NULs) and an element (the NULs of its name and text and
// its two counts) take in the serialised form.
constexpr int32_t kMinAttributeBytes = 2;
constexpr int32_t kMinElementBytes = 1 + 4 + 1 + 4;

class Reader {
 public:
  Reader(const uint8_t* bytes, int32_t length) : m_p(bytes), m_end(bytes + length) {}

  bool Failed() const { return !m_error.IsEmpty(); }
  const NX_String& Error() const { return m_error; }
  int32_t Remaining() const { return static_cast<int32_t>(m_end - m_p); }

  void Fail(const char* what) {
    if (!Failed()) m_error.Format("Document::SerializeIn(): %s.", what);
  }

  bool ReadString(NX_String& out) {
    if (Failed()) return false;
    const void* nul = std::memchr(m_p, 0, static_cast<size_t>(m_end - m_p));
    if (nul == nullptr) {
      Fail("a text has no terminating NUL before the end of the data");
      return false;
    }
    int32_t length = static_cast<int32_t>(static_cast<const uint8_t*>(nul) - m_p);
    out.AssignN(reinterpret_cast<const char*>(m_p), length);
    m_p += length + 1;
    return true;
  }

  bool ReadU32(uint32_t& out) {
    if (Failed()) return false;
    if (m_end - m_p < 4) {
      Fail("the data ends inside a number");
      return false;
    }
    out = (static_cast<uint32_t>(m_p[0]) << 24) | (static_cast<uint32_t>(m_p[1]) << 16) |
          (static_cast<uint32_t>(m_p[2]) << 8) | static_cast<uint32_t>(m_p[3]);
    m_p += 4;
    return true;
  }

  // A count of items of at least itemBytes each, checked against the remaining bytes.
  bool ReadCount(int32_t itemBytes, const char* what, int32_t& out) {
    uint32_t count = 0;
    if (!ReadU32(count)) return false;
    if (count > static_cast<uint32_t>(Remaining() / itemBytes)) {
      NX_String text;
      text.Format("%s count %lu is larger than the remaining %ld bytes can hold", what,
                  static_cast<unsigned long>(count), static_cast<long>(Remaining()));
      Fail(text.c_str());
      return false;
    }
    out = static_cast<int32_t>(count);
    return true;
  }

 private:
  const uint8_t* m_p;
  const uint8_t* m_end;
  NX_String m_error;
};

// Reads one element's own part (name, attributes, text) and answers its child count.
bool ReadElementHead(Reader& reader, Element& element, std::vector<NX_XmlAttribute>& scratch,
                     NX_XmlRepeatedAttribute repeated, int32_t& childCount) {
  NX_String name;
  int32_t attributeCount = 0;
  if (!reader.ReadString(name)) return false;
  if (!reader.ReadCount(kMinAttributeBytes, "attribute", attributeCount)) return false;
  element.SetName(name);
  scratch.resize(static_cast<size_t>(attributeCount));
  for (NX_XmlAttribute& attribute : scratch) {
    if (!reader.ReadString(attribute.name) || !reader.ReadString(attribute.value)) return false;
  }
  element.SetAttributes(scratch.data(), attributeCount, repeated);
  scratch.clear();
  NX_String text;
  if (!reader.ReadString(text)) return false;
  element.SetText(text);
  return reader.ReadCount(kMinElementBytes, "child", childCount);
}

// Reads a whole element tree; the levels still waiting for children are kept on an explicit
// stack bounded by the maximum depth.
bool ReadTree(Reader& reader, Element& root, NX_XmlRepeatedAttribute repeated) {
  struct Level {
    Element* element;
    int32_t childrenLeft;
  };
  std::vector<Level> levels;
  std::vector<NX_XmlAttribute> scratch;
  int32_t childCount = 0;
  if (!ReadElementHead(reader, root, scratch, repeated, childCount)) return false;
  levels.push_back({&root, childCount});
  while (!levels.empty()) {
    Level& top = levels.back();
    if (top.childrenLeft == 0) {
      levels.pop_back();
      continue;
    }
    --top.childrenLeft;
    if (static_cast<int32_t>(levels.size()) >= Document::kMaxSerializedDepth) {
      reader.Fail("the elements are nested deeper than 256 levels");
      return false;
    }
    Element* child = new Element();
    top.element->AddChild(child);
    if (!ReadElementHead(reader, *child, scratch, repeated, childCount)) return false;
    levels.push_back({child, childCount});
  }
  return true;
}

}  // namespace

Document::Document() = default;

Document::~Document() {
  delete m_root;
}

void Document::SetRoot(Element* element) {
  if (element == m_root) return;
  delete m_root;
  m_root = element;
}

Element* Document::Find(const char* name) const {
  return m_root != nullptr ? m_root->Find(name) : nullptr;
}

Element* Document::FindByAttributeValue(const char* attributeName, const char* value) const {
  return m_root != nullptr ? m_root->FindByAttributeValue(attributeName, value) : nullptr;
}

int32_t Document::CountElements() const {
  return m_root != nullptr ? m_root->CountElements() : 0;
}

bool Document::SerializeIn(const void* bytes, int32_t length) {
  SetRoot(nullptr);
  NX_Status& status = NX_Status::ThreadStatus();
  // No bytes read as an empty form (a null pointer is never searched, even for 0 bytes).
  static const uint8_t kNoBytes = 0;
  if (bytes == nullptr || length < 0) {
    bytes = &kNoBytes;
    length = 0;
  }
  Reader reader(static_cast<const uint8_t*>(bytes), length);
  NX_String tag;
  if (!reader.ReadString(tag) || !tag.Equals(kSerializeTag)) {
    status.SetDescription("Expected 'Serialized_XmlDoc' in Document::SerializeIn().");
    return false;
  }
  uint32_t version = 0;
  if (reader.ReadU32(version) && version != kSerializeVersion) {
    status.SetDescription("Header version unknown to Document::SerializeIn().");
    return false;
  }
  uint32_t hasRoot = 0;
  if (reader.ReadU32(hasRoot) && hasRoot > 1) reader.Fail("the has-root flag is neither 0 nor 1");
  if (!reader.Failed() && hasRoot == 1) {
    Element* root = new Element();
    bool read = ReadTree(reader, *root, m_repeatedAttributes);
    if (read) {
      SetRoot(root);
    } else {
      delete root;
    }
  }
  if (reader.Failed()) {
    status.SetDescription(reader.Error());
    return false;
  }
  return true;
}

namespace {

// Counts the bytes of the serialised form.
class CountSink {
 public:
  void Put(const void*, size_t count) { m_count += static_cast<int64_t>(count); }
  int64_t Count() const { return m_count; }

 private:
  int64_t m_count = 0;
};

class CopySink {
 public:
  explicit CopySink(uint8_t* out) : m_p(out) {}
  void Put(const void* bytes, size_t count) {
    std::memcpy(m_p, bytes, count);
    m_p += count;
  }

 private:
  uint8_t* m_p;
};

template <class Sink>
void PutU32(Sink& sink, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  sink.Put(bytes, 4);
}

// A text up to its first NUL, then the NUL.
template <class Sink>
void PutString(Sink& sink, const NX_String& text) {
  sink.Put(text.c_str(), std::strlen(text.c_str()) + 1);
}

template <class Sink>
void PutElementHead(Sink& sink, const Element& element) {
  PutString(sink, element.Name());
  PutU32(sink, static_cast<uint32_t>(element.AttributeCount()));
  for (int32_t i = 0; i < element.AttributeCount(); ++i) {
    PutString(sink, element.AttributeAt(i).name);
    PutString(sink, element.AttributeAt(i).value);
  }
  PutString(sink, element.Text());
  uint32_t children = 0;
  for (const Element* c = element.FirstChild(); c != nullptr; c = c->NextSibling()) ++children;
  PutU32(sink, children);
}

// The whole form, the elements in document order (each head before its children). Answers
// the deepest level written (the root is level 1).
template <class Sink>
int32_t PutDocument(Sink& sink, const Element* root) {
  PutString(sink, NX_String(kSerializeTag));
  PutU32(sink, Document::kSerializeVersion);
  PutU32(sink, root != nullptr ? 1 : 0);
  const Element* e = root;
  int32_t depth = 1;
  int32_t deepest = 0;
  while (e != nullptr) {
    PutElementHead(sink, *e);
    if (depth > deepest) deepest = depth;
    if (e->FirstChild() != nullptr) {
      e = e->FirstChild();
      ++depth;
      continue;
    }
    while (e != root && e->NextSibling() == nullptr) {
      e = e->Parent();
      --depth;
    }
    e = e != root ? e->NextSibling() : nullptr;
  }
  return deepest;
}

}  // namespace

bool Document::SerializeOut(NX_Buffer& buffer) const {
  buffer.SetLength(0);
  CountSink count;
  if (PutDocument(count, m_root) > kMaxSerializedDepth) {
    // The reader refuses such nesting, so it is never written.
    NX_Status::ThreadStatus().SetDescription(
        "Document::SerializeOut(): the elements are nested deeper than 256 levels.");
    return false;
  }
  if (count.Count() > INT32_MAX) {
    NX_Status::ThreadStatus().SetDescription(
        "Document::SerializeOut(): the document is too large to serialize.");
    return false;
  }
  int32_t size = static_cast<int32_t>(count.Count());
  if (!buffer.Reserve(size, false)) {
    NX_Status::ThreadStatus().SetDescription("Document::SerializeOut(): out of memory.");
    return false;
  }
  CopySink copy(buffer.Data());
  PutDocument(copy, m_root);
  buffer.SetLength(size);
  return true;
}

bool Document::SerializeIn(const NX_Buffer& buffer) {
  return SerializeIn(buffer.Data(), buffer.Length());
}
