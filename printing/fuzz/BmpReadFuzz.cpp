// Arbitrary bytes read as a .bmp file: refused with kErrorInvalidData or decoded to a picture
// with all its pixels, whose bitmap is made and deleted without leaving a drawing object
// behind; the header entry agrees with the decoder on the sizes. The bytes are copied into a
// buffer of exactly their size, so a read past them is caught.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/os/plat_error.h"
#include "platform/win/plat_bmp.h"
#include "platform/win/plat_gdi.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  plat::BmpHeaderInfo info;
  const bool header = plat::ReadBmpHeader(bytes.data(), bytes.size(), info);
  plat::BmpPicture picture;
  const int32_t result = plat::DecodeBmp(bytes.data(), bytes.size(), picture);
  if (result != plat::kErrorSuccess) {
    Require(result == plat::kErrorInvalidData && picture.pixels.empty());
    return 0;
  }
  Require(header && info.width == picture.width &&
          (info.height < 0 ? -info.height : info.height) == picture.height);
  Require(picture.pixels.size() ==
          static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
  const size_t objects = plat::GdiObjectCount();
  const plat::HBITMAP bitmap = plat::CreateBmpBitmap(picture);
  Require(bitmap != 0);
  Require(plat::DeleteObject(bitmap));
  Require(plat::GdiObjectCount() == objects);
  return 0;
}
