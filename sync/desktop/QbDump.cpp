// The debug copies of the qbXML exchanges: each request and answer is written, readable, into the
// work folder, replacing the copy of the previous exchange of the same kind.
#include <string>
#include <string_view>

#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_Version.h"
#include "NX_Common_V1/NX_Xml.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "sync/CardNumberMask.h"
#include "sync/QBSession.h"

namespace {

// The end of the header: the 1.1 header closes its DOCTYPE with "EN'>", the 2.0 headers close
// their version with "2.0\"?>".
size_t HeaderEnd(std::string_view text, size_t start) {
  for (std::string_view mark : {std::string_view("EN'>"), std::string_view("2.0\"?>")}) {
    size_t at = text.find(mark, start);
    if (at != std::string_view::npos) return at + mark.size();
  }
  return std::string_view::npos;
}

void LogUnwritten(const NX_Path& path, int32_t error) {
  LogPrintf("*** Unable to write the QuickBooks debug copy '%s': %s ***", path.CStr(),
            plat::SystemErrorText(error).c_str());
}

// A copy lost in a crash costs nothing (the next exchange writes it again): it is not synced.
constexpr plat::Durability kCopyDurability = plat::Durability::kUnsynced;

// The readable copy goes into the file piece by piece, its values masked.
class CopySink : public NX_XmlTextSink {
 public:
  explicit CopySink(plat::FileReplacement& file) : m_file(file) {}
  bool Put(std::string_view piece) override { return m_file.Write(piece) == plat::kErrorSuccess; }
  void Filter(std::string& value) override { MaskCardNumbers(value); }

 private:
  plat::FileReplacement& m_file;
};

}  // namespace

NX_Path QbDumpPath(const char* fileName) {
  return NX_Path(ProgramFolder(nullptr)).JoinChars(fileName);
}

bool DumpQbXml(std::string_view text, const NX_Path& path) {
  std::string_view header;
  std::string_view body = text;
  size_t start = text.find("<?xml");
  if (start != std::string_view::npos) {
    size_t end = HeaderEnd(text, start);
    if (end != std::string_view::npos) {
      header = text.substr(start, end - start);
      body = text.substr(end);
    }
  }

  // The copy keeps the exchanged text as it came (UTF-8), without conversion.
  plat::FileReplacement file;
  int32_t error = file.Begin(path.CStr(), plat::PathSpace::kDesktop);
  if (error == plat::kErrorSuccess && !header.empty()) {
    std::string line(header);
    line.append("\r\n");
    error = file.Write(line);
  }
  if (error != plat::kErrorSuccess) {
    LogUnwritten(path, error);
    return false;
  }
  CopySink sink(file);
  NX_Status parse;
  const bool readable = Document::WritePretty(body, sink);
  parse.MergeThreadStatus();
  if (!readable) {
    // A refused piece is a failure of the file, told at the commit.
    if (file.Write("") == plat::kErrorSuccess) {
      LogPrintf("*** The QuickBooks debug copy '%s' holds the text as it came: %s ***", path.CStr(),
                parse.Description().c_str());
      std::string raw(body);
      MaskCardNumbers(raw);
      file.Abort();
      error = file.Begin(path.CStr(), plat::PathSpace::kDesktop);
      if (error == plat::kErrorSuccess) error = file.Write(raw);
    }
  }
  if (error == plat::kErrorSuccess) error = file.Commit(kCopyDurability);
  if (error != plat::kErrorSuccess) {
    LogUnwritten(path, error);
    return false;
  }
  return true;
}
