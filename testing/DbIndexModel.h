// The indexes against a model: random inserts, updates (key changes, and flag changes that move
// a record in or out of the active-only indexes) and removals on a table that carries one index
// of every kind, in phases that lean towards inserts so the table grows to thousands of
// records, and phases of churn between them.
//
// Beside the model of the records runs a model of the rows: every index row as a flat run of
// words, kept by the rules of the rows (the halving search that places an entry, equal keys in
// ascending slot id, a capacity of 50 that doubles when an insertion finds the row full,
// run starts for the distinct, like and lookup indexes, zero words beyond the count). After
// every step the bytes each row's slot writes (read from the file outside a cache use, from the
// cache inside one) must equal the flat row of the model. Every few hundred steps the records
// are checked, record sets read the table through every kind of cursor, and the file is closed
// and opened again, in turns with a memory budget so small that kept keys are dropped and read
// again.
//
// The run is seeded and short. TOVALO_MODEL_STEPS, TOVALO_MODEL_SEED and TOVALO_MODEL_GROWTH
// (percent of inserts in the growing phases) make a longer or a different one.
//
// The fixture takes the table's opener, so the same model runs over every storage of the
// engine; a storage says how the table is let go and opened again between stretches. The rows
// are compared in the table's byte order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_DbMemoryBudget.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "testing/DbContactFixture.h"
#include "testing/DbTestSupport.h"

namespace tovalo::testing::model {

using namespace tovalo::testing;
namespace ct = tovalo::testing::contact;

struct Contact {
  int32_t recId = 0;
  std::string name;
  std::string folded;  // the name with ASCII letters folded, as names compare
  int32_t code = 0;
  bool active = false;
  std::string city;
  std::string notes;
};

inline int32_t EnvNumber(const char* name, int32_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

// The first `length` characters of two texts compared as the engine compares texts (ASCII
// letters folded); the whole texts with a length of -1.
inline int32_t CompareFolded(const std::string& a, const std::string& b, int32_t length = -1) {
  const size_t limit = length < 0 ? std::string::npos : static_cast<size_t>(length);
  const size_t lengthA = std::min(a.size(), limit);
  const size_t lengthB = std::min(b.size(), limit);
  for (size_t i = 0; i < std::min(lengthA, lengthB); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return x < y ? -1 : 1;
  }
  return lengthA < lengthB ? -1 : (lengthA > lengthB ? 1 : 0);
}

inline int32_t Order(int32_t a, int32_t b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The halving search the rows are placed by: with n entries from lo, the probe is lo + n/2
// when n is odd and lo + n/2 - 1 when even; the last entry left decides between its place and
// the one after. compare(i) is negative when the key sorts before entry i.
inline int32_t HalvingSearch(int32_t count, const std::function<int32_t(int32_t)>& compare) {
  int32_t low = 0;
  int32_t n = count;
  while (n > 1) {
    const int32_t half = n / 2;
    const int32_t probe = n % 2 ? low + half : low + half - 1;
    const int32_t result = compare(probe);
    if (result == 0) return probe;
    if (result < 0) {
      n = n % 2 ? half : half - 1;
    } else {
      low = probe + 1;
      n = half;
    }
  }
  return n == 1 && compare(low) > 0 ? low + 1 : low;
}

// One index row as the file keeps it.
struct FlatRow {
  uint32_t indexId = 0;
  uint32_t capacity = 50;
  std::vector<uint32_t> entries;

  // An insertion finds room, doubling a full row first.
  void MakeRoom() {
    if (entries.size() == capacity) capacity *= 2;
  }
  // Whether bytes are this row: id, capacity, count, the entries, then zero words (entries
  // compare as they lie in memory: the rows' words are little-endian, as the host's, unless
  // hostOrder is false and they are big-endian).
  bool Is(const std::vector<uint8_t>& stored, bool hostOrder = true) const {
    static const uint8_t zeros[4096] = {};
    std::vector<uint8_t> bytes = stored;
    if (!hostOrder) {
      for (size_t at = 0; at + 4 <= bytes.size(); at += 4) std::reverse(&bytes[at], &bytes[at + 4]);
    }
    if (bytes.size() != 12 + 4 * size_t{capacity}) return false;
    const uint32_t header[3] = {indexId, capacity, static_cast<uint32_t>(entries.size())};
    const size_t used = 4 * entries.size();
    if (std::memcmp(bytes.data(), header, 12) != 0 ||
        (used && std::memcmp(bytes.data() + 12, entries.data(), used) != 0)) {
      return false;
    }
    for (size_t at = 12 + used; at < bytes.size(); at += sizeof zeros) {
      if (std::memcmp(bytes.data() + at, zeros, std::min(sizeof zeros, bytes.size() - at)) != 0) {
        return false;
      }
    }
    return true;
  }
};

class IndexModelFixture : public DbContactFixture {
 protected:
  explicit IndexModelFixture(NX_TableOpener opener = nullptr)
      : DbContactFixture(opener),
        m_random(static_cast<uint32_t>(EnvNumber("TOVALO_MODEL_SEED", 7))) {
    const uint32_t ids[ct::kRowCount] = {ct::kRecId,
                                         ct::kRecId,
                                         ct::kName,
                                         ct::kCity,
                                         ct::kCode,
                                         ct::kCode,
                                         ct::kActiveNameIndex,
                                         ct::kDistinctNameIndex,
                                         ct::kLikeNameIndex,
                                         ct::kLookupIndex,
                                         ct::kLookupIndex,
                                         ct::kLookupIndex};
    for (int32_t i = 0; i < ct::kRowCount; ++i) m_flat[i].indexId = ids[i];
  }

  ~IndexModelFixture() override { NX_DbMemoryBudget::SetDefaultLimit(m_defaultBudget); }

  // ---- random changes ----

  std::string RandomText(const char* alphabet, int32_t longest) {
    const int32_t length = static_cast<int32_t>(m_random() % static_cast<uint32_t>(longest + 1));
    const std::string letters(alphabet);
    std::string text;
    for (int32_t i = 0; i < length; ++i) text += letters[m_random() % letters.size()];
    return text;
  }

  static void SetName(Contact& contact, const std::string& name) {
    contact.name = name;
    contact.folded = name;
    for (char& c : contact.folded) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }

  // With shared stems, names begin as generated lists' do (a few long stems in every letter
  // case, one a beginning of another, some names ending inside a stem), so that their first
  // characters decide nothing and the indexes learn longer stems.
  std::string NameStem() {
    if (!m_sharedStems) return "";
    static const char* const stems[] = {"Customer 000", "CUSTOMER 0", "Customer 00012", "Cus", ""};
    std::string stem = stems[m_random() % 5];
    if (m_random() % 8 == 0) stem.resize(m_random() % (stem.size() + 1));
    return stem;
  }

  void Randomize(Contact& contact, bool all) {
    // Few letters and short texts, so that keys and prefixes repeat in every letter case.
    if (all || m_random() % 2) SetName(contact, NameStem() + RandomText("aAbBc", 4));
    if (all || m_random() % 3 == 0) contact.code = static_cast<int32_t>(m_random() % 7) - 3;
    if (all || m_random() % 3 == 0) contact.active = m_random() % 3 != 0;
    if (all || m_random() % 4 == 0) contact.city = RandomText("xX", 1);
    if (all || m_random() % 2) contact.notes = RandomText("notes", 6);
    // Now and then a record larger than a first read of its slot.
    if (m_random() % 16 == 0) contact.notes.assign(1000 + m_random() % 1000, 'n');
  }

  void Store(NX_Record& record, const Contact& contact) {
    record.FieldById(ct::kRecId, true)->SetI32(contact.recId);
    record.FieldById(ct::kName, true)->SetString(contact.name.c_str());
    record.FieldById(ct::kCode, true)->SetI32(contact.code);
    record.FieldById(ct::kActive, true)->SetBool(contact.active);
    record.FieldById(ct::kCity, true)->SetString(contact.city.c_str());
    record.FieldById(ct::kNotes, true)->SetString(contact.notes.c_str());
  }

  void InsertOne() {
    Contact contact;
    contact.recId = ++m_lastRecId;
    Randomize(contact, true);
    // Now and then runs of names in order, as a list read in its order brings them: the name
    // inserted before, or it with a letter more (which other names may still sort between).
    if (m_random() % 3 == 0 && m_lastName.size() < (m_sharedStems ? 22u : 8u)) {
      SetName(contact, m_lastName + (m_random() % 2 ? "" : "c"));
    }
    m_lastName = contact.name;
    NX_Status status;
    NX_Record record(m_table.Get());
    Store(record, contact);
    ASSERT_TRUE(m_table->Insert(status, record)) << status.Description().c_str();
    const int32_t slotId = NX_DbTable::UniqueIdOf(record);
    Model(slotId) = contact;
    m_live.push_back(slotId);
    FlatInsert(slotId);
  }

  int32_t AnySlot() { return m_live[m_random() % m_live.size()]; }

  Contact& Model(int32_t slotId) {
    if (static_cast<size_t>(slotId) >= m_contacts.size()) m_contacts.resize(slotId + 1);
    return m_contacts[static_cast<size_t>(slotId)];
  }

  void UpdateOne() {
    const int32_t slotId = AnySlot();
    const Contact before = Model(slotId);
    Contact contact = before;
    Randomize(contact, false);
    NX_Status status;
    NX_Record record(m_table.Get());
    record.FieldByDef(NX_DbTable_UniqueId(), true)->SetU32(static_cast<uint32_t>(slotId));
    // Only some fields: the others keep their stored values.
    if (m_random() % 2) {
      Store(record, contact);
    } else {
      record.FieldById(ct::kName, true)->SetString(contact.name.c_str());
      record.FieldById(ct::kActive, true)->SetBool(contact.active);
      contact.code = before.code;
      contact.city = before.city;
      contact.notes = before.notes;
    }
    ASSERT_TRUE(m_table->Update(status, record)) << status.Description().c_str();
    FlatUpdate(slotId, before, contact);
  }

  void RemoveOne() {
    const int32_t slotId = AnySlot();
    NX_Status status;
    NX_Record record(m_table.Get());
    ASSERT_TRUE(m_table->Read(status, slotId, record)) << status.Description().c_str();
    ASSERT_TRUE(m_table->Remove(status, record)) << status.Description().c_str();
    FlatRemove(slotId);
  }

  // ---- the flat rows ----

  using Comparison = int32_t (*)(const Contact&, const Contact&);

  // The comparisons of the direct indexes (the 32-bit ones compare their values first).
  static int32_t ByRecId(const Contact& a, const Contact& b) { return Order(a.recId, b.recId); }
  static int32_t ByName(const Contact& a, const Contact& b) {
    const int result = a.folded.compare(b.folded);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
  }
  static int32_t ByCityCode(const Contact& a, const Contact& b) {
    const int32_t result = CompareFolded(a.city, b.city);
    return result != 0 ? result : Order(a.code, b.code);
  }
  static int32_t ByCodeName(const Contact& a, const Contact& b) {
    const int32_t result = Order(a.code, b.code);
    return result != 0 ? result : CompareFolded(a.name, b.name);
  }

  struct Direct {
    int32_t row;
    int32_t values;  // the 32-bit index's value row, -1 for a single index
    Comparison compare;
    bool activeOnly;
    int32_t Contact::*value;
  };

  std::vector<Direct> DirectIndexes() const {
    return {{ct::kRecIdRows, ct::kRecIdRows + 1, ByRecId, false, &Contact::recId},
            {ct::kNameRow, -1, ByName, false, nullptr},
            {ct::kCityCodeRow, -1, ByCityCode, false, nullptr},
            {ct::kCodeNameRows, ct::kCodeNameRows + 1, ByCodeName, false, &Contact::code},
            {ct::kActiveNameRow, -1, ByName, true, nullptr}};
  }

  void DirectInsert(const Direct& index, int32_t slotId) {
    const Contact& contact = Model(slotId);
    if (index.activeOnly && !contact.active) return;
    FlatRow& row = m_flat[index.row];
    row.MakeRoom();
    // Equal keys stand in ascending slot id.
    const int32_t place = HalvingSearch(static_cast<int32_t>(row.entries.size()), [&](int32_t at) {
      const uint32_t entry = row.entries[static_cast<size_t>(at)];
      const int32_t result = index.compare(contact, Model(static_cast<int32_t>(entry)));
      if (result != 0) return result;
      const auto slot = static_cast<uint32_t>(slotId);
      return slot < entry ? -1 : (slot > entry ? 1 : 0);
    });
    row.entries.insert(row.entries.begin() + place, static_cast<uint32_t>(slotId));
    if (index.values >= 0) {
      FlatRow& values = m_flat[index.values];
      values.MakeRoom();
      values.entries.insert(values.entries.begin() + place,
                            static_cast<uint32_t>(contact.*index.value));
    }
  }

  void DirectRemove(const Direct& index, int32_t slotId) {
    FlatRow& row = m_flat[index.row];
    const auto at =
        std::find(row.entries.begin(), row.entries.end(), static_cast<uint32_t>(slotId));
    if (at == row.entries.end()) return;
    if (index.values >= 0) {
      std::vector<uint32_t>& values = m_flat[index.values].entries;
      values.erase(values.begin() + (at - row.entries.begin()));
    }
    row.entries.erase(at);
  }

  // Where the runs of a source row start, runs being names equal in their first `level`
  // characters (all of them with -1).
  std::vector<uint32_t> RunStarts(const std::vector<uint32_t>& source, int32_t level) {
    std::vector<uint32_t> starts;
    const auto length = level < 0 ? std::string::npos : static_cast<size_t>(level);
    const std::string* previous = nullptr;
    for (size_t i = 0; i < source.size(); ++i) {
      const std::string& name = Model(static_cast<int32_t>(source[i])).folded;
      if (!previous || previous->compare(0, length, name, 0, length) != 0) {
        starts.push_back(static_cast<uint32_t>(i));
      }
      previous = &name;
    }
    return starts;
  }

  struct Derived {
    int32_t row;
    int32_t source;
    int32_t level;  // -1: the whole name
    bool activeOnly;
  };

  std::vector<Derived> DerivedIndexes() const {
    std::vector<Derived> derived = {{ct::kDistinctRow, ct::kNameRow, -1, false},
                                    {ct::kLikeRow, ct::kNameRow, ct::kLikeLevel, false}};
    for (int32_t level = 1; level <= ct::kLookupLevels; ++level) {
      derived.push_back({ct::kLookupRows + level - 1, ct::kActiveNameRow, level, true});
    }
    return derived;
  }

  // A derived row after its source changed: an insertion into it first finds room.
  void DerivedSettle(const Derived& index, bool inserting) {
    FlatRow& row = m_flat[index.row];
    if (inserting) row.MakeRoom();
    row.entries = RunStarts(m_flat[index.source].entries, index.level);
  }

  void FlatInsert(int32_t slotId) {
    for (const Direct& index : DirectIndexes()) DirectInsert(index, slotId);
    for (const Derived& index : DerivedIndexes()) {
      if (!index.activeOnly || Model(slotId).active) DerivedSettle(index, true);
    }
  }

  void FlatRemove(int32_t slotId) {
    for (const Direct& index : DirectIndexes()) DirectRemove(index, slotId);
    std::erase(m_live, slotId);
    for (const Derived& index : DerivedIndexes()) DerivedSettle(index, false);
  }

  // An update moves the record in the indexes whose keys (or flag) changed: the derived ones
  // take it out while their sources still hold it where it was, and put it in again last.
  void FlatUpdate(int32_t slotId, const Contact& before, const Contact& after) {
    std::vector<Derived> moving;
    for (const Derived& index : DerivedIndexes()) {
      const bool flag = index.activeOnly && before.active != after.active;
      if (flag || before.name != after.name) moving.push_back(index);
    }
    for (const Derived& index : moving) {
      // Out of the runs: the runs of the source row without the record.
      std::vector<uint32_t> source = m_flat[index.source].entries;
      std::erase(source, static_cast<uint32_t>(slotId));
      m_flat[index.row].entries = RunStarts(source, index.level);
    }
    Model(slotId) = after;
    for (const Direct& index : DirectIndexes()) {
      const bool flag = index.activeOnly && before.active != after.active;
      if (!flag && index.compare(before, after) == 0) continue;
      DirectRemove(index, slotId);
      DirectInsert(index, slotId);
    }
    for (const Derived& index : moving) {
      if (!index.activeOnly || after.active) {
        DerivedSettle(index, true);
      } else {
        DerivedSettle(index, false);
      }
    }
  }

  // The rows the slots write equal the flat rows.
  void CheckBytes() {
    for (int32_t position = 0; position < ct::kRowCount; ++position) {
      const std::vector<uint8_t> written = IndexRowBytes(*m_table, position);
      if (m_flat[position].Is(written, m_table->HostByteOrder())) continue;
      ASSERT_EQ(IndexRowEntries(*m_table, position), m_flat[position].entries)
          << "row " << position;
      FAIL() << "row " << position << ": " << written.size() << " bytes written, capacity "
             << m_flat[position].capacity << " expected";
    }
  }

  // ---- reading through record sets ----

  // The record ids a record set reads from first to last.
  std::vector<int32_t> ReadAll(NX_FilterWhere* where, int32_t orderBy) {
    NX_Status status;
    NX_Recordset set(new NX_Filter(m_schemaTable, where, orderBy));
    EXPECT_TRUE(set.Open(status, *Reference())) << status.Description().c_str();
    std::vector<int32_t> recIds;
    EXPECT_EQ(set.GetCount(status), set.IsBOF() ? 0 : set.GetCount(status));
    for (; status.IsGood() && !set.IsEOF() && !set.IsBOF(); set.MoveNext(status)) {
      recIds.push_back(set.FieldById(ct::kRecId)->GetI32());
    }
    EXPECT_TRUE(status.IsGood()) << status.Description().c_str();
    return recIds;
  }

  std::vector<int32_t> RecIdsOf(const std::vector<uint32_t>& slotIds) {
    std::vector<int32_t> recIds;
    for (uint32_t slotId : slotIds) recIds.push_back(Model(static_cast<int32_t>(slotId)).recId);
    return recIds;
  }

  NX_FilterWhereExact* Where(int32_t fieldId, const std::function<void(NX_FieldValue&)>& set) {
    NX_FieldValue* value = NX_Record::NewValue(m_schemaTable->FindFieldById(fieldId));
    set(*value);
    return new NX_FilterWhereExact(value);
  }

  void CheckRecordSets() {
    const std::vector<uint32_t>& names = m_flat[ct::kNameRow].entries;
    EXPECT_EQ(ReadAll(nullptr, ct::kName), RecIdsOf(names));
    EXPECT_EQ(ReadAll(nullptr, -1), RecIdsOf(m_flat[ct::kRecIdRows].entries));  // the first

    const std::string name = m_live.empty() ? "a" : Model(AnySlot()).name;
    std::vector<uint32_t> sameName;
    for (uint32_t slotId : names) {
      if (CompareFolded(Model(static_cast<int32_t>(slotId)).name, name) == 0) {
        sameName.push_back(slotId);
      }
    }
    auto byName = [&](NX_FieldValue& v) { v.SetString(name.c_str()); };
    EXPECT_EQ(ReadAll(Where(ct::kName, byName), ct::kName), RecIdsOf(sameName)) << name;
    const std::vector<int32_t> distinct = ReadAll(Where(ct::kName, byName), ct::kDistinctNameIndex);
    EXPECT_EQ(distinct, sameName.empty() ? std::vector<int32_t>{}
                                         : std::vector<int32_t>{RecIdsOf(sameName).front()});

    const int32_t code = static_cast<int32_t>(m_random() % 7) - 3;
    std::vector<uint32_t> sameCode;
    for (uint32_t slotId : m_flat[ct::kCodeNameRows].entries) {
      if (Model(static_cast<int32_t>(slotId)).code == code) sameCode.push_back(slotId);
    }
    EXPECT_EQ(ReadAll(Where(ct::kCode, [&](NX_FieldValue& v) { v.SetI32(code); }), ct::kCode),
              RecIdsOf(sameCode));

    // A lookup reads the active records that begin with the prefix, up to its levels.
    const std::string prefix = RandomText("abc", 4);
    std::vector<uint32_t> matching;
    const int32_t level =
        std::clamp<int32_t>(static_cast<int32_t>(prefix.size()), 1, ct::kLookupLevels);
    for (uint32_t slotId : m_flat[ct::kActiveNameRow].entries) {
      const std::string& text = Model(static_cast<int32_t>(slotId)).name;
      if (CompareFolded(text, prefix, level) == 0) {
        matching.push_back(slotId);
      }
    }
    EXPECT_EQ(ReadAll(Where(ct::kName, [&](NX_FieldValue& v) { v.SetString(prefix.c_str()); }),
                      ct::kLookupIndex),
              RecIdsOf(matching))
        << "prefix '" << prefix << "'";

    // Seek stands on the first record of equal keys.
    NX_Status status;
    NX_Recordset set(new NX_Filter(m_schemaTable, ct::kName));
    ASSERT_TRUE(set.Open(status, *Reference()));
    NX_Record key(m_table.Get());
    key.FieldById(ct::kName, true)->SetString(name.c_str());
    EXPECT_EQ(set.Seek(status, key.FieldById(ct::kName, false)), !sameName.empty());
    if (!sameName.empty()) {
      const auto first = std::find(names.begin(), names.end(), sameName.front());
      EXPECT_EQ(set.GetPosition(), first - names.begin());
    }
  }

  void CheckStoredRecords() {
    for (int32_t slotId : m_live) {
      const Contact& contact = Model(slotId);
      NX_Status status;
      NX_Record record(m_table.Get());
      ASSERT_TRUE(m_table->Read(status, slotId, record)) << status.Description().c_str();
      EXPECT_EQ(record.FieldById(ct::kRecId, false)->GetI32(), contact.recId);
      EXPECT_STREQ(record.FieldById(ct::kName, false)->Text().c_str(), contact.name.c_str());
      EXPECT_EQ(record.FieldById(ct::kCode, false)->GetI32(), contact.code);
      EXPECT_EQ(record.FieldById(ct::kActive, false)->GetBool(), contact.active);
      EXPECT_STREQ(record.FieldById(ct::kNotes, false)->Text().c_str(), contact.notes.c_str());
    }
  }

  // ---- the run ----

  // Lets the table go and opens the storage again between stretches; what the default does.
  virtual void ReleaseForReopen(int32_t step) { Release(m_table); }
  // Lets the table go at the end of the run.
  virtual void Finish() { Release(m_table); }

  // Runs the model for a number of steps (TOVALO_MODEL_STEPS when set), reopening every
  // stretch of steps; a run of the default steps expects the table to grow to thousands.
  void RunModel(int32_t defaultSteps, int32_t stretch) {
    const int32_t steps = EnvNumber("TOVALO_MODEL_STEPS", defaultSteps);
    // Phases of growth (mostly inserts) and of churn take turns; the table keeps what grew.
    const auto growth =
        static_cast<uint32_t>(std::clamp(EnvNumber("TOVALO_MODEL_GROWTH", 95), 0, 100));
    const int32_t phase = 400;
    m_table = OpenTable();
    ASSERT_TRUE(m_table);
    size_t largest = 0;
    for (int32_t step = 1; step <= steps; ++step) {
      const bool growing = (step / phase) % 4 != 3;
      const uint32_t inserts = growing ? growth : 35;
      const uint32_t roll = m_random() % 100;
      if (m_live.empty() || roll < inserts) {
        ASSERT_NO_FATAL_FAILURE(InsertOne());
      } else if (roll < inserts + (100 - inserts) / 2) {
        ASSERT_NO_FATAL_FAILURE(UpdateOne());
      } else {
        ASSERT_NO_FATAL_FAILURE(RemoveOne());
      }
      largest = std::max(largest, m_live.size());
      ASSERT_NO_FATAL_FAILURE(CheckBytes()) << "after step " << step;
      if (step % 200 == 0) {
        ASSERT_NO_FATAL_FAILURE(CheckRecordSets()) << "after step " << step;
      }
      if (step % stretch == 0) {
        // Close and open the storage again: the rows and records were stored.
        ASSERT_NO_FATAL_FAILURE(ReleaseForReopen(step));
        m_table = OpenTable();
        ASSERT_TRUE(m_table);
        ASSERT_NO_FATAL_FAILURE(CheckBytes()) << "after reopening at step " << step;
        ASSERT_NO_FATAL_FAILURE(CheckStoredRecords());
      }
    }
    Finish();
    // The default run reaches a table of thousands of records.
    if (steps >= 2800 && growth >= 95) {
      EXPECT_GE(largest, 2000u);
    }
  }

  NX_Ptr<NX_DbTable> m_table;
  std::mt19937 m_random;
  // The records by slot id, and the slot ids the table holds.
  std::vector<Contact> m_contacts;
  std::vector<int32_t> m_live;
  FlatRow m_flat[ct::kRowCount];
  int32_t m_lastRecId = 0;
  std::string m_lastName;
  // Names begin with shared stems (NameStem).
  bool m_sharedStems = false;
  const int64_t m_defaultBudget = NX_DbMemoryBudget::DefaultLimit();
};

}  // namespace tovalo::testing::model
