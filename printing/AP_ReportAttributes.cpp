// Formatting attributes of layout elements (AP_ReportAttributes.h).
#include "printing/AP_ReportAttributes.h"

namespace {

// Turns the attributes of one layout element into a set where each value is either given or unset,
// and merges several such sets into the values a cell prints with. Reading looks up each name and
// converts its text; a missing or unusable text becomes unset and no error is reported. Merging
// depends on those unset marks to fall through from the nearest set to the farther ones.
constexpr int32_t kMostSize = 32767;  // the printing kit takes sizes and widths as 16 bits

// Leading digits; 0 (unset) for none or past the kit's range.
int32_t Number(const NX_String* text) {
  if (!text) return 0;
  int32_t value = 0;
  for (const char* at = text->c_str(); *at >= '0' && *at <= '9'; ++at) {
    value = value * 10 + (*at - '0');
    // Checked after each digit, so the value cannot overflow: the largest it reaches is 32767 * 10
    // + 9. "12pt" gives 12, while "-5" and "32768" give 0.
    if (value > kMostSize) return 0;
  }
  return value;
}

uint8_t Flag(const NX_String* text) {
  if (!text) return AP_FLAG_UNSET;
  if (text->EqualsNoCase("True")) return AP_FLAG_TRUE;
  if (text->EqualsNoCase("False")) return AP_FLAG_FALSE;
  return AP_FLAG_UNSET;
}

uint8_t Align(const NX_String* text) {
  if (!text) return AP_ALIGN_UNSET;
  if (text->EqualsNoCase("Left")) return AP_ALIGN_LEFT;
  if (text->EqualsNoCase("Center") || text->EqualsNoCase("Centre")) return AP_ALIGN_CENTRE;
  if (text->EqualsNoCase("Right")) return AP_ALIGN_RIGHT;
  return AP_ALIGN_UNSET;
}

const NX_String* Find(const Element& element, const char* name) {
  return AP_FindAttribute(element, name);
}

}  // namespace

const NX_String* AP_FindAttribute(const Element& element, const char* name) {
  for (int32_t i = 0; i < element.AttributeCount(); ++i) {
    const NX_XmlAttribute& attribute = element.AttributeAt(i);
    if (attribute.name.EqualsNoCase(name)) return &attribute.value;
  }
  return nullptr;
}

AP_ReportAttributes AP_ReportAttributes::FromElement(const Element& element) {
  AP_ReportAttributes set;
  if (const NX_String* font = Find(element, "Font")) set.font = *font;
  // An absent size replaces the fresh -1 with 0; AP_Effective tests for more than 0, so both count
  // as unset.
  set.fontSize = Number(Find(element, "FontSize"));
  set.width = Number(Find(element, "Width"));
  set.bold = Flag(Find(element, "Bold"));
  set.italic = Flag(Find(element, "Italic"));
  set.borders = Flag(Find(element, "Borders"));
  set.suppressEmpty = Flag(Find(element, "SuppressEmptyField"));
  set.align = Align(Find(element, "Align"));
  return set;
}

AP_EffectiveAttributes AP_Effective(std::initializer_list<const AP_ReportAttributes*> cellChain,
                                    std::initializer_list<const AP_ReportAttributes*> columnChain) {
  AP_EffectiveAttributes out;
  // Each flag records that a nearer set has decided the attribute. The values in out cannot show
  // this, because their defaults look like real choices: a cell's Bold "False" must still beat its
  // column's "True".
  bool font = false, size = false, bold = false, italic = false, borders = false, suppress = false,
       align = false;
  for (const AP_ReportAttributes* set : cellChain) {
    if (!set) continue;
    if (!font && !set->font.IsEmpty()) {
      out.font = set->font;
      font = true;
    }
    if (!size && set->fontSize > 0) {
      out.fontSize = set->fontSize;
      size = true;
    }
    if (!bold && set->bold != AP_FLAG_UNSET) {
      out.bold = set->bold == AP_FLAG_TRUE;
      bold = true;
    }
    if (!italic && set->italic != AP_FLAG_UNSET) {
      out.italic = set->italic == AP_FLAG_TRUE;
      italic = true;
    }
    if (!borders && set->borders != AP_FLAG_UNSET) {
      out.borders = set->borders == AP_FLAG_TRUE;
      borders = true;
    }
    if (!suppress && set->suppressEmpty != AP_FLAG_UNSET) {
      out.suppressEmpty = set->suppressEmpty != AP_FLAG_FALSE;
      suppress = true;
    }
    if (!align && set->align != AP_ALIGN_UNSET) {
      out.align = set->align;
      align = true;
    }
  }
  // The first positive width wins; with none, the width stays 0.
  for (const AP_ReportAttributes* set : columnChain) {
    if (set && set->width > 0) {
      out.width = set->width;
      break;
    }
  }
  return out;
}
