// Arbitrary text decoded as a signature: a text that decodes keeps its points through its own
// text again (as far as the longest text holds them), and its bitmap is drawn within its bits
// and deleted without leaving a drawing object behind; a text that does not leaves the
// signature empty.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "NX_Common_V1/NX_String.h"
#include "datamodel/AP_Signature.h"
#include "platform/win/plat_gdi.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool SamePoint(const AP_Signature& a, const AP_Signature& b, int32_t index) {
  plat::POINT pa;
  plat::POINT pb;
  bool sa = false;
  bool sb = false;
  return a.GetPoint(pa, index, sa) && b.GetPoint(pb, index, sb) && pa.x == pb.x && pa.y == pb.y &&
         sa == sb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // read up to a NUL
  AP_Signature signature;
  if (!signature.Decode(text.c_str())) {
    Require(signature.GetPointCount() == 0 && signature.GetCaptureTime() == 0 &&
            signature.GetRecordText().IsEmpty());
    return 0;
  }
  plat::ReleaseDC(0, plat::GetDC(0));  // the stock objects of a context are made once
  const size_t objects = plat::GdiObjectCount();
  const plat::HBITMAP bitmap = signature.CreateBitmap();
  const char format = signature.GetFormat();
  Require((bitmap != 0) == (signature.GetPointCount() > 0 && (format == '1' || format == '2')));
  if (bitmap) Require(plat::DeleteObject(bitmap));
  Require(plat::GdiObjectCount() == objects);

  AP_Signature original;
  Require(original.Decode(text.c_str()));
  NX_String again;
  signature.ToText(again, "");
  Require(!again.IsEmpty() && again.GetLength() < AP_Signature::kMaxTextSize);
  AP_Signature decoded;
  Require(decoded.Decode(again.c_str()));
  Require(decoded.GetPointCount() == signature.GetPointCount());
  Require(decoded.GetPointCount() <= original.GetPointCount());
  for (int32_t i = 0; i < decoded.GetPointCount(); ++i) Require(SamePoint(decoded, original, i));
  return 0;
}
