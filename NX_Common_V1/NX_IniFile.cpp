#include "NX_Common_V1/NX_IniFile.h"

#include <cstring>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_StringArray.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"

namespace {

// The value of a line when it is "section,key,value" for this section and key.
bool MatchLine(const char* line, int32_t length, const char* section, const char* key,
               NX_String* value) {
  NX_Status ignored;  // a malformed line is one that does not count
  NX_StringArray fields;
  CsvSplit(ignored, line, length, ',', fields);
  if (ignored.Failed()) return false;
  // The splitter adds no field after a separator that ends the text, but "section,key," is
  // the line SetValue writes for an empty value: its value is empty.
  const size_t text = strnlen(line, static_cast<size_t>(length));
  if (fields.GetCount() == 2 && text > 0 && line[text - 1] == ',') fields.Add(NX_String());
  if (fields.GetCount() != 3) return false;
  NX_String name = fields.GetAt(0);
  name.Trim();
  if (name != section) return false;
  name = fields.GetAt(1);
  name.Trim();
  if (name != key) return false;
  if (value) {
    *value = fields.GetAt(2);
    value->Trim();
  }
  return true;
}

// Reads the file line by line up to its end (an empty line does not end it), handing each line
// to visit until visit answers false. False when the file cannot be opened or read.
template <typename Visit>
bool ReadLines(NX_Status& status, const NX_Path& path, Visit&& visit) {
  NX_File file;
  if (!file.OpenPath(status, path, "rb")) return false;
  NX_Buffer line;
  for (;;) {
    bool endOfFile = false;
    const int32_t length = file.ReadLine(status, line, &endOfFile);
    if (status.Failed()) return false;
    if (endOfFile) return true;
    if (!visit(reinterpret_cast<const char*>(line.Data()), length)) return true;
  }
}

}  // namespace

NX_String NX_IniFile::GetValue(NX_Status& status, const char* section, const char* key,
                               const char* defaultValue) const {
  NX_String value(defaultValue ? defaultValue : "");
  ReadLines(status, m_path, [&](const char* line, int32_t length) {
    return !MatchLine(line, length, section, key, &value);
  });
  return value;
}

bool NX_IniFile::GetValue(NX_String& value, NX_Status& status, const char* section, const char* key,
                          const char* defaultValue) const {
  value = GetValue(status, section, key, defaultValue);
  return status.IsGood();
}

bool NX_IniFile::SetValue(NX_Status& status, const char* section, const char* key,
                          const char* value) {
  if (value == nullptr) value = "";
  if (std::strpbrk(value, ",\"\r\n") != nullptr) {
    status.SetDescriptionF(
        "Unable to store '%s' under '%s' in '%s': a settings value cannot hold a comma, a "
        "double quote or a line break.",
        key, section, m_path.CStr());
    return false;
  }

  std::vector<std::string> lines;
  bool exists = false;
  {
    NX_Status probe;
    NX_File file;
    exists = file.OpenPath(probe, m_path, "rb");
  }
  if (exists) {
    const bool read = ReadLines(status, m_path, [&](const char* line, int32_t length) {
      lines.emplace_back(line, static_cast<size_t>(length));
      return true;
    });
    if (!read) return false;
  }

  const std::string replacement = std::string(section) + "," + key + "," + value;
  bool replaced = false;
  for (std::string& line : lines) {
    NX_String stored;
    if (!MatchLine(line.data(), static_cast<int32_t>(line.size()), section, key, &stored)) {
      continue;
    }
    if (stored == value) return true;  // already stored: the file stays as it is
    line = replacement;
    replaced = true;
    break;
  }
  if (!replaced) lines.push_back(replacement);

  std::string content;
  for (const std::string& line : lines) {
    content += line;
    content += "\r\n";
  }
  const int32_t error = plat::ReplaceFileContent(m_path.CStr(), kNX_PathSpace, content);
  if (error != plat::kErrorSuccess) {
    const std::string reason = plat::SystemErrorText(error);
    status.SetDescriptionF("Unable to write the settings file '%s' (%s).", m_path.CStr(),
                           reason.c_str());
    status.SetCode(error);
    return false;
  }
  return true;
}
