// What the report-layout engine reads of the thing it prints: texts of fields of a header and
// of its lines, the number of lines, and pictures. Sources are plain source paths of the layout
// language ("Invoice.RefNumber", "InvoiceLineItem.Item.Name").
//
// Failures go to the caller's status; the text is then empty and the picture none. Pictures
// stay owned by the data source.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "platform/win/plat_win_types.h"

class AP_ReportDataSource {
 public:
  // The text of a source for the line at a zero-based index.
  virtual bool GetLineField(NX_String& text, NX_Status& status, const char* source,
                            int32_t index) = 0;
  // The text of a source outside the lines.
  virtual bool GetField(NX_String& text, NX_Status& status, const char* source) = 0;
  virtual int32_t GetLineCount(NX_Status& status) = 0;
  // The signature field named by the source as a bitmap, or 0.
  virtual plat::HBITMAP GetSignatureImage(NX_Status& status, const char* source) = 0;
  // The stored printer image of that name as a bitmap, or 0.
  virtual plat::HBITMAP GetImage(NX_Status& status, const char* name) = 0;

  virtual ~AP_ReportDataSource() = default;
};
