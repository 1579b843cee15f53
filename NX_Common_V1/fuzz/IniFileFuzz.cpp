// Arbitrary bytes read as a settings file: GetValue answers without failing, and SetValue
// changes exactly one line (or appends one) and keeps every other line byte for byte.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_IniFile.h"
#include "testing/fuzz/FuzzFolder.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The lines of the bytes as a line reader sees them: split at LF, a CR before it dropped.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    const bool complete = end != std::string::npos;
    if (!complete) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (complete && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tovalo::testing::FuzzFolder folder("ini-file-fuzz");
  const std::string path = folder.File("TovaloIni.ini");
  const std::string before(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << before;
  }
  NX_IniFile ini(NX_Path(path.c_str()));
  for (const char* key : {"PdaName", "HostPort", "HostLocalAddress"}) {
    NX_Status status;
    ini.GetValue(status, "SyncSettings", key, "");
    Require(status.IsGood());
  }

  NX_Status status;
  Require(ini.SetValue(status, "SyncSettings", "PdaName", "Fuzz"));
  const std::string after = ReadBytes(path);
  Require(std::string(ini.GetValue(status, "SyncSettings", "PdaName", "").c_str()) == "Fuzz");
  if (after == before) return 0;  // the value was stored already

  const std::vector<std::string> old = Lines(before);
  const std::vector<std::string> now = Lines(after);
  Require(now.size() == old.size() || now.size() == old.size() + 1);
  size_t changed = 0;
  for (size_t i = 0; i < old.size(); ++i) changed += old[i] != now[i] ? 1 : 0;
  Require(changed <= 1);
  if (now.size() == old.size() + 1) {
    Require(changed == 0 && now.back() == "SyncSettings,PdaName,Fuzz");
  } else {
    Require(changed == 1);
  }
  return 0;
}
