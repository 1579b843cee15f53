// The faces the PDF printers print and measure with: a printer face name becomes a Liberation
// family, found through fontconfig and kept as a cairo font face; a LOGFONT becomes the font
// matrix of that face in device units of a resolution.
#pragma once

#include <cairo.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/win/plat_gdi.h"

namespace plat::pdfimpl {

// The family a face name prints in.
const char* FamilyFor(const char* face);

// Faces by family, weight and slant, made once per process and shared by every output.
class FontFaces {
 public:
  static FontFaces& Get();
  // The face of the font (a new reference; the caller destroys it); null when fontconfig
  // finds nothing at all.
  cairo_font_face_t* Face(const LOGFONT& font);
  // Checks that fontconfig resolves every family the printers use to itself; false with the
  // first family that resolves to another and the family it resolves to.
  bool CheckFamilies(std::string* missing, std::string* resolved);

 private:
  FontFaces() = default;
  std::mutex m_mutex;
  std::map<std::tuple<std::string, bool, bool>, cairo_font_face_t*> m_faces;
};

// A font of a LOGFONT at a resolution: the matrix that makes its em as high as the font asks
// in y units and as wide, on paper, in x units; measured without hinting.
class DeviceFont {
 public:
  DeviceFont(const LOGFONT& font, int32_t resolutionX, int32_t resolutionY);
  DeviceFont(const DeviceFont&) = delete;
  DeviceFont& operator=(const DeviceFont&) = delete;
  ~DeviceFont();

  bool Valid() const { return m_scaled != nullptr; }
  cairo_font_face_t* Face() const { return m_face; }
  const cairo_matrix_t& Matrix() const { return m_matrix; }
  static cairo_font_options_t* Options();
  const cairo_font_extents_t& Extents() const { return m_extents; }
  double Em() const { return m_em; }
  // The advance of UTF-8 text in device x units.
  double Advance(const std::string& utf8) const;

 private:
  cairo_font_face_t* m_face = nullptr;
  cairo_scaled_font_t* m_scaled = nullptr;
  cairo_matrix_t m_matrix;
  cairo_font_extents_t m_extents{};
  double m_em = 0;
};

// The device fonts of one resolution, each made once for its LOGFONT and shared by an output and
// its documents, on any thread. At most kMaxFonts are kept (a printer uses a handful).
class DeviceFontCache {
 public:
  DeviceFontCache(int32_t resolutionX, int32_t resolutionY)
      : m_resolutionX(resolutionX), m_resolutionY(resolutionY) {}
  std::shared_ptr<const DeviceFont> Get(const LOGFONT& font);

  static constexpr size_t kMaxFonts = 64;

 private:
  using Key = std::tuple<std::string, int32_t, int32_t, int32_t, uint8_t>;
  const int32_t m_resolutionX;
  const int32_t m_resolutionY;
  std::mutex m_mutex;
  std::map<Key, std::shared_ptr<const DeviceFont>> m_fonts;
};

}  // namespace plat::pdfimpl
