// The save-file dialog. Nothing is shown: each dialog is answered at once, by the installed
// handler (the test driver's script) or by the default answer, Cancel; every dialog is
// reported to the observer (programs log it). The dialog never changes the current directory.
//
// Thread safety: may be called from any thread; handlers are process-wide.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/plat_win_types.h"

namespace plat {

struct SaveFileCall {
  HWND owner = 0;
  std::string title;
  std::string filter;  // pairs of description and pattern
  std::string initialFolder;
  std::string fileName;  // the name proposed
  std::string defaultExtension;
  uint32_t flags = 0;
};

struct SaveFileAnswer {
  bool ok = false;
  std::string path;
};

// Answers true and the chosen path on OK, false and an empty path on Cancel.
bool GetSaveFileName(const SaveFileCall& call, std::string* path);

using SaveFileHandler = std::function<SaveFileAnswer(const SaveFileCall&)>;
SaveFileHandler SetSaveFileHandler(SaveFileHandler handler);
void SetSaveFileObserver(std::function<void(const SaveFileCall&, const SaveFileAnswer&)> observer);

}  // namespace plat
