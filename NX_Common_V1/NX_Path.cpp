/*
 * Joins, compares, splits and edits path texts, and asks the platform layer for temporary and
 * current folders. The part getters and the editing methods find their cut positions through one
 * splitter, which works on offsets and touches no file system, so they agree on where a name or
 * extension begins. Edits rebuild the text from those pieces. The temporary-path functions report
 * failure as an empty path after logging it.
 */
#include "NX_Common_V1/NX_Path.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "NX_Common_V1/NX_Log.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"

namespace {

char FoldForCompare(char c) {
  if (c == '/') return '\\';
  // Only a to z are folded; other bytes must match exactly.
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool SameText(const char* a, int32_t aLength, const char* b, int32_t bLength) {
  if (aLength != bLength) return false;
  for (int32_t i = 0; i < aLength; ++i) {
    if (FoldForCompare(a[i]) != FoldForCompare(b[i])) return false;
  }
  return true;
}

}  // namespace

bool IsBackslash(char c) {
  return c == '\\';
}
bool IsPathSeparator(char c) {
  return plat::IsPathSeparator(c);
}

namespace {

// Where the parts of a path begin: drive, directory (after the drive), file name, extension.
struct PathParts {
  int32_t driveEnd = 0;      // the directory starts here
  int32_t directoryEnd = 0;  // the file name starts here
  int32_t nameEnd = 0;       // the extension starts here
  int32_t end = 0;
};

// Splits 8-bit and UTF-16 paths alike: the drive is the first two units when the second is
// ':', the directory runs to the last '\' or '/', and the extension starts at the last '.' of
// the file name.
template <typename Unit>
PathParts SplitParts(const Unit* text, int32_t length) {
  // For "C:\Dir\a.b.txt" the offsets are driveEnd 2, directoryEnd 7, nameEnd 10 and end 14, so the
  // name is "a.b" and the extension ".txt".
  PathParts parts;
  parts.end = length;
  if (length >= 2 && text[1] == Unit(':')) parts.driveEnd = 2;
  parts.directoryEnd = parts.driveEnd;
  for (int32_t i = parts.driveEnd; i < length; ++i) {
    if (text[i] == Unit('\\') || text[i] == Unit('/')) parts.directoryEnd = i + 1;
  }
  // Without a dot the extension starts at the end and is therefore empty.
  parts.nameEnd = length;
  // Stopping at directoryEnd keeps a dot in a folder name from counting: "C:\v1.2\file" has no
  // extension. A name such as ".cfg" is all extension.
  for (int32_t i = length - 1; i >= parts.directoryEnd; --i) {
    if (text[i] == Unit('.')) {
      parts.nameEnd = i;
      break;
    }
  }
  return parts;
}

PathParts Split(const NX_String& path) {
  return SplitParts(path.c_str(), path.GetLength());
}

}  // namespace

NX_String NX_Path::JoinText(const char* path, const char* part) {
  if (path == nullptr || *path == '\0') return NX_String(part);
  if (part == nullptr || *part == '\0') return NX_String(path);
  NX_String joined(path);
  // ".txt" is glued on directly, while "..\x" goes on to the separator handling below.
  if (part[0] == '.' && part[1] != '.') return joined + part;
  // The path is known to be non-empty here, so indexing its last character is valid.
  const bool pathEnds = IsPathSeparator(path[std::strlen(path) - 1]);
  const bool partStarts = IsPathSeparator(part[0]);
  if (!pathEnds && !partStarts) return joined + '\\' + part;
  // Skips just one leading separator of the part: "C:\A\" and "\B" give "C:\A\B".
  if (pathEnds && partStarts) return joined + (part + 1);
  return joined + part;
}

bool NX_Path::Equals(const NX_Path& other) const {
  const char* a = CStr();
  const char* b = other.CStr();
  int32_t aLength = m_text.GetLength();
  int32_t bLength = other.m_text.GetLength();
  if (SameText(a, aLength, b, bLength)) return true;
  const bool aEnds = aLength > 0 && IsPathSeparator(a[aLength - 1]);
  const bool bEnds = bLength > 0 && IsPathSeparator(b[bLength - 1]);
  if (!aEnds && !bEnds) return false;
  // One trailing separator at most is taken off each side, so "C:\A\" equals "c:/a", and an empty
  // path equals "\".
  return SameText(a, aLength - (aEnds ? 1 : 0), b, bLength - (bEnds ? 1 : 0));
}

NX_String NX_Path::Drive() const {
  return m_text.Left(Split(m_text).driveEnd);
}

NX_String NX_Path::Directory() const {
  PathParts parts = Split(m_text);
  return m_text.Mid(parts.driveEnd, parts.directoryEnd - parts.driveEnd);
}

NX_String NX_Path::FileName() const {
  PathParts parts = Split(m_text);
  return m_text.Mid(parts.directoryEnd, parts.nameEnd - parts.directoryEnd);
}

NX_String NX_Path::Extension() const {
  return m_text.MidFrom(Split(m_text).nameEnd);
}

NX_String NX_Path::Folder() const {
  return m_text.Left(Split(m_text).directoryEnd);
}

void NX_Path::AddToFileName(const char* suffix) {
  PathParts parts = Split(m_text);
  // Both pieces are cut at the same offset of the old text: "a.txt" with "_1" becomes "a_1.txt".
  m_text = m_text.Left(parts.nameEnd) + suffix + m_text.MidFrom(parts.nameEnd);
}

void NX_Path::SetExtension(const char* extension) {
  NX_String stem = m_text.Left(Split(m_text).nameEnd);
  if (extension == nullptr || *extension == '\0') {
    m_text = stem;
  } else if (extension[0] == '.') {
    m_text = stem + extension;
  } else {
    m_text = stem + '.' + extension;
  }
}

#ifdef NX_BUILD_PDA
void SplitPathW(const char16_t* path, NX_WString* drive, NX_WString* directory, NX_WString* name,
                NX_WString* extension) {
  const char16_t* text = path ? path : u"";
  const PathParts parts = SplitParts(text, WideLength(text));
  auto put = [text](NX_WString* out, int32_t start, int32_t end) {
    // A part that is too long keeps its first kSplitPathWPartMax units.
    if (out) *out = NX_WString(text + start, std::min(end - start, kSplitPathWPartMax));
  };
  put(drive, 0, parts.driveEnd);
  put(directory, parts.driveEnd, parts.directoryEnd);
  put(name, parts.directoryEnd, parts.nameEnd);
  put(extension, parts.nameEnd, parts.end);
}
#endif

NX_String CutBuildFolder(const NX_String& folder) {
  int32_t end = folder.GetLength();
  while (end > 0 && IsPathSeparator(folder[end - 1])) --end;
  // Walks back to the start of the last component, stopping at a colon too, so "C:Debug" yields
  // "C:". For "C:\App\Debug\" end is 12 and start is 7, which leaves "C:\App\".
  int32_t start = end;
  while (start > 0 && !IsPathSeparator(folder[start - 1]) && folder[start - 1] != ':') --start;
  NX_String last = folder.Mid(start, end - start);
  // The whole component must match, so "MyDebug" stays.
  if (last.EqualsNoCase("BLD") || last.EqualsNoCase("Debug") || last.EqualsNoCase("Release")) {
    return folder.Left(start);
  }
  return folder;
}

NX_Path TempFolderPath() {
  std::string folder;
  if (plat::TempFolder(kNX_PathSpace, folder) != plat::kErrorSuccess) {
    LogPrintf("*****Attempt to GetTempPath() failed*****");
    return NX_Path();
  }
  return NX_Path(folder.c_str());
}

NX_Path TempFilePath(const char* prefix) {
  return TempFilePathIn(TempFolderPath(), prefix);
}

NX_Path TempFilePathIn(const NX_Path& folder, const char* prefix) {
  std::string path;
  // An empty folder, as a failed TempFolderPath gives, skips the creation call and fails here, so
  // that case logs both messages.
  if (folder.IsEmpty() || plat::CreateTempFile(folder.CStr(), kNX_PathSpace, prefix ? prefix : "",
                                               path) != plat::kErrorSuccess) {
    LogPrintf("*****Attempt to GetTempFileName() failed*****");
    return NX_Path();
  }
  return NX_Path(path.c_str());
}

NX_Path GetCurrentDir() {
  return NX_Path(plat::CurrentFolder(kNX_PathSpace).c_str());
}
