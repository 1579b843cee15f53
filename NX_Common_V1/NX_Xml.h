// The XML document model: a tree of Element objects owned by a Document.
//
// Ownership: a Document owns its root, an element owns its children (AddChild hands a child
// over); deleting an element deletes its whole subtree. Pointers that the searches answer stay
// valid while their element is in the tree.
//
// Text: names, texts and attribute values are stored 8-bit text (Windows-1252). XML text
// exchanged with other programs is UTF-8: the writer converts to it, the parser converts back
// (characters with no 8-bit form become '?'). The serialised form keeps the 8-bit bytes as
// they are. A document may instead hold its text as UTF-8 (NX_XmlTextForm::kUtf8), for a
// program that keeps another program's text as it came: the parser then stores the UTF-8
// bytes and the writer writes them unchanged.
//
// Names: element names, attribute names and the attribute values of searches are compared
// ignoring the case of the letters A to Z.
//
// Builds: the desktop build parses XML text (expat) and writes it; the handheld build has the
// serialised form and the searches only.
//
// Failures: operations report into the calling thread's status (NX_Status::ThreadStatus);
// callers merge it with NX_Status::MergeThreadStatus after each call. The flag they answer
// says the same. Nothing here is safe for concurrent use of one document.
//
// Deep trees: every walk over a tree (searches, counting, writing, serialising, deleting) runs
// in a loop, never by recursion, so a deeply nested document parsed from outside text cannot
// exhaust the stack.
//
// Serialised form ("Serialized_XmlDoc"), every integer a u32 in big-endian order, every string
// its bytes followed by a NUL: the string "Serialized_XmlDoc"; the version, 1; has-root, 0 or
// 1; when 1 the root element. An element is its name; its attribute count, then name and value
// of each attribute; its text; its child count, then each child in the same form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "NX_Common_V1/NX_Array.h"
#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_String.h"

// How a document holds its text (see Text above).
enum class NX_XmlTextForm { kCp1252, kUtf8 };

// Which value an attribute keeps when an element carries its name more than once (spellings
// that differ only in case are one name): the last, the rule of the model, or the first, for a
// reader whose format says the first spelling counts. Either way the name keeps its first
// place and its first spelling.
enum class NX_XmlRepeatedAttribute { kLastValue, kFirstValue };

struct NX_XmlAttribute {
  NX_String name;
  NX_String value;
};

template <>
struct NX_IsRelocatable<NX_XmlAttribute> : std::true_type {};

class Element : public NX_Object {
  NX_DECLARE_CLASS(Element, NX_Object)

 public:
  explicit Element(const NX_String& name = NX_String(), const NX_String& text = NX_String());
  ~Element() override;

  const NX_String& Name() const { return m_name; }
  void SetName(const NX_String& name) { m_name = name; }
  // The character data inside the element.
  const NX_String& Text() const { return m_text; }
  void SetText(const NX_String& text) { m_text = text; }
  void AppendText(const char* text) { m_text += text; }
  // Whether the parse stored the text in 8-bit form with characters that form cannot hold
  // (each became '?').
  bool TextLost() const { return m_textLost != 0; }
  void SetTextLost(bool lost) { m_textLost = lost ? 1 : 0; }
  // Where the start tag stood in the parsed text (1-based line, 0-based column); 0 and 0 for
  // elements built in code.
  int32_t Line() const { return m_line; }
  int32_t Column() const { return static_cast<int32_t>(m_column); }
  void SetPosition(int32_t line, int32_t column) {
    m_line = line;
    m_column = static_cast<uint32_t>(column < 0 ? 0 : column) & 0x7FFFFFFFu;
  }

  // Attributes in the order in which they were added.
  int32_t AttributeCount() const;
  const NX_XmlAttribute& AttributeAt(int32_t index) const;
  // The value of the named attribute, for reading or assigning; an attribute of that name
  // with an empty value is appended when there is none. The reference is valid until the
  // next attribute is added.
  NX_String& Attribute(const char* name);
  // A copy of the named attribute's value, or the default text.
  NX_String GetAttribute(const char* name, const char* defaultValue = "") const;
  // Sets each pair in order as Attribute(name) = value does (a repeated name keeps its first
  // place and its last value), in time linear in the number of pairs. With kFirstValue a pair
  // whose name the element already has is passed over instead.
  void SetAttributes(const NX_XmlAttribute* pairs, int32_t count,
                     NX_XmlRepeatedAttribute repeated = NX_XmlRepeatedAttribute::kLastValue);

  // Appends a child at the end of the child list and takes ownership of it. The child must
  // not belong to another element.
  void AddChild(Element* child);
  // Inserts a child before one of the children (at the end when before is null) and takes
  // ownership of it, as AddChild does.
  void InsertChild(Element* child, Element* before);
  // Takes a child out of the child list and hands it, with its subtree, to the caller; null
  // when it is not a child of this element.
  Element* RemoveChild(Element* child);
  // A copy of the element with its attributes and its whole subtree, owned by the caller.
  Element* Clone() const;

#ifndef NX_BUILD_PDA
  // Appends the element and its subtree to a text as XML (the plain form of Document::Write,
  // without line breaks), its names and texts held in the form given.
  void AppendXml(std::string& out, NX_XmlTextForm form) const;
#endif
  Element* FirstChild() const {
    return m_firstChild;
  }
  Element* LastChild() const {
    return m_lastChild;
  }
  Element* NextSibling() const {
    return m_nextSibling;
  }
  Element* Parent() const {
    return m_parent;
  }

  // Name "(missing)", empty text, no attributes, children deleted.
  void Clear();

  // The element itself when its name matches, else the first match below it, depth first;
  // null when none.
  Element* Find(const char* name) const;
  // The first element of the subtree, itself first, that has an attribute of that name.
  Element* FindWithAttribute(const char* attributeName) const;
  // The first element of the subtree, itself first, whose attribute has that value.
  Element* FindByAttributeValue(const char* attributeName, const char* value) const;
  // Appends every matching element of the subtree in document order; below a matching
  // element the search does not go on.
  void FindAll(const char* name, NX_TypedArray<Element*>& list) const;
  // The elements of the subtree, itself included.
  int32_t CountElements() const;

 private:
  void DeleteChildren();

  NX_String m_name;
  NX_String m_text;
  // Created with the first attribute: most elements of a document have none.
  std::unique_ptr<NX_TypedArray<NX_XmlAttribute>> m_attributes;
  Element* m_parent = nullptr;
  Element* m_firstChild = nullptr;
  Element* m_lastChild = nullptr;
  Element* m_nextSibling = nullptr;
  int32_t m_line = 0;
  // The column and the lost-text flag share a word: documents hold many elements.
  uint32_t m_column : 31 = 0;
  uint32_t m_textLost : 1 = 0;
};

#ifndef NX_BUILD_PDA
// Where Document::WritePretty puts its text.
class NX_XmlTextSink {
 public:
  virtual ~NX_XmlTextSink() = default;
  // The next piece of the text; false stops the writing.
  virtual bool Put(std::string_view piece) = 0;
  // May change each text and attribute value before it is written (to hide what must not be
  // shown); the value is as parsed, without entities.
  virtual void Filter(std::string& value) { (void)value; }
};
#endif

#ifndef NX_BUILD_PDA
// What a parse tells as it goes (Document::Parse with a watcher), so that a large text can be
// taken in one part at a time: each element at its start tag (its attributes set, no child yet)
// and at its end tag (its text and subtree complete), with its depth (the root's is 1). At the
// end tag the watcher may drop the element: it leaves the tree and is deleted, and the parse
// goes on without it. A watcher that answers kStop ends the parse, which then fails with the
// reason the watcher gave in its own status.
class NX_XmlParseWatcher {
 public:
  enum class Next { kGoOn, kDrop, kStop };
  virtual ~NX_XmlParseWatcher() = default;
  // kDrop at a start tag counts as kGoOn.
  virtual Next Started(Element& element, int32_t depth) { return Next::kGoOn; }
  // kDrop for the root counts as kGoOn.
  virtual Next Ended(Element& element, int32_t depth) = 0;
};
#endif

class Document : public NX_Object {
  NX_DECLARE_CLASS(Document, NX_Object)

 public:
  // Version of the serialised form.
  static constexpr uint32_t kSerializeVersion = 1;
  // Deepest nesting SerializeIn accepts (the root is level 1).
  static constexpr int32_t kMaxSerializedDepth = 256;

  Document();
  ~Document() override;

  Element* Root() const { return m_root; }
  // The form of the text that Parse stores and Write reads (Windows-1252 unless set).
  NX_XmlTextForm TextForm() const { return m_textForm; }
  void SetTextForm(NX_XmlTextForm form) { m_textForm = form; }
  // Which value a repeated attribute name keeps when Parse and SerializeIn read an element
  // (the last unless set); what is held, one value per name, is what Write and SerializeOut
  // write.
  NX_XmlRepeatedAttribute RepeatedAttributes() const { return m_repeatedAttributes; }
  void SetRepeatedAttributes(NX_XmlRepeatedAttribute repeated) { m_repeatedAttributes = repeated; }
  // Makes the element the root (the document owns it), deleting a different previous root.
  void SetRoot(Element* element);

  // The root's searches; null or 0 without root.
  Element* Find(const char* name) const;
  Element* FindByAttributeValue(const char* attributeName, const char* value) const;
  int32_t CountElements() const;

  // Reads the serialised form from the start of length bytes, never reading past them. With
  // has-root 0 the document becomes empty. A damaged form (a wrong tag or version, a string
  // without its NUL, a count larger than the remaining bytes can hold, nesting deeper than
  // kMaxSerializedDepth, an early end) fails the thread's status and leaves the document
  // empty. Answers whether it succeeded.
  bool SerializeIn(const void* bytes, int32_t length);
  // The same from the start of a buffer, up to its length.
  bool SerializeIn(const NX_Buffer& buffer);
  // Empties the buffer and writes the serialised form into it. A document nested deeper than
  // kMaxSerializedDepth is refused (SerializeIn would refuse its form) and writes nothing.
  bool SerializeOut(NX_Buffer& buffer) const;

#ifndef NX_BUILD_PDA
  // Constructs and parses at once.
  Document(const char* text, int32_t length);

  // Parses XML text (length -1: up to the NUL), replacing any previous root. External
  // entities are never loaded. A malformed text fails the thread's status with "XML Parser
  // error on line %d : %s"; the part of the tree built before the fault stays as the root. A
  // watcher, when given, is told of each element as the parse goes (NX_XmlParseWatcher); when
  // it stops the parse, Parse answers false and leaves the thread's status as it was.
  bool Parse(const char* text, int32_t length = -1, NX_XmlParseWatcher* watcher = nullptr);

  // Resets the calling thread's status first (so a failure seen afterwards is this load's),
  // then reads the whole file ("rb") and parses it. Open and read failures go to the thread's
  // status and leave the document empty.
  bool LoadFile(const NX_Path& path);

  // Writes the document as XML text into the buffer: a block of exactly the text's length
  // plus a NUL, the buffer's length the text's length. An empty document writes nothing (the
  // buffer's length becomes 0).
  bool Write(NX_Buffer& buffer, bool pretty) const;
  // The length of that text (0 without root); -1 when it would not fit 32 bits.
  int32_t TextLength(bool pretty) const;

  // Writes the pretty text that Write gives of the document Parse makes of an XML text (UTF-8)
  // in the UTF-8 text form, without building the document and in pieces of a bounded size:
  // for a large text that is only to be read by people. A malformed text fails the thread's
  // status as Parse does, after the pieces before the fault; a piece the sink refuses stops
  // the writing and fails it too.
  static bool WritePretty(std::string_view text, NX_XmlTextSink& sink);
#endif

 private:
#ifndef NX_BUILD_PDA
  // Writes the XML text into out, which holds TextLength(pretty) + 1 bytes, with a NUL.
  void WriteText(char* out, bool pretty) const;
#endif

  Element* m_root = nullptr;
  NX_XmlTextForm m_textForm = NX_XmlTextForm::kCp1252;
  NX_XmlRepeatedAttribute m_repeatedAttributes = NX_XmlRepeatedAttribute::kLastValue;
};
