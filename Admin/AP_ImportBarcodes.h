// Bar codes from an item list exported by the accounting program as an IIF file (its
// tab-separated interchange format) into the Barcode fields of a company's server database.
//
// The company chooses where its bar codes are kept (QBCompany 713): 0 the item's own name (the
// part after the first ':' of a full name), 1 to 5 the item custom field of that number, which
// the file gives in the columns from the one headed "CUSTFLD1" on. Rows are matched to items by
// full name in the table of the row's item type; only a bar code that differs is written.
//
// The file is outside input: every field is read through a bounds-checked accessor (a short
// row reads as empty texts past its end), every line counts, blank ones included, so the log's
// line numbers are the file's, and a line that breaks the quoting rule ends the import with the
// splitter's text (rows before it stay written). A bar code longer than the item's field is
// cut, and the cut is logged.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_StringArray.h"

// Item tables a row can be written to, and their full-name and bar-code fields.
constexpr int32_t kBarcodeItemTable = 2900;
constexpr int32_t kBarcodeNonInventoryTable = 3500;
constexpr int32_t kBarcodeServiceTable = 4900;
// The longest bar code an item's field holds.
constexpr int32_t kBarcodeMaxLength = 31;

class ImportBarcodes : public NX_TabFileReader {
 public:
  ImportBarcodes() = default;

  // What the page gives before reading: the company's bar-code source (0 to 5) and the path of
  // its server database.
  void SetBarcodeSource(int32_t source) { m_barcodeSource = source; }
  void SetServerDbPath(const NX_Path& path) { m_serverDbPath = path; }

  // Reads the whole file from its first line; the counters start at 0. False with the status
  // failed on a line that breaks the quoting rule, a read that fails or a record set that
  // cannot be opened; items whose write fails are logged and the import goes on.
  bool ReadAll(NX_Status& status) override;
  void OnLine(NX_Status& status, NX_StringArray& fields) override;

  // The table of an item type ("INVENTORY" and "STOCK", "PART", "SERV"); 0 for any other type.
  static int32_t ItemTableForType(const NX_String& type);

  int32_t ItemsFound() const { return m_itemsFound; }
  int32_t ItemsUpdated() const { return m_itemsUpdated; }
  int32_t LinesRead() const { return m_linesRead; }
  int32_t CustomFieldColumn() const { return m_customFieldColumn; }

 private:
  // One item table with the record set kept open on it for the whole file.
  struct ItemTable {
    int32_t tableId;
    int32_t fullNameField;
    int32_t barcodeField;
    NX_Ptr<NX_Recordset> set;
    const NX_SchemaField* fullName = nullptr;
  };

  void OnHeader() {}
  void OnItemHeader(const NX_StringArray& fields);
  void OnItem(NX_Status& status, const NX_StringArray& fields);
  void UpdateItem(NX_Status& status, ItemTable& table, const NX_String& name,
                  const NX_String& barcode);
  void UpdateInventoryItem(NX_Status& status, const NX_String& name, const NX_String& barcode);
  void UpdateNonInventoryItem(NX_Status& status, const NX_String& name, const NX_String& barcode);
  void UpdateServiceItem(NX_Status& status, const NX_String& name, const NX_String& barcode);
  void ReleaseRecordsets();

  int32_t m_customFieldColumn = -1;
  int32_t m_barcodeSource = -1;
  int32_t m_itemsFound = 0;
  int32_t m_linesRead = 0;
  int32_t m_itemsUpdated = 0;
  NX_Path m_serverDbPath;
  ItemTable m_tables[3] = {{kBarcodeItemTable, 2911, 2909, nullptr, nullptr},
                           {kBarcodeNonInventoryTable, 3511, 3509, nullptr, nullptr},
                           {kBarcodeServiceTable, 4911, 4909, nullptr, nullptr}};
};
