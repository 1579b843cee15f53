#include "NX_Common_V1/NX_FileDialog.h"

#include <cstring>
#include <string>

#include "platform/win/plat_filedlg.h"
#include "platform/win/plat_savedlg.h"

NX_String BrowseForOpenFile(const char* initialFolder, const char* filter) {
  plat::OpenFileCall call;
  call.initialFolder = initialFolder ? initialFolder : "";
  call.filters = plat::ParseFileFilters(filter);
  call.filterIndex = 1;
  call.flags = plat::OFN_PATHMUSTEXIST | plat::OFN_FILEMUSTEXIST | plat::OFN_HIDEREADONLY;
  return NX_String(plat::OpenFileDialog(call).c_str());
}

namespace {

// The filter list as one text, its NULs included, up to and with the empty description that
// ends it.
std::string FilterListText(const char* filter) {
  std::string text;
  if (!filter) return text;
  for (const char* at = filter; *at;) {
    size_t length = std::strlen(at);
    text.append(at, length + 1);
    at += length + 1;
  }
  text.push_back('\0');
  return text;
}

}  // namespace

NX_Path FileOpenDialog(NX_Status& status, plat::HWND owner, const char* title,
                       const NX_Path& initialFolder, const char* filter,
                       const NX_Path& defaultName) {
  if (status.Failed()) return NX_Path();
  plat::OpenFileCall call;
  call.owner = owner;
  call.title = title ? title : "";
  call.initialFolder = initialFolder.CStr();
  call.fileName = defaultName.CStr();
  call.filters = plat::ParseFileFilters(filter);
  call.filterIndex = 1;
  call.flags = plat::OFN_HIDEREADONLY;
  return NX_Path(plat::OpenFileDialog(call).c_str());
}

NX_Path FileSaveDialog(NX_Status& status, plat::HWND owner, const char* title,
                       const NX_Path& initialFolder, const char* filter,
                       const NX_Path& defaultName) {
  if (status.Failed()) return NX_Path();
  plat::SaveFileCall call;
  call.owner = owner;
  call.title = title ? title : "";
  call.filter = FilterListText(filter);
  call.initialFolder = initialFolder.CStr();
  call.fileName = defaultName.CStr();
  call.flags = plat::OFN_HIDEREADONLY;
  std::string path;
  if (!plat::GetSaveFileName(call, &path)) return NX_Path();
  return NX_Path(path.c_str());
}
