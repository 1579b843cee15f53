// The debug copies of the qbXML exchanges: each request and answer is written, readable, into the
// work folder, replacing the copy of the previous exchange of the same kind.
#include <cstring>
#include <string>
#include <string_view>

#include "NX_Common_V1/NX_Buffer.h"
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

bool WriteCopy(std::string& content, const NX_Path& path) {
  MaskCardNumbers(content);
  int32_t error = plat::ReplaceFileContent(path.CStr(), plat::PathSpace::kDesktop, content);
  if (error != plat::kErrorSuccess) {
    LogPrintf("*** Unable to write the QuickBooks debug copy '%s': %s ***", path.CStr(),
              plat::SystemErrorText(error).c_str());
    return false;
  }
  return true;
}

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
  Document document;
  document.SetTextForm(NX_XmlTextForm::kUtf8);
  NX_Status parse;
  NX_Buffer pretty(0);
  bool readable = body.size() <= static_cast<size_t>(INT32_MAX) &&
                  document.Parse(body.data(), static_cast<int32_t>(body.size())) &&
                  document.Write(pretty, true);
  parse.MergeThreadStatus();
  document.SetRoot(nullptr);

  std::string content;
  if (!readable) {
    LogPrintf("*** The QuickBooks debug copy '%s' holds the text as it came: %s ***", path.CStr(),
              parse.Description().c_str());
    content.assign(body);
    return WriteCopy(content, path);
  }
  content.reserve(header.size() + 2 + static_cast<size_t>(pretty.Length()));
  if (!header.empty()) {
    content.append(header);
    content.append("\r\n");
  }
  content.append(reinterpret_cast<const char*>(pretty.Data()),
                 static_cast<size_t>(pretty.Length()));
  return WriteCopy(content, path);
}
