// The administration program's store of the handhelds' print layouts: PrintInfo rows of its
// own database (PTH_TovaloAdminDbPath), which the synchronisation carries to the user databases
// and the devices. A layout is read and written as XML text for the layout editor, and six
// default layouts are installed at every start of the program (a default the user deleted or
// renamed comes back; a changed default keeps its changes).
//
// Layout types and the transaction tables they print:
//   "CreditMemoPrintLayout"     7300 CreditMemo     lines CreditMemoLineItem
//   "EstimatePrintLayout"       7700 Estimate       lines EstimateLineItem
//   "InvoicePrintLayout"        8100 Invoice        lines InvoiceLineItem
//   "PurchaseOrderPrintLayout"  8500 PurchaseOrder  lines PurchaseOrderLineItem
//
// XML text comes only through Document::Parse, stored blobs only through Document::SerializeIn
// (AP_PrintLayoutList::LoadLayout), both reading as layouts do: of an attribute that an element
// carries under several spellings the first counts, and only it is stored. Failures reach the
// caller's status with their texts.
//
// Every function runs on the calling thread with record sets of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Xml.h"
#include "datamodel/AP_PrintLayoutList.h"

// The transaction table a layout type prints; -1 for any other name.
int32_t AP_LayoutTableForType(const char* type);
// The table name the layouts of a type use ("Invoice" for "InvoicePrintLayout"); null for any
// other name.
const char* AP_LayoutTableNameForType(const char* type);

// The entry's layout as pretty XML text (CR LF line ends, three blanks per level, the five XML
// characters as entities), loaded with its repairs (a repaired blob is written back). Any
// failure gives an empty text.
NX_String AP_ReadLayoutText(const AP_PrintLayoutEntry& entry, NX_Status& status);
// Parses the text and stores the document into the entry's row (AP_WriteLayoutRecord); a text
// that does not parse fails with the parser's text and writes nothing.
bool AP_SaveLayoutText(AP_PrintLayoutEntry& entry, NX_Status& status, const char* text);
// Stores the document as the blob of the entry's row, with the entry's Type and Name. An entry
// with RecId 0 gets a new row with the next RecId of the database's Control record, which the
// entry takes once the row is stored (so a save that failed can be tried again); an unknown
// RecId fails with "Print layout not found for RecId(%d) Name(%s).".
bool AP_WriteLayoutRecord(AP_PrintLayoutEntry& entry, NX_Status& status, const Document& document);

// A layout text in the pretty form AP_ReadLayoutText gives of it once stored; empty for a text
// that does not parse.
NX_String AP_PrettyLayoutText(const char* text);

// The built-in default layout of a type ("CreditMemo", "Estimate", "Invoice" or
// "PurchaseOrder" of the four types above), in the pretty text AP_ReadLayoutText gives of it
// once stored; empty for any other type.
NX_String AP_DefaultLayoutText(const char* type);

// Brings the stored layouts of a type up to date: in each, the first element whose Source is
// "X.Rep.FullName" gets "X.SalesRep.FullName", the first "X.Term.Name" gets "X.Terms.Name"
// and the first "X.SalesTaxTotal" gets "X.Tax1Total" (X the type's table name; one of each
// kind per call). A type without a table fails with "Bad XML layout. Contact Tovalo Support".
bool AP_RenameOldSources(NX_Status& status, const char* type);
// The start-up step: AP_RenameOldSources for the four types, then each of the six default
// layouts that its type does not hold by name is added, and a stored default that still holds
// the text an earlier version of the program installed (AP_EarlierBuiltInLayouts, compared in
// the pretty form) gets the current text; a default the user edited is kept. The first failure
// ends it.
bool AP_InstallDefaultLayouts(NX_Status& status);

// The raw built-in text of a default layout by type and name ("Service_Invoice" too), as it is
// parsed and stored; null for a pair that is no default.
const char* AP_BuiltInLayout(const char* type, const char* name);
// The texts earlier versions of the program installed for that default, oldest first; empty
// for a pair that is no default.
std::vector<std::string> AP_EarlierBuiltInLayouts(const char* type, const char* name);
