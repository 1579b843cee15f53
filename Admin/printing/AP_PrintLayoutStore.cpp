// Reading and writing the print layouts of the administration database, and bringing old
// layouts up to date.
#include "Admin/printing/AP_PrintLayoutStore.h"

#include <cstring>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/DbPaths.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"

namespace {

using List = AP_PrintLayoutList;

// Layout text is parsed into a Document, serialised to a blob and written to a PrintInfo row;
// reading loads the blob through AP_PrintLayoutList and turns it back into pretty text. The
// built-in defaults pass through the parse and pretty-print steps only, without touching the
// database. The small table below ties each layout type to the table name that prefixes its Source
// attributes. The XML model reports into the thread's status, so the direct parse, write and
// serialise calls clear that status first.
struct LayoutType {
  const char* type;
  int32_t tableId;
  const char* tableName;
};

constexpr LayoutType kLayoutTypes[] = {
    {"CreditMemoPrintLayout", 7300, "CreditMemo"},
    {"EstimatePrintLayout", 7700, "Estimate"},
    {"InvoicePrintLayout", 8100, "Invoice"},
    {"PurchaseOrderPrintLayout", 8500, "PurchaseOrder"},
};

// The match is exact and case-sensitive; a null type matches no row, so both lookups treat it like
// an unknown name.
const LayoutType* FindType(const char* type) {
  for (const LayoutType& row : kLayoutTypes) {
    if (type && std::strcmp(row.type, type) == 0) return &row;
  }
  return nullptr;
}

// Resets the thread's status, which the XML model reports into, unless it is the caller's.
void ClearThreadStatus(const NX_Status& status) {
  // A failure left by earlier XML work would otherwise be merged into this call's status by
  // XmlFailed.
  if (&NX_Status::ThreadStatus() != &status) NX_Status::ThreadStatus().Reset();
}

// Takes a failure of the XML model over, or fails with the text given when it reported none.
bool XmlFailed(NX_Status& status, const char* fallback) {
  if (!status.MergeThreadStatus()) status.SetDescription(fallback);
  return false;
}

// An empty result means the write failed, with the reason in the status.
NX_String PrettyText(NX_Status& status, const Document& document) {
  NX_Buffer text;
  ClearThreadStatus(status);
  if (!document.Write(text, true)) {
    XmlFailed(status, "Unable to write the print layout as text.");
    return NX_String();
  }
  return NX_String(text.Chars(), text.Length());
}

// Rewrites the first element whose Source is the old path of the table to the new one.
bool RenameFirst(Document& document, const char* table, const char* oldPath, const char* newPath) {
  Element* element =
      document.FindByAttributeValue("Source", FormatString("%s.%s", table, oldPath).c_str());
  // No match is the normal case for an up-to-date layout: false means unchanged, not failed.
  if (!element) return false;
  element->Attribute("Source") = FormatString("%s.%s", table, newPath);
  return true;
}

}  // namespace

int32_t AP_LayoutTableForType(const char* type) {
  const LayoutType* row = FindType(type);
  return row ? row->tableId : -1;
}

const char* AP_LayoutTableNameForType(const char* type) {
  const LayoutType* row = FindType(type);
  return row ? row->tableName : nullptr;
}

NX_String AP_ReadLayoutText(const AP_PrintLayoutEntry& entry, NX_Status& status) {
  // Load is not called on this list, since the entry already names the one row wanted.
  AP_PrintLayoutList list(entry.type, PTH_TovaloAdminDbPath());
  Document document;
  if (!list.LoadLayout(entry, status, document)) return NX_String();
  return PrettyText(status, document);
}

bool AP_SaveLayoutText(AP_PrintLayoutEntry& entry, NX_Status& status, const char* text) {
  Document document;
  // Must precede Parse, which it governs.
  document.SetRepeatedAttributes(NX_XmlRepeatedAttribute::kFirstValue);
  ClearThreadStatus(status);
  if (!document.Parse(text)) return XmlFailed(status, "Unable to parse the print layout.");
  return AP_WriteLayoutRecord(entry, status, document);
}

bool AP_WriteLayoutRecord(AP_PrintLayoutEntry& entry, NX_Status& status, const Document& document) {
  NX_Buffer blob;
  ClearThreadStatus(status);
  // Serialising comes before any record set is opened, so a failure here touches no row.
  if (!document.SerializeOut(blob)) {
    return XmlFailed(status, "Unable to serialise the print layout.");
  }
  const NX_Path dbPath = PTH_TovaloAdminDbPath();
  NX_SchemaTable* table = RS_SchemaTableForId(status, SvrSchema, List::kPrintInfoTable);
  NX_Ptr<NX_Recordset> set =
      table ? RS_RsForTable(status, dbPath, table, List::kRecIdField) : nullptr;
  if (!set) return false;
  // Stays 0 for an existing row, which is how the end of the function tells the two cases apart.
  int32_t newRecId = 0;
  if (entry.recId == 0) {
    ControlTableRs control(SvrSchema);
    if (!control.Open(status, dbPath)) return false;
    newRecId = control.NextRecId(status);
    if (newRecId < 0) return false;
    set->AddNew(status);
    if (status.Failed()) return false;
    set->FieldById(List::kRecIdField)->SetI32(newRecId);
  } else if (!set->FindRecId(status, entry.recId)) {
    // A lookup can fail with its own error; the not-found text is set only when the status is
    // still good, so that error is not overwritten.
    if (status.IsGood()) {
      status.SetDescriptionF("Print layout not found for RecId(%d) Name(%s).",
                             static_cast<int>(entry.recId), entry.name.c_str());
    }
    return false;
  }
  // Type and Name are written on updates too, so a name changed in the entry reaches its stored
  // row.
  set->FieldById(List::kTypeField)->SetString(entry.type);
  set->FieldById(List::kNameField)->SetString(entry.name);
  set->FieldById(List::kBlobField)->SetBlob(blob.Data(), blob.Length());
  if (!set->Update(status)) {
    // A row begun by AddNew must be abandoned when it cannot be stored.
    if (set->IsNew()) set->CancelNew(status);
    if (status.IsGood()) status.SetDescription("Unable to store the print layout.");
    return false;
  }
  // Only a stored row gives the entry its RecId: a save that failed leaves it new.
  if (newRecId != 0) entry.recId = newRecId;
  return true;
}

NX_String AP_PrettyLayoutText(const char* text) {
  // The status is local, so the caller learns of a failure only through the empty text.
  NX_Status status;
  Document document;
  document.SetRepeatedAttributes(NX_XmlRepeatedAttribute::kFirstValue);
  ClearThreadStatus(status);
  if (!document.Parse(text)) return NX_String();
  return PrettyText(status, document);
}

NX_String AP_DefaultLayoutText(const char* type) {
  const char* name = AP_LayoutTableNameForType(type);
  // The table name doubles as the default's name: "InvoicePrintLayout" asks for the layout
  // "Invoice", so "Service_Invoice" is never returned here.
  const char* text = name ? AP_BuiltInLayout(type, name) : nullptr;
  return text ? AP_PrettyLayoutText(text) : NX_String();
}

bool AP_RenameOldSources(NX_Status& status, const char* type) {
  const char* table = AP_LayoutTableNameForType(type);
  if (!table) {
    status.SetDescription("Bad XML layout. Contact Tovalo Support");
    return false;
  }
  AP_PrintLayoutList list(type, PTH_TovaloAdminDbPath());
  if (!list.Load(status)) return false;
  for (int32_t i = 0; i < list.Count(); ++i) {
    AP_PrintLayoutEntry& entry = *list.EntryAt(i);
    Document document;
    // Stops at the first failure; layouts already rewritten in earlier rounds stay stored.
    if (!list.LoadLayout(entry, status, document)) return false;
    bool changed = RenameFirst(document, table, "Rep.FullName", "SalesRep.FullName");
    // The rename stands left of the || so that it runs even when changed is already true; the
    // other way round, a renamed Rep.FullName would leave Term.Name and SalesTaxTotal untouched.
    changed = RenameFirst(document, table, "Term.Name", "Terms.Name") || changed;
    changed = RenameFirst(document, table, "SalesTaxTotal", "Tax1Total") || changed;
    if (changed && !AP_WriteLayoutRecord(entry, status, document)) return false;
  }
  return true;
}
