// Printers that print into PDF files: three printer profiles (plat_printer.h) whose output
// draws each document through cairo's PDF surface and writes it as one file in a folder.
//
//   "PDF Letter"        8.5 x 11 in, 300 dpi
//   "PDF A4"            210 x 297 mm, 300 dpi
//   "PDF Receipt 58mm"  a 58 mm roll, 203 dpi: each page is as long as what was printed on it
//
// Text is the system's 8-bit text and is printed as the characters it stands for. Faces are
// found through fontconfig: "Times New Roman" prints in Liberation Serif, "Courier" in
// Liberation Mono and any other face in Liberation Sans (faces with the metrics of the ones
// the layouts name); the device contexts measure text with the same faces. When fontconfig
// resolves one of these families to another family, no document starts (the metrics would
// change silently otherwise) and the log names the family and the package that brings it.
//
// A document becomes "<document name>-<YYYYmmdd-HHMMSS>-<n>.pdf" in the folder (local time
// of the platform clock; n the first number free), written under a temporary name, flushed to
// the disk and renamed when the document ends; an aborted or failed document, and one without
// a page, leaves no file. The files are private to their user (0600).
//
// Thread safety: the outputs may serve device contexts on several threads.
#pragma once

#include <string>

namespace plat {

inline constexpr const char kPdfLetter[] = "PDF Letter";
inline constexpr const char kPdfA4[] = "PDF A4";
inline constexpr const char kPdfReceipt[] = "PDF Receipt 58mm";

// Registers the three profiles, printing into the folder (replacing an earlier registration).
void RegisterPdfPrinters(const std::string& folder);

}  // namespace plat
