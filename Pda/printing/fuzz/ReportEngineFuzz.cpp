// Arbitrary serialised layouts printed by the report-layout engine through the print kit's
// stand-in (file output off) over a fake transaction of two lines with a picture: never a
// crash, every call sequence the engine makes is in the kit's order, and a job that ends well
// was executed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_Xml.h"
#include "Pda/printing/AP_PrintKit.h"
#include "platform/printkit/plat_printkit.h"
#include "platform/win/plat_gdi.h"
#include "testing/fuzz/FuzzFolder.h"
#include "testing/fuzz/FuzzTarget.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

class FakeData : public AP_ReportDataSource {
 public:
  bool GetLineField(NX_String& text, NX_Status& status, const char* source,
                    int32_t index) override {
    if (index < 0 || index >= 2) {
      status.SetDescription("no such line");
      text = "";
      return false;
    }
    return GetField(text, status, source);
  }
  bool GetField(NX_String& text, NX_Status& status, const char* source) override {
    const std::string name(source);
    if (name.find("Bad") != std::string::npos) {
      status.SetDescription("no such field");
      text = "";
      return false;
    }
    text = name.empty() ? "" : ("<" + name + "> \xE9").c_str();
    return true;
  }
  int32_t GetLineCount(NX_Status&) override { return 2; }
  plat::HBITMAP GetSignatureImage(NX_Status&, const char*) override { return Picture(); }
  plat::HBITMAP GetImage(NX_Status&, const char* name) override {
    return std::string(name) == "Logo" ? Picture() : 0;
  }

 private:
  static plat::HBITMAP Picture() {
    static const plat::HBITMAP picture = [] {
      plat::BITMAPINFO info;
      info.bmiHeader.biWidth = 6;
      info.bmiHeader.biHeight = 2;
      info.bmiHeader.biBitCount = 1;
      void* bits = nullptr;
      return plat::CreateDIBSection(0, &info, plat::DIB_RGB_COLORS, &bits);
    }();
    return picture;
  }
};

// The kit, checking before each Destroy that the report's calls were all in order.
class CheckedKit : public AP_PrintKit {
 public:
  void Destroy(uintptr_t report) override {
    Require(plat::ReportLayoutRecordOf(report).violations.empty());
    AP_PrintKit::Destroy(report);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tovalo::testing::FuzzFolder folder("report-engine");
  Document layout;
  if (!AP_ReadStoredLayout(layout, data, static_cast<int32_t>(size))) return 0;
  plat::SetReportLayoutSwitches({false, 0, false});
  FakeData source;
  CheckedKit kit;
  const NX_Path trace(folder.File("PrintBoyReport.cpp").c_str());
  NX_Status status;
  {
    AP_ReportEngine engine(status, layout, source, 1, &kit, trace);
  }
  if (status.IsGood()) Require(plat::LastExecutedReportLayout().executeResult == 0);
  plat::SetReportLayoutSwitches({});
  return 0;
}
