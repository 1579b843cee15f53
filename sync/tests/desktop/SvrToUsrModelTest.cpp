// Step 2 against a model of what a user must hold: random batches of server changes (new,
// changed, silently changed and deleted customers, non-inventory items, invoices and their
// lines), changes of the user's settings (customer filter, invoice history, send-all and
// prefix, balance permission, item kind and cost permission) and work of the device (changed
// copies, its own customers, invoices kept open), with step 2 after each batch and, now and
// then, the device taking its transfer. After every step the user database must hold exactly
// the model's records with the model's flags and fields, withheld fields at their defaults,
// and no record carrying the device's work may be marked for deletion.
//
// TOVALO_MODEL_STEPS sets the batches per conflict setting (default 8), TOVALO_MODEL_SEED the
// seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "datamodel/Schemas.h"
#include "datamodel/SyncFields.h"
#include "sync/tests/desktop/StepTwoTesting.h"
#include "testing/TimeZone.h"

namespace tovalo::testing {
namespace {

// Field ids are derived from these numbers: table + 1 is a record's own RecId, table + 3 the RecId
// of its server record and table + 4 its SyncFlags. For customers that gives 1901, 1903 and 1904.
constexpr int32_t kCustomers = 1900;
constexpr int32_t kItems = 3500;
constexpr int32_t kInvoices = 8100;
constexpr int32_t kLines = 8300;
// Parents stand before their children. The lines must stay last, because DeviceEdits draws from
// the first three entries to leave them out.
const int32_t kTables[] = {kItems, kCustomers, kInvoices, kLines};  // the step's order

// An unset or empty variable gives the fallback. Text that does not start with a number reads as
// 0.
int EnvNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

// The user's settings as the model knows them.
struct Settings {
  std::string rep = "all";  // "all", "R1" or "R2"
  bool seeBalances = true;
  bool nonInventory = true;
  bool seeCosts = true;
  // 0 sends no invoices and 100 sets no date limit; the other codes name a start date in
  // InHistory.
  int32_t history = 100;
  bool sendAll = true;
  // Matters only while sendAll is off; an empty prefix then fits every number.
  std::string prefix;
};

// A server record (any of the four tables); the fields that do not apply stay empty.
struct SvrRec {
  std::string name;
  int32_t sequence = 0;
  std::string rep;      // customer
  std::string balance;  // customer: Balance
  std::string barcode;  // item
  std::string cost;     // item: PurchaseCost
  int32_t parent = 0;   // invoice: customer; line: invoice (server RecIds)
  std::string number;   // invoice
  std::string date;     // invoice
};

// A user record: a copy of a server record (svrId) or the device's own (svrId 0).
struct UsrRec {
  int32_t svrId = 0;
  int32_t flags = 0;
  // What the copy holds, which can lag behind the server record after a conflict. Withheld fields
  // are empty here, and data.parent stays a server RecId.
  SvrRec data;
  int32_t parentToken = 0;  // invoice: its customer; line: its invoice (model identities)
};

// Keeps two mirrors: m_svr of the server database and m_usr of what the user database should hold.
// Random changes go to a real database and its mirror together; Step then works out the expected
// result from the mirrors alone, and Compare holds it against the rows the real step wrote. A new
// copy's RecId is unknown until the real step has run, so m_usr is keyed by tokens, which
// LearnRecIds ties to RecIds afterwards.
class Model {
 public:
  // Holds a reference to the world, which must outlive the model. Seed and setting together fix
  // the run, so the same pair repeats it in the same build.
  Model(StepTwoTest& world, int32_t setting, uint32_t seed)
      : m_world(world), m_setting(setting), m_random(seed) {}

  // The order matters: the settings are stored before the real step reads them, and LearnRecIds
  // sits between Step and Compare because the tokens Step hands out have no RecId yet.
  void Run(int batches) {
    for (int batch = 0; batch < batches; ++batch) {
      SCOPED_TRACE("batch " + std::to_string(batch));
      // One to six draws. A draw that finds no suitable record changes nothing, so a batch can
      // turn out empty.
      const int changes = 1 + static_cast<int>(m_random() % 6);
      for (int i = 0; i < changes; ++i) RandomChange();
      StoreSettings();
      // Copied before Step alters m_usr in place; CheckDeviceWork needs the flags as the device
      // left them.
      const std::map<int32_t, std::map<int32_t, UsrRec>> before = m_usr;
      m_world.RunOk(m_setting);
      Step();
      LearnRecIds();
      Compare();
      CheckDeviceWork(before);
      // A failed ASSERT in Compare leaves only Compare, so the result is asked for here. Once
      // model and database differ, later batches would only repeat the difference.
      if (HasFailure()) return;
      // Skipping the transfer about half the time lets a step meet records still flagged as new or
      // changed, which Remove and MarkChanged treat differently.
      if (m_random() % 2 == 0) TakeTransfer();
    }
  }

 private:
  static bool HasFailure() { return ::testing::Test::HasFailure(); }

  // ---- random changes ----

  int32_t Pick(const std::map<int32_t, SvrRec>& records) {
    if (records.empty()) return 0;
    auto it = records.begin();
    std::advance(it, static_cast<long>(m_random() % records.size()));
    return it->first;
  }

  std::string Money() {
    // The cents run from 10 to 99, so the text has two decimals without padding: draws of 123 and
    // 5 give "123.15".
    return std::to_string(m_random() % 500) + "." + std::to_string(10 + m_random() % 90);
  }

  void RandomChange() {
    // Of the 14 equally likely draws, new customers, new invoices and settings changes get two
    // each and the other changes one.
    switch (m_random() % 14) {
      case 0:
      case 1:
        AddCustomer();
        break;
      case 2:
        AddItem();
        break;
      case 3:
      case 4:
        AddInvoice();
        break;
      case 5:
        ChangeRecord(false);
        break;
      case 6:
        ChangeRecord(true);
        break;
      case 7:
        DeleteRecord();
        break;
      case 8:
      case 9:
        ChangeSettings();
        break;
      case 10:
        DeviceEdits();
        break;
      case 11:
        DeviceHandsOver();
        break;
      case 12:
        DeviceCreatesCustomer();
        break;
      default:
        DeviceKeepsInvoiceOpen();
        break;
    }
  }

  void AddCustomer() {
    SvrRec rec;
    rec.name = "C" + std::to_string(++m_names);
    rec.sequence = ++m_sequence;
    rec.rep = m_random() % 2 ? "R1" : "R2";
    rec.balance = Money();
    const int32_t id = m_world.m_svr.Add(kCustomers, {{1909, rec.name},
                                                      {1908, std::to_string(rec.sequence)},
                                                      {1947, rec.rep},
                                                      {1948, rec.balance}});
    // The RecId that Add returned is the key, so later changes address the same record in the
    // database and in the mirror.
    m_svr[kCustomers][id] = rec;
  }

  void AddItem() {
    SvrRec rec;
    rec.name = "I" + std::to_string(++m_names);
    rec.sequence = ++m_sequence;
    rec.barcode = "B" + std::to_string(m_random() % 1000);
    rec.cost = Money();
    const int32_t id = m_world.m_svr.Add(kItems, {{3510, rec.name},
                                                  {3508, std::to_string(rec.sequence)},
                                                  {3509, rec.barcode},
                                                  {3532, rec.cost}});
    m_svr[kItems][id] = rec;
  }

  void AddInvoice() {
    const int32_t customer = Pick(m_svr[kCustomers]);
    if (customer == 0) return;
    // The dates straddle the start dates in InHistory: code 9 admits the first one, code 1 the
    // first two, code 3 the first three and code 7 the first four. The last two need code 100.
    static const char* const kDates[] = {"2004-02-11", "2004-02-09", "2004-02-02",
                                         "2004-01-20", "2003-11-30", "2001-05-05"};
    SvrRec rec;
    rec.sequence = ++m_sequence;
    rec.parent = customer;
    // About half the numbers begin with W, the one non-empty prefix ChangeSettings uses, so a
    // prefix filter splits the invoices.
    rec.number = (m_random() % 2 ? "W" : "N") + std::to_string(++m_names);
    rec.date = kDates[m_random() % 6];
    const int32_t id = m_world.m_svr.Add(kInvoices, {{8110, std::to_string(customer)},
                                                     {8108, std::to_string(rec.sequence)},
                                                     {8119, rec.number},
                                                     {8118, rec.date}});
    m_svr[kInvoices][id] = rec;
    for (int32_t line = 1 + static_cast<int32_t>(m_random() % 2); line > 0; --line) AddLine(id);
  }

  void AddLine(int32_t invoice) {
    SvrRec rec;
    rec.sequence = ++m_sequence;
    rec.parent = invoice;
    const int32_t id = m_world.m_svr.Add(
        kLines,
        {{8309, std::to_string(invoice)}, {8306, std::to_string(rec.sequence)}, {8308, "12"}});
    m_svr[kLines][id] = rec;
  }

  // A new EditSequence (and a new name or number), or a change QuickBooks makes without one.
  void ChangeRecord(bool silently) {
    const int32_t table = kTables[m_random() % 4];
    const int32_t id = Pick(m_svr[table]);
    if (id == 0) return;
    // A reference into the mirror, so the assignments below update the model while Set updates the
    // database.
    SvrRec& rec = m_svr[table][id];
    if (silently) {
      if (table == kCustomers) {
        rec.balance = Money();
        m_world.m_svr.Set(table, id, {{1948, rec.balance}});
      } else if (table == kItems) {
        rec.barcode = "B" + std::to_string(m_random() % 1000);
        m_world.m_svr.Set(table, id, {{3509, rec.barcode}});
      }
      // The sequence stays as it was, so Merge can notice the change only by comparing the field
      // itself. For an invoice or a line a silent change does nothing.
      return;
    }
    rec.sequence = ++m_sequence;
    const std::string sequence = std::to_string(rec.sequence);
    switch (table) {
      case kCustomers:
        rec.name = "C" + std::to_string(++m_names);
        m_world.m_svr.Set(table, id, {{1909, rec.name}, {1908, sequence}});
        break;
      case kItems:
        rec.name = "I" + std::to_string(++m_names);
        rec.cost = Money();
        m_world.m_svr.Set(table, id, {{3510, rec.name}, {3532, rec.cost}, {3508, sequence}});
        break;
      case kInvoices:
        // The first letter is drawn again, so a renumbered invoice can move into or out of the
        // user's prefix filter.
        rec.number = (m_random() % 2 ? "W" : "N") + std::to_string(++m_names);
        m_world.m_svr.Set(table, id, {{8119, rec.number}, {8108, sequence}});
        break;
      default:
        m_world.m_svr.Set(table, id, {{8306, sequence}});
        break;
    }
  }

  void DeleteRecord() {
    const int32_t table = kTables[m_random() % 4];
    const int32_t id = Pick(m_svr[table]);
    if (id == 0) return;
    if (table == kCustomers) {
      // QuickBooks keeps a customer that has transactions.
      for (const auto& [invoice, rec] : m_svr[kInvoices]) {
        if (rec.parent == id) return;
      }
    }
    if (table == kInvoices) {
      // The lines go with their invoice, or the mirror would keep lines whose parent no longer
      // exists. A line can also be drawn by itself, which may leave an invoice without lines.
      for (auto it = m_svr[kLines].begin(); it != m_svr[kLines].end();) {
        if (it->second.parent == id) {
          m_world.m_svr.Delete(kLines, it->first);
          it = m_svr[kLines].erase(it);
        } else {
          ++it;
        }
      }
    }
    m_world.m_svr.Delete(table, id);
    m_svr[table].erase(id);
  }

  void ChangeSettings() {
    switch (m_random() % 6) {
      case 0: {
        static const char* const kReps[] = {"all", "R1", "R2"};
        m_settings.rep = kReps[m_random() % 3];
        break;
      }
      case 1:
        m_settings.seeBalances = !m_settings.seeBalances;
        break;
      case 2:
        m_settings.nonInventory = !m_settings.nonInventory;
        break;
      case 3:
        m_settings.seeCosts = !m_settings.seeCosts;
        break;
      case 4: {
        // Each code other than 0 and 100 needs an entry in InHistory's starts, because the lookup
        // there throws for an unknown code.
        static const int32_t kCodes[] = {0, 1, 3, 7, 9, 100};
        m_settings.history = kCodes[m_random() % 6];
        break;
      }
      default:
        m_settings.sendAll = !m_settings.sendAll;
        m_settings.prefix = m_random() % 2 ? "W" : "";
        break;
    }
  }

  void StoreSettings() {
    const bool all = m_settings.rep == "all";
    // Permissions are sums of bits: non-inventory items (4) with costs (64) are stored as "68",
    // costs alone as "64". The whole set is written for each batch, changed or not.
    m_world.SetUser(
        {{fid::kSalesRepFilter, all ? "<all>" : m_settings.rep},
         {fid::kCustomerTypeFilter, all ? "<all>" : "<blank>"},
         {fid::kCustomerPermission, m_settings.seeBalances ? "256" : "0"},
         {fid::kNonInventoryPermission,
          std::to_string((m_settings.nonInventory ? 4 : 0) + (m_settings.seeCosts ? 64 : 0))},
         {fid::kInvoiceHistory, std::to_string(m_settings.history)},
         {fid::kInvoicePermission, m_settings.sendAll ? "32" : "0"},
         {fid::kInvoicePrefix, m_settings.prefix}});
  }

  // A copy on the device is edited there.
  void DeviceEdits() {
    const int32_t table = kTables[m_random() % 3];
    std::vector<int32_t> candidates;
    for (const auto& [token, rec] : m_usr[table]) {
      // The device can edit only what it has received, so copies still new or already marked for
      // deletion are passed over.
      if (rec.svrId != 0 && (rec.flags & (SF_HST_NEW | HST_DEL)) == 0) candidates.push_back(token);
    }
    if (candidates.empty()) return;
    const int32_t token = candidates[m_random() % candidates.size()];
    m_usr[table][token].flags |= SF_PDA_MOD;
    StoreFlags(table, token);
  }

  // Step 5 has taken an edit of the device over.
  void DeviceHandsOver() {
    for (const int32_t table : kTables) {
      for (auto& [token, rec] : m_usr[table]) {
        // Each edited copy gets a coin toss and the first hit ends the search, so a call hands
        // over one edit at most and sometimes none. Only the edit bit is cleared; a pending server
        // change stays flagged.
        if (rec.svrId != 0 && (rec.flags & SF_PDA_MOD) != 0 && m_random() % 2 == 0) {
          rec.flags &= ~SF_PDA_MOD;
          StoreFlags(table, token);
          return;
        }
      }
    }
  }

  void DeviceCreatesCustomer() {
    UsrRec rec;
    rec.flags = SF_PDA_NEW;
    rec.data.name = "D" + std::to_string(++m_names);
    rec.data.rep = m_random() % 2 ? "R1" : "R2";
    rec.data.balance = Money();
    const int32_t recId = m_world.AddDeviceRecord(kCustomers, {{1909, rec.data.name},
                                                               {1947, rec.data.rep},
                                                               {1948, rec.data.balance},
                                                               {1904, std::to_string(rec.flags)}});
    m_usr[kCustomers][recId] = rec;
    // The RecId is known at once and doubles as the token. Registering it here keeps LearnRecIds
    // from searching for a server record this customer does not have.
    m_recIds[recId] = recId;
  }

  void DeviceKeepsInvoiceOpen() {
    std::vector<int32_t> customers;
    for (const auto& [token, rec] : m_usr[kCustomers]) {
      if ((rec.flags & HST_DEL) == 0) customers.push_back(token);
    }
    if (customers.empty()) return;
    UsrRec invoice;
    invoice.flags = SF_PDA_NEW | SF_KEEP_OPEN;
    invoice.parentToken = customers[m_random() % customers.size()];
    invoice.data.number = "K" + std::to_string(++m_names);
    // Older than every start date in InHistory, and a K number never fits the prefix W. Under such
    // settings the invoice stays only because of its device flags.
    invoice.data.date = "2001-01-01";
    // The reference must hold the customer's RecId in the user database, not its token. It is
    // known here, since LearnRecIds has run after each earlier step.
    const int32_t recId =
        m_world.AddDeviceRecord(kInvoices, {{8110, std::to_string(m_recIds[invoice.parentToken])},
                                            {8119, invoice.data.number},
                                            {8118, invoice.data.date},
                                            {8104, std::to_string(invoice.flags)}});
    m_usr[kInvoices][recId] = invoice;
    m_recIds[recId] = recId;
    UsrRec line;
    // The line carries the same flags as its invoice, so FollowParents judges both alike.
    line.flags = invoice.flags;
    line.parentToken = recId;
    const int32_t lineRecId = m_world.AddDeviceRecord(
        kLines, {{8309, std::to_string(recId)}, {8304, std::to_string(line.flags)}});
    m_usr[kLines][lineRecId] = line;
    m_recIds[lineRecId] = lineRecId;
  }

  void StoreFlags(int32_t table, int32_t token) {
    // Writes the flags as the model has them, so callers change m_usr first.
    m_world.m_usr.Set(table, m_recIds[token],
                      {{table + 4, std::to_string(m_usr[table][token].flags)}});
  }

  // The device took what the step left for it.
  void TakeTransfer() {
    m_world.DeviceTakesTransfer();
    for (const int32_t table : kTables) {
      auto& records = m_usr[table];
      for (auto it = records.begin(); it != records.end();) {
        // A marked record leaves the device for good; the others lose the two server bits. Device
        // bits stay, so 0x22 becomes 0x20 and the edit is still pending.
        if ((it->second.flags & HST_DEL) != 0) {
          it = records.erase(it);
        } else {
          it->second.flags &= ~(SF_HST_NEW | SF_HST_MOD);
          ++it;
        }
      }
    }
  }

  // ---- the model of step 2 ----

  bool Matches(const std::string& rep) const {
    return m_settings.rep == "all" || m_settings.rep == rep;
  }

  // Without sendAll the prefix is checked before the date. With code 3 and prefix W, N12 of
  // 2004-02-09 is out, while W13 of the same day is in because it is not before 2004-02-01. Dates
  // written year first compare correctly as text.
  bool InHistory(const SvrRec& invoice) const {
    if (m_settings.history == 0) return false;
    if (m_settings.history == 100 && m_settings.sendAll) return true;
    if (!m_settings.sendAll && invoice.number.rfind(m_settings.prefix, 0) != 0) return false;
    // Today is Wednesday 11 February 2004.
    const std::map<int32_t, std::string> starts = {
        {1, "2004-02-08"}, {3, "2004-02-01"}, {7, "2004-01-01"}, {9, "2004-02-11"}};
    // Code 100 has no start date, so it must be tested first; starts.at would throw for it.
    return m_settings.history == 100 || invoice.date >= starts.at(m_settings.history);
  }

  // What the user may see of a server record.
  SvrRec Visible(int32_t table, const SvrRec& rec) const {
    SvrRec seen = rec;
    if (table == kCustomers && !m_settings.seeBalances) seen.balance = "";
    if (table == kItems && !m_settings.seeCosts) seen.cost = "";
    return seen;
  }

  // Returns 0 when there is no copy. A copy marked for deletion is still found, so callers that
  // need a live parent check HST_DEL themselves. The id must not be 0, which would match the
  // device's own records.
  int32_t CopyToken(int32_t table, int32_t svrId) const {
    const auto records = m_usr.find(table);
    if (records == m_usr.end()) return 0;
    for (const auto& [token, rec] : records->second) {
      if (rec.svrId == svrId) return token;
    }
    return 0;
  }

  static void MarkChanged(UsrRec& rec) {
    // A record the device has never received stays simply new: 1 stays 1, while 0 becomes 2 and
    // 0x20 becomes 0x22.
    if ((rec.flags & SF_HST_NEW) == 0) rec.flags |= SF_HST_MOD;
  }

  // The removal rule: gone when never sent, else marked.
  static bool Remove(std::map<int32_t, UsrRec>& records, int32_t token, int32_t mark,
                     int32_t clear) {
    // The token must exist, as operator[] would otherwise add an empty record. After an erase the
    // reference is dead, so callers step their iterator past the record before calling.
    UsrRec& rec = records[token];
    if ((rec.flags & SF_HST_NEW) != 0) {
      records.erase(token);
      return true;
    }
    // Clearing comes before marking: the customer filter passes ~0, which would otherwise wipe the
    // new mark too. A vanished server record turns 0x22 into 0x04.
    rec.flags = (rec.flags & ~clear) | mark;
    return false;
  }

  // Asked only for server records without a copy; existing copies are judged by the later passes
  // in Step. It reads the parent's current state, so parents must be merged and filtered first.
  bool ForUser(int32_t table, const SvrRec& rec) const {
    switch (table) {
      case kCustomers:
        return Matches(rec.rep);
      case kItems:
        return m_settings.nonInventory;
      case kInvoices: {
        const int32_t customer = CopyToken(kCustomers, rec.parent);
        return customer != 0 && (m_usr.at(kCustomers).at(customer).flags & HST_DEL) == 0 &&
               InHistory(rec);
      }
      default: {
        // The history rule is not repeated for lines: an invoice outside it has no live copy by
        // now.
        const int32_t invoice = CopyToken(kInvoices, rec.parent);
        return invoice != 0 && (m_usr.at(kInvoices).at(invoice).flags & HST_DEL) == 0;
      }
    }
  }

  // The server record's parent as the user database holds it now (0: not there).
  int32_t ParentToken(int32_t table, const SvrRec& rec) const {
    if (table == kInvoices) return CopyToken(kCustomers, rec.parent);
    if (table == kLines) return CopyToken(kInvoices, rec.parent);
    return 0;
  }

  // Works in two passes: server records against their copies, then copies whose server record is
  // gone. It does not remove a copy the settings no longer allow; Step does that afterwards.
  void Merge(int32_t table) {
    auto& records = m_usr[table];
    for (const auto& [svrId, rec] : m_svr[table]) {
      const int32_t token = CopyToken(table, svrId);
      if (token == 0) {
        if (!ForUser(table, rec)) continue;
        UsrRec copy;
        copy.svrId = svrId;
        copy.flags = SF_HST_NEW;
        copy.data = Visible(table, rec);
        copy.parentToken = ParentToken(table, rec);
        records[++m_tokens] = copy;
        continue;
      }
      UsrRec& copy = records[token];
      const int32_t flags = copy.flags;
      if (copy.data.sequence != rec.sequence) {
        // These three exact values mean the copy carries nothing but server state, so it is
        // overwritten under any setting. Anything else, such as 0x20 or a deletion mark 0x04, is
        // decided by the conflict setting.
        if (flags == 0 || flags == SF_HST_NEW || flags == SF_HST_MOD ||
            m_setting == CF_QUICKBOOKS_WINS) {
          copy.data = Visible(table, rec);
          copy.parentToken = ParentToken(table, rec);
          MarkChanged(copy);
        } else if (m_setting == CF_PDA_WINS) {
          // The device's fields stay, but taking the sequence over keeps the next step from seeing
          // the same difference again.
          copy.data.sequence = rec.sequence;
        } else {
          // The copy keeps its old sequence, so later steps meet the conflict again; the set
          // counts it once.
          m_conflicts.insert({table, svrId});
        }
        // While the sequences differ the silent fields are not compared, so a copy in manual
        // conflict keeps its old balance as well.
        continue;
      }
      // Fields QuickBooks changes without a new EditSequence; a withheld one stays as it is.
      if (table == kCustomers && m_settings.seeBalances && copy.data.balance != rec.balance) {
        // Without the permission the copy's balance is empty and would differ at each step, hence
        // the check above. An edit on the device does not hold the balance back.
        copy.data.balance = rec.balance;
        MarkChanged(copy);
      } else if (table == kItems && copy.data.barcode != rec.barcode) {
        copy.data.barcode = rec.barcode;
        MarkChanged(copy);
      }
    }
    for (auto it = records.begin(); it != records.end();) {
      const UsrRec& copy = it->second;
      if (copy.svrId == 0 || m_svr[table].count(copy.svrId) != 0) {
        ++it;
        continue;
      }
      const int32_t token = it->first;
      // Remove may erase the record, and a map erase invalidates only that element's iterator, so
      // moving on first keeps the loop valid.
      ++it;
      // With the server record gone a pending edit has nothing left to apply to, so its bit is
      // cleared along with the server's change bit.
      Remove(records, token, HST_DEL, SF_HST_MOD | SF_PDA_MOD);
    }
  }

  static bool Untouchable(int32_t flags) { return (flags & (HST_DEL | SF_DEVICE_WORK)) != 0; }

  void FollowParents(int32_t table, int32_t parentTable) {
    auto& records = m_usr[table];
    const auto& parents = m_usr[parentTable];
    for (auto it = records.begin(); it != records.end();) {
      const int32_t token = it->first;
      UsrRec& rec = it->second;
      ++it;
      // Device work does not follow its parent, whatever happens to the customer or invoice it
      // points to.
      if (rec.parentToken == 0 || (rec.flags & SF_DEVICE_WORK) != 0) continue;
      const auto parent = parents.find(rec.parentToken);
      if (parent == parents.end()) {
        if ((rec.flags & HST_DEL) == 0) Remove(records, token, HST_DEL, SF_HST_MOD);
      } else if ((parent->second.flags & HST_DEL) == 0) {
        // Brings back an invoice marked earlier by the history filter, in case the history has
        // since been widened. One still outside is marked again by the history pass in Step, which
        // therefore has to come later.
        if ((rec.flags & HST_DEL) != 0 && m_svr[table].count(rec.svrId) != 0) {
          rec.flags = (rec.flags & ~HST_DEL) | SF_HST_MOD;
        }
      } else if ((rec.flags & HST_DEL) == 0) {
        // Unlike Remove, this marks even a child that was never sent: 1 becomes 5, and the record
        // stays until the next transfer.
        rec.flags = (rec.flags & ~SF_HST_MOD) | HST_DEL;
      }
    }
  }

  // A changed view permission blanks or restores its field on every record.
  void ApplyPermission(int32_t table, bool granted) {
    for (auto& [token, rec] : m_usr[table]) {
      std::string& field = table == kCustomers ? rec.data.balance : rec.data.cost;
      if (granted) {
        const auto server = m_svr[table].find(rec.svrId);
        // A value can be restored only from a living server record. The device's own records are
        // skipped here, though withdrawing the permission blanks them too.
        if (rec.svrId == 0 || server == m_svr[table].end()) continue;
        field = table == kCustomers ? server->second.balance : server->second.cost;
      } else {
        field = "";
      }
      // A record already waiting to be sent or deleted needs no further flag. An edited copy
      // without such a flag goes from 0x20 to 0x22.
      if ((rec.flags & (SF_HST_NEW | SF_HST_MOD | HST_DEL)) == 0) rec.flags |= SF_HST_MOD;
    }
  }

  // Tables run parents first, because ForUser and FollowParents read the parent's final state.
  // Within a table, merging comes before the passes that apply the settings.
  void Step() {
    // Items
    Merge(kItems);
    // Needed only when the permission has just been withdrawn; while it stays off, ForUser keeps
    // new items out. Granting it again does not unmark a copy: the transfer takes that one away
    // and a later Merge adds a fresh one.
    if (!m_settings.nonInventory && m_applied.nonInventory) {
      auto& items = m_usr[kItems];
      for (auto it = items.begin(); it != items.end();) {
        const int32_t token = it->first;
        const bool untouchable = Untouchable(it->second.flags);
        ++it;
        if (!untouchable) Remove(items, token, HST_DEL, SF_HST_MOD);
      }
    }
    if (m_settings.seeCosts != m_applied.seeCosts) ApplyPermission(kItems, m_settings.seeCosts);
    // Customers
    Merge(kCustomers);
    auto& customers = m_usr[kCustomers];
    for (auto it = customers.begin(); it != customers.end();) {
      const int32_t token = it->first;
      // A copy, not a reference, because the fields are still read after the iterator has moved
      // on.
      const UsrRec rec = it->second;
      ++it;
      if (Untouchable(rec.flags) || Matches(rec.data.rep)) continue;
      Remove(customers, token, HST_DEL, ~0);
    }
    if (m_settings.seeBalances != m_applied.seeBalances) {
      ApplyPermission(kCustomers, m_settings.seeBalances);
    }
    // Invoices and their lines
    Merge(kInvoices);
    // Must run between the merge and the history filter: it needs the new copies, and it may
    // revive invoices that the filter then has to judge.
    FollowParents(kInvoices, kCustomers);
    auto& invoices = m_usr[kInvoices];
    for (auto it = invoices.begin(); it != invoices.end();) {
      const int32_t token = it->first;
      const UsrRec rec = it->second;
      ++it;
      if (!Untouchable(rec.flags) && !InHistory(rec.data)) {
        Remove(invoices, token, HST_DEL, SF_HST_MOD);
      }
    }
    // Lines wait until the history filter is done, so that none is added under an invoice it has
    // just marked.
    Merge(kLines);
    FollowParents(kLines, kInvoices);
    // Set last, since the passes above compare old and new permissions to find what changed.
    m_applied = m_settings;
  }

  // ---- comparing ----

  // New copies are found by their server record; each identity keeps its RecId for good.
  void LearnRecIds() {
    for (const int32_t table : kTables) {
      for (const auto& [token, rec] : m_usr[table]) {
        // Entries of erased records are kept on purpose: a child marked for deletion still refers
        // to its parent's old RecId.
        if (m_recIds.count(token) != 0) continue;
        m_recIds[token] = m_world.Copy(table, rec.svrId).Number(table + 1);
      }
    }
  }

  void Compare() {
    for (const int32_t table : kTables) {
      SCOPED_TRACE("table " + std::to_string(table));
      std::map<int32_t, DbRow> actual;
      for (const DbRow& row : m_world.m_usr.Rows(table)) actual[row.Number(table + 1)] = row;
      // With equal counts and each expected record found below, the user database has no room for
      // an extra row.
      ASSERT_EQ(actual.size(), m_usr[table].size());
      for (const auto& [token, rec] : m_usr[table]) {
        SCOPED_TRACE("server record " + std::to_string(rec.svrId) + ", token " +
                     std::to_string(token));
        const auto found = actual.find(m_recIds[token]);
        ASSERT_NE(found, actual.end());
        const DbRow& row = found->second;
        EXPECT_EQ(row.Number(table + 3), rec.svrId);
        EXPECT_EQ(row.Number(table + 4), rec.flags);
        if (rec.svrId != 0) {
          // The EditSequence is at table + 8, but at table + 6 for lines: 1908, 3508 and 8108
          // against 8306. The device's own records are left out, as they never got one from the
          // server.
          EXPECT_EQ(row.Text(table + 8 - (table == kLines ? 2 : 0)),
                    std::to_string(rec.data.sequence));
        }
        switch (table) {
          case kCustomers:
            EXPECT_EQ(row.Text(1909), rec.data.name);
            EXPECT_EQ(row.Text(1948), rec.data.balance);
            break;
          case kItems:
            EXPECT_EQ(row.Text(3510), rec.data.name);
            EXPECT_EQ(row.Text(3509), rec.data.barcode);
            EXPECT_EQ(row.Text(3532), rec.data.cost);
            break;
          case kInvoices:
            EXPECT_EQ(row.Text(8119), rec.data.number);
            // The parent may already be erased from m_usr; its RecId is still known, and the row
            // is expected to keep it.
            EXPECT_EQ(row.Number(8110), rec.parentToken ? m_recIds[rec.parentToken] : 0);
            break;
          default:
            EXPECT_EQ(row.Number(8309), rec.parentToken ? m_recIds[rec.parentToken] : 0);
            break;
        }
      }
    }
    // Conflict rows are never taken away, so their number equals the distinct conflicts met since
    // the world was created.
    EXPECT_EQ(m_world.m_adm.Rows(500).size(), m_conflicts.size());
  }

  // Work of the device is never marked for deletion, and a device edit stays pending unless
  // the server record is gone.
  void CheckDeviceWork(const std::map<int32_t, std::map<int32_t, UsrRec>>& before) {
    for (const int32_t table : kTables) {
      for (const DbRow& row : m_world.m_usr.Rows(table)) {
        // Read from the database rather than the model, so the rule is tested even where the model
        // itself might be mistaken.
        const int32_t flags = row.Number(table + 4);
        EXPECT_FALSE((flags & HST_DEL) != 0 && (flags & SF_DEVICE_WORK) != 0)
            << "table " << table << " RecId " << row.Number(table + 1) << " flags " << flags;
      }
      const auto records = before.find(table);
      if (records == before.end()) continue;
      for (const auto& [token, rec] : records->second) {
        if ((rec.flags & SF_DEVICE_WORK) == 0) continue;
        // A vanished server record is the one case where an edit may be dropped, as Merge does.
        if (rec.svrId != 0 && m_svr[table].count(rec.svrId) == 0) continue;
        const DbRow row = m_world.m_usr.Row(table, m_recIds[token]);
        EXPECT_TRUE(row.Exists()) << "table " << table << " token " << token;
        // Only the device's bits are compared, because the step may add or clear the server's bits
        // on the same record.
        EXPECT_EQ(row.Number(table + 4) & SF_DEVICE_WORK, rec.flags & SF_DEVICE_WORK);
      }
    }
  }

  StepTwoTest& m_world;
  const int32_t m_setting;
  std::mt19937 m_random;
  Settings m_settings;
  // The settings as the user's copy of UserConfig records them: a new user database has none.
  Settings m_applied{"all", false, false, false, 0, false, ""};
  // By table, then by server RecId.
  std::map<int32_t, std::map<int32_t, SvrRec>> m_svr;
  std::map<int32_t, std::map<int32_t, UsrRec>> m_usr;  // by model identity (token)
  std::map<int32_t, int32_t> m_recIds;                 // token -> user RecId
  std::set<std::pair<int32_t, int32_t>> m_conflicts;
  // Starts far above the RecIds that device records use as tokens, so the two kinds of token do
  // not meet in one map.
  int32_t m_tokens = 1000000;
  int32_t m_names = 0;
  // One counter for all tables, so a changed record never gets back a sequence it had before.
  int32_t m_sequence = 0;
};

TEST(StepTwoModel, TheUserHoldsWhatTheSettingsAllow) {
  BuildSchemas();
  const int batches = EnvNumber("TOVALO_MODEL_STEPS", 8);
  const uint32_t seed = static_cast<uint32_t>(EnvNumber("TOVALO_MODEL_SEED", 25));
  for (const int32_t setting : {CF_QUICKBOOKS_WINS, CF_PDA_WINS, CF_MANUAL}) {
    SCOPED_TRACE("setting " + std::to_string(setting) + ", seed " + std::to_string(seed));
    // The fixture is built by hand inside a plain TEST, so it needs a TestBody to be a complete
    // class. Each setting gets a new world with empty databases.
    struct World : StepTwoTest {
      void TestBody() override {}
    } world;
    // The setting is added so that each one runs its own sequence of changes. The trace shows the
    // seed before this addition, which is the value to put in TOVALO_MODEL_SEED for a repeat.
    Model model(world, setting, seed + static_cast<uint32_t>(setting));
    model.Run(batches);
  }
}

}  // namespace
}  // namespace tovalo::testing
