// NX_IniFile: single values of a settings file of lines "section,key,value".
//
// A line counts when it splits at commas (CsvSplit, quotes honoured) into exactly three fields;
// each field is trimmed of blanks. A line that ends in the comma after its key holds an empty
// value (the line SetValue writes for one). Sections and keys compare exactly, letter case
// included, and the first matching line wins. Every other line (blank, malformed, of two or four
// fields) never matches and is kept as it stands.
//
// SetValue rewrites the whole file with every line ended by CR LF: the new content goes to a
// temporary file that then replaces the old one, so a failure leaves the old file whole. A value
// holding ',', '"', CR or LF is refused: it would split into other fields or add lines.
//
// The object holds only the path; it may be used from any thread, one call at a time per file.
#pragma once

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

class NX_IniFile {
 public:
  explicit NX_IniFile(const NX_Path& path) : m_path(path) {}

  // The value of the first matching line; the default when there is none. A file that does not
  // exist or cannot be read gives the default with the failure in the status.
  NX_String GetValue(NX_Status& status, const char* section, const char* key,
                     const char* defaultValue) const;
  // The same into an out text; answers whether the status stayed good.
  bool GetValue(NX_String& value, NX_Status& status, const char* section, const char* key,
                const char* defaultValue) const;

  // Replaces the first matching line by "section,key,value", or appends that line when none
  // matches (a missing file is created). A line that holds the value already leaves the file
  // untouched.
  bool SetValue(NX_Status& status, const char* section, const char* key, const char* value);

  const NX_Path& GetPath() const { return m_path; }

 private:
  NX_Path m_path;
};
