// Field readers of the desktop's transaction printing: one reader per transaction type answers
// the field names of a desktop layout file ("Number", "BillTo1", "Qty", "Total", ...) for one
// transaction, as texts formatted for printing. A reader opens the transaction's record, its
// lines (in the order of the line key index) and the company data in the database the caller
// names; lookups (terms, sales rep, ship method, customer message) open the referenced table
// for the one record they want.
//
// Texts: money shows two decimals (12.30), rates at least two (12.125, 3.50), quantities none
// forced (2.5); a value that is not set prints as the empty text, a date of 0 or less too. A
// reference of 0, or one whose record is gone, prints as the empty text; so does any field when
// a table holds no record (a user database may lack its company row). The invoice's "Total" is
// its subtotal plus both taxes.
//
// Calling order: Load, then any getters; in the line block GetLineCount and, per line,
// SelectLine followed by the line's fields. Failures of the database (a table that cannot be
// opened) reach the status and stop the print; Load refuses a record id that no transaction of
// the table holds.
//
// A reader belongs to the thread that prints.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Object.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

// The printable fields of a transaction, by layout name (AP_TxnFieldName).
enum class AP_TxnField : int32_t {
  kAppliedAmount, kAmount, kBalRemaining,
  kBillTo1, kBillTo2, kBillTo3, kBillTo4, kBillTo5, kBillTo6, kBillTo7,
  kDate, kDesc, kFOB, kMemo, kNumber, kPO, kPrice, kQty, kRep, kShip,
  kShipTo1, kShipTo2, kShipTo3, kShipTo4, kShipTo5, kShipTo6, kShipTo7,
  kSubTotal, kTax, kTerm, kTotal, kVia,
  kCompanyName, kCompanyAddr1, kCompanyAddr2, kCompanyAddr3, kCompanyAddr4, kCompanyAddr5,
  kCompanyAddr6, kCompanyAddr7,
  kCount
};

// The layout name of a field ("TERM" for kTerm) and the field of a layout name (compared
// exactly); false for a name that is no field.
const char* AP_TxnFieldName(AP_TxnField field);
bool AP_TxnFieldForName(const char* name, AP_TxnField* field);

// How a reader makes the text of one field (the tables of AP_TxnFieldReaders.cpp).
struct AP_TxnFieldSpec;
struct AP_TxnTypeTables;

class AP_TxnFieldReader : public NX_Object {
  NX_DECLARE_CLASS(AP_TxnFieldReader, NX_Object)

 public:
  // schema null: the device schema; an empty path: the tables' default files.
  AP_TxnFieldReader(const NX_Schema* schema, const NX_Path& dbPath);
  ~AP_TxnFieldReader() override;

  // The text of a layout name (an unknown name gives the empty text).
  NX_String& GetSource(NX_String& out, NX_Status& status, const char* source);
  // The text of a field; the getters below are its named forms.
  virtual NX_String& GetField(NX_String& out, NX_Status& status, AP_TxnField field);

  NX_String& GetAppliedAmount(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kAppliedAmount); }
  NX_String& GetAmount(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kAmount); }
  NX_String& GetBalRemaining(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kBalRemaining); }
  NX_String& GetBillTo1(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kBillTo1); }
  NX_String& GetBillTo2(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kBillTo2); }
  NX_String& GetBillTo3(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kBillTo3); }
  NX_String& GetBillTo4(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kBillTo4); }
  NX_String& GetBillTo5(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kBillTo5); }
  NX_String& GetBillTo6(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kBillTo6); }
  NX_String& GetBillTo7(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kBillTo7); }
  NX_String& GetDate(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kDate); }
  NX_String& GetDesc(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kDesc); }
  NX_String& GetFOB(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kFOB); }
  NX_String& GetMemo(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kMemo); }
  NX_String& GetNumber(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kNumber); }
  NX_String& GetPO(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kPO); }
  NX_String& GetPrice(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kPrice); }
  NX_String& GetQty(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kQty); }
  NX_String& GetRep(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kRep); }
  NX_String& GetShip(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kShip); }
  NX_String& GetShipTo1(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kShipTo1); }
  NX_String& GetShipTo2(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kShipTo2); }
  NX_String& GetShipTo3(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kShipTo3); }
  NX_String& GetShipTo4(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kShipTo4); }
  NX_String& GetShipTo5(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kShipTo5); }
  NX_String& GetShipTo6(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kShipTo6); }
  NX_String& GetShipTo7(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kShipTo7); }
  NX_String& GetSubTotal(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kSubTotal); }
  NX_String& GetTax(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kTax); }
  NX_String& GetTerm(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kTerm); }
  NX_String& GetTotal(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kTotal); }
  NX_String& GetVia(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kVia); }
  // The empty text, in every reader.
  NX_String& GetBlank(NX_String& o, NX_Status&) { return o = NX_String(); }
  NX_String& GetCompanyName(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kCompanyName); }
  NX_String& GetCompanyAddr1(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kCompanyAddr1); }
  NX_String& GetCompanyAddr2(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kCompanyAddr2); }
  NX_String& GetCompanyAddr3(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kCompanyAddr3); }
  NX_String& GetCompanyAddr4(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kCompanyAddr4); }
  NX_String& GetCompanyAddr5(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kCompanyAddr5); }
  NX_String& GetCompanyAddr6(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kCompanyAddr6); }
  NX_String& GetCompanyAddr7(NX_String& o, NX_Status& s) { return GetField(o, s, AP_TxnField::kCompanyAddr7); }

  // Opens the transaction, its lines and the company data.
  virtual bool Load(NX_Status& status);
  virtual int32_t GetLineCount(NX_Status& status);
  // Makes the line at that zero-based position the one the line fields read.
  virtual void SelectLine(NX_Status& status, int32_t index);
  virtual int32_t GetTableId() const = 0;
  virtual bool IsTaxable() const { return false; }

 protected:
  // The type's tables: header, lines, line key and how each field is made.
  AP_TxnFieldReader(const NX_Schema* schema, const NX_Path& dbPath, int32_t recId,
                    const AP_TxnTypeTables* type);

  // An open record set over the table, with WHERE field = key (field 0: all records) ordered
  // by the index; null with the status failed.
  NX_Ptr<NX_Recordset> OpenSet(NX_Status& status, int32_t tableId, int32_t keyField, int32_t key,
                               int32_t indexId);

 private:
  NX_String& Lookup(NX_String& out, NX_Status& status, const AP_TxnFieldSpec& spec);

  NX_Ptr<NX_Recordset> m_company;
  const NX_Schema* m_schema;
  NX_Path m_dbPath;
  int32_t m_recId = 0;
  const AP_TxnTypeTables* m_type = nullptr;
  NX_Ptr<NX_Recordset> m_header;
  NX_Ptr<NX_Recordset> m_lines;
};

class AP_InvoiceFieldReader : public AP_TxnFieldReader {
  NX_DECLARE_CLASS(AP_InvoiceFieldReader, AP_TxnFieldReader)
 public:
  AP_InvoiceFieldReader(int32_t recId, const NX_Schema* schema, const NX_Path& dbPath);
  int32_t GetTableId() const override { return 8100; }
  bool IsTaxable() const override { return true; }
};

class AP_EstimateFieldReader : public AP_TxnFieldReader {
  NX_DECLARE_CLASS(AP_EstimateFieldReader, AP_TxnFieldReader)
 public:
  AP_EstimateFieldReader(int32_t recId, const NX_Schema* schema, const NX_Path& dbPath);
  int32_t GetTableId() const override { return 7700; }
  bool IsTaxable() const override { return true; }
};

class AP_PurchaseOrderFieldReader : public AP_TxnFieldReader {
  NX_DECLARE_CLASS(AP_PurchaseOrderFieldReader, AP_TxnFieldReader)
 public:
  AP_PurchaseOrderFieldReader(int32_t recId, const NX_Schema* schema, const NX_Path& dbPath);
  int32_t GetTableId() const override { return 8500; }
};

class AP_CreditMemoFieldReader : public AP_TxnFieldReader {
  NX_DECLARE_CLASS(AP_CreditMemoFieldReader, AP_TxnFieldReader)
 public:
  AP_CreditMemoFieldReader(int32_t recId, const NX_Schema* schema, const NX_Path& dbPath);
  int32_t GetTableId() const override { return 7300; }
  bool IsTaxable() const override { return true; }
};

// A new reader of the transaction table (8100, 7700, 8500, 7300); null for any other table.
AP_TxnFieldReader* AP_NewTxnFieldReader(int32_t tableId, int32_t recId, const NX_Schema* schema,
                                        const NX_Path& dbPath);
