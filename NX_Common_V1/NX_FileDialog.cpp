/*
 * Turns a starting folder and a filter list into one open-file request, with a null folder passed
 * as empty text, and returns the chosen path.
 */
#include "NX_Common_V1/NX_FileDialog.h"

#include "platform/win/plat_filedlg.h"

NX_String BrowseForOpenFile(const char* initialFolder, const char* filter) {
  plat::OpenFileCall call;
  call.initialFolder = initialFolder ? initialFolder : "";
  call.filters = plat::ParseFileFilters(filter);
  call.filterIndex = 1;
  call.flags = plat::OFN_PATHMUSTEXIST | plat::OFN_FILEMUSTEXIST | plat::OFN_HIDEREADONLY;
  return NX_String(plat::OpenFileDialog(call).c_str());
}
