// NX_Path: a path text of the system, with joining and splitting helpers. Paths keep the
// system's form: joins put a backslash, a drive letter comes first, comparisons ignore letter
// case. Both '\' and '/' separate components (plat::NativePath maps a path to the host's file
// system when a file is used).
//
// A value class; not safe for concurrent use of one object.
#pragma once

#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_WString.h"
#include "platform/os/plat_path.h"

// The file system the paths of this build name: the handheld's or the desktop's.
#ifdef NX_BUILD_PDA
inline constexpr plat::PathSpace kNX_PathSpace = plat::PathSpace::kDevice;
#else
inline constexpr plat::PathSpace kNX_PathSpace = plat::PathSpace::kDesktop;
#endif

// True for '\' only.
bool IsBackslash(char c);
// True for '\' and '/'.
bool IsPathSeparator(char c);

class NX_Path {
 public:
  NX_Path() = default;
  NX_Path(const NX_String& text) : m_text(text) {}  // NOLINT(google-explicit-constructor)
  NX_Path(const char* text) : m_text(text) {}       // NOLINT(google-explicit-constructor)

  // Joins a part to a path: an empty side gives the other side; a part that starts with '.'
  // and not with ".." is appended as it is (an extension); otherwise exactly one separator
  // stands between the two (a backslash is put in when neither side has one).
  static NX_String JoinText(const char* path, const char* part);
  NX_Path Join(const NX_Path& part) const { return JoinChars(part.CStr()); }
  NX_Path JoinChars(const char* part) const { return NX_Path(JoinText(CStr(), part)); }
  void Append(const NX_Path& part) { AppendChars(part.CStr()); }
  void AppendChars(const char* part) { m_text = JoinText(CStr(), part); }

  // Equal ignoring letter case and the kind of separator; a trailing separator on either side
  // does not count.
  bool Equals(const NX_Path& other) const;
  bool operator==(const NX_Path& other) const { return Equals(other); }
  bool operator!=(const NX_Path& other) const { return !Equals(other); }

  // The parts of the path: drive letter with colon ("C:"), directory with its leading and
  // trailing separators, file name without extension, extension with its dot.
  NX_String Drive() const;
  NX_String Directory() const;
  NX_String FileName() const;
  NX_String Extension() const;
  // Drive and directory.
  NX_String Folder() const;

  // Puts the suffix between the file name and the extension.
  void AddToFileName(const char* suffix);
  // Replaces the extension (a '.' is put in front when the text has none; an empty text
  // removes the extension).
  void SetExtension(const char* extension);

  const NX_String& ToString() const { return m_text; }
  const char* CStr() const { return m_text.c_str(); }
  // The path as UTF-16, each byte one unit.
  NX_WString ToWide() const { return NX_WString(m_text); }
  bool IsEmpty() const { return m_text.IsEmpty(); }

 private:
  NX_String m_text;
};

#ifdef NX_BUILD_PDA
// The longest directory, file name or extension SplitPathW gives (longer ones are cut).
inline constexpr int32_t kSplitPathWPartMax = 255;

// Splits a UTF-16 path as NX_Path does (a null path is empty): drive ("C:" or empty),
// directory (after the drive, up to and with the last '\' or '/'), file name, extension (from
// the name's last '.'). Each output may be null.
void SplitPathW(const char16_t* path, NX_WString* drive, NX_WString* directory, NX_WString* name,
                NX_WString* extension);
#endif

// A folder text without its last component when that whole component is a build folder
// ("BLD", "Debug" or "Release", in any case); other folders are answered unchanged. The result
// keeps the folder's trailing separator.
NX_String CutBuildFolder(const NX_String& folder);

// The folder for temporary files, ending in a separator; empty (and logged) when the system
// cannot tell it.
NX_Path TempFolderPath();
// A new, empty file in that folder, named from the first three characters of the prefix,
// created exclusively and readable by its owner only; empty (and logged) on failure.
NX_Path TempFilePath(const char* prefix);
// The same in the given folder (a file that is to take another's place is made beside it).
NX_Path TempFilePathIn(const NX_Path& folder, const char* prefix);
// The current folder.
NX_Path GetCurrentDir();
