// Transaction totals and tax: the worked examples of the computation as one table, each run over
// lines held in memory and again over the row buffer of a real document on a device database;
// a property run over random line sets; the tax code lookups; and the failures that stop it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_RowBufferRecordset.h"
#include "Pda/transactions/AP_TxnTotals.h"
#include "Pda/transactions/tests/TxnTesting.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"
#include "testing/device/DeviceDbBuilder.h"

namespace {

using tovalo::testing::DeviceDbTest;
using tovalo::testing::NamedTexts;
using tovalo::testing::Origin;
using Written = std::set<std::pair<int32_t, std::string>>;  // (row, field name)

// The line table of the type in the device schema (built on first use).
NX_SchemaTable* LineTable(int32_t headerTable) {
  // The schemas must be built before PdaSchema is searched. AP_FindTxnLineFields answers null for
  // a type without line fields, as it does for 8900, and its result is dereferenced here, so
  // callers pass one of the supported header tables.
  BuildSchemas();
  return PdaSchema.FindTableById(AP_FindTxnLineFields(headerTable)->lineTable);
}

// Lines in memory, by field id, every number a double (flags 0 or 1); a missing value is NULL.
// Records what was written, and fails reads of one row or writes of one field when told.
class MemoryLines : public AP_TxnLineRows {
 public:
  // Turns field names into field ids once, so that the computation can read rows by id. A name the
  // table lacks fails the test but does not stop it; that value is dropped and the rest of the
  // line is still loaded.
  MemoryLines(int32_t headerTable, const std::vector<NamedTexts>& lines)
      : m_table(LineTable(headerTable)) {
    for (const NamedTexts& line : lines) {
      std::map<int32_t, double> row;
      for (const auto& [name, text] : line) {
        NX_SchemaField* field = m_table->FindFieldByName(name.c_str());
        EXPECT_NE(field, nullptr) << name;
        // An empty text leaves no entry in the map, and that is how a NULL is represented:
        // Item("", "12.5") yields a row with a Rate and no Quantity. Any other text must be a
        // number, since std::stod throws otherwise.
        if (field && !text.empty()) row[field->GetId()] = std::stod(text);
      }
      // A row is added even when it holds no values, so that row numbers stay equal to the
      // positions in the given lines.
      m_rows.push_back(row);
    }
  }

  int32_t RowCount(NX_Status& status) override { return static_cast<int32_t>(m_rows.size()); }
  // Flag and Integer both read through here, so a row set to fail does so for every kind of read.
  // A failed read and a NULL both answer nullopt; only the status tells them apart.
  std::optional<double> Decimal(NX_Status& status, int32_t row, int32_t fieldId) override {
    if (!Readable(status, row)) return std::nullopt;
    auto it = m_rows[row].find(fieldId);
    return it == m_rows[row].end() ? std::nullopt : std::optional<double>(it->second);
  }
  bool Flag(NX_Status& status, int32_t row, int32_t fieldId) override {
    return Decimal(status, row, fieldId).value_or(0) != 0;
  }
  // NULL and a failed read both come back as 0, and a fraction is cut off by the cast.
  int32_t Integer(NX_Status& status, int32_t row, int32_t fieldId) override {
    return static_cast<int32_t>(Decimal(status, row, fieldId).value_or(0));
  }
  // A refused write changes neither the row nor the written set. With the default failWriteField
  // of 0, a write to field id 0, the id the field table gives for a field the type does not have,
  // is refused as well instead of looking up a field that does not exist.
  void SetDecimal(NX_Status& status, int32_t row, int32_t fieldId, double value) override {
    if (fieldId == failWriteField) {
      status.SetDescription("write failed");
      return;
    }
    m_rows[row][fieldId] = value;
    // Being a set, this remembers that a field was written, not how often or in what order.
    written.insert({row, m_table->FindFieldById(fieldId)->GetName()});
  }

  // Reads for the checks: it ignores failReadRow and touches no status. The name must exist in the
  // line table, as the found field is dereferenced unchecked.
  std::optional<double> Value(int32_t row, const char* name) const {
    const auto& values = m_rows[row];
    auto it = values.find(m_table->FindFieldByName(name)->GetId());
    return it == values.end() ? std::nullopt : std::optional<double>(it->second);
  }

  // Rows count from 0, so -1 lets all reads through.
  int32_t failReadRow = -1;
  int32_t failWriteField = 0;
  Written written;

 private:
  bool Readable(NX_Status& status, int32_t row) {
    if (row != failReadRow) return true;
    status.SetDescription("read failed");
    return false;
  }

  NX_SchemaTable* m_table;
  std::vector<std::map<int32_t, double>> m_rows;
};

// The tax codes of the examples, by RecId; the lookup counts its calls.
const std::map<int32_t, AP_TaxCodeRates> kTaxCodes = {
    {31, {7, 7.5, false, false, true}},  // GST 7, PST 7.5 charged on top
    {32, {7, 7.5, true, false, true}},   // tax 1 exempt, piggyback
    {33, {5, 8, false, false, false}},   // both, side by side
    {34, {0, 0, true, true, false}},     // exempt
};
// Must stay out of kTaxCodes, because it stands for a lookup that goes wrong and not for a code
// that is merely unknown.
constexpr int32_t kFailingCode = 99;

struct CountingLookup {
  int32_t calls = 0;
  // The returned function keeps a pointer to this object, which must outlive it. Passing
  // CountingLookup().Function() straight into a call works because the temporary lives until the
  // full expression ends.
  AP_TaxCodeLookup Function() {
    return [this](NX_Status& status, int32_t code, AP_TaxCodeRates& rates) {
      ++calls;
      // Starts from the default rates, which charge no tax, so a failed or unknown code cannot
      // inherit what the caller's variable held from the line before.
      rates = AP_TaxCodeRates();
      if (code == kFailingCode) return status.SetDescription("lookup failed");
      auto it = kTaxCodes.find(code);
      if (it != kTaxCodes.end()) rates = it->second;
    };
  }
};

// One line field expected after the computation.
struct Expect {
  // Counts from 0 in Example::lines, and also in the row buffer of the stored document.
  int32_t row;
  const char* field;
  double value;
};

// One scenario, shared by the in-memory test and the database test. The header table doubles as
// the transaction type there, so it has to be a valid AP_TxnType value.
struct Example {
  const char* what;
  int32_t headerTable;
  std::vector<NamedTexts> lines;
  std::vector<Expect> written;  // every field written, and nothing else
  // Filled by position: payments, subtotal, tax 1, tax 2, total, markup. Payments are not taken
  // off the total: a 30 item, a 5 discount and a 20 payment give payments -20, subtotal 25 and
  // total 25.
  AP_TxnTotals totals;
};

// A line of item type 1. The default tax code "0" means no code, for which no lookup is made.
NamedTexts Item(const char* qty, const char* rate, const char* tax = "0") {
  return {{"ItemType", "1"}, {"Quantity", qty}, {"Rate", rate}, {"SalesTaxCodeRef_RecId", tax}};
}

// Two of the sums traced. Percentage charge: the item gives 100, the subtotal row repeats 100, the
// discount is -10, so 5 percent is taken of 90 and gives 4.50; the document's subtotal is 100 - 10
// + 4.50 = 94.50. Piggyback: tax 1 is 7 percent of 100 = 7, tax 2 is 7.5 percent of 107 = 8.025,
// and the total keeps the fraction at 115.025.
const std::vector<Example>& Examples() {
  // Markup on an estimate, traced: 2 at 40 is 80, 25 percent of that is 20, so the amount is 100
  // and the markup total 20. Tax code 33 then charges 5 and 8 on the marked-up 100, for a total of
  // 113. An amount markup of 7.5 is added once to the line and not per unit: 80 + 7.5 = 87.50.
  static const std::vector<Example> examples = {
      {"a missing quantity counts as one",
       8100,
       {Item("", "12.5")},
       {{0, "Amount", 12.50}},
       {0, 12.50, 0, 0, 12.50, 0}},
      {"a half cent rounds away from zero, both ways",
       8100,
       {Item("3", "0.335"), Item("-3", "0.335")},
       {{0, "Amount", 1.01}, {1, "Amount", -1.01}},
       {0, 0, 0, 0, 0, 0}},
      {"a percentage discount after a subtotal takes the subtotal",
       8100,
       {Item("1", "100"),
        Item("1", "50"),
        {{"ItemType", "10"}},
        {{"ItemType", "11"}, {"RateOrPercent", "1"}, {"RatePercent", "10"}}},
       {{0, "Amount", 100},
        {1, "Amount", 50},
        {2, "Amount", 150},
        {3, "RatePercent", -10},
        {3, "Amount", -15}},
       {0, 135, 0, 0, 135, 0}},
      {"a discount and a payment are stored negative; payments stay out of the subtotal",
       8100,
       {Item("1", "30"), {{"ItemType", "11"}, {"Rate", "5"}}, {{"ItemType", "7"}, {"Rate", "20"}}},
       {{0, "Amount", 30},
        {1, "Rate", -5},
        {1, "Amount", -5},
        {2, "Rate", -20},
        {2, "Amount", -20}},
       {-20, 25, 0, 0, 25, 0}},
      {"a percentage discount with no line before it is left alone",
       8100,
       {{{"ItemType", "11"}, {"RateOrPercent", "1"}, {"RatePercent", "10"}}, Item("2", "10")},
       {{1, "Amount", 20}},
       {0, 20, 0, 0, 20, 0}},
      {"a percentage charge after a subtotal and a discount takes both",
       8100,
       {Item("1", "100"),
        {{"ItemType", "10"}},
        {{"ItemType", "11"}, {"Rate", "10"}},
        {{"ItemType", "6"}, {"RateOrPercent", "1"}, {"RatePercent", "5"}}},
       {{0, "Amount", 100},
        {1, "Amount", 100},
        {2, "Rate", -10},
        {2, "Amount", -10},
        {3, "Amount", 4.50}},
       {0, 94.50, 0, 0, 94.50, 0}},
      {"piggyback tax 2 is charged on the line and its tax 1, unrounded",
       8100,
       {Item("1", "100", "31")},
       {{0, "Amount", 100}},
       {0, 100, 7, 8.025, 115.025, 0}},
      {"a tax-1-exempt piggyback code charges tax 2 on the line alone",
       7300,
       {Item("1", "100", "32")},
       {{0, "Amount", 100}},
       {0, 100, 0, 7.5, 107.5, 0}},
      {"a purchase order carries no tax whatever its lines hold",
       8500,
       {{{"ItemType", "1"}, {"Quantity", "2"}, {"Rate", "50"}}},
       {{0, "Amount", 100}},
       {0, 100, 0, 0, 100, 0}},
      {"an estimate's percentage markup raises the amount and the markup total",
       7700,
       {{{"ItemType", "1"},
         {"Quantity", "2"},
         {"Rate", "40"},
         {"MarkupRateOrPercent", "1"},
         {"MarkupRatePercent", "25"},
         {"SalesTaxCodeRef_RecId", "33"}}},
       {{0, "Amount", 100}},
       {0, 100, 5, 8, 113, 20}},
      {"an estimate's amount markup is added once",
       7700,
       {{{"ItemType", "3"}, {"Quantity", "2"}, {"Rate", "40"}, {"MarkupRate", "7.5"}}},
       {{0, "Amount", 87.50}},
       {0, 87.50, 0, 0, 87.50, 7.5}},
      {"group headers, sales tax items, lines without item and unknown kinds are skipped",
       8100,
       {{{"ItemType", "5"}, {"Rate", "9"}},
        {{"ItemType", "8"}, {"Rate", "9"}},
        {{"ItemType", "9"}, {"Rate", "9"}},
        {{"ItemType", "12"}, {"Rate", "9"}},
        {{"ItemType", "13"}, {"Rate", "9"}},
        Item("1", "4")},
       {{5, "Amount", 4}},
       {0, 4, 0, 0, 4, 0}},
  };
  return examples;
}

// The tolerance only absorbs floating point noise. It is tight enough to fail if tax were rounded
// to cents, as 8.03 in place of 8.025 would.
void ExpectTotals(const AP_TxnTotals& actual, const AP_TxnTotals& expected) {
  EXPECT_NEAR(actual.payments, expected.payments, 1e-9);
  EXPECT_NEAR(actual.subtotal, expected.subtotal, 1e-9);
  EXPECT_NEAR(actual.tax1, expected.tax1, 1e-9);
  EXPECT_NEAR(actual.tax2, expected.tax2, 1e-9);
  EXPECT_NEAR(actual.total, expected.total, 1e-9);
  EXPECT_NEAR(actual.markup, expected.markup, 1e-9);
}

TEST(TxnTotalsTest, TheExamplesOverLinesInMemory) {
  for (const Example& example : Examples()) {
    SCOPED_TRACE(example.what);
    // Built anew for each example, since the computation writes its results into the lines.
    MemoryLines lines(example.headerTable, example.lines);
    CountingLookup lookup;
    NX_Status status;
    AP_TxnTotals totals;
    ASSERT_TRUE(CalcTxnTotals(status, example.headerTable, lines, totals, lookup.Function()))
        << status.Description().c_str();
    ExpectTotals(totals, example.totals);
    Written expected;
    for (const Expect& e : example.written) {
      expected.insert({e.row, e.field});
      // -999 stands in for a NULL, so a field left empty fails the comparison instead of passing
      // as 0.
      EXPECT_NEAR(lines.Value(e.row, e.field).value_or(-999), e.value, 1e-9)
          << "row " << e.row << " " << e.field;
    }
    // Comparing whole sets catches both a missing write and an extra one, such as an Amount stored
    // on a skipped line.
    EXPECT_EQ(lines.written, expected);
  }
}

TEST(TxnTotalsTest, RoundToCentsHalfAwayFromZeroWithCarry) {
  struct Row {
    double value;
    double cents;
  };
  // 1.005 has no exact binary form and is held slightly below its decimal value, so multiplying by
  // 100 and rounding plainly gives 1.00; the function has to answer 1.01. In the same way
  // 0.004999999999 counts as a half cent, while 1.0049 is far enough below to stay at 1.00. 99.999
  // carries through to 100.00.
  const Row rows[] = {{1.005, 1.01},          {-1.005, -1.01},  {1.0049, 1.00},  {0.995, 1.00},
                      {-0.995, -1.00},        {2.675, 2.68},    {12.5, 12.50},   {0, 0},
                      {0.004999999999, 0.01}, {-7.3449, -7.34}, {99.999, 100.00}};
  for (const Row& row : rows) {
    EXPECT_NEAR(RoundToCents(row.value), row.cents, 1e-12) << row.value;
  }
}

// The field table names each type's fields as the schema does.
TEST(TxnTotalsTest, TheLineFieldsOfEachTypeAreTheSchemasFields) {
  for (int32_t header : {7300, 7700, 8100, 8500}) {
    const AP_TxnLineFields* fields = AP_FindTxnLineFields(header);
    // Has to stop the test here, because LineTable dereferences the same lookup result.
    ASSERT_NE(fields, nullptr);
    NX_SchemaTable* table = LineTable(header);
    ASSERT_NE(table, nullptr);
    const std::pair<int32_t, const char*> named[] = {
        {fields->itemType, "ItemType"},
        {fields->quantity, "Quantity"},
        {fields->rateOrPercent, "RateOrPercent"},
        {fields->rate, "Rate"},
        {fields->ratePercent, "RatePercent"},
        {fields->amount, "Amount"},
        {fields->salesTaxCode, "SalesTaxCodeRef_RecId"},
        {fields->markupRateOrPercent, "MarkupRateOrPercent"},
        {fields->markupRate, "MarkupRate"},
        {fields->markupRatePercent, "MarkupRatePercent"}};
    for (const auto& [id, name] : named) {
      const NX_SchemaField* byName = table->FindFieldByName(name);
      // Id 0 marks a field the type does not have. For purchase orders (8500) the tax code field
      // must be 0 even if the schema's line table has one, which is what keeps tax off them.
      const bool expected =
          byName && !(header == 8500 && std::string(name) == "SalesTaxCodeRef_RecId");
      EXPECT_EQ(id, expected ? byName->GetId() : 0) << header << " " << name;
    }
  }
  EXPECT_EQ(AP_FindTxnLineFields(8900), nullptr);
}

// One lookup per run of equal codes; an unknown code and a failed lookup make the line exempt
// and the computation goes on.
TEST(TxnTotalsTest, TaxCodesAreLookedUpOncePerRunAndMissesAreExempt) {
  struct Row {
    std::vector<const char*> codes;
    int32_t lookups;
    double tax1;
  };
  // Each line is 1 at 100 and code 33 charges 5 percent tax 1, so each line with 33 adds 5: three
  // of them make 15 from one lookup. In 33, 34, 33 the exempt 34 ends the run, so the second 33 is
  // looked up again: three lookups and 10 of tax. In 99, 33, 99 the failed code is also tried
  // again when it returns.
  const Row rows[] = {
      {{"33", "33", "33"}, 1, 15}, {{"33", "34", "33"}, 3, 10},
      {{"0", "33"}, 1, 5},         // no code at first: nothing to look up
      {{"77", "33"}, 2, 5},        // 77 is no tax code
      {{"99", "33", "99"}, 3, 5},  // 99 fails to be looked up
  };
  for (const Row& row : rows) {
    std::vector<NamedTexts> lines;
    for (const char* code : row.codes) lines.push_back(Item("1", "100", code));
    MemoryLines memory(8100, lines);
    CountingLookup lookup;
    NX_Status status;
    AP_TxnTotals totals;
    ASSERT_TRUE(CalcTxnTotals(status, 8100, memory, totals, lookup.Function()));
    // A failed tax code lookup must not leak into the computation's own status, unlike a failed
    // row read or write.
    EXPECT_TRUE(status.IsGood());
    EXPECT_EQ(lookup.calls, row.lookups) << row.codes.size();
    EXPECT_NEAR(totals.tax1, row.tax1, 1e-9);
  }
}

// A row that cannot be read or written stops the computation with the status failed.
TEST(TxnTotalsTest, ARowThatCannotBeReadOrWrittenStopsIt) {
  // An item, a subtotal, a fixed discount and another item, so that the read failure is met on
  // different kinds of line, the first and the last row included.
  const std::vector<NamedTexts> lines = {
      Item("1", "10"), {{"ItemType", "10"}}, {{"ItemType", "11"}, {"Rate", "1"}}, Item("1", "5")};
  for (int32_t failRow = 0; failRow < 4; ++failRow) {
    // New lines each time, because the run before may have written amounts before it stopped.
    MemoryLines memory(8100, lines);
    memory.failReadRow = failRow;
    NX_Status status;
    AP_TxnTotals totals;
    EXPECT_FALSE(CalcTxnTotals(status, 8100, memory, totals, CountingLookup().Function()));
    EXPECT_TRUE(status.Failed()) << failRow;
  }
  MemoryLines memory(8100, lines);
  // All rows can be read here; the first attempt to store an Amount is what fails.
  memory.failWriteField = AP_FindTxnLineFields(8100)->amount;
  NX_Status status;
  AP_TxnTotals totals;
  EXPECT_FALSE(CalcTxnTotals(status, 8100, memory, totals, CountingLookup().Function()));
  EXPECT_TRUE(status.Failed());
  // A separate status, as the one above has already failed and would prove nothing about the
  // unsupported type 8900.
  NX_Status tableStatus;
  EXPECT_FALSE(CalcTxnTotals(tableStatus, 8900, memory, totals, CountingLookup().Function()));
  EXPECT_TRUE(tableStatus.Failed());
}

// Random line sets: what any computation must keep, whatever the lines.
TEST(TxnTotalsTest, RandomLineSetsKeepTheInvariants) {
  // The fixed seed makes a failing run repeatable. The distribution's algorithm is left to the
  // standard library, so another library may draw other lines from the same seed.
  std::mt19937 random(20040204);
  const auto pick = [&random](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  // Answers NULL one time in six when allowed, otherwise a number from -20 to 20 with up to three
  // decimals, so that products often need rounding to cents and signs are mixed.
  const auto number = [&](bool mayBeNull) -> std::string {
    if (mayBeNull && pick(0, 5) == 0) return "";
    return std::to_string(pick(-20000, 20000) / 1000.0);
  };
  for (int32_t run = 0; run < 300; ++run) {
    const int32_t header = std::vector<int32_t>{7300, 7700, 8100, 8500}[pick(0, 3)];
    // From 0 to 12 lines; a document without lines must compute too.
    std::vector<NamedTexts> lines(pick(0, 12));
    for (NamedTexts& line : lines) {
      // ItemType has to stay the first entry, because the checks below read the kind from
      // lines[row][0]. The range 1 to 13 takes in the kinds that are skipped.
      line = {{"ItemType", std::to_string(pick(1, 13))},
              {"Quantity", number(true)},
              {"Rate", number(true)},
              {"RatePercent", number(true)},
              {"RateOrPercent", pick(0, 2) == 0 ? "1" : "0"}};
      // 30 is not in kTaxCodes, so unknown codes turn up among the real ones.
      if (header != 8500) line.emplace_back("SalesTaxCodeRef_RecId", std::to_string(pick(30, 34)));
      if (header == 7700) {
        line.emplace_back("MarkupRateOrPercent", pick(0, 1) ? "1" : "0");
        line.emplace_back("MarkupRate", number(true));
        line.emplace_back("MarkupRatePercent", number(true));
      }
    }
    SCOPED_TRACE(testing::Message() << "run " << run << " type " << header);
    MemoryLines memory(header, lines);
    NX_Status status;
    AP_TxnTotals totals;
    ASSERT_TRUE(CalcTxnTotals(status, header, memory, totals, CountingLookup().Function()));

    // The totals are rebuilt from the stored amounts alone, so the check does not repeat the
    // computation's own rules.
    double items = 0, discounts = 0, payments = 0;
    for (size_t row = 0; row < lines.size(); ++row) {
      const auto amount = memory.Value(static_cast<int32_t>(row), "Amount");
      const int32_t kind = std::stoi(lines[row][0].second);
      // Lines without a written Amount, such as skipped kinds or a percentage discount with
      // nothing before it, take no part in the sums. This comes before the check that an amount
      // exists.
      if (!memory.written.count({static_cast<int32_t>(row), "Amount"})) continue;
      ASSERT_TRUE(amount.has_value());
      // Every stored amount is a whole number of cents; the tolerance covers the error of
      // multiplying by 100.
      EXPECT_NEAR(*amount * 100, std::round(*amount * 100), 1e-6) << "row " << row;
      const bool percentage =
          memory.Value(static_cast<int32_t>(row), "RateOrPercent").value_or(0) != 0;
      if (kind == 7) {
        payments += *amount;
        EXPECT_LE(*amount, 0);
      } else if (kind == 11) {
        discounts += *amount;
        // Stored negative: a fixed discount's amount, a percentage discount's percent.
        const auto stored =
            percentage ? memory.Value(static_cast<int32_t>(row), "RatePercent") : amount;
        // For a percentage discount only the percent is sure to be negative or zero: -10 percent
        // of a base of -50 is an amount of +5. A NULL counts as 0 and passes.
        EXPECT_LE(stored.value_or(0), 0) << "row " << row;
      } else if (kind != 10) {
        // Kind 10, the subtotal row, is left out because its amount repeats lines already counted,
        // and adding it would count them twice.
        items += *amount;
      }
    }
    EXPECT_NEAR(totals.subtotal, items + discounts, 1e-6);
    EXPECT_NEAR(totals.payments, payments, 1e-6);
    EXPECT_NEAR(totals.total, totals.subtotal + totals.tax1 + totals.tax2, 1e-9);
    if (header == 8500) {
      EXPECT_EQ(totals.tax1 + totals.tax2, 0);
    }

    // A percentage discount's amount is 0 or opposite to its base row's.
    for (size_t row = 0; row < lines.size(); ++row) {
      const int32_t r = static_cast<int32_t>(row);
      // The kind comes from the input line, but the written set decides: a percentage discount
      // without a base line writes no RatePercent and has nothing to compare.
      if (std::stoi(lines[row][0].second) != 11 || !memory.written.count({r, "RatePercent"}))
        continue;
      const double amount = memory.Value(r, "Amount").value_or(0);
      // An amount of 0 passes at once, as when the base is 0 or the product rounds to nothing.
      bool opposite = amount == 0;
      // The base line is searched for with either value of the flag, and one match is enough.
      // Opposite signs show as a negative product: a discount of -5 on a base of 50 gives -250.
      for (bool skip : {false, true}) {
        int32_t base = -1;
        NX_Status ignored;
        const AP_TxnLineFields* fields = AP_FindTxnLineFields(header);
        if (FindBaseLine(ignored, memory, fields->itemType, fields->rateOrPercent, r, &base,
                         skip)) {
          opposite = opposite || amount * memory.Value(base, "Amount").value_or(0) < 0;
        }
      }
      EXPECT_TRUE(opposite) << "row " << row;
    }

    // A second run over what the first wrote changes nothing.
    MemoryLines again = memory;
    // The copy takes the written set along with the rows, so it is emptied before the second run;
    // memory keeps the first results for the comparison.
    again.written.clear();
    AP_TxnTotals second;
    // Signs are where a repeated run could go wrong: a discount already stored as -10 must stay
    // -10 and not be negated back to 10.
    ASSERT_TRUE(CalcTxnTotals(status, header, again, second, CountingLookup().Function()));
    ExpectTotals(second, totals);
    for (const auto& [row, field] : memory.written) {
      // Exact equality, with no tolerance: amounts that are already rounded must come out as the
      // same doubles.
      EXPECT_EQ(again.Value(row, field.c_str()), memory.Value(row, field.c_str()))
          << "row " << row << " " << field;
    }
  }
}

// The examples again over a real document: the lines of a transaction stored on a device
// database, read and written through the editor's row buffer, and the tax codes looked up in
// the database's TaxCode table.
class TxnTotalsDbTest : public tovalo::testing::TxnDbTest {};

TEST_F(TxnTotalsDbTest, TheExamplesOverARowBufferDocument) {
  // The record ids and rates repeat kTaxCodes, so the examples must reach the same totals in both
  // tests. Code 34 is not stored because no example refers to it.
  m_db.AddTaxCode("G", {{"RecId", "31"},
                        {"Tax1Rate", "7"},
                        {"Tax2Rate", "7.5"},
                        {"IsTax1Exempt", "0"},
                        {"IsTax2Exempt", "0"},
                        {"IsPiggybackRate", "1"}});
  m_db.AddTaxCode("E", {{"RecId", "32"},
                        {"Tax1Rate", "7"},
                        {"Tax2Rate", "7.5"},
                        {"IsTax1Exempt", "1"},
                        {"IsTax2Exempt", "0"},
                        {"IsPiggybackRate", "1"}});
  // IsPiggybackRate is not given here. The expected tax 2 of 8 on a line of 100 needs it to count
  // as off; piggyback would give 8 percent of 105 = 8.40.
  m_db.AddTaxCode("S", {{"RecId", "33"},
                        {"Tax1Rate", "5"},
                        {"Tax2Rate", "8"},
                        {"IsTax1Exempt", "0"},
                        {"IsTax2Exempt", "0"}});
  const int32_t customer = m_db.AddCustomer("Acme");
  const int32_t vendor = m_db.AddVendor("Maple Supply");
  for (const Example& example : Examples()) {
    SCOPED_TRACE(example.what);
    const auto type = static_cast<AP_TxnType>(example.headerTable);
    // Purchase orders are made out to a vendor, the other types to a customer.
    const int32_t party = type == AP_TxnType::PurchaseOrder ? vendor : customer;
    // The documents pile up in one database as the loop runs, so the header's id is needed below
    // to pick out the lines of this one alone.
    const int32_t header = m_db.AddTxn(type, Origin::kDevice, party, false, example.lines);
    NX_SchemaTable* table = LineTable(example.headerTable);
    const NX_SchemaField* headerRef = table->FindFieldByName("HeaderRef_RecId");
    NX_FieldValue* condition = NX_Record::NewValue(headerRef);
    condition->SetI32(header);
    NX_RowBufferRecordset lines(
        new NX_Filter(table, new NX_FilterWhereExact(condition), headerRef->GetId()));
    NX_Status status;
    ASSERT_TRUE(lines.OpenDefault(status)) << status.Description().c_str();
    AP_TxnTotals totals;
    // With no lookup passed, the rates come from the TaxCode records stored above.
    ASSERT_TRUE(CalcTxnTotals(status, example.headerTable, lines, totals))
        << status.Description().c_str();
    ExpectTotals(totals, example.totals);
    for (const Expect& e : example.written) {
      // Read from the row buffer, not from the database, so this sees the amounts the computation
      // has just set. It relies on the buffer holding the lines in the order they were given.
      const NX_FieldValue* value = lines.FieldAt(status, e.row, table->FindFieldByName(e.field));
      ASSERT_NE(value, nullptr);
      EXPECT_NEAR(value->GetDouble(), e.value, 1e-9) << "row " << e.row << " " << e.field;
    }
    // Nothing reached the database: the row buffer holds the changes until the editor saves.
    EXPECT_TRUE(lines.IsChanged() || example.written.empty());
  }
}

}  // namespace

namespace {

// The tax code lookup reads the code's rates and flags; a code that is not there answers the
// exempt rates with the status clear, and a database that cannot be opened the same with the
// status failed.
TEST_F(TxnTotalsDbTest, TaxCodeRatesAreReadOrExempt) {
  // The two exempt flags differ and so do the two rates, so reading one in place of the other
  // would show.
  m_db.AddTaxCode("G", {{"RecId", "31"},
                        {"Tax1Rate", "7"},
                        {"Tax2Rate", "7.5"},
                        {"IsTax1Exempt", "0"},
                        {"IsTax2Exempt", "1"},
                        {"IsPiggybackRate", "1"}});
  NX_Status status;
  AP_TaxCodeRates rates;
  GetTaxCodeRates(status, 31, rates);
  EXPECT_TRUE(status.IsGood());
  // Exact comparison works, as 7 and 7.5 both have exact binary forms.
  EXPECT_EQ(rates.tax1Rate, 7);
  EXPECT_EQ(rates.tax2Rate, 7.5);
  EXPECT_FALSE(rates.tax1Exempt);
  EXPECT_TRUE(rates.tax2Exempt);
  EXPECT_TRUE(rates.piggyback);

  // The rates still hold the values of code 31, so this also shows that a miss overwrites them and
  // does not leave the previous code's tax in place.
  GetTaxCodeRates(status, 32, rates);
  EXPECT_TRUE(status.IsGood());
  EXPECT_TRUE(rates.tax1Exempt && rates.tax2Exempt && !rates.piggyback);
  EXPECT_EQ(rates.tax1Rate + rates.tax2Rate, 0);

  // With a plain file as the device root, the database cannot be opened. Nothing after this point
  // in the test can use it.
  plat::SetDeviceRoot(m_device.Temp().WriteFile("plain-file", ""));
  // The miss above left this flag true; clearing it makes the last check depend on the failing
  // call setting it again.
  rates.tax1Exempt = false;
  GetTaxCodeRates(status, 31, rates);
  EXPECT_TRUE(status.Failed());
  EXPECT_TRUE(rates.tax1Exempt && rates.tax2Exempt);
}

}  // namespace
