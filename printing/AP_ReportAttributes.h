// The formatting attributes of a print layout's elements and how a cell inherits them.
//
// Every element may carry "Font", "FontSize", "Width", "Bold", "Italic", "Align", "Borders" and
// "SuppressEmptyField" (names in any case; when one element carries an attribute under two
// spellings the first in document order counts). A value outside an attribute's list leaves it
// unset: flags are "True" or "False" in any case, alignment "Left", "Center"/"Centre" or
// "Right"; sizes and widths read their leading digits, and 0, no digits or a value above 32767
// leave them unset.
//
// A cell's effective value is its own when set, else its column's, else its table's, else the
// root's (a DataSet's attributes come between the cell and the column); the width is the
// column's, never a cell's.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Xml.h"

// A three-state flag as stored: 0 "True", 1 "False", 2 unset.
enum AP_ReportFlag : uint8_t { AP_FLAG_TRUE = 0, AP_FLAG_FALSE = 1, AP_FLAG_UNSET = 2 };
// Alignment: 0 left, 1 centre, 2 right, 3 unset.
enum AP_ReportAlign : uint8_t {
  AP_ALIGN_LEFT = 0,
  AP_ALIGN_CENTRE = 1,
  AP_ALIGN_RIGHT = 2,
  AP_ALIGN_UNSET = 3
};

struct AP_ReportAttributes {
  NX_String font;         // empty: unset
  int32_t fontSize = -1;  // 0 (read from an element) or -1 (fresh): unset
  int32_t width = 0;      // 0: unset
  uint8_t bold = AP_FLAG_UNSET;
  uint8_t italic = AP_FLAG_UNSET;
  uint8_t borders = AP_FLAG_UNSET;
  uint8_t suppressEmpty = AP_FLAG_UNSET;
  uint8_t align = AP_ALIGN_UNSET;

  // The attributes an element sets; everything it does not set is unset.
  static AP_ReportAttributes FromElement(const Element& element);
};

// The value of an element's first attribute of that name in any case; null when it has none.
const NX_String* AP_FindAttribute(const Element& element, const char* name);

// The values a cell prints with.
struct AP_EffectiveAttributes {
  NX_String font;
  int32_t fontSize = -1;  // -1: no size anywhere
  int32_t width = 0;
  bool bold = false;
  bool italic = false;
  bool borders = false;
  bool suppressEmpty = true;
  uint8_t align = AP_ALIGN_LEFT;
};

// The effective values of a cell from its chain of sets, nearest first (cell, DataSet, column,
// table, root); the width from the column's chain (column, table, root). A null entry is
// skipped.
AP_EffectiveAttributes AP_Effective(std::initializer_list<const AP_ReportAttributes*> cellChain,
                                    std::initializer_list<const AP_ReportAttributes*> columnChain);
