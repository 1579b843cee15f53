// The open-file dialog of the headless window layer. Nothing is drawn: the installed handler
// (a test's script) chooses the file, or, when none is installed, the dialog is cancelled at
// once and the observer is told (programs log it). The dialog never changes the current
// directory.
//
// Paths are the system's own path texts, passed through as the handler gives them; whether the
// chosen file exists is the handler's matter (a script answers what a user could pick).
// Works from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/plat_msgbox.h"

namespace plat {

// Option flags, with the numbers of the user interface the system was written for.
constexpr uint32_t OFN_HIDEREADONLY = 0x4;
constexpr uint32_t OFN_PATHMUSTEXIST = 0x800;
constexpr uint32_t OFN_FILEMUSTEXIST = 0x1000;

struct FileFilter {
  std::string description;  // "QuickBooks Export Files (*.IIF)"
  std::string pattern;      // "*.iif"
};

struct OpenFileCall {
  WindowHandle owner = 0;
  // Empty: the dialog's own title.
  std::string title;
  // Empty: the dialog's choice.
  std::string initialFolder;
  // The name shown at first.
  std::string fileName;
  std::vector<FileFilter> filters;
  // The filter chosen at first, counted from 1.
  int32_t filterIndex = 1;
  uint32_t flags = 0;
  // The chosen path; empty when cancelled.
  std::string answer;
};

// Shows (answers) the dialog: the handler's choice, or an empty path (cancelled) when no
// handler is installed; the call, with its answer, is reported to the observer.
std::string OpenFileDialog(const OpenFileCall& call);

// Splits a filter list in the system's form, pairs of description and pattern each ended by a
// NUL, the list ended by an empty description ("Text (*.txt)\0*.txt\0\0"). A description
// without a pattern ends the list. Null gives no filters.
std::vector<FileFilter> ParseFileFilters(const char* filterList);

// Called after every dialog with the call and its answer. Null: none.
void SetOpenFileObserver(std::function<void(const OpenFileCall&)> observer);

// While installed, a handler answers every dialog with the chosen path (empty: cancelled).
// Answers the previous handler.
using OpenFileHandler = std::function<std::string(const OpenFileCall&)>;
OpenFileHandler SetOpenFileHandler(OpenFileHandler handler);

}  // namespace plat
