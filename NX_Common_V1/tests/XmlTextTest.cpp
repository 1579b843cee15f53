// XML text in the desktop build: parsing with expat and writing.
#ifndef NX_BUILD_PDA

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Xml.h"
#include "testing/TempFolder.h"

namespace {

// The written text, checked against its length: the block holds the text and a NUL.
std::string Text(const Document& document, bool pretty) {
  // Puts old bytes into the buffer first, so the length check below fails if Write appends to them
  // instead of replacing them.
  NX_Buffer buffer;
  buffer.Put(0, "stale", 5);
  EXPECT_TRUE(document.Write(buffer, pretty));
  EXPECT_EQ(buffer.Length(), document.TextLength(pretty));
  // A document without a root writes nothing, so the checks of the block and its closing NUL apply
  // only to a text that has bytes.
  if (buffer.Length() == 0) return std::string();
  EXPECT_EQ(buffer.Capacity(), buffer.Length() + 1);
  EXPECT_EQ(buffer.Data()[buffer.Length()], '\0');
  std::string text(buffer.Chars(), static_cast<size_t>(buffer.Length()));
  EXPECT_EQ(text.find('\0'), std::string::npos);
  return text;
}

// The thread status outlives a single test, so it is reset on both sides: no failure leaks in from
// an earlier test or out to the next one.
class XmlTextTest : public ::testing::Test {
 protected:
  void SetUp() override { NX_Status::ThreadStatus().Reset(); }
  void TearDown() override { NX_Status::ThreadStatus().Reset(); }
  static std::string ThreadError() { return NX_Status::ThreadStatus().Description().c_str(); }
};

TEST_F(XmlTextTest, ParsedDocumentIsWrittenPlainAndPretty) {
  // A length of -1 goes with a NUL-terminated text; other tests pass the byte count instead.
  Document document("<A x='1'><b>t</b></A>", -1);
  ASSERT_TRUE(NX_Status::ThreadStatus().IsGood()) << ThreadError();
  Element* a = document.Root();
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->Name().c_str(), "A");
  EXPECT_STREQ(a->GetAttribute("x").c_str(), "1");
  Element* b = document.Find("B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b, a->FirstChild());
  EXPECT_EQ(b->NextSibling(), nullptr);
  EXPECT_STREQ(b->Text().c_str(), "t");
  // Lines count from 1 but columns from 0: the start tag <A x='1'> takes the nine columns 0 to 8,
  // so <b> begins at column 9.
  EXPECT_EQ(b->Line(), 1);
  EXPECT_EQ(b->Column(), 9);

  EXPECT_EQ(Text(document, false), "<A x=\"1\"><b>t</b></A>");
  // The pretty form ends its lines with CR LF and indents by three spaces a level, but puts no
  // line end after the last end tag.
  EXPECT_EQ(Text(document, true), "<A x=\"1\">\r\n   <b>t</b>\r\n</A>");

  Document empty;
  EXPECT_EQ(empty.TextLength(true), 0);
  EXPECT_EQ(Text(empty, false), "");
}

TEST_F(XmlTextTest, PrettyFormIndentsByLevel) {
  // The elements are handed over with AddChild and SetRoot, so the document frees them and the
  // test deletes none.
  Element* root = new Element("r");
  Element* mid = new Element("m", "dropped");  // has children: its text is not written
  mid->AddChild(new Element("leaf", "x"));
  mid->AddChild(new Element("leaf"));
  root->AddChild(mid);
  root->AddChild(new Element("tail", "y"));
  Document document;
  document.SetRoot(root);
  // An element without text or children is written as a start and an end tag, not in the short
  // form <leaf/>.
  EXPECT_EQ(Text(document, false), "<r><m><leaf>x</leaf><leaf></leaf></m><tail>y</tail></r>");
  EXPECT_EQ(Text(document, true),
            "<r>\r\n"
            "   <m>\r\n"
            "      <leaf>x</leaf>\r\n"
            "      <leaf></leaf>\r\n"
            "   </m>\r\n"
            "   <tail>y</tail>\r\n"
            "</r>");
}

TEST_F(XmlTextTest, SpecialCharactersTravelAsEntities) {
  const char* special = "a&b<c>d'e\"f";
  // The same five special characters go into a text and an attribute value, because both have to
  // be escaped on writing and restored on parsing.
  Element* root = new Element("v", special);
  root->Attribute("q") = special;
  Document document;
  document.SetRoot(root);
  std::string text = Text(document, false);
  EXPECT_EQ(text, "<v q=\"a&amp;b&lt;c&gt;d&apos;e&quot;f\">a&amp;b&lt;c&gt;d&apos;e&quot;f</v>");

  Document parsed(text.c_str(), static_cast<int32_t>(text.size()));
  ASSERT_NE(parsed.Root(), nullptr) << ThreadError();
  EXPECT_STREQ(parsed.Root()->Text().c_str(), special);
  EXPECT_STREQ(parsed.Root()->GetAttribute("q").c_str(), special);
}

TEST_F(XmlTextTest, EightBitTextIsUtf8OutsideAndBack) {
  // e-acute, the euro sign (0x80 in 8-bit text), and a byte the 8-bit set leaves undefined.
  Element* root = new Element("p\xE9", "caf\xE9 \x80 \x81");
  root->Attribute("w") = "\xFC";
  Document document;
  document.SetRoot(root);
  // One 8-bit byte can grow to three in UTF-8: \xE9 becomes C3 A9, and \x80 becomes E2 82 AC. The
  // undefined \x81 is written as U+0081, which is C2 81, so it survives the way back. The element
  // name is converted in both of its tags.
  std::string text = Text(document, false);
  EXPECT_EQ(text, "<p\xC3\xA9 w=\"\xC3\xBC\">caf\xC3\xA9 \xE2\x82\xAC \xC2\x81</p\xC3\xA9>");

  Document parsed(text.c_str(), -1);
  ASSERT_NE(parsed.Root(), nullptr) << ThreadError();
  EXPECT_STREQ(parsed.Root()->Name().c_str(), "p\xE9");
  EXPECT_STREQ(parsed.Root()->Text().c_str(), "caf\xE9 \x80 \x81");
  EXPECT_STREQ(parsed.Root()->GetAttribute("w").c_str(), "\xFC");

  // Characters without an 8-bit form become '?', one per character, and the element says so;
  // a '?' of the text itself is no loss.
  Document foreign("<t><a>\xE4\xB8\xAD&#x1F600;&#x20AC;</a><b>caf\xC3\xA9?</b><c>x<d/>\xC5\x81</c></t>",
                   -1);
  ASSERT_NE(foreign.Root(), nullptr) << ThreadError();
  const Element* a = foreign.Root()->FirstChild();
  const Element* b = a->NextSibling();
  const Element* c = b->NextSibling();
  // Three characters came in. The three-byte one and the one given as &#x1F600; have no 8-bit form
  // and give one '?' each, while &#x20AC; is the euro sign and fits as \x80.
  EXPECT_STREQ(a->Text().c_str(), "??\x80");
  EXPECT_TRUE(a->TextLost());
  EXPECT_STREQ(b->Text().c_str(), "caf\xE9?");
  EXPECT_FALSE(b->TextLost());
  // Text on both sides of a child is joined in the parent: "x" comes before <d/>, and the
  // character after it becomes '?'. The loss is therefore marked on c and not on d or on the root.
  EXPECT_STREQ(c->Text().c_str(), "x?");
  EXPECT_TRUE(c->TextLost());
  EXPECT_FALSE(c->FirstChild()->TextLost());
  EXPECT_FALSE(foreign.Root()->TextLost());
}

TEST_F(XmlTextTest, Utf8DocumentKeepsTheTextAsItCame) {
  // e-acute, the euro sign and a character with no 8-bit form, in a name, a text and a value.
  const std::string text =
      "<p\xC3\xA9 w=\"\xE4\xB8\xAD &amp;\">caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD</p\xC3\xA9>";
  Document document;
  // The form is set before Parse because it decides how names, texts and values are stored while
  // the tree is built.
  document.SetTextForm(NX_XmlTextForm::kUtf8);
  ASSERT_TRUE(document.Parse(text.c_str())) << ThreadError();
  EXPECT_STREQ(document.Root()->Name().c_str(), "p\xC3\xA9");
  EXPECT_STREQ(document.Root()->Text().c_str(), "caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD");
  EXPECT_STREQ(document.Root()->GetAttribute("w").c_str(), "\xE4\xB8\xAD &");
  EXPECT_EQ(Text(document, false), text);

  // One element of it appended to a text, in each form.
  std::string appended = "<start/>";
  // AppendXml adds to what the string already holds, so <start/> has to stay in front.
  document.Root()->AppendXml(appended, NX_XmlTextForm::kUtf8);
  EXPECT_EQ(appended, "<start/>" + text);
  Element eightBitElement("e", "caf\xE9 & \x80");
  std::string converted;
  // The form given here describes the text held by the element, not the output: the 8-bit \xE9 and
  // \x80 still come out as UTF-8.
  eightBitElement.AppendXml(converted, NX_XmlTextForm::kCp1252);
  EXPECT_EQ(converted, "<e>caf\xC3\xA9 &amp; \xE2\x82\xAC</e>");

  // The same text in a document of 8-bit text loses the character it cannot hold.
  Document eightBit(text.c_str(), -1);
  EXPECT_STREQ(eightBit.Root()->Text().c_str(), "caf\xE9 \x80 ?");
}

TEST_F(XmlTextTest, MalformedTextReportsTheLineAndKeepsThePartBuilt) {
  Document document;
  document.SetRoot(new Element("old"));
  EXPECT_FALSE(document.Parse("<a>\n  <b>x</b>\n  <c>\n</a>"));
  EXPECT_EQ(ThreadError(), "XML Parser error on line 4 : mismatched tag");
  ASSERT_NE(document.Root(), nullptr);
  EXPECT_STREQ(document.Root()->Name().c_str(), "a");
  EXPECT_EQ(document.CountElements(), 3);

  NX_Status::ThreadStatus().Reset();
  // An empty text has no root element, so it fails too. Nothing was built from it, and the partial
  // tree of the parse before must not remain.
  EXPECT_FALSE(document.Parse(""));
  EXPECT_NE(ThreadError().find("XML Parser error on line 1 :"), std::string::npos);
  EXPECT_EQ(document.Root(), nullptr);
}

// Tells what a parse reports as it goes; drops the elements of one depth, stops at one name.
class Watcher : public NX_XmlParseWatcher {
 public:
  // The root has depth 1, so a dropDepth of 0 drops nothing, and an empty stopAt matches none of
  // the element names used here.
  Watcher(int32_t dropDepth, const char* stopAt) : m_dropDepth(dropDepth), m_stopAt(stopAt) {}
  // Records "<", the name and the depth, then "@" and the first attribute's value. The attributes
  // are thus already set when an element starts, while its text and children are still to come.
  Next Started(Element& element, int32_t depth) override {
    heard += "<" + std::string(element.Name().c_str()) + std::to_string(depth);
    if (element.AttributeCount() > 0) {
      heard += "@" + std::string(element.AttributeAt(0).value.c_str());
    }
    return Next::kGoOn;
  }
  // Records ">", the name, the text and the number of elements in the subtree, counting the
  // element itself. Children dropped earlier are no longer in that number.
  Next Ended(Element& element, int32_t depth) override {
    heard += ">" + std::string(element.Name().c_str()) + ":" + element.Text().c_str() + ":" +
             std::to_string(element.CountElements());
    // The stop is tested before the drop, so an element that meets both conditions ends the parse.
    if (element.Name() == m_stopAt) return Next::kStop;
    return depth == m_dropDepth ? Next::kDrop : Next::kGoOn;
  }
  std::string heard;

 private:
  int32_t m_dropDepth;
  NX_String m_stopAt;
};

TEST_F(XmlTextTest, AWatcherHearsEachElementCompleteAndMayDropOrStop) {
  const char* text = "<a><r n='1'><f>x</f></r><r n='2'><f>y</f><g/></r><s/></a>";
  Document document;
  Watcher dropping(2, "");
  ASSERT_TRUE(document.Parse(text, -1, &dropping)) << ThreadError();
  // Depth 2 holds both r elements and s. The second r still counts 3 when it ends, itself with f
  // and g, because the drop takes effect only after Ended returns. The root then counts 1, as its
  // three children are gone.
  EXPECT_EQ(dropping.heard,
            "<a1<r2@1<f3>f:x:1>r::2<r2@2<f3>f:y:1<g3>g::1>r::3<s2>s::1>a::1");
  // What was dropped left the tree; the root stays whatever the watcher says.
  EXPECT_EQ(Text(document, false), "<a></a>");

  Watcher stopping(0, "g");
  // A stop makes Parse return false but leaves the thread status good, which is how a caller tells
  // it from a malformed text.
  EXPECT_FALSE(document.Parse(text, -1, &stopping));
  EXPECT_TRUE(NX_Status::ThreadStatus().IsGood()) << ThreadError();
  // Nothing is heard after the stop.
  EXPECT_EQ(stopping.heard.substr(stopping.heard.rfind('>')), ">g::1");
  EXPECT_EQ(stopping.heard.find("<s2"), std::string::npos);
}

// Collects the pieces of Document::WritePretty; refuses the piece after the given count.
class PieceSink : public NX_XmlTextSink {
 public:
  // The default limit is never reached in practice, so such a sink takes every piece.
  explicit PieceSink(size_t taken = SIZE_MAX) : m_taken(taken) {}
  bool Put(std::string_view piece) override {
    // The refused piece is neither counted nor stored, so pieces stays at the limit.
    if (pieces == m_taken) return false;
    EXPECT_LE(piece.size(), 80u * 1024);
    ++pieces;
    text.append(piece);
    return true;
  }
  std::string text;
  size_t pieces = 0;

 private:
  size_t m_taken;
};

TEST_F(XmlTextTest, PrettyTextWithoutTheTreeIsTheTreesPrettyText) {
  std::string large = "<r>";
  // Makes about 449,000 bytes of input. With at most 80 KiB (81,920 bytes) to a piece, the output
  // needs more than two pieces, which the refusing sink below relies on.
  for (int i = 0; i < 20000; ++i) large += "<e a=\"" + std::to_string(i) + "\">t&amp;</e>";
  large += "</r>";
  const std::string texts[] = {
      "<a/>",
      "<?xml version=\"1.0\" ?>\n<a x='1' y=\"&lt;&amp;&quot;\">t &gt; &apos;u&apos;</a>",
      "<a>lead<b>x</b>between<c><d/>\n</c>tail</a>",
      "<QBXML><QBXMLMsgsRs><Rs requestID=\"1\" statusCode=\"0\"><Ret><Name>Caf\xC3\xA9 \xE2\x82"
      "\xAC \xE4\xB8\xAD</Name><Memo>a\r\n b</Memo><Empty></Empty></Ret></Rs></QBXMLMsgsRs>"
      "</QBXML>\n",
      "<!DOCTYPE a [<!ENTITY e \"entity\">]><a><!-- note --><?pi "
      "x?><b>&e;<![CDATA[<raw>]]></b></a>",
      large,
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 100));
    Document document;
    // WritePretty passes UTF-8 through, so the tree has to keep UTF-8 as well; in 8-bit form it
    // would turn some characters into '?' and the two texts would differ.
    document.SetTextForm(NX_XmlTextForm::kUtf8);
    ASSERT_TRUE(document.Parse(text.c_str())) << ThreadError();
    PieceSink sink;
    EXPECT_TRUE(Document::WritePretty(text, sink)) << ThreadError();
    // The tree's writer is the reference. It leaves out the text of an element with children, so
    // the streaming form must also omit "lead", "between" and "tail" around the children of a.
    EXPECT_EQ(sink.text, Text(document, true));
  }

  // A malformed text: the part before the fault, and the parser's failure.
  PieceSink partial;
  EXPECT_FALSE(Document::WritePretty("<a>\n  <b>x</b>\n  <c>\n</a>", partial));
  EXPECT_EQ(ThreadError(), "XML Parser error on line 4 : mismatched tag");
  // The unfinished c has its start tag but neither text nor end tag, and the open a is not closed.
  EXPECT_EQ(partial.text, "<a>\r\n   <b>x</b>\r\n   <c>");
  NX_Status::ThreadStatus().Reset();
  EXPECT_FALSE(Document::WritePretty("", partial));
  EXPECT_NE(ThreadError().find("XML Parser error on line 1 :"), std::string::npos);

  // A sink that stops taking pieces stops the writing.
  NX_Status::ThreadStatus().Reset();
  PieceSink refusing(2);
  EXPECT_FALSE(Document::WritePretty(large, refusing));
  EXPECT_EQ(refusing.pieces, 2u);
  // This failure comes from the writer and not from the parser, so the message has no line number.
  EXPECT_EQ(ThreadError(), "Document::WritePretty(): the text was not taken.");
}

TEST_F(XmlTextTest, PrettyTextValuesPassTheSinksFilter) {
  class Hiding : public PieceSink {
   public:
    // Changes the value in place before it reaches Put. Masking digit by digit keeps the length,
    // so 12 becomes ** and 45 becomes **.
    void Filter(std::string& value) override {
      for (char& c : value) {
        if (c >= '0' && c <= '9') c = '*';
      }
    }
  } sink;
  // The x and 7 in c do not appear at all, since c has a child and its own text is not written.
  EXPECT_TRUE(Document::WritePretty("<a n=\"12&amp;3\"><b>No. 45</b><c>x<d>6</d>7</c></a>", sink));
  EXPECT_EQ(
      sink.text,
      "<a n=\"**&amp;*\">\r\n   <b>No. **</b>\r\n   <c>\r\n      <d>*</d>\r\n   </c>\r\n</a>");
}

TEST_F(XmlTextTest, LoadFileStartsFromAGoodThreadStatus) {
  tovalo::testing::TempFolder folder;
  std::string layout = folder.WriteFile("Invoice.xml", "<Layout type=\"Invoice\"><Row/></Layout>");
  // Leaves a failure behind on purpose: LoadFile has to clear it, or a successful load would look
  // failed to a caller that checks the status.
  NX_Status::ThreadStatus().SetDescription("an earlier failure");
  Document document;
  EXPECT_TRUE(document.LoadFile(NX_Path(layout.c_str())));
  EXPECT_TRUE(NX_Status::ThreadStatus().IsGood());
  EXPECT_EQ(document.CountElements(), 2);
  // The search ignores case in the value as well as in the name: "invoice" finds "Invoice".
  EXPECT_EQ(document.FindByAttributeValue("TYPE", "invoice"), document.Root());

  std::string missing = folder.File("Missing.xml");
  EXPECT_FALSE(document.LoadFile(NX_Path(missing.c_str())));
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the message and leaves the rest open. The tree of the earlier load must be gone as well.
  EXPECT_EQ(ThreadError().rfind("Unable to open file '" + missing + "'", 0), 0u) << ThreadError();
  EXPECT_EQ(document.Root(), nullptr);

  std::string broken = folder.WriteFile("Broken.xml", "<a>\n<b></a>");
  EXPECT_FALSE(document.LoadFile(NX_Path(broken.c_str())));
  // No reset stands between the two failed loads, so this also shows that the second message
  // replaces the first.
  EXPECT_EQ(ThreadError(), "XML Parser error on line 2 : mismatched tag");
}

TEST_F(XmlTextTest, ExternalEntitiesAreNeverLoaded) {
  tovalo::testing::TempFolder folder;
  std::string secret = folder.WriteFile("secret.txt", "SECRET");
  // Declares the file both as a general entity, used in the text of r, and as a parameter entity,
  // used inside the DOCTYPE, because a parser resolves the two in different places.
  std::string text = "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret +
                     "\"> <!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]><r>&e;</r>";
  Document document(text.c_str(), -1);
  // The parse may fail or succeed here; what counts is that a tree, if there is one, holds nothing
  // from the file.
  if (document.Root() != nullptr) {
    EXPECT_EQ(std::string(document.Root()->Text().c_str()).find("SECRET"), std::string::npos);
  }
}

}  // namespace

#endif  // NX_BUILD_PDA
