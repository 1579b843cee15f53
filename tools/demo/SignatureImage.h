// A signature text shown as the printing draws it: decoded, drawn into its 1-bit bitmap and
// written as a .bmp file (the bitmap's header and palette as created, then its rows), with what
// it holds and a coarse picture in characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"

struct SignatureImage {
  int32_t points = 0;
  int32_t strokes = 0;
  char format = 0;
  uint32_t captureTime = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t blackPixels = 0;
  // The bitmap in blocks of 4 x 10 pixels, '#' where a block holds ink; blank rows at the top
  // and the bottom left out.
  std::vector<std::string> picture;
};

// Fails (with the reason in the status) for a text that does not decode, a signature without
// points or with a format that has no bitmap, and a file that cannot be written.
bool WriteSignatureImage(NX_Status& status, const char* text, const NX_Path& file,
                         SignatureImage* image);
