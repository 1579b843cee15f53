// The application's index classes: indexes that hold only the records whose flag field (the
// IsActive of the accounting lists) is true, one of them ordering hierarchical full names
// ("Parent:Child:Grandchild") part by part, and a lookup over an active-only source.
//
// A record whose flag is false is in none of these indexes; when its flag changes, KeysDiffer
// answers true, so the table's update takes it out of the index or puts it in at its sorted
// place. The classes have no class names of their own: they answer GetClassName and IsA as
// their bases do, so the database check and the cursors treat them as the common kinds.
//
// Ownership and threads: as the common index kinds (NX_DbIndex.h): the table's collection owns
// them, they point to their table without a reference, and they run under the table's
// operation lock.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_DbIndex.h"

// A single index holding only the records whose flag field (a bool field of the same table) is
// true.
class AP_DbIndexActiveOnly : public NX_DbIndexSingle {
 public:
  AP_DbIndexActiveOnly(NX_DbTable* table, int32_t indexId, int32_t flagFieldId, int32_t keyField1,
                       int32_t keyField2 = 0);

  // The flag values differ, or the keys do.
  bool KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) override;
  bool ReadsField(const NX_SchemaField* field) const override;
  // The record's flag value; a record without the value gets it, with its default.
  bool Includes(NX_Record& record) override;

  const NX_SchemaField* FlagField() const { return m_flag; }

 private:
  const NX_SchemaField* m_flag;
};

// An active-only index of full names, compared part by part: each key text is split at every
// colon (empty parts count), the parts are compared pairwise without regard to the case of
// ASCII letters, and when all compared parts are equal the name with fewer parts sorts first.
// So Smith < Smith:Job1 < Smith:Job2 < Smithers, and acme:B equals ACME:b.
class AP_DbIndexFullNameActive : public AP_DbIndexActiveOnly {
 public:
  // Its kept windows order texts as full names.
  AP_DbIndexFullNameActive(NX_DbTable* table, int32_t indexId, int32_t flagFieldId,
                           int32_t keyFieldId);

  // The search record against the record of the slot id in the entry. A record that cannot be
  // read compares equal (0) and leaves the failure in the search's status.
  int32_t CompareKeys(NX_DbIndexSearch& search, uint32_t entry) override;
};

// A lookup index (one like index per prefix length) over an active-only source, holding only
// the records whose flag field is true, so its prefix runs count active records only. Over a
// full-name source its like indexes search their runs in the full-name order the source keeps.
class AP_DbIndexLookupActive : public NX_DbIndexLookup {
 public:
  // How the source orders its key texts, which the runs of the like indexes follow.
  enum SourceOrder { kPlainNames, kFullNames };

  AP_DbIndexLookupActive(NX_DbTable* table, int32_t indexId, int32_t flagFieldId,
                         int32_t sourceIndexId, int32_t keyFieldId, int32_t levels,
                         SourceOrder order = kPlainNames);

  // The flag values differ, or the lookup's keys do.
  bool KeysDiffer(NX_Status& status, NX_Record& a, NX_Record& b) override;
  bool ReadsField(const NX_SchemaField* field) const override;
  bool Includes(NX_Record& record) override;

  const NX_SchemaField* FlagField() const { return m_flag; }

 private:
  const NX_SchemaField* m_flag;
};

// Full-name comparison of two texts: negative when a sorts first.
int32_t AP_CompareFullNames(const NX_String& a, const NX_String& b);
// The same for the first lengthA and lengthB characters of two texts.
int32_t AP_CompareFullNames(const char* textA, int32_t lengthA, const char* textB,
                            int32_t lengthB);
