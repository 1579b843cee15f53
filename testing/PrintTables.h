// Builders of the desktop printer's table parts for tests (desktop build only).
#pragma once

#include "NX_Common_V1/NX_Printer.h"

namespace tovalo::testing {

// A text item in a rectangle relative to its cell; alignment 1 is right.
inline NX_Ptr<NX_PrintText> PrintTextItem(const char* text, NX_PrintFont* font,
                                          NX_PrintRect rect, int32_t alignment = 0) {
  NX_Ptr<NX_PrintText> item(new NX_PrintText);
  item->text = text;
  item->font = font;
  item->rect = rect;
  item->alignment = alignment;
  return item;
}

}  // namespace tovalo::testing
