/*
 * Runs arbitrary bytes through the document model by two routes, the serialised form and XML text,
 * and hands the resulting document to UseDocument for a round trip and some searches. Errors are
 * reported through the thread's status, which outlives a call, so each entry function resets it
 * before returning.
 */
#include "NX_Common_V1/fuzz/XmlFuzz.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Xml.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Caps the size, as a plain cast of a larger one could turn negative.
int32_t ClampedSize(size_t size) {
  return size > static_cast<size_t>(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(size);
}

// Exercises what a reader does with a document it was handed, and checks that its serialised
// form reads back to the same form.
void UseDocument(const Document& document) {
  NX_Buffer blob;
  if (!document.SerializeOut(blob)) {
    // Only a document nested too deeply for the serialised form is refused.
    Require(blob.Length() == 0 && NX_Status::ThreadStatus().Failed());
    // The refusal was expected, so it must not linger as a failure.
    NX_Status::ThreadStatus().Reset();
    return;
  }
  Document copy;
  Require(copy.SerializeIn(blob));
  NX_Buffer again;
  Require(copy.SerializeOut(again));
  Require(again.Length() == blob.Length() &&
          std::memcmp(again.Data(), blob.Data(), static_cast<size_t>(blob.Length())) == 0);

  int32_t count = document.CountElements();
  Require(count >= 0);
  if (document.Root() == nullptr) return;
  NX_TypedArray<Element*> all;
  document.Root()->FindAll(document.Root()->Name().c_str(), all);
  // Arbitrary input may nest elements of the root's name, as in a holding another a, yet the
  // search from the root must give one match.
  Require(all.GetCount() == 1);
  document.Find("Table");
  document.FindByAttributeValue("name", "x");
}

}  // namespace

int FuzzXmlSerializeIn(const uint8_t* data, size_t size) {
  Document document;
  bool read = document.SerializeIn(data, ClampedSize(size));
  // This relies on a good status on entry; a failure left by an earlier input would abort here.
  Require(read == NX_Status::ThreadStatus().IsGood());
  Require(read || document.Root() == nullptr);
  // A refused document is used as well, so the empty state gets the same checks.
  UseDocument(document);
  NX_Status::ThreadStatus().Reset();
  return 0;
}

#ifndef NX_BUILD_PDA
int FuzzXmlParse(const uint8_t* data, size_t size) {
  Document document(reinterpret_cast<const char*>(data), ClampedSize(size));
  UseDocument(document);
  for (bool pretty : {false, true}) {
    NX_Buffer text;
    Require(document.Write(text, pretty));
    Require(text.Length() == document.TextLength(pretty));
    // The terminator sits just past the counted length; for empty text the data is not looked at.
    Require(text.Length() == 0 || text.Data()[text.Length()] == '\0');
  }
  NX_Status::ThreadStatus().Reset();
  return 0;
}
#endif
