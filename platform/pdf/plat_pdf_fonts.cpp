// Faces through fontconfig and cairo, and fonts at a device's resolution.
#include "platform/pdf/plat_pdf_fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cmath>
#include <cstring>

#if defined(TOVALO_ASAN)
// fontconfig keeps a few bytes of the system's configuration unreachable after parsing it
// (once per process); they are its own and not ours to free.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

namespace plat::pdfimpl {

namespace {

// FamilyFor picks from this list by position (0 serif, 1 mono, 2 sans), so its order must not
// change alone. CheckFamilies walks it in the same order and reports the first mismatch.
constexpr const char* kFamilies[] = {"Liberation Serif", "Liberation Mono", "Liberation Sans"};

// The fontconfig match of a family; null when there is none. The caller destroys it.
FcPattern* Match(const char* family, bool bold, bool italic) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // The configuration's own rules run first, and here one family may be mapped to another; the
  // defaults then fill what is still unset. FcFontMatch needs both steps done before it.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // The match is the nearest font, not necessarily the family asked for, which is why
  // CheckFamilies compares names afterwards.
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  return match;
}

std::string FamilyOf(FcPattern* match) {
  FcChar8* family = nullptr;
  if (!match || FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch) return "";
  // The name belongs to the pattern; returning a std::string copies it, so it outlives the pattern
  // the caller destroys.
  return reinterpret_cast<const char*>(family);
}

}  // namespace

const char* FamilyFor(const char* face) {
  if (strcasecmp(face, "Times New Roman") == 0) return kFamilies[0];
  if (strcasecmp(face, "Courier") == 0 || strcasecmp(face, "Courier New") == 0) {
    return kFamilies[1];
  }
  return kFamilies[2];
}

FontFaces& FontFaces::Get() {
  static FontFaces* faces = new FontFaces;  // lives for the whole process
  return *faces;
}

cairo_font_face_t* FontFaces::Face(const LOGFONT& font) {
  const std::string family = FamilyFor(font.lfFaceName);
  // Weights collapse to two faces: 400 gives the regular one, 600 and 700 both the bold one.
  const bool bold = font.lfWeight >= 600;
  const bool italic = font.lfItalic != 0;
  // Held through the match and the creation, so two threads asking for a new face make it once.
  std::lock_guard<std::mutex> lock(m_mutex);
  auto key = std::make_tuple(family, bold, italic);
  auto found = m_faces.find(key);
  if (found == m_faces.end()) {
    FcPattern* match = Match(family.c_str(), bold, italic);
    if (!match) return nullptr;
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(face);
      return nullptr;
    }
    found = m_faces.emplace(key, face).first;
  }
  // The map keeps its own reference; a DeviceFont that destroys the one it got leaves the cached
  // face alive.
  return cairo_font_face_reference(found->second);
}

bool FontFaces::CheckFamilies(std::string* missing, std::string* resolved) {
  for (const char* family : kFamilies) {
    FcPattern* match = Match(family, false, false);
    const std::string got = FamilyOf(match);
    if (match) FcPatternDestroy(match);
    // No match gives an empty name, which differs from the family too and is reported as "no
    // font".
    if (strcasecmp(got.c_str(), family) != 0) {
      *missing = family;
      *resolved = got.empty() ? "no font" : got;
      return false;
    }
  }
  return true;
}

cairo_font_options_t* DeviceFont::Options() {
  static cairo_font_options_t* options = [] {
    cairo_font_options_t* made = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(made, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(made, CAIRO_HINT_STYLE_NONE);
    return made;
  }();
  return options;
}

// A failure on the way leaves m_scaled null, so Valid() answers false and Advance() 0.
DeviceFont::DeviceFont(const LOGFONT& font, int32_t resolutionX, int32_t resolutionY) {
  cairo_matrix_init_identity(&m_matrix);
  m_face = FontFaces::Get().Face(font);
  if (!m_face) return;
  const double yUnits = resolutionY > 0 ? resolutionY : 300;
  // At 600 x 300 dpi the stretch is 2: glyphs get twice the units across and keep their width on
  // paper. An x resolution of 0 or less follows y.
  const double stretch = (resolutionX > 0 ? resolutionX : yUnits) / yUnits;
  // A negative height is the em; a positive one the cell (ascent plus descent); 0 is 12 points.
  double em = font.lfHeight < 0 ? -static_cast<double>(font.lfHeight)
              : font.lfHeight > 0 ? static_cast<double>(font.lfHeight)
                                  : yUnits / 6;
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  // The probe measures the cell at an em of 1. If ascent plus descent is 1.2, a height of 60 gives
  // an em of 60 / 1.2 = 50.
  if (font.lfHeight > 0) {
    cairo_matrix_t unit;
    cairo_matrix_init_scale(&unit, 1, 1);
    cairo_scaled_font_t* probe = cairo_scaled_font_create(m_face, &unit, &identity, Options());
    cairo_font_extents_t cell;
    cairo_scaled_font_extents(probe, &cell);
    if (cell.ascent + cell.descent > 0) em /= cell.ascent + cell.descent;
    cairo_scaled_font_destroy(probe);
  }
  m_em = em;
  cairo_matrix_init_scale(&m_matrix, em * stretch, em);
  m_scaled = cairo_scaled_font_create(m_face, &m_matrix, &identity, Options());
  if (cairo_scaled_font_status(m_scaled) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(m_scaled);
    m_scaled = nullptr;
    return;
  }
  cairo_scaled_font_extents(m_scaled, &m_extents);
}

DeviceFont::~DeviceFont() {
  if (m_scaled) cairo_scaled_font_destroy(m_scaled);
  if (m_face) cairo_font_face_destroy(m_face);
}

double DeviceFont::Advance(const std::string& utf8) const {
  if (!m_scaled || utf8.empty()) return 0;
  cairo_text_extents_t extents;
  cairo_scaled_font_text_extents(m_scaled, utf8.c_str(), &extents);
  // The advance counts leading and trailing spaces, which the width of the ink would leave out.
  return extents.x_advance;
}

std::shared_ptr<const DeviceFont> DeviceFontCache::Get(const LOGFONT& font) {
  // A font field that DeviceFont starts to read must join this key, or fonts differing only in it
  // would share an entry.
  const Key key{std::string(font.lfFaceName, strnlen(font.lfFaceName, sizeof(font.lfFaceName))),
                font.lfHeight, font.lfWidth, font.lfWeight, font.lfItalic};
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_fonts.find(key);
  if (found != m_fonts.end()) return found->second;
  // Emptying the cache frees no font still in use: the holders' shared pointers keep it.
  if (m_fonts.size() >= kMaxFonts) m_fonts.clear();
  auto made = std::make_shared<const DeviceFont>(font, m_resolutionX, m_resolutionY);
  m_fonts.emplace(key, made);
  return made;
}

}  // namespace plat::pdfimpl
