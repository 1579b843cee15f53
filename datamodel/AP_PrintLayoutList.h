// The print layouts of one layout type: rows of table PrintInfo (480) whose Type (486) names the
// type, listed by RecId (481) and Name (485), and each loaded from its Blob (487) into a
// Document. Both programs have it: the handheld over its device database, the administration
// program over its own database; each through the PrintInfo table of its build's schema (the
// device schema on the handheld, the server schema on the desktop).
//
// A layout's blob is the Document's serialised form (Document::SerializeOut). It comes from a
// database that devices and other programs write too, so it is read only through
// Document::SerializeIn. Loading repairs two faults that old layouts carry, in place and
// without changing the blob's length, and writes a repaired blob back (the Blob field only:
// the row's SyncFlags stay as they are):
//   - the typographic double quotes 0x93 and 0x94 become plain ones (0x22), in every type;
//   - a layout of type "InvoicePrintLayout" cloned from a credit memo layout names the
//     "CreditMemo" tables: each "CreditMemo" becomes "   Invoice"; in an "EstimatePrintLayout"
//     it becomes "  Estimate". Layouts of the other types keep "CreditMemo".
//
// The image blob, for rows of Type "Image": kImagePathSize bytes holding the path of the .bmp
// file the image was taken from (a zero-terminated 8-bit text, zeros after it), then the bytes
// of the .bmp file as they are; a blob shorter than kImagePathSize bytes holds no image.
//
// Names are compared case-sensitively: "Std" and "std" are two layouts.
//
// A list belongs to one thread, as its record sets do.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Array.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_Xml.h"

// One layout of the list.
struct AP_PrintLayoutEntry {
  // The PrintInfo row's RecId; 0 while the layout is not stored yet.
  int32_t recId = 0;
  NX_String type;
  NX_String name;
};

class AP_PrintLayoutList {
 public:
  // Table PrintInfo and the fields of it that the printing parts use.
  static constexpr int32_t kPrintInfoTable = 480;
  static constexpr int32_t kRecIdField = 481;
  static constexpr int32_t kNameField = 485;
  static constexpr int32_t kTypeField = 486;
  static constexpr int32_t kBlobField = 487;
  // The size of the path that opens an image blob.
  static constexpr int32_t kImagePathSize = 260;

  // An empty list of the layouts of the type in the database at dbPath (the handheld's device
  // opener takes its own database whatever the path).
  AP_PrintLayoutList(const NX_String& type, const NX_Path& dbPath);
  AP_PrintLayoutList(const AP_PrintLayoutList&) = delete;
  AP_PrintLayoutList& operator=(const AP_PrintLayoutList&) = delete;

  const NX_String& Type() const { return m_type; }
  const NX_Path& DbPath() const { return m_dbPath; }

  // Replaces the entries by the rows of the type, in the order of the Type index. The first
  // failure stops the walk; the entries read so far stay.
  bool Load(NX_Status& status);
  int32_t Count() const { return m_entries.GetCount(); }
  // The entry at an index in load order; null outside the list.
  AP_PrintLayoutEntry* EntryAt(int32_t index) const;

  // Finds the entry of that name and loads its layout into the document; no entry fails with
  // "Print layout not found for name = '%s'.". A load that fails leaves the document empty.
  bool FindByName(NX_Status& status, const char* name, Document& document);
  // Loads the entry's layout into the document, repaired (see above), writing a repaired blob
  // back first. An entry with RecId 0 loads nothing. An unknown RecId fails with
  // "PrintLayout not found for recid = '%d'"; a blob that is no serialised document fails
  // with the reader's text and leaves the document empty. The document reads as layouts do
  // (NX_XmlRepeatedAttribute::kFirstValue).
  bool LoadLayout(const AP_PrintLayoutEntry& entry, NX_Status& status, Document& document);

#ifndef NX_BUILD_PDA
  // The administration program's additions: its layout editor adds entries before it saves
  // them, and deletes layouts.

  // Appends an entry and takes it over.
  void Add(AP_PrintLayoutEntry* entry);
  // The entry of that name, or null.
  AP_PrintLayoutEntry* FindByName(const char* name) const;
  // Deletes the layout of that name: its row, then its entry. An entry that is not stored yet
  // (RecId 0) is only taken off the list. The last stored layout of the type stays: deleting
  // it fails with "Cannot delete! Must have at least 1 layout."; an unknown name fails with
  // "Layout not found !".
  bool DeleteLayout(NX_Status& status, const char* name);
#endif

 private:
  int32_t IndexOfName(const char* name) const;

  NX_String m_type;
  NX_Path m_dbPath;
  NX_OwningPtrArray<AP_PrintLayoutEntry> m_entries;
};

// Repairs a layout blob of the type in place (see above); answers whether a byte changed.
bool AP_RepairLayoutBlob(const NX_String& type, uint8_t* bytes, int32_t length);
