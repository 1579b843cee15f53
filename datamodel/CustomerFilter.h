// Customer filters: which customers a device user receives. A user can be limited to the
// customers of some sales representatives or of some customer types; each limit is a name
// list stored as text in the user's UserConfig record (CustomerSalesRepFilter 346,
// CustomerTypeFilter 347).
//
// Stored form of a name list: "<all>" (every value passes), "<blank>" (none passes) or the
// names (ListIDs) joined by ";".
//
// Value classes: a filter belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_StringArray.h"

class NameListFilter {
 public:
  // A new filter passes everything.
  NameListFilter() = default;

  // Sets the filter from its stored form, replacing what it held. Other than "<all>" and
  // "<blank>", the text is cut at each ';' that ends a non-empty piece; each piece is appended
  // with its blanks trimmed, unless nothing is left of it. A ';' that starts the text or
  // directly follows another ';' does not cut: it stays part of the next piece.
  void Parse(const char* text);
  // "<all>" when all; otherwise the names joined by ';', or "<blank>" without any. Blank
  // names are left out (the stored form cannot hold them) and a run of ';' is written as one,
  // so the text never holds ";;". Names are ListIDs, which hold no ';'.
  NX_String Format() const;
  // True when all; otherwise whether the value, its blanks trimmed, equals a name (letter
  // case counts).
  bool Contains(const char* value) const;
  // Clears all and appends the name.
  void Add(const char* name);
  // Removes every name; all stays as it is.
  void Clear() { m_names.RemoveAll(); }
  bool IsAll() const { return m_all; }
  void SetAll(bool all) { m_all = all; }

  int32_t NameCount() const { return m_names.GetCount(); }
  const NX_String& NameAt(int32_t index) const { return m_names.GetAt(index); }

 private:
  void AddTrimmed(const NX_String& piece);

  bool m_all = true;
  NX_StringArray m_names;
};

class CustomerFilter {
 public:
  // Both filters pass everything; no user is loaded.
  CustomerFilter() = default;

  // Takes the user's RecId (301) and, unless onlyAnotherUser is set and the record is the
  // user loaded last, parses CustomerSalesRepFilter (346) and CustomerTypeFilter (347). An
  // absent text reads as empty.
  void Load(NX_Record& userConfig, bool onlyAnotherUser);
  // Whether the customer passes: its sales representative (SalesRepRef_ListId 1947) is in the
  // sales-rep filter, or its type (CustomerTypeRef_ListId 1943) in the customer-type filter.
  bool Matches(NX_Record& customer) const;
  // Writes both filters' stored forms into fields 346 and 347 (created when absent).
  void Store(NX_Record& userConfig) const;

  NameListFilter& SalesRepFilter() { return m_salesRep; }
  NameListFilter& CustomerTypeFilter() { return m_customerType; }
  const NameListFilter& SalesRepFilter() const { return m_salesRep; }
  const NameListFilter& CustomerTypeFilter() const { return m_customerType; }
  // The RecId of the UserConfig record loaded last (0 before the first load).
  int32_t User() const { return m_user; }

 private:
  int32_t m_user = 0;
  NameListFilter m_salesRep;
  NameListFilter m_customerType;
};
