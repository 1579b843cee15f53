// The handheld's printing kit for the report-layout engine: the engine's calls passed to the
// kit's report-layout functions, texts widened from their 8-bit bytes one unit each.
#pragma once

#include "printing/AP_ReportEngine.h"

class AP_PrintKit : public AP_ReportKit {
 public:
  uintptr_t Create() override;
  void Begin(uintptr_t report, const NX_String& title) override;
  void BeginTable(uintptr_t report, int16_t width, bool border) override;
  void BeginTableRow(uintptr_t report) override;
  void AddTableCell(uintptr_t report, const NX_String& text, int16_t width, int16_t align,
                    const NX_String& font, int16_t size, bool bold, bool italic,
                    bool border) override;
  void AddTableCellBitmap(uintptr_t report, plat::HBITMAP bitmap, int16_t width, int16_t height,
                          int16_t percent, int16_t align, bool border) override;
  void EndTableRow(uintptr_t report) override;
  void EndTable(uintptr_t report) override;
  void End(uintptr_t report) override;
  int32_t Execute(uintptr_t report) override;
  void Destroy(uintptr_t report) override;
};
