// What a simulated company holds: its edition and version list, every list object and
// transaction as its answer aggregate (CustomerRet, InvoiceRet, ...) in the shape's order, the
// company's own CompanyRet, the data-extension definitions and values, and the counters that
// make keys, edit sequences and transaction numbers. The objects are indexed by key, by kind in
// the order entered, and by name within their name scope.
//
// Keys are made of the hexadecimal digits 0-9 and A-F and '-' only ("80000012-1166000000"),
// never reused; edit sequences are decimal texts that change with every change; times are the
// company clock in the accounting program's form ("2026-12-14T10:30:00+10:00").
//
// Thread safety: none; a company is guarded by its session registry's mutex (plat_qb_sim.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/qb/plat_qb_codes.h"
#include "platform/qb/plat_qb_shapes.h"
#include "platform/qb/plat_qb_xml.h"

namespace plat::qb {

// A kind of object (a list or a transaction), as its answer aggregate's shape describes it.
struct Kind {
  std::string name;  // "Customer", "ItemInventory", "Invoice"
  std::string retName;
  const ShapeNode* ret = nullptr;
  bool transaction = false;  // keyed by TxnID, else by ListID
  // The element that names a list object ("Name"; "Initial" for sales reps); empty for
  // transactions.
  std::string nameElement;
  bool hasFullName = false;
  bool hasParent = false;  // ParentRef and Sublevel: objects nest
  bool isItem = false;
  // The line aggregates of a transaction or item group (InvoiceLineRet, InvoiceLineGroupRet,
  // ItemGroupLine), in the shape's order.
  std::vector<std::string> lineNames;

  const char* KeyElement() const { return transaction ? "TxnID" : "ListID"; }
};

class KindTable {
 public:
  static const KindTable& For(Edition edition);
  const Kind* Find(std::string_view name) const;
  const Kind* ForRet(std::string_view retName) const;
  const std::vector<const Kind*>& All() const { return m_all; }

  explicit KindTable(const Shapes& shapes);

 private:
  const Shapes& m_shapes;
  std::vector<Kind> m_kinds;
  std::vector<const Kind*> m_all;
  std::unordered_map<std::string, const Kind*> m_byName;
  std::unordered_map<std::string, const Kind*> m_byRet;
};

struct StoredObject {
  const Kind* kind = nullptr;
  std::string key;
  // Entry order: objects of a kind are answered in it.
  uint64_t order = 0;
  ElementPtr ret;
  // The name the object is known by in its scope (FullName, Name or Initial), as indexed.
  std::string indexedName;
};

struct DataExtDef {
  std::string ownerId;
  std::string name;
  std::string type;
  std::vector<std::string> assignedTo;
};

struct DataExtValue {
  std::string ownerId;
  std::string name;
  std::string type;
  std::string value;
};

// The answer aggregates of a definition (DataExtDefRet: OwnerID, DataExtName, DataExtType, then
// every AssignToObject) and of a value (DataExtRet: OwnerID, DataExtName, DataExtType,
// DataExtValue).
ElementPtr DataExtDefRet(const DataExtDef& definition);
ElementPtr DataExtRet(const DataExtValue& value);

// The test switches of a company: how strictly it reads requests and which refusals it
// makes. The defaults are the lenient, usual ones.
struct Switches {
  // Refuse an aggregate whose elements leave the shape's order.
  bool strictOrder = false;
  // Refuse the booleans "1" and "0".
  bool strictBooleans = false;
  // Refuse a reference whose ListID names no object (kStatusBadReference).
  bool checkReferences = true;
  // Refuse an empty <ListID></ListID> in a reference instead of leaving the reference out.
  bool refuseEmptyListId = false;
  // Customers and vendors share one list of names, all item kinds another; off: every kind
  // has its own.
  bool sharedNameScopes = true;
  // A renamed parent's children (whose FullName changes) also get a new EditSequence.
  bool renameTouchesChildren = false;
  // The status of a query by ListID that names no object: kStatusNotFound, or kStatusNoMatch.
  int32_t unknownListIdStatus = kStatusNotFound;
};

// What changed since the changes were last taken: the keys of objects added, changed or
// deleted, and whether the data-extension definitions, the values of some transactions or the
// version list changed. The journal writes these (plat_qb_sim.cpp).
struct ChangeSet {
  std::set<std::string> keys;
  bool dataExtDefs = false;
  std::set<std::string> dataExtTxns;
  bool versions = false;

  bool Empty() const { return keys.empty() && !dataExtDefs && dataExtTxns.empty() && !versions; }
};

struct Counters {
  uint64_t nextKey = 0x80000001u;
  uint64_t nextEditSequence = 0;  // 0: not started (the first change takes the clock)
  uint64_t nextTxnNumber = 1;
  uint64_t nextOrder = 1;
};

class CompanyData {
 public:
  explicit CompanyData(Edition edition);
  CompanyData(const CompanyData&) = delete;
  CompanyData& operator=(const CompanyData&) = delete;

  Edition GetEdition() const { return m_edition; }
  const Shapes& GetShapes() const { return *m_shapes; }
  const KindTable& Kinds() const { return *m_kinds; }

  // No list at all, an empty list, or the versions in order.
  std::optional<std::vector<std::string>> versions;
  Counters counters;
  // The company's own aggregate; the company query answers it.
  ElementPtr company;
  std::vector<DataExtDef> dataExtDefs;
  // By TxnID.
  std::unordered_map<std::string, std::vector<DataExtValue>> dataExtValues;
  Switches switches;
  // Changes not yet written to the journal.
  ChangeSet changes;
  // The size of the largest answer written, reserved for the next: a full query's answer of a
  // large company runs to tens of megabytes, and growing it step by step copies it again and
  // again into fresh memory.
  size_t answerSizeHint = 0;

  // Whether a version list entry contains the text (the engine's test of a version).
  bool SupportsVersion(std::string_view version) const;

  StoredObject* Find(std::string_view key) const;
  // The object of one of the kinds with that name (FullName, Name or Initial) in the scope of
  // the first kind; null when none. Letters A to Z compare without regard to case.
  StoredObject* FindByName(const std::vector<const Kind*>& kinds, std::string_view name) const;
  // The object holding that name in the kind's scope, if any.
  StoredObject* NameHolder(const Kind& kind, std::string_view name) const;
  // The objects of a kind in entry order.
  const std::map<uint64_t, StoredObject*>& ObjectsOf(const Kind& kind) const;
  size_t ObjectCount() const { return m_byKey.size(); }
  // Every object in entry order.
  std::vector<StoredObject*> AllObjects() const;

  // Adds an object whose aggregate is complete (key, name and FullName in place); answers it.
  StoredObject* Insert(const Kind& kind, ElementPtr ret);
  // Re-reads the object's name after its aggregate changed, and notes the change.
  void Reindex(StoredObject& object);
  void Remove(StoredObject& object);
  // Rebuilds the name index (after the name scopes were switched).
  void RebuildNameIndex();

  // The objects whose ParentRef names the object, directly or further down, in entry order.
  std::vector<StoredObject*> Descendants(const StoredObject& object) const;

  // The company clock: the installed platform clock moved by the offset a test set.
  int64_t NowUtcSeconds() const;
  void SetClockUtcSeconds(int64_t utcSeconds);
  // The clock's local time in the accounting program's form, with the zone's offset.
  std::string NowText() const;
  // Today's local date ("2026-12-14").
  std::string TodayText() const;

  std::string NewKey();
  std::string NewEditSequence();
  std::string NewTxnNumber();

 private:
  std::string ScopeKey(const Kind& kind, std::string_view name) const;
  std::string NameOfObject(const StoredObject& object) const;

  Edition m_edition;
  const Shapes* m_shapes;
  const KindTable* m_kinds;
  int64_t m_clockOffsetSeconds = 0;
  std::unordered_map<std::string, std::unique_ptr<StoredObject>> m_byKey;
  std::unordered_map<const Kind*, std::map<uint64_t, StoredObject*>> m_byKind;
  std::unordered_map<std::string, StoredObject*> m_byName;
};

}  // namespace plat::qb
