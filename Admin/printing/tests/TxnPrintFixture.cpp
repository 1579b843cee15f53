// The desktop printing's fixture database.
#include "Admin/printing/tests/TxnPrintFixture.h"

#include <ctime>
#include <iterator>
#include <string>
#include <functional>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/RecordsetHelpers.h"

namespace txnprint {

namespace {

// A field and its text ("#n": the number n in an integer field).
using Fields = std::vector<std::pair<int32_t, std::string>>;

// Writes one record, and is the step nearly every row of the fixture goes through. Fields not
// listed are never set, which is how the callers make records with a missing quantity, amount or
// date. Returns false when the recordset can't be opened, a field id is unknown or the update
// fails.
bool Add(const NX_Schema& schema, const NX_Path& dbPath, int32_t tableId, const Fields& fields) {
  NX_Status status;
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, dbPath, schema.TableForId(tableId), -1);
  if (!set) return false;
  set->AddNew(status);
  for (const auto& [id, text] : fields) {
    // An id the table doesn't have ends the call before Update, so a mistyped field id shows up as
    // a failed fixture.
    NX_FieldValue* value = set->FieldById(id);
    if (!value) return false;
    // "#40" is stored as the integer 40, while "40" goes in through SetString. Decimal values such
    // as "12.3" take the SetString path too. A text that really begins with # can't be written
    // this way, and std::stoi throws if no number follows it.
    if (!text.empty() && text[0] == '#') {
      value->SetI32(std::stoi(text.substr(1)));
    } else {
      value->SetString(NX_String(text.c_str()));
    }
  }
  return set->Update(status) && status.IsGood();
}

// The counterpart of the "#" test in Add: 77 becomes "#77". A negative value keeps its sign, as
// "#-5", and std::stoi reads it back, which the 1969 date relies on.
std::string Number(int32_t n) {
  return "#" + std::to_string(n);
}

// Noon of 20 July 1969, local time: a date before 1970, stored as negative seconds.
int32_t July20th1969() {
  // tm_year counts from 1900 and tm_mon from 0, so 69 and 6 mean July 1969.
  std::tm time{};
  time.tm_year = 69;
  time.tm_mon = 6;
  time.tm_mday = 20;
  time.tm_hour = 12;
  return NX_Date(time).Seconds();
}

}  // namespace

// Year 104 is 2004 and month 2 is March; the time of day stays at zero. The writers below all use
// it as the transaction date, so expected printed dates agree across them.
int32_t March5th2004() {
  std::tm time{};
  time.tm_year = 104;
  time.tm_mon = 2;
  time.tm_mday = 5;
  return NX_Date(time).Seconds();
}

// Writes the lookup rows first, then each transaction's header followed by its lines. Because of
// "ok && Add", the first failure stops all further writing and the result is false. In each of the
// four line tables, table id + 1 is the line's own id, + 7 its line number and + 9 the id of the
// header it belongs to.
bool WriteFixture(const NX_Schema& schema, const NX_Path& dbPath, bool withCompany) {
  const std::string date = Number(March5th2004());
  bool ok = true;
  if (withCompany) {
    // Field 1713 is deliberately empty: the address lines keep their positions, so CompanyAddr4 is
    // still Sydney from 1714 and doesn't move up.
    ok = ok && Add(schema, dbPath, 1700,
                   {{1701, "#1"}, {1709, "Acme Pty Ltd"}, {1711, "1 Harbour St"},
                    {1712, "Level 2"}, {1713, ""}, {1714, "Sydney"}, {1715, "NSW"},
                    {1716, "2000"}, {1717, "Australia"}});
  }
  // The looked-up names: terms (by their parent), sales rep, ship method, customer message.
  ok = ok && Add(schema, dbPath, 1500, {{1501, "#11"}, {1507, "#40"}, {1509, "Net 30"}});
  // Referred to by number from the headers: 50 appears in the invoice, the estimate and the credit
  // memo. Changing an id here means changing it there.
  ok = ok && Add(schema, dbPath, 6100, {{6101, "#50"}, {6109, "JB"}});
  ok = ok && Add(schema, dbPath, 6500, {{6501, "#60"}, {6509, "Courier"}});
  ok = ok && Add(schema, dbPath, 2100, {{2101, "#70"}, {2109, "Thank you"}});

  // Terms reference 40 matches field 1507 of the terms row, not its own id 11. No total is stored;
  // it is computed as 100 + 10 + 2.5 = 112.50. The applied 12.3 and remaining 100.2 add up to the
  // same figure.
  ok = ok && Add(schema, dbPath, 8100,
                 {{8101, Number(kInvoice)}, {8119, "1001"}, {8118, date}, {8120, "Bill Smith"},
                  {8121, "2 Bill Rd"}, {8123, "Perth"}, {8127, "Ship Smith"}, {8128, "3 Dock Rd"},
                  {8136, "PO-77"}, {8138, "#40"}, {8140, "#50"}, {8142, "Dock"},
                  {8143, date}, {8144, "#60"}, {8146, "100"}, {8150, "10"}, {8151, "2.5"},
                  {8152, "12.3"}, {8153, "100.2"}, {8155, "#70"}});
  // 3 at 12.125 is 36.375, stored rounded as 36.38. Line ids 101 to 104 run on across both
  // invoices, as they share one table.
  ok = ok && Add(schema, dbPath, 8300,
                 {{8301, "#101"}, {8307, "#1"}, {8309, Number(kInvoice)}, {8316, "Widget"},
                  {8317, "3"}, {8319, "12.125"}, {8321, "36.38"}});
  // Has no quantity field at all, which the reader prints as 1.
  ok = ok && Add(schema, dbPath, 8300,
                 {{8301, "#102"}, {8307, "#2"}, {8309, Number(kInvoice)}, {8316, "Blue gadget set"},
                  {8319, "3.5"}, {8321, "12.3"}});
  ok = ok && Add(schema, dbPath, 8300,
                 {{8301, "#103"}, {8307, "#3"}, {8309, Number(kInvoice)}, {8316, "Sprocket"},
                  {8317, "2.5"}, {8319, "4"}, {8321, "10"}});
  // A plain invoice: no taxes, no ship date, a terms reference that points nowhere.
  ok = ok && Add(schema, dbPath, 8100,
                 {{8101, Number(kPlainInvoice)}, {8119, "1002"}, {8118, date}, {8138, "#999"},
                  {8140, "#0"}, {8146, "100"}});
  ok = ok && Add(schema, dbPath, 8300,
                 {{8301, "#104"}, {8307, "#1"}, {8309, Number(kPlainInvoice)},
                  {8316, "Service"}, {8317, "1"}, {8319, "100"}, {8321, "100"}});

  // An invoice without any lines, for a line count of 0. It also carries the ship date before
  // 1970, stored as a negative number.
  ok = ok && Add(schema, dbPath, 8100,
                 {{8101, Number(kEmptyInvoice)}, {8119, "1003"}, {8118, date}, {8146, "0"},
                  {8143, Number(July20th1969())}});

  // Unlike the invoice, the estimate stores its total: 50 + 5 = 55.
  ok = ok && Add(schema, dbPath, 7700,
                 {{7701, Number(kEstimate)}, {7717, "E-5"}, {7716, date}, {7718, "Est Client"},
                  {7725, "PO-E"}, {7726, "#40"}, {7729, "#50"}, {7732, "50"}, {7736, "5"},
                  {7738, "55"}, {7740, "#70"}});
  // No unit price is stored, so the printed one is derived from amount and quantity: 25 / 2 =
  // 12.50.
  ok = ok && Add(schema, dbPath, 7900,
                 {{7901, "#201"}, {7907, "#1"}, {7909, Number(kEstimate)}, {7916, "Paint"},
                  {7917, "2"}, {7923, "25"}});
  // The zero quantity leaves nothing to divide the 25 by, so the price must print empty.
  ok = ok && Add(schema, dbPath, 7900,
                 {{7901, "#202"}, {7907, "#2"}, {7909, Number(kEstimate)}, {7916, "Brush"},
                  {7917, "0"}, {7923, "25"}});
  ok = ok && Add(schema, dbPath, 7900,
                 {{7901, "#203"}, {7907, "#3"}, {7909, Number(kEstimate)}, {7916, "Note"},
                  {7917, "2"}});

  // "P-7" and "77" differ so that a test can tell which field was read: the name PO prints 77,
  // from 8509. The message is the order's own text, not a reference to the shared row 70.
  ok = ok && Add(schema, dbPath, 8500,
                 {{8501, Number(kPurchaseOrder)}, {8518, "P-7"}, {8509, "77"}, {8517, date},
                  {8519, "Supplier Co"}, {8526, "Our Store"}, {8533, "#40"}, {8540, "80"},
                  {8542, "Deliver by Friday"}});
  ok = ok && Add(schema, dbPath, 8700,
                 {{8701, "#301"}, {8707, "#1"}, {8709, Number(kPurchaseOrder)},
                  {8716, "Timber"}, {8717, "8"}, {8719, "10"}, {8723, "80"}});

  // Subtotal 20 and tax 2 give the stored total of 22.
  ok = ok && Add(schema, dbPath, 7300,
                 {{7301, Number(kCreditMemo)}, {7320, "C-9"}, {7319, date}, {7321, "Refund Ltd"},
                  {7328, "Returns Dock"}, {7336, "PO-C"}, {7337, "#40"}, {7340, "#50"},
                  {7346, "20"}, {7350, "2"}, {7352, "22"}, {7354, "#70"}});
  ok = ok && Add(schema, dbPath, 7500,
                 {{7501, "#401"}, {7507, "#1"}, {7509, Number(kCreditMemo)}, {7516, "Returned"},
                  {7517, "1"}, {7519, "20"}, {7521, "20"}});
  return ok;
}

// Writes one transaction of each of the four types, each with a single line of 50 and no tax field
// set. It stores no references to lookup rows, so it doesn't depend on WriteFixture having run.
bool WriteUntaxedTransactions(const NX_Schema& schema, const NX_Path& dbPath) {
  const std::string date = Number(March5th2004());
  // Holds the ids whose offsets differ between the types. Those at the same offset in every table,
  // such as record id and quantity, are worked out from the table id in the loop.
  struct Kind {
    int32_t header;
    int32_t recId;
    int32_t number;
    int32_t date;
    int32_t billTo;
    int32_t subtotal;  // 0: none
    int32_t total;     // 0: computed
    int32_t lines;
    int32_t desc;
    int32_t amount;
  };
  const Kind kinds[] = {
      {8100, kUntaxedInvoice, 8119, 8118, 8120, 8146, 0, 8300, 8316, 8321},
      {7700, kUntaxedEstimate, 7717, 7716, 7718, 7732, 7738, 7900, 7916, 7923},
      {7300, kUntaxedCreditMemo, 7320, 7319, 7321, 7346, 7352, 7500, 7516, 7521},
      {8500, kUntaxedPurchaseOrder, 8518, 8517, 8519, 0, 8540, 8700, 8716, 8723},
  };
  bool ok = true;
  for (const Kind& kind : kinds) {
    Fields header = {{kind.header + 1, Number(kind.recId)},
                     {kind.number, "U-" + std::to_string(kind.recId)},
                     {kind.date, date},
                     {kind.billTo, "Untaxed Client"}};
    // A 0 means the type has no such field to store. It must be skipped, because Add would look up
    // field 0.
    if (kind.subtotal != 0) header.push_back({kind.subtotal, "50"});
    if (kind.total != 0) header.push_back({kind.total, "50"});
    ok = ok && Add(schema, dbPath, kind.header, header);
    ok = ok && Add(schema, dbPath, kind.lines,
                   {{kind.lines + 1, Number(kind.recId * 100)},
                    {kind.lines + 7, "#1"},
                    {kind.lines + 9, Number(kind.recId)},
                    {kind.desc, "Consulting"},
                    {kind.lines + 17, "1"},
                    {kind.amount, "50"}});
  }
  return ok;
}

bool WriteWideInvoice(const NX_Schema& schema, const NX_Path& dbPath, int32_t recId) {
  bool ok = Add(schema, dbPath, 8100,
                {{8101, Number(recId)}, {8119, "W-" + std::to_string(recId)},
                 {8118, Number(March5th2004())},
                 {8120, "Supercalifragilisticexpialidociousandevenlongernameofacustomerltd"},
                 {8121, "12 Very Long Street Name That Goes On And On Avenue"},
                 {8127, "Shipmentreceivingdepartmentwithaverylongsinglewordname"},
                 {8136, "PO-LONG-1234567890123"}, {8146, "104893"}, {8150, "10489.30"},
                 {8153, "115382.30"}});
  // The three numbers are quantity, price and amount, in that order. The last line's empty strings
  // are still written to their fields, unlike the fields WriteFixture leaves out.
  const std::pair<std::string, std::vector<std::string>> lines[] = {
      {"Pneumonoultramicroscopicsilicovolcanoconiosisandmoreletters60x", {"2", "1.5", "3"}},
      {"Line two", {"1234", "85", "104890"}},
      {"A description of several words that wraps onto more lines in its column", {"1", "", ""}},
  };
  for (size_t n = 0; ok && n < std::size(lines); ++n) {
    const auto& [desc, numbers] = lines[n];
    // Line ids are recId * 10 + n, so invoice 7 gets 70 to 72. WriteTallLineInvoice uses the same
    // formula, so the two need different recIds in one database.
    ok = Add(schema, dbPath, 8300,
             {{8301, Number(recId * 10 + static_cast<int32_t>(n))},
              {8307, Number(static_cast<int32_t>(n) + 1)},
              {8309, Number(recId)},
              {8316, desc},
              {8317, numbers[0]},
              {8319, numbers[1]},
              {8321, numbers[2]}});
  }
  return ok;
}

// Puts one line of adjustable height between two short ones; the number of words sets how far its
// description wraps.
bool WriteTallLineInvoice(const NX_Schema& schema, const NX_Path& dbPath, int32_t recId,
                          int32_t words) {
  std::string tall;
  // With 3 words this gives "w0 w1 w2". The numbering makes each word unique, so a lost or
  // repeated one can be found in the output. With 0 words the description is empty.
  for (int32_t i = 0; i < words; ++i) tall += (i > 0 ? " w" : "w") + std::to_string(i);
  bool ok = Add(schema, dbPath, 8100,
                {{8101, Number(recId)}, {8119, "T-" + std::to_string(recId)},
                 {8118, Number(March5th2004())}, {8146, "6"}});
  const std::string descs[] = {"Line 1", tall, "Line 3"};
  for (int32_t n = 0; ok && n < 3; ++n) {
    ok = Add(schema, dbPath, 8300,
             {{8301, Number(recId * 10 + n)},
              {8307, Number(n + 1)},
              {8309, Number(recId)},
              {8316, descs[n]},
              {8317, "1"},
              {8319, "2"},
              {8321, "2"}});
  }
  return ok;
}

// An invoice with as many lines as asked for. With 0 lines only the header is written.
bool WriteLongInvoice(const NX_Schema& schema, const NX_Path& dbPath, int32_t recId,
                      int32_t lines) {
  bool ok = Add(schema, dbPath, 8100,
                {{8101, Number(recId)}, {8119, "L-" + std::to_string(recId)},
                 {8118, Number(March5th2004())}, {8120, "Long Customer"},
                 {8146, std::to_string(lines * 15)}, {8150, "0"}});
  NX_Status status;
  // One recordset stays open for all the lines, where Add would open a new one for each row.
  NX_Ptr<NX_Recordset> set = RS_RsForTable(status, dbPath, schema.TableForId(8300), -1);
  if (!set) return false;
  for (int32_t n = 1; ok && n <= lines; ++n) {
    set->AddNew(status);
    set->FieldById(8301)->SetI32(100000 + recId * 10000 + n);
    set->FieldById(8307)->SetI32(n);
    set->FieldById(8309)->SetI32(recId);
    std::string desc = "Line " + std::to_string(n);
    if (n % 8 == 0) desc += " with a description long enough to wrap onto a second line here";
    set->FieldById(8316)->SetString(NX_String(desc.c_str()));
    set->FieldById(8317)->SetString(NX_String(std::to_string(n).c_str()));
    set->FieldById(8319)->SetString("1.5");
    set->FieldById(8321)->SetString(NX_String(std::to_string(n * 1.5).c_str()));
    // A failed update clears ok, which ends the loop and becomes the result.
    ok = set->Update(status) && status.IsGood();
  }
  return ok;
}

}  // namespace txnprint
