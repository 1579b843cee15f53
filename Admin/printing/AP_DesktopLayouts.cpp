// Writing the built-in desktop layout files into the program folder.
#include "Admin/printing/AP_DesktopLayouts.h"

#include <cstring>
#include <string>

#include "NX_Common_V1/NX_Log.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"

namespace {

// Fills a folder with the built-in layout texts: for each one WriteNew looks at the path, writes a
// side file and moves it into place, and the caller counts the successes and logs real errors.
constexpr plat::PathSpace kSpace = plat::PathSpace::kDesktop;

// Writes one file unless something stands at its path; 0, or the error.
int32_t WriteNew(const std::string& path, const char* text) {
  plat::EntryKind kind = plat::EntryKind::kNone;
  int64_t size = 0;
  if (const int32_t error = plat::InspectEntry(path, kSpace, kind, size)) return error;
  if (kind != plat::EntryKind::kNone) return plat::kErrorAlreadyExists;
  // The text is completed under a side name first, so a write that breaks off leaves nothing at
  // the real name, which the next run would take for an existing file and skip.
  const std::string fresh = path + ".new";
  if (const int32_t error = plat::ReplaceFileContent(fresh, kSpace, text)) return error;
  const int32_t moved = plat::MoveFile(fresh, path, kSpace);
  // The result of this clean-up is dropped, so the caller gets the move's own error.
  if (moved != 0) plat::DeleteFile(fresh, kSpace);
  return moved;
}

}  // namespace

int32_t AP_WriteDesktopLayoutFiles(const NX_Path& folder) {
  int32_t written = 0;
  for (int32_t i = 0; i < AP_kDesktopLayoutFileCount; ++i) {
    const AP_DesktopLayoutFile& file = AP_kDesktopLayoutFiles[i];
    const std::string path = folder.JoinChars(file.name).CStr();
    const int32_t error = WriteNew(path, file.text);
    if (error == 0) {
      LogPrintf("Layout file '%s' written.", path.c_str());
      ++written;
    } else if (error != plat::kErrorAlreadyExists) {
      LogPrintf("*** Could not write the layout file '%s': %s ***", path.c_str(),
                plat::SystemErrorText(error).c_str());
    }
  }
  return written;
}
