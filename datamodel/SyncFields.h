// The standard fields every synchronisation step reads and changes (the QuickBooks key,
// EditSequence, SyncFlags, RecId), the kind of QuickBooks key each table carries, references
// whose target table a type field chooses, and whether a device transaction stays open.
//
// Fields are found by name (in the schema table, or among the record's values), so the helpers
// work on records of any of the three schemas. Nothing here keeps state: every function may be
// called from any thread on records that thread owns.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"

// SyncFlags bits (field 4 of every synchronised table).
inline constexpr int32_t SF_HST_NEW = 0x01;  // new for the device: the next transfer inserts it
inline constexpr int32_t SF_HST_MOD = 0x02;  // changed for the device: the next transfer updates it
inline constexpr int32_t HST_DEL = 0x04;     // the next transfer deletes the device's copy
inline constexpr int32_t SF_PDA_NEW = 0x10;  // created on the device, not yet on the server
inline constexpr int32_t SF_PDA_MOD = 0x20;  // changed on the device, not yet on the server
inline constexpr int32_t SF_KEEP_OPEN = 0x80;  // a device transaction held open (with 0x10)
// The bits of work done on the device that the server has not taken over yet.
inline constexpr int32_t SF_DEVICE_WORK = SF_PDA_NEW | SF_PDA_MOD | SF_KEEP_OPEN;

// How QuickBooks keys a table, decided by the table id alone. TableKind(table) is the kind of
// a table, and converts to the kind's value for comparisons and switches.
class TableKind {
 public:
  enum Value : int32_t {
    List = 0,         // key ListID: every table not named below
    TxnHeader = 1,    // key TxnID: 7150, 7300, 7700, 8100, 8500, 8900
    TxnLine = 2,      // key HeaderRef_ListId (the header's TxnID): 3300, 4500, 7200, 7500,
                      // 7900, 8300, 8700
    CompanyData = 3,  // 1700: no key (its key field is RecId) and no EditSequence
  };

  constexpr TableKind(Value value) : m_value(value) {}  // NOLINT(google-explicit-constructor)
  explicit TableKind(const NX_SchemaTable& table) : m_value(ForTableId(table.GetId())) {}

  static Value ForTableId(int32_t tableId);
  constexpr operator Value() const { return m_value; }  // NOLINT(google-explicit-constructor)

 private:
  Value m_value;
};

// False for CompanyData (1700), the one table without an EditSequence.
bool TableHasEditSequence(int32_t tableId);
bool IsListTable(const NX_SchemaTable& table);
// The field that holds the table's QuickBooks key by its kind (ListID, TxnID,
// HeaderRef_ListId; RecId for CompanyData); null when the table lacks it.
NX_SchemaField* QbKeyField(const NX_SchemaTable& table);

// The record's own values, found by field name: empty text or 0 when it holds none.
NX_String RecordEditSequence(NX_Record& record);
int32_t RecordRecId(NX_Record& record);
int32_t RecordSyncFlags(NX_Record& record);
// SyncFlags := (SyncFlags AND NOT clearBits) OR setBits; a bit in both ends up set. The value
// is created (as 0) when absent; a record that belongs to no table and holds no SyncFlags is
// left alone.
void ChangeSyncFlags(NX_Record& record, int32_t setBits, int32_t clearBits);

// For a reference whose target table the record's type field chooses (such as an invoice
// line's item, chosen by its ItemType): fills target with the target table of the schema, its
// RecId as key field and its ListID (none in schemas without one) as referenced field. False
// when the relation's key field is not such a reference, or the type code has no target.
bool ResolveTypedRef(const NX_Schema& schema, NX_Record& record, const NX_SchemaRelation& relation,
                     NX_SchemaRelation& target);
// The record a reference relation of the record's table points at, as the steps resolve every
// reference: the relation's parent, that is its table keyed by the parent's key field with the
// parent's companion (none in the user schema) as referenced field. A parent that is a combined
// table's ParentRef_RecId (1507, 4707) keys the combined table (CombinedTerms, ItemSalesTaxComb)
// by that field: a customer's terms hold the RecId of the StandardTerms or DateDrivenTerms
// record, found through the combined record with the same ListID. A relation without parent
// goes by ResolveTypedRef. False when the relation points at nothing.
bool ResolveRefTarget(const NX_Schema& schema, NX_Record& record, const NX_SchemaRelation& relation,
                      NX_SchemaRelation& target);

// A transaction the device can keep open: its header table with the KeepOpen field, and its
// line table with the line's HeaderRef_RecId.
struct KeptOpenTxn {
  int32_t headerTable;
  int32_t keepOpenField;
  int32_t lineTable;
  int32_t headerRefField;
};
// The kept-open transaction whose header or line table this is; null for any other table.
const KeptOpenTxn* FindKeptOpenTxn(int32_t tableId);
// Whether a KeepOpen date (local seconds) lies on a day after today by the platform clock.
bool KeepOpenAfterToday(int32_t keepOpen);

// Whether a device transaction (CreditMemo, Estimate, Invoice, PurchaseOrder header, or a line
// of one) stays open on the device: its header's KeepOpen date lies on a day after today. A
// line's header is read from the user database at the path (the default database when the path
// is empty); a line whose header is not there does not stay open, and a failure to open the
// header's table answers false with the failure in the status. Any other table answers false.
bool IsKeptOpen(NX_Status& status, const NX_Path& usrDbPath, const NX_Schema& schema,
                const NX_SchemaTable& table, NX_Record& record);

// The common base of the QuickBooks steps. These field operations use nothing of a step: each
// finds the field by name in the given schema table, then the record's value for it. The
// getters answer empty text or 0 when the record holds no value.
class HstSyncStep {
 public:
  // The QuickBooks key's text by the table's kind; empty for CompanyData.
  static NX_String GetQbKey(const NX_SchemaTable& table, NX_Record& record);
  // Stores the text as the key by kind (the value is created when absent); nothing for
  // CompanyData or a table without its key field.
  static void SetQbKey(const NX_SchemaTable& table, NX_Record& record, const NX_String& key);
  // Empty for CompanyData.
  static NX_String GetEditSequence(const NX_SchemaTable& table, NX_Record& record);
  static int32_t GetSyncFlags(const NX_SchemaTable& table, NX_Record& record);
  // Stores SyncFlags, creating the value when absent.
  static void SetSyncFlags(const NX_SchemaTable& table, NX_Record& record, int32_t flags);
};
