// Data source expressions of a print layout ("Source" of Data and DataSet cells).
//
// Plain form: a path such as "Invoice.RefNumber", answered by the data source. Formatted form:
// a format in braces, then a comma-separated list of plain paths, as in
// "{%s, %s} CompanyData.Address_City,CompanyData.Address_Postal": exactly one "{" and one "}"
// (in that order), the list after "}" split by the CSV rules and each piece trimmed, as many
// pieces as the format has "%s" (found left to right, so "%%s" is "%" and a placeholder). Each
// "%s" is replaced by its piece's text; every other character of the format is copied as it
// stands (no text of a layout is ever a printf format).
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "printing/AP_ReportDataSource.h"

class AP_FieldFormatter {
 public:
  // The text of an expression for the header (line -1) or for a line. A malformed formatted
  // form fails with "Invalid data field formatting - " and the whole expression; a piece the
  // data source cannot answer with the data source's text. The text is empty on failure.
  static bool Format(NX_String& text, NX_Status& status, AP_ReportDataSource& data,
                     const NX_String& expression, int32_t line);
};
