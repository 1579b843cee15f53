/*
 * Reads a tab-separated item list line by line and writes each item's bar code into the server
 * database where it differs from the stored one. ReadAll splits each line and hands it to OnLine,
 * which picks a handler by the keyword in the first column. An item header row must come before
 * the item rows, because it sets the custom field column they need. OnItem works out the bar code
 * and UpdateItem seeks the item by full name and writes it, in a record set opened on first need
 * and kept until the file ends. A failed status stops the loop.
 */
#include "Admin/AP_ImportBarcodes.h"

#include "NX_Common_V1/NX_Log.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"

namespace {

// The field at the index, or the empty text past the row's end.
NX_String FieldAt(const NX_StringArray& fields, int32_t index) {
  if (index < 0 || index >= fields.GetCount()) return NX_String();
  return const_cast<NX_StringArray&>(fields).GetAt(index);
}

}  // namespace

bool ImportBarcodes::ReadAll(NX_Status& status) {
  m_customFieldColumn = -1;
  m_itemsFound = 0;
  m_linesRead = 0;
  m_itemsUpdated = 0;
  // Record sets are opened lazily against m_serverDbPath, so each run starts with none and uses
  // the path set at that time.
  ReleaseRecordsets();
  NX_Buffer line;
  bool endOfFile = false;
  while (status.IsGood()) {
    const int32_t length = m_file.ReadLine(status, line, &endOfFile);
    if (status.Failed() || endOfFile) break;
    ++m_linesRead;
    if (length == 0) continue;  // counted, but holds no row
    NX_StringArray fields;
    CsvSplit(status, line.Chars(), length, '\t', fields);
    if (status.Failed()) break;
    // A failure set here ends the loop through its condition; the rows already written stay
    // written.
    OnLine(status, fields);
  }
  ReleaseRecordsets();
  return status.IsGood();
}

void ImportBarcodes::OnLine(NX_Status& status, NX_StringArray& fields) {
  const NX_String keyword = FieldAt(fields, 0);
  if (keyword == "HDR" || keyword == "CUSTITEMDICT") {
    OnHeader();
  } else if (keyword == "!INVITEM") {
    OnItemHeader(fields);
  } else if (keyword == "INVITEM") {
    OnItem(status, fields);
  }
}

void ImportBarcodes::OnItemHeader(const NX_StringArray& fields) {
  // Cleared first, so a header without CUSTFLD1 makes the item rows below it pass unread instead
  // of using the column of an earlier header.
  m_customFieldColumn = -1;
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    if (FieldAt(fields, i) == "CUSTFLD1") {
      m_customFieldColumn = i;
      return;
    }
  }
}

int32_t ImportBarcodes::ItemTableForType(const NX_String& type) {
  if (type == "INVENTORY" || type == "STOCK") return kBarcodeItemTable;
  if (type == "PART") return kBarcodeNonInventoryTable;
  if (type == "SERV") return kBarcodeServiceTable;
  return 0;
}

void ImportBarcodes::OnItem(NX_Status& status, const NX_StringArray& fields) {
  // Rows that come before a usable item header, or are read with no source set, are skipped
  // without being counted.
  if (m_customFieldColumn == -1 || m_barcodeSource == -1) return;
  if (fields.GetCount() < m_customFieldColumn) return;
  const NX_String name = FieldAt(fields, 1);
  NX_String barcode;
  if (m_barcodeSource == 0) {
    int32_t colon = -1;
    // Only the first colon splits the name: "Tools:Hand:Saw" gives "Hand:Saw", and a name without
    // a colon is used whole.
    barcode = name.Find(':', 0, &colon) ? name.MidFrom(colon + 1) : name;
  } else {
    // Sources count from 1, so with CUSTFLD1 in column 10, source 1 reads column 10 and source 3
    // reads column 12.
    barcode = FieldAt(fields, m_customFieldColumn + m_barcodeSource - 1);
  }
  if (barcode.GetLength() > kBarcodeMaxLength) {
    LogPrintf("ImportBarcodes::Record %d Name '%s', Barcode '%s' cut to %d characters",
              m_linesRead, name.c_str(), barcode.c_str(), kBarcodeMaxLength);
    barcode = barcode.Left(kBarcodeMaxLength);
  }
  switch (ItemTableForType(FieldAt(fields, 4))) {
    case kBarcodeItemTable:
      UpdateInventoryItem(status, name, barcode);
      break;
    case kBarcodeNonInventoryTable:
      UpdateNonInventoryItem(status, name, barcode);
      break;
    case kBarcodeServiceTable:
      UpdateServiceItem(status, name, barcode);
      break;
    default:
      return;  // other charges, groups, discounts: neither counted nor logged
  }
  // Only a table that cannot be opened is left failed: that ends the file.
  if (status.Failed()) {
    LogPrintf("ImportBarcodes::Record %d Name '%s': %s", m_linesRead, name.c_str(),
              status.Description().c_str());
  }
  // Counts each row of a handled type, also one whose name is not in the table or whose write
  // failed.
  ++m_itemsFound;
}

void ImportBarcodes::UpdateInventoryItem(NX_Status& status, const NX_String& name,
                                         const NX_String& barcode) {
  // The index relies on the order of the m_tables initializer, as it does in the two methods
  // below.
  UpdateItem(status, m_tables[0], name, barcode);
}

void ImportBarcodes::UpdateNonInventoryItem(NX_Status& status, const NX_String& name,
                                            const NX_String& barcode) {
  UpdateItem(status, m_tables[1], name, barcode);
}

void ImportBarcodes::UpdateServiceItem(NX_Status& status, const NX_String& name,
                                       const NX_String& barcode) {
  UpdateItem(status, m_tables[2], name, barcode);
}

void ImportBarcodes::UpdateItem(NX_Status& status, ItemTable& table, const NX_String& name,
                                const NX_String& barcode) {
  if (!table.set) {
    // The table, its fields and the record set are looked up once for the whole file.
    NX_SchemaTable* schemaTable = RS_SchemaTableForId(status, SvrSchema, table.tableId);
    if (!schemaTable) return;
    table.fullName = schemaTable->FindFieldById(table.fullNameField);
    table.set = RS_RsForTable(status, m_serverDbPath, schemaTable, table.fullNameField);
    if (!table.set) return;
  }
  if (!RS_SeekText(status, *table.set, table.fullName, name)) {
    // A name that is not found leaves the status good, so the import goes on; a failed seek is
    // left for OnItem to log.
    if (status.IsGood()) {
      LogPrintf("ImportBarcodes::Record %d Name '%s' not found in table, Barcode '%s'",
                m_linesRead, name.c_str(), barcode.c_str());
    }
    return;
  }
  NX_FieldValue* stored = table.set->FieldById(table.barcodeField);
  if (!stored) {
    status.SetDescriptionF("Table %d has no field %d", table.tableId, table.barcodeField);
    return;
  }
  // The cut text is compared, so importing an overlong bar code again writes nothing.
  if (stored->Text() == barcode) return;
  stored->SetString(barcode);
  // A status of its own keeps a failed write from ending the loop in ReadAll.
  NX_Status write;
  if (!table.set->Update(write)) {
    // A write that fails costs this item only.
    LogPrintf("ImportBarcodes::Record %d Name '%s' not updated: %s", m_linesRead, name.c_str(),
              write.Description().c_str());
    return;
  }
  ++m_itemsUpdated;
  LogPrintf("ImportBarcodes::Record %d updated, Name '%s', Barcode '%s'", m_linesRead,
            name.c_str(), barcode.c_str());
}

void ImportBarcodes::ReleaseRecordsets() {
  for (ItemTable& table : m_tables) table.set = nullptr;
}
