// The document model in both builds: elements, searches and reading the serialised form.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Xml.h"

namespace {

// Builds serialised documents byte by byte, as the format describes them.
class Blob {
 public:
  Blob& Str(const std::string& text) {
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    m_bytes.push_back(0);
    return *this;
  }
  Blob& U32(uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) m_bytes.push_back((value >> shift) & 0xFF);
    return *this;
  }
  Blob& Header(uint32_t hasRoot) { return Str("Serialized_XmlDoc").U32(1).U32(hasRoot); }
  // An element without attributes whose child count follows.
  Blob& Open(const std::string& name, uint32_t children) {
    return Str(name).U32(0).Str("").U32(children);
  }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

// Reads bytes from a block of exactly their size, so a read past the end is caught.
bool ReadExact(Document& document, const uint8_t* bytes, size_t length) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[length > 0 ? length : 1]);
  std::copy(bytes, bytes + length, exact.get());
  return document.SerializeIn(exact.get(), static_cast<int32_t>(length));
}

class XmlTest : public ::testing::Test {
 protected:
  void SetUp() override { NX_Status::ThreadStatus().Reset(); }
  void TearDown() override { NX_Status::ThreadStatus().Reset(); }
  static std::string ThreadError() { return NX_Status::ThreadStatus().Description().c_str(); }
};

// <Report kind="x"><Table id="1"><Column/><Data/></Table><Table id="2"><Table id="3"/></Table>
// <Text/></Report>
std::unique_ptr<Element> SampleTree() {
  auto report = std::make_unique<Element>("Report");
  report->Attribute("kind") = "x";
  auto* t1 = new Element("Table");
  t1->Attribute("id") = "1";
  t1->AddChild(new Element("Column"));
  t1->AddChild(new Element("Data", "d"));
  auto* t2 = new Element("Table");
  t2->Attribute("id") = "2";
  auto* t3 = new Element("table");
  t3->Attribute("ID") = "3";
  t2->AddChild(t3);
  report->AddChild(t1);
  report->AddChild(t2);
  report->AddChild(new Element("Text"));
  return report;
}

TEST_F(XmlTest, AttributesKeepOrderAndIgnoreCase) {
  Element e("Row");
  e.Attribute("b") = "2";
  e.Attribute("a") = "1";
  e.Attribute("B") = "3";  // the same attribute as "b"
  ASSERT_EQ(e.AttributeCount(), 2);
  EXPECT_STREQ(e.AttributeAt(0).name.c_str(), "b");
  EXPECT_STREQ(e.AttributeAt(0).value.c_str(), "3");
  EXPECT_STREQ(e.GetAttribute("A", "none").c_str(), "1");
  EXPECT_STREQ(e.GetAttribute("c", "none").c_str(), "none");
  EXPECT_EQ(e.AttributeCount(), 2);  // reading a missing attribute adds nothing
  EXPECT_TRUE(e.Attribute("c").IsEmpty());
  EXPECT_EQ(e.AttributeCount(), 3);  // Attribute appends an empty one

  // The bulk form gives the same result as one Attribute call per pair, also past the size
  // at which it switches to a hash table.
  for (int count : {5, 40}) {
    Element single("S");
    Element bulk("B");
    single.Attribute("n1") = "old";
    bulk.Attribute("n1") = "old";
    std::vector<NX_XmlAttribute> pairs;
    for (int i = 0; i < count; ++i) {
      // Every name comes twice, once in another case.
      int n = i % (count / 2);
      NX_String name = FormatString(i < count / 2 ? "n%d" : "N%d", n);
      NX_String value = LongToString(i);
      pairs.push_back({name, value});
      single.Attribute(name.c_str()) = value;
    }
    bulk.SetAttributes(pairs.data(), static_cast<int32_t>(pairs.size()));
    ASSERT_EQ(bulk.AttributeCount(), single.AttributeCount()) << count;
    for (int32_t i = 0; i < bulk.AttributeCount(); ++i) {
      EXPECT_EQ(bulk.AttributeAt(i).name, single.AttributeAt(i).name) << count << " " << i;
      EXPECT_EQ(bulk.AttributeAt(i).value, single.AttributeAt(i).value) << count << " " << i;
    }
  }
}

TEST_F(XmlTest, SearchesGoInDocumentOrder) {
  std::unique_ptr<Element> report = SampleTree();
  EXPECT_EQ(report->CountElements(), 7);
  EXPECT_EQ(report->Find("REPORT"), report.get());
  EXPECT_STREQ(report->Find("data")->Text().c_str(), "d");
  EXPECT_EQ(report->Find("Image"), nullptr);
  EXPECT_STREQ(report->FindByAttributeValue("Id", "3")->Name().c_str(), "table");
  EXPECT_STREQ(report->FindByAttributeValue("id", "2")->GetAttribute("id").c_str(), "2");
  EXPECT_EQ(report->FindByAttributeValue("id", "4"), nullptr);
  EXPECT_EQ(report->FindWithAttribute("KIND"), report.get());
  EXPECT_STREQ(report->FindWithAttribute("id")->GetAttribute("id").c_str(), "1");

  // FindAll does not search below a match: the nested table 3 is not listed.
  NX_TypedArray<Element*> tables;
  report->FindAll("TABLE", tables);
  ASSERT_EQ(tables.GetCount(), 2);
  EXPECT_STREQ(tables.GetAt(0)->GetAttribute("id").c_str(), "1");
  EXPECT_STREQ(tables.GetAt(1)->GetAttribute("id").c_str(), "2");
  report->FindAll("column", tables);  // appends
  EXPECT_EQ(tables.GetCount(), 3);

  // A search from an inner element stays inside its subtree.
  Element* t1 = tables.GetAt(0);
  EXPECT_EQ(t1->Find("Text"), nullptr);
  EXPECT_EQ(t1->CountElements(), 3);

  report->Clear();
  EXPECT_STREQ(report->Name().c_str(), "(missing)");
  EXPECT_EQ(report->AttributeCount(), 0);
  EXPECT_EQ(report->CountElements(), 1);

  Document empty;
  EXPECT_EQ(empty.Find("x"), nullptr);
  EXPECT_EQ(empty.FindByAttributeValue("a", "b"), nullptr);
  EXPECT_EQ(empty.CountElements(), 0);
}

TEST_F(XmlTest, ChildrenAreInsertedRemovedAndCloned) {
  std::unique_ptr<Element> report = SampleTree();
  Element* t1 = report->FirstChild();
  Element* t2 = t1->NextSibling();
  Element* text = report->LastChild();

  // Taking out the first, a middle and the last child keeps the links of the rest.
  std::unique_ptr<Element> taken(report->RemoveChild(t2));
  ASSERT_EQ(taken.get(), t2);
  EXPECT_EQ(t2->Parent(), nullptr);
  EXPECT_EQ(t2->NextSibling(), nullptr);
  EXPECT_EQ(t1->NextSibling(), text);
  EXPECT_EQ(report->RemoveChild(t2), nullptr);  // no longer a child
  EXPECT_EQ(t1->RemoveChild(text), nullptr);    // not a child of that element
  report->InsertChild(taken.release(), t1);     // in front of the first
  EXPECT_EQ(report->FirstChild(), t2);
  EXPECT_EQ(t2->NextSibling(), t1);
  std::unique_ptr<Element> last(report->RemoveChild(text));
  EXPECT_EQ(report->LastChild(), t1);
  report->InsertChild(last.release(), nullptr);  // at the end
  EXPECT_EQ(report->LastChild(), text);
  report->InsertChild(new Element("Middle"), text);
  EXPECT_STREQ(t1->NextSibling()->Name().c_str(), "Middle");
  EXPECT_EQ(t1->NextSibling()->NextSibling(), text);

  // A clone is a deep copy: names, texts, attributes and order, and nothing shared.
  std::unique_ptr<Element> copy(report->Clone());
  EXPECT_EQ(copy->Parent(), nullptr);
  EXPECT_EQ(copy->CountElements(), report->CountElements());
  std::vector<std::string> original;
  std::vector<std::string> cloned;
  for (auto [top, out] : {std::pair{report.get(), &original}, std::pair{copy.get(), &cloned}}) {
    for (Element* e = top; e != nullptr;) {
      std::string line = e->Name().c_str();
      for (int32_t i = 0; i < e->AttributeCount(); ++i) {
        line += std::string(" ") + e->AttributeAt(i).name.c_str() + "=" +
                e->AttributeAt(i).value.c_str();
      }
      out->push_back(line + ":" + e->Text().c_str());
      if (e->FirstChild() != nullptr) {
        e = e->FirstChild();
        continue;
      }
      while (e != top && e->NextSibling() == nullptr) e = e->Parent();
      e = e == top ? nullptr : e->NextSibling();
    }
  }
  EXPECT_EQ(cloned, original);
  copy->FirstChild()->SetName("Changed");
  EXPECT_STREQ(report->FirstChild()->Name().c_str(), "Table");
}

TEST_F(XmlTest, DeepTreesAreWalkedAndFreedWithoutRecursion) {
  // Deep enough that a recursive walk or destructor would exhaust the stack.
  Document document;
  Element* e = new Element("level");
  document.SetRoot(e);
  for (int i = 0; i < 100000; ++i) {
    Element* child = new Element("level");
    e->AddChild(child);
    e = child;
  }
  e->SetName("bottom");
  EXPECT_EQ(document.CountElements(), 100001);
  EXPECT_EQ(document.Find("bottom"), e);
  std::unique_ptr<Element> copy(document.Root()->Clone());
  EXPECT_EQ(copy->CountElements(), 100001);
  EXPECT_NE(copy->Find("bottom"), nullptr);
  document.SetRoot(new Element("small"));
  EXPECT_EQ(document.CountElements(), 1);
}

TEST_F(XmlTest, SerializedFormIsRead) {
  Blob blob;
  // One element per line.
  // clang-format off
  blob.Header(1)
      .Str("Report").U32(2).Str("kind").Str("x").Str("KIND").Str("y").Str("").U32(2)
      .Str("Table").U32(1).Str("id").Str("1").Str("t\xE9xt").U32(0)
      .Open("Text", 0);
  // clang-format on
  Document document;
  ASSERT_TRUE(ReadExact(document, blob.Bytes().data(), blob.Bytes().size())) << ThreadError();
  Element* root = document.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->Name().c_str(), "Report");
  ASSERT_EQ(root->AttributeCount(), 1);  // a repeated name keeps the last value
  EXPECT_STREQ(root->GetAttribute("kind").c_str(), "y");
  Element* table = root->FirstChild();
  EXPECT_STREQ(table->Text().c_str(), "t\xE9xt");  // 8-bit bytes as they are
  EXPECT_STREQ(table->NextSibling()->Name().c_str(), "Text");
  EXPECT_EQ(table->NextSibling()->NextSibling(), nullptr);

  // has-root 0 empties the document, so no earlier tree reaches the next reader.
  Blob empty;
  empty.Header(0);
  EXPECT_EQ(empty.Bytes().size(), 26u);
  EXPECT_TRUE(ReadExact(document, empty.Bytes().data(), empty.Bytes().size()));
  EXPECT_EQ(document.Root(), nullptr);
}

TEST_F(XmlTest, DamagedSerializedFormsAreRefused) {
  auto deep = [](int levels) {
    Blob blob;
    blob.Header(1);
    for (int i = 1; i < levels; ++i) blob.Open("e", 1);
    blob.Open("e", 0);
    return blob;
  };
  struct Case {
    const char* what;
    Blob blob;
    const char* error;
  } cases[] = {
      {"wrong tag", Blob().Str("Serialized_XmlDox").U32(1).U32(0), "Expected 'Serialized_XmlDoc'"},
      {"no tag NUL", Blob().U32(0x53657269), "Expected 'Serialized_XmlDoc'"},
      {"version 2", Blob().Str("Serialized_XmlDoc").U32(2).U32(0), "Header version unknown"},
      {"has-root 2", Blob().Header(2), "has-root"},
      {"attribute count", Blob().Header(1).Str("a").U32(0x7FFFFFFF).Str("").U32(0),
       "attribute count 2147483647"},
      {"child count", Blob().Header(1).Str("a").U32(0).Str("").U32(3).Open("b", 0).Open("c", 0),
       "child count 3"},
      {"name without NUL", Blob().Header(1).U32(0x41424344), "no terminating NUL"},
      {"257 levels", deep(257), "deeper than 256"},
  };
  for (Case& c : cases) {
    Document document;
    document.SetRoot(new Element("previous"));
    NX_Status::ThreadStatus().Reset();
    EXPECT_FALSE(ReadExact(document, c.blob.Bytes().data(), c.blob.Bytes().size())) << c.what;
    EXPECT_NE(ThreadError().find(c.error), std::string::npos) << c.what << ": " << ThreadError();
    EXPECT_EQ(document.Root(), nullptr) << c.what;
  }

  Blob deepest = deep(256);
  Document document;
  EXPECT_TRUE(ReadExact(document, deepest.Bytes().data(), deepest.Bytes().size())) << ThreadError();
  EXPECT_EQ(document.CountElements(), 256);

  // The writer keeps to the same limit, so it never writes what the reader refuses.
  NX_Buffer blob;
  EXPECT_TRUE(document.SerializeOut(blob));
  Element* bottom = document.Root();
  while (bottom->FirstChild() != nullptr) bottom = bottom->FirstChild();
  bottom->AddChild(new Element("e"));
  EXPECT_FALSE(document.SerializeOut(blob));
  EXPECT_EQ(blob.Length(), 0);
  EXPECT_NE(ThreadError().find("deeper than 256"), std::string::npos);
}

TEST_F(XmlTest, SerializeOutWritesTheForm) {
  Document empty;
  NX_Buffer blob;
  ASSERT_TRUE(empty.SerializeOut(blob));
  Blob expectedEmpty;
  expectedEmpty.Header(0);
  ASSERT_EQ(blob.Length(), 26);
  EXPECT_TRUE(std::equal(expectedEmpty.Bytes().begin(), expectedEmpty.Bytes().end(), blob.Data()));

  Document document;
  document.SetRoot(SampleTree().release());
  document.Root()->SetText("kept");  // the text of an element with children travels too
  ASSERT_TRUE(document.SerializeOut(blob));
  Blob expected;
  // One element per line.
  // clang-format off
  expected.Header(1)
      .Str("Report").U32(1).Str("kind").Str("x").Str("kept").U32(3)
      .Str("Table").U32(1).Str("id").Str("1").Str("").U32(2)
      .Open("Column", 0)
      .Str("Data").U32(0).Str("d").U32(0)
      .Str("Table").U32(1).Str("id").Str("2").Str("").U32(1)
      .Str("table").U32(1).Str("ID").Str("3").Str("").U32(0)
      .Open("Text", 0);
  // clang-format on
  ASSERT_EQ(static_cast<size_t>(blob.Length()), expected.Bytes().size());
  EXPECT_TRUE(std::equal(expected.Bytes().begin(), expected.Bytes().end(), blob.Data()));
}

TEST_F(XmlTest, EveryTruncationIsRefusedWithinItsBytes) {
  Document document;
  document.SetRoot(SampleTree().release());
  NX_Buffer blob;
  ASSERT_TRUE(document.SerializeOut(blob));
  const uint8_t* bytes = blob.Data();
  size_t size = static_cast<size_t>(blob.Length());
  ASSERT_TRUE(ReadExact(document, bytes, size));
  for (size_t length = 0; length < size; ++length) {
    NX_Status::ThreadStatus().Reset();
    EXPECT_FALSE(ReadExact(document, bytes, length)) << length;
    EXPECT_TRUE(NX_Status::ThreadStatus().Failed()) << length;
    EXPECT_EQ(document.Root(), nullptr) << length;
  }
}

}  // namespace
