// Runs with a fontconfig configuration that maps Liberation Serif to another family.
#include <gtest/gtest.h>

#include <filesystem>

#include "NX_Common_V1/NX_Printer.h"
#include "platform/pdf/plat_pdf.h"
#include "platform/win/plat_gdi.h"
#include "testing/LogCapture.h"
#include "testing/TempFolder.h"

namespace {

// The regular serif is the first family checked, so its mapping alone is enough to stop the
// document at StartDoc.
TEST(PdfFontSubstitutionTest, AFamilyThatResolvesToAnotherStartsNoDocument) {
  tovalo::testing::TempFolder out;
  plat::RegisterPdfPrinters(out.Path());
  tovalo::testing::LogCapture log;
  NX_Printer printer;
  printer.SetDC(plat::CreateDC("WINSPOOL", plat::kPdfLetter, nullptr, nullptr));
  NX_Status status;
  EXPECT_FALSE(printer.StartDoc(status));
  EXPECT_STREQ(status.Description().c_str(), "The system cannot find the file specified.");
  bool named = false;
  for (const std::string& line : log.Lines()) {
    // One log line must hold both the family and the package, so the two found on separate lines
    // do not pass.
    named = named || (line.find("'Liberation Serif'") != std::string::npos &&
                      line.find("fonts-liberation") != std::string::npos);
  }
  EXPECT_TRUE(named);
  // EndDoc is still called after the failed start, with a clean status, to show that it creates no
  // file either.
  status.Reset();
  printer.EndDoc(status);
  EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
}

}  // namespace
