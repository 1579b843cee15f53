// The totals and tax of a credit memo, estimate, invoice or purchase order, recomputed from its
// lines every time they change.
//
// CalcTxnTotals walks the lines in their display order, works out each line's amount from its
// kind, quantity, rate or percentage (and, on estimates, its markup), writes the amounts and the
// normalised signs of discounts and payments back into the lines, and answers the payments,
// subtotal, the two taxes, the total and the estimate's markup. The line amounts written here
// are what the desktop receives and the accounting program recomputes: RoundToCents is part of
// that contract. Taxes and totals are not rounded here; the two-place header fields round them
// when the editor stores them.
//
// Line kinds (ItemType, as ItemKind numbers them): items (1, 2; 3, 4, 6 priced by amount),
// percentage lines (3, 4, 6 priced by percent), payments (7), subtotals (10), discounts (11).
// Group headers (5), sales tax items (8, 9), lines without an item (12) and unknown kinds are
// skipped: nothing is computed or written for them.
//
// Tax: each taxed line's SalesTaxCodeRef_RecId names a TaxCode record with two rates (tax 2
// optionally charged on top of tax 1, "piggyback"); the code is looked up only when it differs
// from the line before's. A code that matches nothing, and a failed lookup, make the line exempt.
// Purchase orders carry no tax.
//
// The lines are read and written through AP_TxnLineRows: the editor's row buffer in the
// program, a plain table in tests. A row that cannot be read or written stops the computation
// with the status failed; no totals are answered then.
//
// Threads: the user-interface thread, with the editor's document.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "NX_Common_V1/NX_RowBufferRecordset.h"
#include "NX_Common_V1/NX_Status.h"

// The line fields of one transaction type (0: the type's lines have none).
struct AP_TxnLineFields {
  int32_t headerTable;
  int32_t lineTable;
  int32_t itemType;
  int32_t quantity;
  int32_t rateOrPercent;
  int32_t rate;
  int32_t ratePercent;
  int32_t amount;
  int32_t salesTaxCode;
  int32_t markupRateOrPercent;
  int32_t markupRate;
  int32_t markupRatePercent;
};
// The fields of the type whose header table this is; null for any other table.
const AP_TxnLineFields* AP_FindTxnLineFields(int32_t headerTable);

// Read and write access to the lines by row index and field id. A failure sets the status.
class AP_TxnLineRows {
 public:
  virtual ~AP_TxnLineRows() = default;
  virtual int32_t RowCount(NX_Status& status) = 0;
  // A decimal field's value; none for NULL.
  virtual std::optional<double> Decimal(NX_Status& status, int32_t row, int32_t fieldId) = 0;
  virtual bool Flag(NX_Status& status, int32_t row, int32_t fieldId) = 0;
  virtual int32_t Integer(NX_Status& status, int32_t row, int32_t fieldId) = 0;
  virtual void SetDecimal(NX_Status& status, int32_t row, int32_t fieldId, double value) = 0;
};

// The lines of an editor's document: reads through FieldAt, writes through EditFieldAt, so the
// changes stay buffered until the editor saves.
class AP_RowBufferLines : public AP_TxnLineRows {
 public:
  explicit AP_RowBufferLines(NX_RowBufferRecordset& lines) : m_lines(lines) {}

  int32_t RowCount(NX_Status& status) override;
  std::optional<double> Decimal(NX_Status& status, int32_t row, int32_t fieldId) override;
  bool Flag(NX_Status& status, int32_t row, int32_t fieldId) override;
  int32_t Integer(NX_Status& status, int32_t row, int32_t fieldId) override;
  void SetDecimal(NX_Status& status, int32_t row, int32_t fieldId, double value) override;

 private:
  // The row's value of the field, for reading or for changing (the row is then buffered); null
  // with the status set when there is none.
  NX_FieldValue* Value(NX_Status& status, int32_t row, int32_t fieldId, bool forChange);

  NX_RowBufferRecordset& m_lines;
};

// A tax code's rates (in percent) and flags; a code that was not found is exempt from both.
struct AP_TaxCodeRates {
  double tax1Rate = 0;
  double tax2Rate = 0;
  bool tax1Exempt = true;
  bool tax2Exempt = true;
  bool piggyback = false;
};
// Looks the TaxCode record (6300) up by RecId. Not found, or failed (with the status set): the
// exempt rates above.
void GetTaxCodeRates(NX_Status& status, int32_t taxCodeRecId, AP_TaxCodeRates& rates);
using AP_TaxCodeLookup = std::function<void(NX_Status&, int32_t, AP_TaxCodeRates&)>;

// The value rounded to cents: the fraction's hundredths rounded half away from zero, with a
// tolerance of 1e-9, carried into the whole part at 100.
double RoundToCents(double value);

// The nearest row before the row whose line is priced by amount (RateOrPercent false) and has
// an item (kind not 12), and, with skipDiscounts, is not a discount (kind 11). False when none.
bool FindBaseLine(NX_Status& status, AP_TxnLineRows& rows, int32_t kindField,
                  int32_t percentField, int32_t row, int32_t* baseRow, bool skipDiscounts);

struct AP_TxnTotals {
  double payments = 0;
  double subtotal = 0;
  double tax1 = 0;
  double tax2 = 0;
  double total = 0;
  double markup = 0;
};

// Computes the totals of the transaction whose header table this is (7300, 7700, 8100, 8500)
// and writes the lines' amounts. False with the status set when a row could not be read or
// written, or the table is none of the four.
bool CalcTxnTotals(NX_Status& status, int32_t headerTable, AP_TxnLineRows& rows,
                   AP_TxnTotals& totals, const AP_TaxCodeLookup& lookup = GetTaxCodeRates);
// The same over an editor's line record set.
bool CalcTxnTotals(NX_Status& status, int32_t headerTable, NX_RowBufferRecordset& lines,
                   AP_TxnTotals& totals);
