/*
 * Works out the amount of each transaction line and adds the amounts up into totals and taxes.
 * CalcTxnTotals picks the row of field ids for the header table and hands it, with the lines and
 * the tax lookup, to one TotalsRun, whose Run sends each line to a handler by its kind. The
 * handlers share running sums that a subtotal line closes and restarts. Lines must be taken from
 * top to bottom, because percentage and discount lines read back the amounts already written to
 * lines above them. The status passed through the calls is checked after reads, since a failed
 * read gives an ordinary-looking default.
 */
#include "Pda/transactions/AP_TxnTotals.h"

#include <cmath>

#include "NX_Common_V1/NX_Record.h"
#include "Pda/core/AP_ItemKind.h"
#include "Pda/core/AP_RecordChecks.h"

namespace {

// A decimal's value, none for NULL; any other field's value as a number.
std::optional<double> DecimalOf(const NX_FieldValue& value) {
  const NX_DecimalValue* decimal = value.AsDecimal();
  if (decimal && decimal->IsNull()) return std::nullopt;
  return value.GetDouble();
}

// A 0 in the tax code column switches tax off for the type, through m_taxed. The zeros in the
// markup columns are not read, since ItemLine asks for markup only when the header table is 7700.
constexpr AP_TxnLineFields kLineFields[] = {
    // header, lines, ItemType, Quantity, RateOrPercent, Rate, RatePercent, Amount,
    // SalesTaxCodeRef_RecId, MarkupRateOrPercent, MarkupRate, MarkupRatePercent
    {7300, 7500, 7508, 7517, 7518, 7519, 7520, 7521, 7524, 0, 0, 0},           // CreditMemo
    {7700, 7900, 7908, 7917, 7918, 7919, 7920, 7923, 7924, 7926, 7927, 7928},  // Estimate
    {8100, 8300, 8308, 8317, 8318, 8319, 8320, 8321, 8324, 0, 0, 0},           // Invoice
    {8500, 8700, 8708, 8717, 8718, 8719, 8720, 8723, 0, 0, 0, 0},              // PurchaseOrder
};

constexpr int32_t kTaxCodeTable = 6300;
constexpr int32_t kTaxCodeRecId = 6301;
constexpr int32_t kTax1Rate = 6312;
constexpr int32_t kTax2Rate = 6313;
constexpr int32_t kTax1Exempt = 6314;
constexpr int32_t kTax2Exempt = 6315;
constexpr int32_t kPiggyback = 6316;

constexpr int32_t Kind(ItemKind kind) {
  return static_cast<int32_t>(kind);
}

// Only positive values change sign, so running over amounts that were already normalised keeps
// them: 5 becomes -5, and -5 stays -5 the next time.
double Negative(double value) {
  return value > 0 ? -value : value;
}

// One computation over the lines of one transaction.
class TotalsRun {
 public:
  TotalsRun(NX_Status& status, const AP_TxnLineFields& fields, AP_TxnLineRows& rows,
            const AP_TaxCodeLookup& lookup)
      : m_status(status), m_fields(fields), m_rows(rows), m_lookup(lookup),
        m_estimate(fields.headerTable == 7700), m_taxed(fields.salesTaxCode != 0) {}

  bool Run(AP_TxnTotals& totals);

 private:
  // A NULL field and a failed read both end up as ifNull, so callers check Good() before they use
  // or store what they built from it.
  double DecimalOr(int32_t row, int32_t fieldId, double ifNull) {
    return m_rows.Decimal(m_status, row, fieldId).value_or(ifNull);
  }
  bool Good() const { return m_status.IsGood(); }

  bool ItemLine(int32_t row, int32_t kind);
  bool PercentageLine(int32_t row);
  bool PaymentLine(int32_t row);
  bool SubtotalLine(int32_t row);
  bool DiscountLine(int32_t row);
  // Adds the line's taxes on the amount (nothing on a purchase order).
  bool Tax(int32_t row, double amount);

  NX_Status& m_status;
  const AP_TxnLineFields& m_fields;
  AP_TxnLineRows& m_rows;
  const AP_TaxCodeLookup& m_lookup;
  const bool m_estimate;
  const bool m_taxed;

  // These three sums cover the lines since the last subtotal line; the closed ones below hold
  // everything before it. Each amount is in exactly one of the two groups.
  double m_itemSum = 0, m_discountSum = 0, m_paymentSum = 0;
  double m_closedItems = 0, m_closedDiscounts = 0, m_closedPayments = 0;
  // The item sum that the latest subtotal line closed; 0 until there is one. DiscountLine uses it
  // to choose its base.
  double m_lastSubtotalBase = 0;
  double m_tax1 = 0, m_tax2 = 0, m_markup = 0;
  // Starts at 0 together with exempt rates, so lines with code 0 at the top are exempt without any
  // lookup.
  int32_t m_taxCode = 0;
  AP_TaxCodeRates m_rates;
};

bool TotalsRun::Run(AP_TxnTotals& totals) {
  const int32_t count = m_rows.RowCount(m_status);
  if (!Good()) return false;
  for (int32_t row = 0; row < count; ++row) {
    const int32_t kind = m_rows.Integer(m_status, row, m_fields.itemType);
    if (!Good()) return false;
    // Stays true for the kinds that are skipped, so they do not end the loop.
    bool done = true;
    switch (static_cast<ItemKind>(kind)) {
      case ItemKind::Item:
      case ItemKind::ItemAssembly:
        done = ItemLine(row, kind);
        break;
      case ItemKind::ItemNonInventory:
      case ItemKind::ItemService:
      case ItemKind::ItemOtherCharge: {
        const bool percentage = m_rows.Flag(m_status, row, m_fields.rateOrPercent);
        if (!Good()) return false;
        done = percentage ? PercentageLine(row) : ItemLine(row, kind);
        break;
      }
      case ItemKind::ItemPayment:
        done = PaymentLine(row);
        break;
      case ItemKind::ItemSubtotal:
        done = SubtotalLine(row);
        break;
      case ItemKind::ItemDiscount:
        done = DiscountLine(row);
        break;
      default:  // group headers, sales tax items, lines without an item, unknown kinds
        break;
    }
    // Stopping here leaves totals untouched, but amounts already written to earlier lines stay
    // written.
    if (!done) return false;
  }
  // Lines after the last subtotal are still in the open sums, so both groups are added. Payments
  // are answered on their own and are not part of subtotal or total.
  totals.payments = m_closedPayments + m_paymentSum;
  totals.subtotal = m_closedDiscounts + m_discountSum + m_closedItems + m_itemSum;
  totals.tax1 = m_tax1;
  totals.tax2 = m_tax2;
  totals.total = totals.subtotal + m_tax2 + m_tax1;
  totals.markup = m_markup;
  return true;
}

bool TotalsRun::ItemLine(int32_t row, int32_t kind) {
  // A NULL quantity counts as 1 and a NULL rate as 0. The base stays unrounded because the markup
  // is applied to it before rounding.
  const double base = DecimalOr(row, m_fields.quantity, 1) * DecimalOr(row, m_fields.rate, 0);
  if (!Good()) return false;
  double amount = RoundToCents(base);
  if (m_estimate) {
    const bool percent = m_rows.Flag(m_status, row, m_fields.markupRateOrPercent);
    const double markup =
        DecimalOr(row, percent ? m_fields.markupRatePercent : m_fields.markupRate, 0);
    if (!Good()) return false;
    if (markup != 0 && percent) {
      // With quantity 2, rate 10.00 and a markup of 10 percent, base is 20, marked is 22, the
      // markup total grows by 2 and the amount is 22.00.
      const double marked = (markup * 0.01 + 1) * base;
      m_markup += marked - base;
      amount = RoundToCents(marked);
    } else if (markup != 0) {
      // A markup by amount is added once per line, not per unit: 3 at 5.00 with a markup of 2
      // gives 17.00.
      amount = RoundToCents(base + markup);
      m_markup += markup;
    }
  }
  m_itemSum += amount;
  if (!Tax(row, amount)) return false;
  // The amount has to be in the line before the next line is handled, because a later percentage
  // line or discount may take this line as its base.
  m_rows.SetDecimal(m_status, row, m_fields.amount, amount);
  return Good();
}

bool TotalsRun::PercentageLine(int32_t row) {
  int32_t baseRow = -1;
  // Discounts are passed over here, so a percentage line refers to the item, payment or subtotal
  // above them. When no base is found the amount is written as 0.
  const bool found = FindBaseLine(m_status, m_rows, m_fields.itemType, m_fields.rateOrPercent,
                                  row, &baseRow, true);
  if (!Good()) return false;
  double amount = 0;
  if (found) {
    const double percent = DecimalOr(row, m_fields.ratePercent, 0);
    const double base = DecimalOr(baseRow, m_fields.amount, 0);
    const int32_t baseKind = m_rows.Integer(m_status, baseRow, m_fields.itemType);
    if (!Good()) return false;
    // After a subtotal, m_discountSum holds just the discounts given since it, and they lower the
    // base. With a subtotal of 100, a discount of -10 and 5 percent, the amount is 90 * 0.05 =
    // 4.50.
    amount = baseKind == Kind(ItemKind::ItemSubtotal)
                 ? RoundToCents((base + m_discountSum) * (percent * 0.01))
                 : RoundToCents(percent * 0.01 * base);
  }
  m_itemSum += amount;
  if (!Tax(row, amount)) return false;
  m_rows.SetDecimal(m_status, row, m_fields.amount, amount);
  return Good();
}

bool TotalsRun::PaymentLine(int32_t row) {
  // A line amount is whole cents, as the two-place Amount field keeps it, so the sums are the
  // sums of the stored amounts.
  const double amount = RoundToCents(Negative(DecimalOr(row, m_fields.rate, 0)));
  if (!Good()) return false;
  m_paymentSum += amount;
  // The negative amount also replaces the rate, so the rate shown and the amount agree in sign.
  m_rows.SetDecimal(m_status, row, m_fields.rate, amount);
  if (Good()) m_rows.SetDecimal(m_status, row, m_fields.amount, amount);
  return Good();
}

bool TotalsRun::SubtotalLine(int32_t row) {
  m_lastSubtotalBase = m_itemSum;
  m_closedItems += m_itemSum;
  m_closedDiscounts += m_discountSum;
  m_closedPayments += m_paymentSum;
  // Must come before the reset below, as the amount is built from the sums being closed.
  m_rows.SetDecimal(m_status, row, m_fields.amount, m_itemSum + m_paymentSum);
  m_itemSum = m_discountSum = m_paymentSum = 0;
  return Good();
}

bool TotalsRun::DiscountLine(int32_t row) {
  // After a subtotal that closed a non-zero item sum, and while no item followed it, the
  // discount looks past the discounts before it to the subtotal.
  const bool skipDiscounts = m_lastSubtotalBase != 0 && m_itemSum == 0;
  int32_t baseRow = -1;
  const bool found = FindBaseLine(m_status, m_rows, m_fields.itemType, m_fields.rateOrPercent,
                                  row, &baseRow, skipDiscounts);
  const bool percentage = m_rows.Flag(m_status, row, m_fields.rateOrPercent);
  if (!Good()) return false;
  // baseRow is still -1 here, so this return has to come before the amount of the base is read.
  // The line adds nothing to the sums or taxes, and the run goes on.
  if (percentage && !found) return true;  // left alone
  double amount = 0;
  double percent = 0;
  if (!percentage) {
    amount = RoundToCents(Negative(DecimalOr(row, m_fields.rate, 0)));
  } else {
    percent = Negative(DecimalOr(row, m_fields.ratePercent, 0));
    amount = RoundToCents(percent * 0.01 * DecimalOr(baseRow, m_fields.amount, 0));
  }
  if (!Good()) return false;
  m_discountSum += amount;
  if (!Tax(row, amount)) return false;
  // The normalised sign goes back into the field that priced the line: the percentage or the rate.
  if (percentage) {
    m_rows.SetDecimal(m_status, row, m_fields.ratePercent, percent);
  } else {
    m_rows.SetDecimal(m_status, row, m_fields.rate, amount);
  }
  if (Good()) m_rows.SetDecimal(m_status, row, m_fields.amount, amount);
  return Good();
}

bool TotalsRun::Tax(int32_t row, double amount) {
  if (!m_taxed) return true;
  const int32_t code = m_rows.Integer(m_status, row, m_fields.salesTaxCode);
  if (!Good()) return false;
  if (code != m_taxCode) {
    m_taxCode = code;
    // Reset first, so that nothing of the previous code's rates remains if the lookup fills in
    // only part or nothing.
    m_rates = AP_TaxCodeRates();
    NX_Status lookupStatus;  // a failed lookup leaves the line exempt
    m_lookup(lookupStatus, code, m_rates);
    if (lookupStatus.Failed()) m_rates = AP_TaxCodeRates();
  }
  // Stays 0 when the line is exempt from tax 1, so a piggyback tax 2 is then charged on the bare
  // amount.
  double lineTax1 = 0;
  if (!m_rates.tax1Exempt) {
    lineTax1 = m_rates.tax1Rate * 0.01 * amount;
    m_tax1 += lineTax1;
  }
  if (!m_rates.tax2Exempt) {
    // For an amount of 100 with rates 5 and 8, tax 1 is 5.00; tax 2 is 105 * 0.08 = 8.40 with
    // piggyback and 8.00 without.
    m_tax2 += m_rates.piggyback ? (lineTax1 + amount) * (m_rates.tax2Rate * 0.01)
                                : m_rates.tax2Rate * 0.01 * amount;
  }
  return true;
}

}  // namespace

const AP_TxnLineFields* AP_FindTxnLineFields(int32_t headerTable) {
  for (const AP_TxnLineFields& fields : kLineFields) {
    if (fields.headerTable == headerTable) return &fields;
  }
  return nullptr;
}

// --- The row buffer ---------------------------------------------------------------------------

NX_FieldValue* AP_RowBufferLines::Value(NX_Status& status, int32_t row, int32_t fieldId,
                                        bool forChange) {
  const NX_SchemaTable* table = m_lines.GetSchemaTable();
  const NX_SchemaField* field = table ? table->FindFieldById(fieldId) : nullptr;
  NX_FieldValue* value = nullptr;
  if (field) {
    value = forChange ? m_lines.EditFieldAt(status, row, field) : m_lines.FieldAt(status, row, field);
  }
  // An error already set by the record set is kept; the general message is used only when there is
  // none. Rows count from 0 inside and from 1 in the message.
  if (!value && status.IsGood()) {
    status.SetDescriptionF("Line %ld has no field %ld.", static_cast<long>(row + 1),
                           static_cast<long>(fieldId));
  }
  return value;
}

int32_t AP_RowBufferLines::RowCount(NX_Status& status) {
  return m_lines.GetCount(status);
}

std::optional<double> AP_RowBufferLines::Decimal(NX_Status& status, int32_t row, int32_t fieldId) {
  NX_FieldValue* value = Value(status, row, fieldId, false);
  return value ? DecimalOf(*value) : std::nullopt;
}

bool AP_RowBufferLines::Flag(NX_Status& status, int32_t row, int32_t fieldId) {
  NX_FieldValue* value = Value(status, row, fieldId, false);
  return value && value->GetBool();
}

int32_t AP_RowBufferLines::Integer(NX_Status& status, int32_t row, int32_t fieldId) {
  NX_FieldValue* value = Value(status, row, fieldId, false);
  return value ? value->GetI32() : 0;
}

void AP_RowBufferLines::SetDecimal(NX_Status& status, int32_t row, int32_t fieldId, double value) {
  if (NX_FieldValue* target = Value(status, row, fieldId, true)) target->SetDouble(value);
}

// --- The computation --------------------------------------------------------------------------

void GetTaxCodeRates(NX_Status& status, int32_t taxCodeRecId, AP_TaxCodeRates& rates) {
  // Resetting before the seek is what makes the early return answer the exempt rates.
  rates = AP_TaxCodeRates();
  NX_Recordset set;
  if (!SeekRecord(status, set, kTaxCodeTable, kTaxCodeRecId, taxCodeRecId)) return;
  const auto decimal = [&set](int32_t fieldId) {
    const NX_FieldValue* value = set.FieldById(fieldId);
    return value ? DecimalOf(*value).value_or(0.0) : 0.0;
  };
  const auto flag = [&set](int32_t fieldId) {
    const NX_FieldValue* value = set.FieldById(fieldId);
    return value && value->GetBool();
  };
  rates.tax1Rate = decimal(kTax1Rate);
  rates.tax2Rate = decimal(kTax2Rate);
  rates.tax1Exempt = flag(kTax1Exempt);
  rates.tax2Exempt = flag(kTax2Exempt);
  rates.piggyback = flag(kPiggyback);
}

// Splits the value into whole part and hundredths, which both carry its sign, so negative values
// round away from zero too: -2.675 gives -2.68. The tolerance catches halves that binary fractions
// store slightly low: 1.005 leaves about 0.49999999999999 hundredths and still becomes 1.01.
double RoundToCents(double value) {
  constexpr double kTolerance = 1e-9;
  double whole = std::trunc(value);
  const double hundredths = (value - whole) * 100;
  double cents = std::trunc(hundredths);
  const double remainder = hundredths - cents;
  if (remainder >= 0.5 - kTolerance) cents += 1;
  if (remainder <= -0.5 + kTolerance) cents -= 1;
  // Rounding up from 99 hundredths has to carry: 1.999 gives 100 cents, which becomes 2.00.
  if (cents >= 100) {
    whole += 1;
    cents -= 100;
  } else if (cents <= -100) {
    whole -= 1;
    cents += 100;
  }
  return whole + cents * 0.01;
}

bool FindBaseLine(NX_Status& status, AP_TxnLineRows& rows, int32_t kindField,
                  int32_t percentField, int32_t row, int32_t* baseRow, bool skipDiscounts) {
  // Walks upwards from the line above, so the first row has no base. On false, *baseRow is left as
  // it was; the status tells a failed read from a search that found nothing.
  for (int32_t before = row - 1; before >= 0; --before) {
    const bool percentage = rows.Flag(status, before, percentField);
    const int32_t kind = rows.Integer(status, before, kindField);
    if (status.Failed()) return false;
    if (percentage || kind == Kind(ItemKind::GroupMemberWithoutItem)) continue;
    if (skipDiscounts && kind == Kind(ItemKind::ItemDiscount)) continue;
    *baseRow = before;
    return true;
  }
  return false;
}

bool CalcTxnTotals(NX_Status& status, int32_t headerTable, AP_TxnLineRows& rows,
                   AP_TxnTotals& totals, const AP_TaxCodeLookup& lookup) {
  const AP_TxnLineFields* fields = AP_FindTxnLineFields(headerTable);
  // Checked before a run is built, since TotalsRun keeps a reference to the field row.
  if (!fields) {
    status.SetDescriptionF("Table %ld holds no transactions with lines.",
                           static_cast<long>(headerTable));
    return false;
  }
  TotalsRun run(status, *fields, rows, lookup);
  return run.Run(totals);
}

bool CalcTxnTotals(NX_Status& status, int32_t headerTable, NX_RowBufferRecordset& lines,
                   AP_TxnTotals& totals) {
  AP_RowBufferLines rows(lines);
  return CalcTxnTotals(status, headerTable, rows, totals);
}
