// The eight desktop layout files the program ships ("Invoice_Large_AUS.xml" ...
// "PurchaseOrder_Small_AUS.xml", from Admin/printing/layouts/, built into the program). At
// start-up the program writes each one its folder lacks; a file that is there is never
// overwritten, so a person's edit stays. The print runs read the files from the folder.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Path.h"

struct AP_DesktopLayoutFile {
  const char* name;
  const char* text;
};

// The built-in files, in the order of their names.
extern const AP_DesktopLayoutFile AP_kDesktopLayoutFiles[];
extern const int32_t AP_kDesktopLayoutFileCount;

// Writes each built-in file the folder lacks: the text goes to a new file beside it, which is
// then moved to the name unless something stands there by then. Answers how many files were
// written; a failure is logged and the other files are still written.
int32_t AP_WriteDesktopLayoutFiles(const NX_Path& folder);
