/*
 * Keeps the state of one simulated company in memory: each object's element tree, owned under its
 * key, with further indexes by kind in entry order and by name. KindTable reads an edition's
 * shapes once to learn which elements carry a kind's key, name and parent, and CompanyData relies
 * on that for its lookups. Insert, Reindex and Remove keep the indexes in step and record the
 * touched keys in changes. After an object's name changes in its tree, Reindex must run; after the
 * name-scope switch changes, RebuildNameIndex must.
 */
#include "platform/qb/plat_qb_store.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <deque>

#include "platform/os/plat_clock.h"
#include "platform/qb/plat_qb_codes.h"

namespace plat::qb {

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Only A to Z are folded; other bytes stay as they are, so names that differ in the case of an
// accented letter remain different names.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return lower;
}

// ObjectsOf returns a reference, so a kind without objects needs an empty map that outlives the
// call.
const std::map<uint64_t, StoredObject*>& NoObjects() {
  static const std::map<uint64_t, StoredObject*> none;
  return none;
}

}  // namespace

ElementPtr DataExtDefRet(const DataExtDef& definition) {
  ElementPtr ret = NewElement("DataExtDefRet");
  ret->AddChild(NewElement("OwnerID", definition.ownerId).release());
  ret->AddChild(NewElement("DataExtName", definition.name).release());
  ret->AddChild(NewElement("DataExtType", definition.type).release());
  for (const std::string& object : definition.assignedTo) {
    ret->AddChild(NewElement("AssignToObject", object).release());
  }
  return ret;
}

ElementPtr DataExtRet(const DataExtValue& value) {
  ElementPtr ret = NewElement("DataExtRet");
  ret->AddChild(NewElement("OwnerID", value.ownerId).release());
  ret->AddChild(NewElement("DataExtName", value.name).release());
  ret->AddChild(NewElement("DataExtType", value.type).release());
  ret->AddChild(NewElement("DataExtValue", value.value).release());
  return ret;
}

KindTable::KindTable(const Shapes& shapes) : m_shapes(shapes) {
  m_kinds.reserve(shapes.Rets().size());
  for (const ShapeNode* ret : shapes.Rets()) {
    // These three get no Kind, so ForRet answers null for them.
    if (ret->name == "CompanyRet" || ret->name == "DataExtDefRet" || ret->name == "DataExtRet") {
      continue;
    }
    Kind kind;
    kind.retName = ret->name;
    // Drops the "Ret" ending: "CustomerRet" gives "Customer".
    kind.name = ret->name.substr(0, ret->name.size() - 3);
    kind.ret = ret;
    kind.transaction = ret->Child("TxnID") != nullptr;
    // Name wins over Initial. With neither, nameElement stays empty and objects of the kind are
    // left out of the name index.
    if (ret->Child("Name") != nullptr) {
      kind.nameElement = "Name";
    } else if (ret->Child("Initial") != nullptr) {
      kind.nameElement = "Initial";
    }
    kind.hasFullName = ret->Child("FullName") != nullptr;
    kind.hasParent = ret->Child("ParentRef") != nullptr && ret->Child("Sublevel") != nullptr;
    kind.isItem = kind.name.rfind("Item", 0) == 0;
    for (const ShapeNode& child : ret->children) {
      if (EndsWith(child.name, "LineRet") || EndsWith(child.name, "LineGroupRet") ||
          child.name == "ItemGroupLine") {
        kind.lineNames.push_back(child.name);
      }
    }
    m_kinds.push_back(std::move(kind));
  }
  // The pointers are taken only once m_kinds is complete, because a vector that grows may move its
  // elements.
  for (const Kind& kind : m_kinds) {
    m_all.push_back(&kind);
    m_byName.emplace(kind.name, &kind);
    m_byRet.emplace(kind.retName, &kind);
  }
}

// The first call builds all four tables, and they last as long as the process, so Kind pointers
// can be kept and compared by address.
const KindTable& KindTable::For(Edition edition) {
  static const KindTable us(Shapes::For(Edition::kUS));
  static const KindTable ca(Shapes::For(Edition::kCA));
  static const KindTable oz(Shapes::For(Edition::kOZ));
  static const KindTable uk(Shapes::For(Edition::kUK));
  switch (edition) {
    case Edition::kUS:
      return us;
    case Edition::kCA:
      return ca;
    case Edition::kOZ:
      return oz;
    case Edition::kUK:
      break;
  }
  return uk;
}

// An exact kind name is tried before an alias; an empty alias means the name is unknown, and the
// answer is null.
const Kind* KindTable::Find(std::string_view name) const {
  auto found = m_byName.find(std::string(name));
  if (found != m_byName.end()) return found->second;
  std::string alias = m_shapes.AliasOf(name);
  found = alias.empty() ? m_byName.end() : m_byName.find(alias);
  return found == m_byName.end() ? nullptr : found->second;
}

const Kind* KindTable::ForRet(std::string_view retName) const {
  auto found = m_byRet.find(std::string(retName));
  return found == m_byRet.end() ? nullptr : found->second;
}

CompanyData::CompanyData(Edition edition)
    : m_edition(edition), m_shapes(&Shapes::For(edition)), m_kinds(&KindTable::For(edition)) {}

// An entry matches when it contains the text anywhere, so "8.0" is found in "CA8.0". Without a
// version list nothing is supported.
bool CompanyData::SupportsVersion(std::string_view version) const {
  if (!versions) return false;
  for (const std::string& entry : *versions) {
    if (entry.find(version) != std::string::npos) return true;
  }
  return false;
}

// With shared scopes, customer and vendor "Smith" both give "(entities)", the separator and
// "smith", so they compete for one entry; otherwise the scope is the kind's own name. As the key
// depends on the switch, entries filed under one setting are not found under the other.
std::string CompanyData::ScopeKey(const Kind& kind, std::string_view name) const {
  std::string scope = kind.name;
  if (switches.sharedNameScopes) {
    if (kind.name == "Customer" || kind.name == "Vendor") {
      scope = "(entities)";
    } else if (kind.isItem) {
      scope = "(items)";
    }
  }
  return scope + '\x1f' + LowerAscii(name);
}

std::string CompanyData::NameOfObject(const StoredObject& object) const {
  const Kind& kind = *object.kind;
  if (kind.hasFullName) return ChildText(*object.ret, "FullName");
  if (!kind.nameElement.empty()) return ChildText(*object.ret, kind.nameElement);
  return std::string();
}

StoredObject* CompanyData::Find(std::string_view key) const {
  auto found = m_byKey.find(std::string(key));
  return found == m_byKey.end() ? nullptr : found->second.get();
}

// In a shared scope the holder may be of a kind the caller did not ask for: a search for customers
// alone gives null when a vendor holds the name.
StoredObject* CompanyData::FindByName(const std::vector<const Kind*>& kinds,
                                      std::string_view name) const {
  for (const Kind* kind : kinds) {
    StoredObject* holder = NameHolder(*kind, name);
    if (holder == nullptr) continue;
    for (const Kind* wanted : kinds) {
      if (holder->kind == wanted) return holder;
    }
  }
  return nullptr;
}

StoredObject* CompanyData::NameHolder(const Kind& kind, std::string_view name) const {
  if (kind.nameElement.empty()) return nullptr;
  auto found = m_byName.find(ScopeKey(kind, name));
  return found == m_byName.end() ? nullptr : found->second;
}

const std::map<uint64_t, StoredObject*>& CompanyData::ObjectsOf(const Kind& kind) const {
  auto found = m_byKind.find(&kind);
  return found == m_byKind.end() ? NoObjects() : found->second;
}

// m_byKey is arranged by key, so the objects are sorted by their order number first.
std::vector<StoredObject*> CompanyData::AllObjects() const {
  std::map<uint64_t, StoredObject*> ordered;
  for (const auto& entry : m_byKey) ordered.emplace(entry.second->order, entry.second.get());
  std::vector<StoredObject*> all;
  all.reserve(ordered.size());
  for (const auto& entry : ordered) all.push_back(entry.second);
  return all;
}

// The tree must already contain its key element, and the key must be new: replacing an entry would
// destroy an object the other indexes still point to. The returned pointer stays valid until
// Remove.
StoredObject* CompanyData::Insert(const Kind& kind, ElementPtr ret) {
  auto object = std::make_unique<StoredObject>();
  object->kind = &kind;
  object->key = ChildText(*ret, kind.KeyElement());
  object->order = counters.nextOrder++;
  object->ret = std::move(ret);
  StoredObject* stored = object.get();
  m_byKey[stored->key] = std::move(object);
  m_byKind[&kind].emplace(stored->order, stored);
  Reindex(*stored);
  return stored;
}

void CompanyData::Reindex(StoredObject& object) {
  changes.keys.insert(object.key);
  if (object.kind->nameElement.empty()) return;
  // The tree already holds the new name, so the old entry is found through indexedName. It is
  // erased only if it points to this object, since another may hold the same name.
  if (!object.indexedName.empty()) {
    auto found = m_byName.find(ScopeKey(*object.kind, object.indexedName));
    if (found != m_byName.end() && found->second == &object) m_byName.erase(found);
  }
  object.indexedName = NameOfObject(object);
  if (!object.indexedName.empty()) {
    // emplace leaves an existing entry alone, so the first holder keeps a duplicate name.
    m_byName.emplace(ScopeKey(*object.kind, object.indexedName), &object);
  }
}

// Works from indexedName in entry order, so when a changed scope brings two equal names together,
// the earlier object holds the name.
void CompanyData::RebuildNameIndex() {
  m_byName.clear();
  for (StoredObject* object : AllObjects()) {
    if (!object->indexedName.empty()) {
      m_byName.emplace(ScopeKey(*object->kind, object->indexedName), object);
    }
  }
}

void CompanyData::Remove(StoredObject& object) {
  changes.keys.insert(object.key);
  // Must run before the values are erased below, or the change to them would go unrecorded.
  if (dataExtValues.count(object.key) != 0) changes.dataExtTxns.insert(object.key);
  if (!object.indexedName.empty()) {
    auto found = m_byName.find(ScopeKey(*object.kind, object.indexedName));
    if (found != m_byName.end() && found->second == &object) m_byName.erase(found);
  }
  std::string key = object.key;  // the object goes with its entry
  dataExtValues.erase(key);
  // Needs object.kind and object.order, so it comes before the m_byKey erase that destroys the
  // object. The caller's reference is dead after that.
  m_byKind[object.kind].erase(object.order);
  m_byKey.erase(key);
}

// Searches level by level, so a parent comes before its children, and the object itself is left
// out. The ParentRef links must not form a loop, or the queue would never empty.
std::vector<StoredObject*> CompanyData::Descendants(const StoredObject& object) const {
  std::vector<StoredObject*> found;
  if (!object.kind->hasParent) return found;
  std::deque<std::string> parents = {object.key};
  const auto& objects = ObjectsOf(*object.kind);
  while (!parents.empty()) {
    std::string parent = parents.front();
    parents.pop_front();
    for (const auto& entry : objects) {
      const Element* ref = ChildNamed(*entry.second->ret, "ParentRef");
      if (ref != nullptr && ChildText(*ref, "ListID") == parent) {
        found.push_back(entry.second);
        parents.push_back(entry.second->key);
      }
    }
  }
  return found;
}

int64_t CompanyData::NowUtcSeconds() const {
  return plat::NowUtcMillis() / 1000 + m_clockOffsetSeconds;
}

// Stores an offset rather than a fixed time, so the clock keeps running: set to 1000, it reads
// 1010 ten seconds later.
void CompanyData::SetClockUtcSeconds(int64_t utcSeconds) {
  m_clockOffsetSeconds = utcSeconds - plat::NowUtcMillis() / 1000;
}

std::string CompanyData::NowText() const {
  int64_t utc = NowUtcSeconds();
  int64_t local = plat::UtcToLocalSeconds(utc);
  int64_t offsetMinutes = (local - utc) / 60;
  std::time_t seconds = static_cast<std::time_t>(local);
  std::tm parts{};
  // The seconds are already shifted to local time; gmtime_r splits them without applying the zone
  // a second time.
  gmtime_r(&seconds, &parts);
  std::string text = plat::FormatTimeC("%Y-%m-%dT%H:%M:%S", parts, 32);
  char zone[16];
  // The sign is written separately so that hours and minutes are both positive: -210 minutes
  // becomes "-03:30".
  int64_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+',
                static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
  return text + zone;
}

std::string CompanyData::TodayText() const {
  return NowText().substr(0, 10);
}

// The counter in hex, then the clock in decimal: counter 26 at second 1700000000 gives
// "1A-1700000000". The counter keeps keys made within one second apart.
std::string CompanyData::NewKey() {
  char key[48];
  std::snprintf(key, sizeof key, "%" PRIX64 "-%" PRId64, counters.nextKey++, NowUtcSeconds());
  return key;
}

std::string CompanyData::NewEditSequence() {
  // Zero means not yet started: the first value comes from the clock, or is 1 if the clock is not
  // past 1970. Later calls only count up, so moving the clock back cannot repeat a value.
  if (counters.nextEditSequence == 0) {
    int64_t now = NowUtcSeconds();
    counters.nextEditSequence = now > 0 ? static_cast<uint64_t>(now) : 1;
  }
  return std::to_string(counters.nextEditSequence++);
}

std::string CompanyData::NewTxnNumber() {
  return std::to_string(counters.nextTxnNumber++);
}

}  // namespace plat::qb
