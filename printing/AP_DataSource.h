// The print data source of one transaction (an invoice, estimate, credit memo or purchase
// order) of a device-format database: the texts of the header's fields, of its lines', of the
// company record's and of the records they refer to (terms, sales rep, ship method, customer
// message, item), the number of lines, the signature and stored printer images as bitmaps.
//
// Sources are "Table.Field" (also for a line, which GetLineField selects first), the lookups
// "Header.Terms.Name", "Header.SalesRep.FullName", "Header.Via.Name", "Line.Item.Name" and
// "Line.Item.Desc", and "Header.CustomerMessage". Each part is trimmed of white space; table
// and field names are otherwise compared exactly. A header or line table of another
// transaction type than the one printed is refused with a text naming the layout's kind.
//
// Texts: a date of 0 (no date) is the empty text, others "04-Feb-2004" (a date before 1970
// too); a rate given as a percentage ends in "%"; "Invoice.Total" is the subtotal and both
// taxes with two decimals; other values their own text. A reference of 0 gives the empty text.
// "Terms" are standard or date-driven ones: the TermsType of the CombinedTerms record whose
// ParentRef_RecId the reference holds tells which.
//
// Without a transaction (RecId -1, as a layout is checked) nothing is opened: the names are
// checked, plain fields answer the empty text, lookups the source path itself and the line
// count is 1. The layout-check form answers no pictures and writes no file; the device form
// loads them. Bitmaps handed out stay owned by the data source until DeInit (which the
// destructor calls).
//
// A data source belongs to the thread that prints.
#pragma once

#include <cstdint>
#include <vector>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_StringArray.h"
#include "printing/AP_ReportDataSource.h"

enum class AP_DataSourceForm {
  kDevice,       // prints on the handheld: pictures are loaded
  kLayoutCheck,  // the administration program's check of a layout: no pictures
};

class AP_DataSource : public AP_ReportDataSource {
 public:
  // Nothing is opened yet. The schema and path name the database every table is read from
  // (the layout-check form opens none, so its path may be empty).
  AP_DataSource(const NX_Schema& schema, const NX_Path& dbPath, int32_t txnTableId, int32_t recId,
                AP_DataSourceForm form);
  AP_DataSource(const AP_DataSource&) = delete;
  AP_DataSource& operator=(const AP_DataSource&) = delete;
  ~AP_DataSource() override;

  // Opens the company data, the header and its lines once; nothing without a transaction.
  bool Init(NX_Status& status);

  bool GetLineField(NX_String& text, NX_Status& status, const char* source, int32_t index) override;
  bool GetField(NX_String& text, NX_Status& status, const char* source) override;
  int32_t GetLineCount(NX_Status& status) override;
  plat::HBITMAP GetSignatureImage(NX_Status& status, const char* source) override;
  plat::HBITMAP GetImage(NX_Status& status, const char* name) override;

  // Deletes every bitmap handed out; a failure shows a box with the system error.
  void DeInit();

  // The field id of a field name of a table of the layout language (table id as in the names
  // table), refused for another transaction's tables; 0 with the status failed.
  int32_t CheckLayoutType(NX_Status& status, int32_t tableId, const NX_String& fieldName);

 private:
  bool HasTransaction() const { return m_recId != -1; }
  int32_t LineTableId() const;
  NX_Recordset* RecordsetFor(int32_t tableId) const;
  // The layout-type check of a header or line table; true for the open tables.
  bool CheckTableType(NX_Status& status, int32_t tableId);

  bool PlainField(NX_String& text, NX_Status& status, const NX_String& table,
                  const NX_String& field);
  bool InvoiceTotal(NX_String& text, NX_Status& status);
  bool ReferenceLookup(NX_String& text, NX_Status& status, const NX_StringArray& parts);
  bool CustomerMessage(NX_String& text, NX_Status& status, const NX_String& table);
  bool ItemLookup(NX_String& text, NX_Status& status, const NX_StringArray& parts);
  // The value of a field at the set's current record; null with "Could not get field".
  NX_FieldValue* CurrentValue(NX_Status& status, NX_Recordset* set, int32_t fieldId);
  plat::HBITMAP Keep(plat::HBITMAP bitmap);

  NX_Ptr<NX_Recordset> m_company;
  NX_Ptr<NX_Recordset> m_header;
  NX_Ptr<NX_Recordset> m_lines;
  const NX_Schema& m_schema;
  NX_Path m_dbPath;
  int32_t m_txnTableId;
  int32_t m_recId;
  AP_DataSourceForm m_form;
  bool m_initialised = false;
  std::vector<plat::HBITMAP> m_handles;
};
