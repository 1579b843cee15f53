#include "NX_Common_V1/fuzz/XmlFuzz.h"

#include <cstdlib>
#include <limits>
#include <memory>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Xml.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

int32_t ClampedSize(size_t size) {
  return size > static_cast<size_t>(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(size);
}

// Exercises what a reader does with a document it was handed.
void UseDocument(const Document& document) {
  int32_t count = document.CountElements();
  Require(count >= 0);
  if (document.Root() == nullptr) return;
  NX_TypedArray<Element*> all;
  document.Root()->FindAll(document.Root()->Name().c_str(), all);
  Require(all.GetCount() == 1);
  document.Find("Table");
  document.FindByAttributeValue("name", "x");
}

}  // namespace

int FuzzXmlSerializeIn(const uint8_t* data, size_t size) {
  Document document;
  bool read = document.SerializeIn(data, ClampedSize(size));
  Require(read == NX_Status::ThreadStatus().IsGood());
  Require(read || document.Root() == nullptr);
  UseDocument(document);
  NX_Status::ThreadStatus().Reset();
  return 0;
}

#ifndef NX_BUILD_PDA
int FuzzXmlParse(const uint8_t* data, size_t size) {
  Document document(reinterpret_cast<const char*>(data), ClampedSize(size));
  UseDocument(document);
  for (bool pretty : {false, true}) {
    int32_t length = document.TextLength(pretty);
    Require(length >= 0);
    std::unique_ptr<char[]> text(new char[static_cast<size_t>(length) + 1]);
    document.WriteText(text.get(), pretty);
    Require(text[static_cast<size_t>(length)] == '\0');
  }
  NX_Status::ThreadStatus().Reset();
  return 0;
}
#endif
