// A table that carries one index of every kind, for tests of indexes, cursors and record sets:
// Contact (2100) with RecId, Name, Code, Active, City and Notes, and its opener. The test
// subclasses of the active-only kinds override Includes and KeysDiffer the way the
// application's index classes do, so a record leaves or joins them when its flag changes.
#pragma once

#include <cstdint>
#include <string>

#include "NX_Common_V1/NX_DbIndex.h"
#include "NX_Common_V1/NX_DbTable.h"
#include "testing/DbTestSchema.h"

namespace tovalo::testing {

namespace contact {
constexpr int32_t kTable = 2100;
constexpr int32_t kRecId = 2101;
constexpr int32_t kName = 2102;
constexpr int32_t kCode = 2103;
constexpr int32_t kActive = 2104;
constexpr int32_t kCity = 2105;
constexpr int32_t kNotes = 2106;
// Index ids that name no field.
constexpr int32_t kActiveNameIndex = 2110;
constexpr int32_t kDistinctNameIndex = 2111;
constexpr int32_t kLikeNameIndex = 2112;
constexpr int32_t kLookupIndex = 2113;
constexpr int32_t kLikeLevel = 2;
constexpr int32_t kLookupLevels = 3;

// Positions of the index rows in the table, in the order of the collection.
constexpr int32_t kRecIdRows = 0;      // 32-bit: slot ids, values
constexpr int32_t kNameRow = 2;        // single
constexpr int32_t kCityCodeRow = 3;    // single on City, Code
constexpr int32_t kCodeNameRows = 4;   // 32-bit on Code, Name: slot ids, values
constexpr int32_t kActiveNameRow = 6;  // single, active records only
constexpr int32_t kDistinctRow = 7;    // distinct over Name
constexpr int32_t kLikeRow = 8;        // like over Name, level 2
constexpr int32_t kLookupRows = 9;     // lookup over the active names, levels 1 to 3
constexpr int32_t kRowCount = 12;
}  // namespace contact

// The opener of Contact: the indexes in the order above.
NX_DbTable* OpenContact(NX_Status& status, const NX_TableCreate& reference);

// Adds the Contact table to a test schema, opened by the opener.
void AddContactTable(DbTestSchema& rows, NX_TableOpener opener = &OpenContact);

// Gives a table of any storage the Contact indexes, in the order above.
void AddContactIndexes(NX_DbTable* table);

// A single index that holds only records whose flag field is true.
class TestActiveOnlyIndex : public NX_DbIndexSingle {
 public:
  TestActiveOnlyIndex(NX_DbTable* table, int32_t indexId, int32_t flagFieldId, int32_t keyField)
      : NX_DbIndexSingle(table, indexId, keyField), m_flagFieldId(flagFieldId) {}

  bool Includes(NX_Record& record) override;
  bool KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) override;
  bool ReadsField(const NX_SchemaField* field) const override;

 private:
  int32_t m_flagFieldId;
};

// A lookup index that holds only records whose flag field is true.
class TestActiveLookupIndex : public NX_DbIndexLookup {
 public:
  TestActiveLookupIndex(NX_DbTable* table, int32_t indexId, int32_t flagFieldId,
                        int32_t sourceIndexId, int32_t keyFieldId, int32_t levels)
      : NX_DbIndexLookup(table, indexId, sourceIndexId, keyFieldId, levels),
        m_flagFieldId(flagFieldId) {}

  bool Includes(NX_Record& record) override;
  bool KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) override;
  bool ReadsField(const NX_SchemaField* field) const override;

 private:
  int32_t m_flagFieldId;
};

// ASCII letters folded, then compared as the engine compares texts.
int32_t CompareNoCase(const std::string& a, const std::string& b);

}  // namespace tovalo::testing
