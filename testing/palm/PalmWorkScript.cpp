// The device-work script of the simulated Palm application.
#include <cstdlib>
#include <sstream>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Filter.h"
#include "datamodel/Schemas.h"
#include "testing/palm/PalmApp.h"

namespace tovalo::testing {

namespace {

// Strips blanks at both ends. '\r' counts as a blank, so a script with CRLF line ends reads the
// same. "  a b \r" gives first 2 and last 4, so 3 characters: "a b".
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  // Text of blanks alone has no first character to count from, so it ends here as empty.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "a / b" split at the first " / ".
bool SplitPair(const std::string& text, std::string* a, std::string* b) {
  // A slash counts only with a space on both sides, so "1/2 bolt" stays whole and "a / b / c"
  // gives "a" and "b / c".
  const size_t at = text.find(" / ");
  if (at == std::string::npos) return false;
  *a = Trim(text.substr(0, at));
  *b = Trim(text.substr(at + 3));
  return !a->empty() && !b->empty();
}

bool ParseNumber(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // The empty test is needed because strtod stops at the terminator of "" too, which would pass as
  // 0. "12x" is refused, since end stops at the x. *value is written in either case.
  return !text.empty() && end && *end == '\0';
}

// The RecId of the first customer or job with that full name on the Palm (0: none).
int32_t CustomerNamed(NX_Status& status, const std::string& fullName) {
  NX_SchemaTable* table = PdaSchema.FindTableById(1900);
  NX_Recordset set(new NX_Filter(table, 1901));
  NX_TableCreate reference(table, true);
  // 0 stands for a failed Open as well as for no match; the status tells the two apart.
  if (!set.Open(status, reference)) return 0;
  for (set.MoveFirst(status); status.IsGood() && !set.IsBOF() && !set.IsEOF();
       set.MoveNext(status)) {
    if (set.FieldById(1910)->Text() == NX_String(fullName.c_str())) {
      return set.FieldById(1901)->GetI32();
    }
  }
  return 0;
}

// The RecId and line ItemType of the first Item (1) or ItemService (4) record with that full
// name (field T + 11) on the Palm; 0 when none.
int32_t ItemNamed(NX_Status& status, const std::string& fullName, int32_t* itemType) {
  // The order decides: a name held by both tables resolves to the 2900 record with type 1. The
  // field ids are derived from the table id, so 2900 gives RecId 2901 and name 2911.
  const struct {
    int32_t tableId;
    int32_t itemType;
  } kinds[] = {{2900, 1}, {4900, 4}};
  for (const auto& kind : kinds) {
    NX_SchemaTable* table = PdaSchema.FindTableById(kind.tableId);
    NX_Recordset set(new NX_Filter(table, kind.tableId + 1));
    NX_TableCreate reference(table, true);
    if (!set.Open(status, reference)) return 0;
    for (set.MoveFirst(status); status.IsGood() && !set.IsBOF() && !set.IsEOF();
         set.MoveNext(status)) {
      if (set.FieldById(kind.tableId + 11)->Text() == NX_String(fullName.c_str())) {
        *itemType = kind.itemType;
        // *itemType is set only together with a match; with a result of 0 it keeps the caller's
        // value.
        return set.FieldById(kind.tableId + 1)->GetI32();
      }
    }
  }
  return 0;
}

// Ties a script word to the table it writes and to the two header fields: refField takes the text
// before " / ", partyField the RecId found for the name after it.
struct Kind {
  const char* word;
  int32_t table;
  int32_t refField;
  int32_t partyField;
};
// The last branch of RunPalmWorkScript searches this table, so a further transaction word needs
// only a row here.
constexpr Kind kKinds[] = {{"invoice", 8100, 8119, 8110},
                           {"estimate", 7700, 7717, 7710},
                           {"creditmemo", 7300, 7320, 7311},
                           {"purchaseorder", 8500, 8518, 8511}};

}  // namespace

// Runs the script a line at a time and stops at the first failure, without undoing the commands
// before it. Most commands act at once; a transaction is collected over several lines and stored
// by flush when the next command other than "line", or the end of the script, is reached.
bool RunPalmWorkScript(NX_Status& status, PalmApp& app, const std::string& script) {
  std::istringstream lines(script);
  std::string line;
  int number = 0;
  int32_t customer = 0;
  // The transaction being written: its table, header values and lines.
  const Kind* kind = nullptr;
  FieldTexts header;
  std::vector<PalmApp::Line> txnLines;
  // Both outlive flush, so that keepopen can still name the transaction stored last.
  int32_t lastTxn = 0;
  int32_t lastTable = 0;
  // Gives true when no transaction is open. A failure leaves AddTransaction's status as it is,
  // without a line number. The header needs no clearing, as the next transaction assigns it whole.
  auto flush = [&]() {
    if (!kind) return true;
    lastTxn = app.AddTransaction(status, kind->table, header, txnLines);
    lastTable = kind->table;
    kind = nullptr;
    txnLines.clear();
    return lastTxn != 0;
  };
  auto fail = [&](const std::string& why) {
    status.SetDescriptionF("Line %d: %s", number, why.c_str());
    return false;
  };
  while (std::getline(lines, line)) {
    // Counted before blank and comment lines are skipped, so that a message gives the line's place
    // in the script.
    ++number;
    // '#' starts a comment wherever it stands, also inside a name. Without one, find gives npos
    // and substr keeps the whole line.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    // Without the test, npos + 1 would wrap to 0 and rest would repeat the command word.
    const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space + 1));
    // Handled ahead of flush, because it adds to the transaction that flush would close.
    if (word == "line") {
      std::istringstream in(rest);
      PalmApp::Line l;
      std::string quantity;
      std::string rate;
      in >> quantity >> rate;
      std::getline(in, l.desc);
      l.desc = Trim(l.desc);
      if (!kind || !ParseNumber(quantity, &l.quantity) || !ParseNumber(rate, &l.rate)) {
        return fail("a line needs a transaction, a quantity and a rate");
      }
      std::string desc;
      std::string itemName;
      if (SplitPair(l.desc, &desc, &itemName)) {
        l.itemRecId = ItemNamed(status, itemName, &l.itemType);
        if (l.itemRecId == 0) {
          // "No item" is reported only on a good status; otherwise the failure's own reason must
          // not be overwritten.
          if (status.IsGood()) return fail(("no item '" + itemName + "' on the Palm").c_str());
          return false;
        }
        l.desc = desc;
      }
      txnLines.push_back(l);
      continue;
    }
    // The open transaction is stored before the command runs, so a keepopen right after an invoice
    // and its lines finds that invoice in lastTxn.
    if (!flush()) return false;
    std::string a;
    std::string b;
    if (word == "customer" && !rest.empty()) {
      customer = app.AddCustomer(status, rest);
      if (customer == 0) return false;
    } else if (word == "job" && SplitPair(rest, &a, &b)) {
      const int32_t parent = CustomerNamed(status, a);
      if (parent == 0) return status.Failed() ? false : fail("no customer '" + a + "'");
      if (app.AddJob(status, parent, b) == 0) return false;
    } else if (word == "payment" && SplitPair(rest, &a, &b)) {
      // The part before " / " is read as two words, so a ref cannot contain a space: "payment 1001
      // 25.50 / Acme".
      std::istringstream in(a);
      std::string ref;
      std::string amount;
      double value = 0;
      in >> ref >> amount;
      const int32_t payer = CustomerNamed(status, b);
      if (payer == 0 || !ParseNumber(amount, &value)) return fail("payment <ref> <amount> / <customer>");
      if (app.AddPayment(status, payer, ref, value) == 0) return false;
    } else if (word == "count") {
      std::istringstream in(rest);
      std::string item;
      std::string quantity;
      double value = 0;
      in >> item >> quantity;
      // atoi gives 0 for a missing or non-numeric RecId, so this test refuses those too.
      if (!ParseNumber(quantity, &value) || std::atoi(item.c_str()) <= 0) {
        return fail("count <item RecId> <quantity>");
      }
      if (app.AddInventoryCount(status, std::atoi(item.c_str()), value) == 0) return false;
    } else if (word == "keepopen") {
      double days = 0;
      if (lastTxn == 0 || !ParseNumber(rest, &days)) return fail("keepopen <days> after a transaction");
      // The cast drops a fraction of a day: 2.9 counts as 2 days, 172800 seconds.
      const int32_t until = NX_Date::Today().Plus(static_cast<int32_t>(days) * 86400).Seconds();
      if (!app.SetKeepOpen(status, lastTable, lastTxn, until)) return false;
    } else if (word == "change") {
      std::istringstream in(rest);
      std::string table;
      std::string recId;
      std::string assignment;
      in >> table >> recId;
      std::getline(in, assignment);
      assignment = Trim(assignment);
      // Only the first '=' splits, so the text may hold more of them: "1909=A=B" sets field 1909
      // to "A=B".
      const size_t equals = assignment.find('=');
      if (equals == std::string::npos) return fail("change <table> <RecId> <field>=<text>");
      if (!app.Change(status, std::atoi(table.c_str()), std::atoi(recId.c_str()),
                      {{std::atoi(assignment.substr(0, equals).c_str()),
                        assignment.substr(equals + 1)}})) {
        return false;
      }
    } else {
      const Kind* found = nullptr;
      for (const Kind& k : kKinds) {
        if (word == k.word) found = &k;
      }
      // A known word with unusable arguments also ends here, such as "job Acme" without " / ", and
      // is reported as an unknown command.
      if (!found || !SplitPair(rest, &a, &b)) return fail("unknown command '" + line + "'");
      const int32_t party = CustomerNamed(status, b);
      if (party == 0) return status.Failed() ? false : fail("no customer '" + b + "'");
      // Nothing is written yet; the transaction waits for its lines and is stored by flush.
      kind = found;
      header = {{found->refField, a}, {found->partyField, std::to_string(party)}};
    }
  }
  // No command follows the last transaction, so it would be lost without this call.
  return flush();
}

}  // namespace tovalo::testing
