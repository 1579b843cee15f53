// References through the combined tables. A customer's, a vendor's and a transaction's terms
// (and a customer's and a transaction's sales-tax item) refer to CombinedTerms
// (ItemSalesTaxComb) by its ParentRef_RecId: they hold the RecId of the StandardTerms or
// DateDrivenTerms record (of the ItemSalesTax or ItemSalesTaxGroup record), which the combined
// record's ParentRef_RecId names and its TermsType (ItemSalesTaxType) tells the table of.
//
// Databases and devices written before held the combined record's own RecId there. One
// NextRecId serves every table of a database, so a reference equal to the RecId of a combined
// record of the same database can only be such a value: it stands for that record's
// ParentRef_RecId. CombinedRefs holds a database's combined records and answers the value a
// reference stands for; HealStoredCombinedRefs rewrites the references of a whole database
// once.
//
// The references are found through the schema's relations (the user or server schema; the
// device schema has none, but its field ids are the user schema's).
//
// Desktop build only. Objects and calls belong to the caller's thread.
#pragma once

#if defined(NX_BUILD_PDA)
#error "CombinedRefs.h belongs to the desktop build"
#endif

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"

class CombinedRefs {
 public:
  // The reference fields of a table that refer through a combined table; relations: a schema
  // with relations (user or server).
  static std::vector<int32_t> ReferenceFields(const NX_Schema& relations, int32_t tableId);

  // Reads the combined records of the database at the path (schema: the database's kind, with
  // relations). False with the status failed when they cannot be read.
  bool Load(NX_Status& status, const NX_Schema& schema, const NX_Path& dbPath);
  bool Loaded() const { return m_loaded; }

  // The value the reference field (by id) stands for: the ParentRef_RecId of the combined
  // record whose RecId the value is, when the field refers through that combined table;
  // otherwise the value itself.
  int32_t StandsFor(int32_t fieldId, int32_t value) const;
  // Rewrites the references of a record of the table that hold a combined record's RecId;
  // answers whether one changed. A combined record whose ParentRef_RecId is 0 names nothing: a
  // reference to it is left alone.
  bool HealRecord(int32_t tableId, NX_Record& record) const;

 private:
  const NX_Schema* m_relations = nullptr;
  bool m_loaded = false;
  // RecId -> ParentRef_RecId of CombinedTerms and of ItemSalesTaxComb.
  std::unordered_map<int32_t, int32_t> m_terms;
  std::unordered_map<int32_t, int32_t> m_salesTax;
  // The reference fields by table, found once.
  mutable std::unordered_map<int32_t, std::vector<int32_t>> m_fields;
};

// Heals the references of the database at the path once: unless its Control record carries
// kMarkCombinedRefsHealed, every record whose reference holds a combined record's RecId gets
// the value it stands for, and the mark is set. In a user database (forDevice) a healed record
// without other work pending is marked changed for the device (0x02), so that the next
// transfer file carries it to the device; a record new for the device (0x01) goes whole
// anyway, and one with device work pending (0x10, 0x20, 0x80) or marked for deletion keeps its
// flags. Logged once, with the count. Answers the number of records healed; 0 when the mark was
// there; -1 with the status failed.
int32_t HealStoredCombinedRefs(NX_Status& status, const NX_Schema& schema, const NX_Path& dbPath,
                               bool forDevice);
