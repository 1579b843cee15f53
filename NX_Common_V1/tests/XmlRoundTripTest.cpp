// Round trips over generated trees: XML text out and back in (desktop build).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Xml.h"

namespace {

// Generates trees whose every part survives the trip: names of letters, attribute names
// distinct without regard to case, and texts from the given alphabet. Unless asked, only
// leaves carry text, since XML text leaves out the text of an element with children.
class TreeGenerator {
 public:
  TreeGenerator(uint32_t seed, std::string textAlphabet, std::string valueAlphabet,
                bool parentTexts = false)
      : m_random(seed),
        m_text(std::move(textAlphabet)),
        m_value(std::move(valueAlphabet)),
        m_parentTexts(parentTexts) {}

  std::unique_ptr<Element> Tree() {
    auto root = std::make_unique<Element>(Name());
    int budget = Pick(1, 60);
    Fill(*root, 0, budget);
    return root;
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

  NX_String Name() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    std::string name(1, kLetters[Pick(0, 52)]);
    for (int i = Pick(0, 8); i > 0; --i) name += "abcXYZ_019-."[Pick(0, 11)];
    return NX_String(name.c_str());
  }

  NX_String Text(const std::string& alphabet, int maxLength) {
    std::string text;
    for (int i = Pick(0, maxLength); i > 0; --i) {
      text += alphabet[static_cast<size_t>(Pick(0, static_cast<int>(alphabet.size()) - 1))];
    }
    return NX_String(text.c_str());
  }

  void Fill(Element& element, int depth, int& budget) {
    for (int i = Pick(0, 3); i > 0; --i) {
      NX_String name = Name() + LongToString(i);  // distinct per element, whatever the case
      element.Attribute(name.c_str()) = Text(m_value, 12);
    }
    int children = depth < 6 ? Pick(0, 4) : 0;
    if (children == 0 || budget <= 0 || m_parentTexts) element.SetText(Text(m_text, 20));
    if (children == 0 || budget <= 0) return;
    for (int i = 0; i < children && budget > 0; ++i, --budget) {
      auto* child = new Element(Name());
      element.AddChild(child);
      Fill(*child, depth + 1, budget);
    }
  }

  std::mt19937 m_random;
  std::string m_text;
  std::string m_value;
  bool m_parentTexts;
};

// Compares two trees; the texts of elements with children only when asked.
void ExpectSameTree(const Element* a, const Element* b, bool parentTexts,
                    const std::string& where) {
  ASSERT_NE(a, nullptr) << where;
  ASSERT_NE(b, nullptr) << where;
  EXPECT_EQ(a->Name(), b->Name()) << where;
  std::string here = where + "/" + a->Name().c_str();
  ASSERT_EQ(a->AttributeCount(), b->AttributeCount()) << here;
  for (int32_t i = 0; i < a->AttributeCount(); ++i) {
    EXPECT_EQ(a->AttributeAt(i).name, b->AttributeAt(i).name) << here;
    EXPECT_EQ(a->AttributeAt(i).value, b->AttributeAt(i).value) << here;
  }
  if (parentTexts || a->FirstChild() == nullptr) {
    EXPECT_EQ(a->Text(), b->Text()) << here;
  }
  const Element* ca = a->FirstChild();
  const Element* cb = b->FirstChild();
  for (; ca != nullptr && cb != nullptr; ca = ca->NextSibling(), cb = cb->NextSibling()) {
    ExpectSameTree(ca, cb, parentTexts, here);
  }
  EXPECT_EQ(ca == nullptr, cb == nullptr) << here << ": child counts differ";
}

std::string Bytes(const NX_Buffer& buffer) {
  return std::string(buffer.Chars(), static_cast<size_t>(buffer.Length()));
}

TEST(XmlRoundTripTest, SerializedFormReadsBackToTheSameTree) {
  // Every byte but NUL travels as it is, in names too, and so do the texts of elements with
  // children.
  std::string bytes;
  for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
  TreeGenerator generator(19980105, bytes, bytes, true);
  for (int round = 0; round < 150; ++round) {
    Document original;
    original.SetRoot(generator.Tree().release());
    original.Root()->SetName(NX_String("n\x80\xFF") + original.Root()->Name());
    NX_Buffer blob;
    blob.Put(0, "stale bytes", 11);
    ASSERT_TRUE(original.SerializeOut(blob));
    Document copy;
    ASSERT_TRUE(copy.SerializeIn(blob)) << NX_Status::ThreadStatus().Description().c_str();
    ExpectSameTree(original.Root(), copy.Root(), true, "round " + std::to_string(round));
    NX_Buffer again;
    ASSERT_TRUE(copy.SerializeOut(again));
    EXPECT_EQ(Bytes(again), Bytes(blob));
  }
}

#ifndef NX_BUILD_PDA

std::string EightBitAlphabet(const std::string& controls) {
  std::string alphabet = controls + "&<>'\" ";
  for (int c = 0x21; c < 0x100; ++c) {
    if (c != 0x7F) alphabet += static_cast<char>(c);
  }
  return alphabet;
}

std::string Text(const Document& document, bool pretty) {
  NX_Buffer buffer;
  EXPECT_TRUE(document.Write(buffer, pretty));
  return std::string(buffer.Chars(), static_cast<size_t>(buffer.Length()));
}

TEST(XmlRoundTripTest, WrittenTextParsesBackToTheSameTree) {
  // Texts may hold line feeds and tabs; attribute values are normalised by XML readers, so
  // they hold neither.
  TreeGenerator generator(20041109, EightBitAlphabet("\n\t"), EightBitAlphabet(""));
  for (int round = 0; round < 150; ++round) {
    Document original;
    original.SetRoot(generator.Tree().release());
    for (bool pretty : {false, true}) {
      NX_Status::ThreadStatus().Reset();
      std::string text = Text(original, pretty);
      Document parsed(text.c_str(), static_cast<int32_t>(text.size()));
      ASSERT_TRUE(NX_Status::ThreadStatus().IsGood())
          << NX_Status::ThreadStatus().Description().c_str() << "\n"
          << text;
      // The pretty form adds white space to the text of elements with children.
      ExpectSameTree(original.Root(), parsed.Root(), !pretty, "round " + std::to_string(round));
      EXPECT_EQ(Text(parsed, pretty), text);
    }
  }
}

#endif  // NX_BUILD_PDA

}  // namespace
