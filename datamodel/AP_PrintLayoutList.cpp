// The print layouts of one type, and the repairs of old layout blobs.
#include "datamodel/AP_PrintLayoutList.h"

#include <cstring>

#include "NX_Common_V1/NX_Filter.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"

namespace {

// The schema whose PrintInfo table this build's database holds.
const NX_Schema& LayoutSchema() {
#ifdef NX_BUILD_PDA
  return PdaSchema;
#else
  return SvrSchema;
#endif
}

// A row without a value for the field gives an empty string, so callers need no null check.
NX_String TextOf(NX_Recordset& set, int32_t fieldId) {
  const NX_FieldValue* value = set.FieldById(fieldId);
  return value ? value->Text() : NX_String();
}

// Overwrites every occurrence of the pattern by the replacement of the same length.
bool ReplaceAll(uint8_t* bytes, int32_t length, const char* pattern, const char* replacement) {
  const auto size = static_cast<int32_t>(std::strlen(pattern));
  bool changed = false;
  // The bound keeps the compare inside the buffer: with 12 bytes and a pattern of 10, the last
  // position tried is 2, and a buffer shorter than the pattern is never read. After a match the
  // scan continues behind the replacement.
  for (int32_t at = 0; at + size <= length;) {
    if (std::memcmp(bytes + at, pattern, static_cast<size_t>(size)) == 0) {
      std::memcpy(bytes + at, replacement, static_cast<size_t>(size));
      changed = true;
      at += size;
    } else {
      ++at;
    }
  }
  return changed;
}

}  // namespace

bool AP_RepairLayoutBlob(const NX_String& type, uint8_t* bytes, int32_t length) {
  bool changed = false;
  // The quotes are replaced byte by byte, wherever they stand in the serialised form. A length of
  // 0 touches nothing, so an empty buffer is accepted.
  for (int32_t at = 0; at < length; ++at) {
    if (bytes[at] == 0x93 || bytes[at] == 0x94) {
      bytes[at] = 0x22;
      changed = true;
    }
  }
  // Both replacements keep the ten bytes of "CreditMemo", so the serialised form stays valid.
  if (type == "InvoicePrintLayout") {
    // ReplaceAll stands on the left of the || so that it runs even when a quote was already
    // replaced; the other way round, the short circuit would skip it and leave "CreditMemo" in the
    // blob.
    changed = ReplaceAll(bytes, length, "CreditMemo", "   Invoice") || changed;
  } else if (type == "EstimatePrintLayout") {
    changed = ReplaceAll(bytes, length, "CreditMemo", "  Estimate") || changed;
  }
  return changed;
}

AP_PrintLayoutList::AP_PrintLayoutList(const NX_String& type, const NX_Path& dbPath)
    : m_type(type), m_dbPath(dbPath) {}

bool AP_PrintLayoutList::Load(NX_Status& status) {
  // Emptied before anything can fail, so after a failed load the list never shows entries of an
  // earlier one.
  m_entries.RemoveAll();
  NX_SchemaTable* table = RS_SchemaTableForId(status, LayoutSchema(), kPrintInfoTable);
  if (!table) return false;
  NX_FieldValue* condition = NX_Record::NewValue(table->FindFieldById(kTypeField));
  condition->SetString(m_type);
  NX_Recordset set(new NX_Filter(table, new NX_FilterWhereExact(condition), kTypeField));
  NX_DbDbTableCreate reference(m_dbPath, true);
  if (!set.Open(status, reference)) {
    // Open can return false with a good status. A text is set only then, so that a more exact
    // failure already in the status is kept.
    if (status.IsGood()) {
      status.SetDescriptionF("Unable to open the print layouts of type '%s'.", m_type.c_str());
    }
    return false;
  }
  // An empty set stands before its first record.
  for (; status.IsGood() && !set.IsBOF() && !set.IsEOF(); set.MoveNext(status)) {
    auto* entry = new AP_PrintLayoutEntry;
    const NX_FieldValue* recId = set.FieldById(kRecIdField);
    // A row without a RecId value becomes 0, which LoadLayout treats as a layout that is not
    // stored.
    entry->recId = recId ? recId->GetI32() : 0;
    entry->type = TextOf(set, kTypeField);
    entry->name = TextOf(set, kNameField);
    m_entries.Add(entry);
  }
  return status.IsGood();
}

AP_PrintLayoutEntry* AP_PrintLayoutList::EntryAt(int32_t index) const {
  if (index < 0 || index >= m_entries.GetCount()) return nullptr;
  return m_entries.GetAt(index);
}

// Searches in list order, so of several entries with the same name the first one wins; -1 means no
// match.
int32_t AP_PrintLayoutList::IndexOfName(const char* name) const {
  for (int32_t i = 0; i < m_entries.GetCount(); ++i) {
    if (std::strcmp(m_entries.GetAt(i)->name.c_str(), name) == 0) return i;
  }
  return -1;
}

bool AP_PrintLayoutList::FindByName(NX_Status& status, const char* name, Document& document) {
  const int32_t index = IndexOfName(name);
  if (index < 0) {
    document.SetRoot(nullptr);
    status.SetDescriptionF("Print layout not found for name = '%s'.", name);
    return false;
  }
  return LoadLayout(*m_entries.GetAt(index), status, document);
}

bool AP_PrintLayoutList::LoadLayout(const AP_PrintLayoutEntry& entry, NX_Status& status,
                                    Document& document) {
  // Returns before the document is cleared: for an entry that is not stored yet, the document
  // keeps what it held.
  if (entry.recId == 0) return status.IsGood();
  document.SetRoot(nullptr);
  NX_SchemaTable* table = RS_SchemaTableForId(status, LayoutSchema(), kPrintInfoTable);
  NX_Ptr<NX_Recordset> set = table ? RS_RsForTable(status, m_dbPath, table, kRecIdField) : nullptr;
  if (!set) return false;
  if (!set->FindRecId(status, entry.recId)) {
    if (status.IsGood()) {
      status.SetDescriptionF("PrintLayout not found for recid = '%d'",
                             static_cast<int>(entry.recId));
    }
    return false;
  }
  NX_FieldValue* blob = set->FieldById(kBlobField);
  NX_Buffer bytes;
  // A missing or empty blob is no failure here: the buffer stays empty and the reader below
  // decides about it.
  if (blob && blob->BlobLength() > 0 && !bytes.Put(0, blob->BlobBytes(), blob->BlobLength())) {
    status.SetDescription("Not enough memory to load the print layout.");
    return false;
  }
  if (AP_RepairLayoutBlob(entry.type, bytes.Data(), bytes.Length())) {
    // Reached only when a byte changed, so the buffer held data and blob cannot be null here. The
    // repaired bytes are stored before they are parsed, so they stay in the row even if the reader
    // then refuses them. A second load finds nothing left to replace and writes nothing.
    blob->SetBlob(bytes.Data(), bytes.Length());
    if (!set->Update(status)) {
      if (status.IsGood()) status.SetDescription("Unable to store the repaired print layout.");
      return false;
    }
  }
  // What the reader reports must be this blob's alone.
  if (&NX_Status::ThreadStatus() != &status) NX_Status::ThreadStatus().Reset();
  // Must be set before SerializeIn, as it governs how that call reads repeated attributes.
  document.SetRepeatedAttributes(NX_XmlRepeatedAttribute::kFirstValue);
  if (!document.SerializeIn(bytes.Data(), bytes.Length())) {
    // The reader reports through the thread's status, which is merged into the caller's; the
    // general text is used only when there was nothing to merge.
    if (!status.MergeThreadStatus()) {
      status.SetDescription("Expected 'Serialized_XmlDoc' in Document::SerializeIn().");
    }
    return false;
  }
  return true;
}
