// AP_AboutFrame: the About screen (version, build, the QuickBooks company of the synchronised
// data, the time of the last sync) with the check of the device database.
//
// AP_DbCheckReport: the database checker writing its report into the program folder
// ("TovaloDbCheckReport.txt", replaced by each run, lines ending CR LF and flushed one by one),
// which the next sync uploads. The checker hides card numbers, so the report never holds one.
//
// Threads: the user-interface thread.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Controls.h"
#include "NX_Common_V1/NX_DbCheck.h"
#include "NX_Common_V1/NX_Frame.h"

constexpr uint16_t AP_IDD_ABOUT = 724;
constexpr uint32_t AP_IDR_ABOUT_MENUBAR = 908;
constexpr uint32_t AP_IDS_ABOUT_FILE = 40046;
constexpr uint32_t AP_ID_ABOUT_FILE = 40044;
constexpr int32_t AP_IDC_ABOUT_HEADER = 1096;
constexpr int32_t AP_IDC_ABOUT_CLOSE = 40095;
constexpr int32_t AP_IDC_ABOUT_VERSION = 1080;
constexpr int32_t AP_IDC_ABOUT_CREATED = 1081;
constexpr int32_t AP_IDC_ABOUT_LAST_SYNC = 1099;
constexpr int32_t AP_IDC_ABOUT_COMPANY = 1098;
constexpr int32_t AP_IDC_ABOUT_CHECK_DB = 1768;

// The report's name in the program folder.
constexpr const char* AP_DB_CHECK_REPORT_NAME = "TovaloDbCheckReport.txt";

class AP_DbCheckReport : public NX_DbCheck {
 public:
  // Opens the report ("w+b"; a failure ends here with the status set), writes its heading,
  // checks every table of the device database and writes the completion line.
  bool Run(NX_Status& status) override;
};

class AP_AboutFrame : public NX_Frame {
 public:
  AP_AboutFrame();

  bool Init() override;
  // Close (the header strip, the close picture, File Close) and Check DB.
  bool OnCommand(plat::WPARAM id) override;

  // Asks "Proceed now?", runs the check and shows its result.
  void CheckDatabase();

 private:
  NX_Label m_version;
  NX_Label m_created;
  NX_Label m_lastSync;
  NX_Label m_company;
};
