// The database check: walks, findings and report lines.
#include "NX_Common_V1/NX_DbCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <memory>
#include <unordered_map>

#include "NX_Common_V1/NX_RecordCodec.h"
#include "NX_Common_V1/NX_RecordCsv.h"
#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"

namespace {

// Card fields of the receive-payment table: the card number and its expiry date.
constexpr int32_t kCardNumberField = 8917;
constexpr int32_t kCardExpiryField = 8918;

// A table without a schema table gives an empty name, so report lines still print as "<>" instead
// of reading through a null pointer.
const char* NameOf(NX_DbTable& table) {
  return table.GetSchemaTable() ? table.GetSchemaTable()->GetName() : "";
}

// A null table counts as holding no card data. ReportRawBytes leans on this: once the answer is
// true, it may dereference the schema table without a test of its own.
bool HoldsCardData(const NX_SchemaTable* table) {
  return table &&
         (table->FindFieldById(kCardNumberField) || table->FindFieldById(kCardExpiryField));
}

// Works on a copy, so the caller's string keeps its full number. The length does not change.
NX_String MaskCardNumber(const NX_String& number) {
  std::string masked(number.c_str(), static_cast<size_t>(number.GetLength()));
  NX_MaskCardDigits(masked.data(), masked.size());
  return NX_String(masked.c_str(), static_cast<int32_t>(masked.size()));
}

// Writes two upper-case digits for each byte with a blank between bytes: 0x0A, 0xFF becomes "0A
// FF". A length of 0 gives an empty string.
NX_String Hex(const uint8_t* bytes, int32_t length) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(static_cast<size_t>(length) * 3);
  for (int32_t i = 0; i < length; ++i) {
    if (i > 0) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return NX_String(text.c_str(), static_cast<int32_t>(text.size()));
}

}  // namespace

// Walks from the end, so the digits that stay are the last four. Everything else, separators
// included, becomes '*': "1234-5678" ends as "*****5678", and "12-34" as "12*34". The text is
// changed in place and keeps its length.
void NX_MaskCardDigits(char* text, size_t length) {
  int32_t digitsKept = 0;
  for (size_t i = length; i-- > 0;) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (digit && digitsKept < 4) {
      ++digitsKept;
    } else {
      text[i] = '*';
    }
  }
}

bool NX_IsCardField(int32_t fieldId) {
  return fieldId == kCardNumberField || fieldId == kCardExpiryField;
}

// The text counterpart of NX_DbMaskCardData. The expiry date becomes an empty string here, while
// the record version stores 0 in the field.
NX_String NX_MaskedCardText(int32_t fieldId, const NX_String& text) {
  if (fieldId == kCardNumberField) return MaskCardNumber(text);
  if (fieldId == kCardExpiryField) return NX_String();
  return text;
}

// Changes the record itself, so it must be given a record of the caller's own and not one that
// others still read. The result tells whether a card field was met, whatever its value was.
bool NX_DbMaskCardData(NX_Record& record) {
  bool masked = false;
  for (NX_FieldValue* value = record.GetFirstField(); value; value = value->GetNext()) {
    // A value without a definition gets id -1, which matches neither card field, so it is left
    // alone.
    const int32_t id = value->Definition() ? value->Definition()->GetId() : -1;
    if (id == kCardNumberField) {
      value->SetString(MaskCardNumber(value->Text()));
      masked = true;
    } else if (id == kCardExpiryField) {
      value->SetI32(0);
      masked = true;
    }
  }
  return masked;
}

NX_DbCheck::~NX_DbCheck() {
  m_report.Close();
}

// ---- report lines ----

void NX_DbCheck::ReportV(bool error, const char* format, va_list args) {
  // The first vsnprintf only measures, and it uses up the list it is given. It therefore gets a
  // copy, and args stays fresh for the second call that writes the text.
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return;
  // 10 is the length of "**Error** " without its terminator. An error text of "abc" needs 10 + 3 +
  // 1 = 14 bytes, and Write is given 13, as the terminator is not part of the line.
  const size_t prefix = error ? 10 : 0;
  std::vector<char> line(prefix + static_cast<size_t>(length) + 1);
  if (error) std::memcpy(line.data(), "**Error** ", prefix);
  std::vsnprintf(line.data() + prefix, static_cast<size_t>(length) + 1, format, args);
  // This is where an error line is counted, so a finding has to go through ReportError to show up
  // in m_errorCount.
  if (error) ++m_errorCount;
  Write(line.data(), static_cast<int32_t>(prefix) + length);
}

void NX_DbCheck::ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportV(true, format, args);
  va_end(args);
}

void NX_DbCheck::Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportV(false, format, args);
  va_end(args);
}

// Does nothing while no report file is open. The status of the writes is dropped on purpose of the
// walk: a report that cannot be written does not fail the check. Each line gets its own line end
// and is flushed at once.
void NX_DbCheck::WriteReport(const char* bytes, int32_t length) {
  if (!m_report.IsOpen()) return;
  NX_Status ignored;
  m_report.Write(ignored, bytes, length);
  m_report.Write(ignored, "\r\n", 2);
  m_report.Flush();
}

// Turns a failed status into one counted error line and returns false; a good status writes
// nothing. The description goes in as an argument to "%s", so a percent sign in it is not taken as
// a format.
bool NX_DbCheck::ReportStatus(NX_Status& status) {
  if (status.IsGood()) return true;
  ReportError("%s", status.Description().c_str());
  return false;
}

// The index id is looked up as a field id of the index's table. If the table, its schema or the
// field is not found, the name stays empty, as in "[id=12 name=]".
void NX_DbCheck::IndexText(NX_String& text, NX_DbIndex& index) {
  NX_SchemaTable* schemaTable = index.GetTable() ? index.GetTable()->GetSchemaTable() : nullptr;
  NX_SchemaField* field = schemaTable ? schemaTable->FindFieldById(index.GetId()) : nullptr;
  text.Format("[id=%ld name=%s]", static_cast<long>(index.GetId()), field ? field->GetName() : "");
}

void NX_DbCheck::RecordDetail(NX_String& text, NX_Status& status, NX_DbTable& table,
                              int32_t slotId) {
  // Emptied first, so that a failed read or a table without a schema leaves an empty detail and
  // not the text of an earlier call.
  text.Empty();
  NX_Record record(&table);
  if (!table.Read(status, slotId, record) || !table.GetSchemaTable()) return;
  // Masking has to come before the CSV text is made, since that text goes to the report as it is.
  // The record is local to this method, so the records kept by ReadRecord are not altered.
  NX_DbMaskCardData(record);
  NX_Buffer line;
  const int32_t length = CsvFromRecord(*table.GetSchemaTable(), record, ',', line);
  text = NX_String(line.Chars(), length);
}

// Follows an error line to show the record it speaks of. The line is written even when the detail
// is empty, and the read works on the caller's status, so a failure there can end the caller's
// walk.
void NX_DbCheck::ReportRecordDetail(NX_Status& status, NX_DbTable& table, int32_t slotId) {
  NX_String detail;
  RecordDetail(detail, status, table, slotId);
  Report("<%s> SlotId(%ld) Record detail [%s]", NameOf(table), static_cast<long>(slotId),
         detail.c_str());
}

void NX_DbCheck::ReportRawBytes(NX_DbTable& table, const NX_DbRecordSlot& slot) {
  const uint8_t* bytes = slot.Data();
  // A negative data length is taken as 0, because the length is cast to size_t below and would
  // otherwise become a huge number.
  const int32_t length = slot.DataLength() > 0 ? slot.DataLength() : 0;
  const NX_SchemaTable* schemaTable = table.GetSchemaTable();
  if (!HoldsCardData(schemaTable)) {
    Report("%s", Hex(bytes, length).c_str());
    return;
  }
  // A table with card data: the bytes are shown as the record they hold with its card data
  // hidden; bytes that do not make a record are shown with every digit hidden.
  NX_Record record(&table);
  NX_ByteReader in(bytes, static_cast<size_t>(length));
  if (RecordDeserialize(*schemaTable, record, in)) {
    NX_DbMaskCardData(record);
    // The size is asked for after the masking, so the buffer fits the record as it now stands. The
    // bytes reported are this new serialization and not the slot's own bytes.
    std::vector<uint8_t> masked(static_cast<size_t>(RecordSerializedSize(*schemaTable, record)));
    NX_ByteWriter out(masked.data(), masked.size());
    RecordSerialize(*schemaTable, record, out);
    Report("%s", Hex(masked.data(), static_cast<int32_t>(masked.size())).c_str());
    return;
  }
  std::vector<uint8_t> hidden(bytes, bytes + length);
  // Bytes are replaced one for one, so every other byte stays at its place in the dump. A hidden
  // digit shows as 2A, the ASCII code of '*'.
  for (uint8_t& byte : hidden) {
    if (byte >= '0' && byte <= '9') byte = '*';
  }
  Report("%s", Hex(hidden.data(), length).c_str());
}

// ---- walks ----

bool NX_DbCheck::CheckDatabase(NX_Status& status, NX_Schema& schema, NX_TableCreate& reference) {
  // The class is tested before each static_cast to NX_DbDbTableCreate. Any other kind of create
  // reference skips both file checks and only has its tables walked.
  if (reference.IsA(NX_DbDbTableCreate::ClassName())) {
    const NX_Path& path = static_cast<const NX_DbDbTableCreate&>(reference).GetPath();
    Report("  ");
    Report("Checking Database File '%s'", path.CStr());
    // An empty file ends the check before any table is opened. The finding is counted as an error,
    // but the result still follows the status, so true here does not mean that nothing was found.
    if (!CheckFileSize(status, path)) return status.IsGood();
  }
  // Its destructor resets both members on every way out, including the early return in the loop.
  // It runs after CheckEndOfFile, so the database noted by CheckTable is still set while the
  // file's end is looked at.
  struct Holding {
    NX_DbCheck& check;
    ~Holding() {
      check.m_holding = false;
      check.m_database = nullptr;
    }
  } holding{*this};
  m_holding = true;
  for (NX_SchemaTable* table = schema.GetFirstTable(); table; table = table->GetNext()) {
    // One create reference serves all tables, so it must be pointed at the table before CheckTable
    // opens it. It is left pointing at the last table walked.
    reference.SetSchemaTable(table);
    CheckTable(status, *table, reference);
    // The result of CheckTable is not looked at: only a failed status stops the walk, while
    // findings let it go on to the next table.
    if (status.Failed()) return false;
  }
  if (reference.IsA(NX_DbDbTableCreate::ClassName())) {
    CheckEndOfFile(status, static_cast<const NX_DbDbTableCreate&>(reference).GetPath());
  }
  return status.IsGood();
}

// Returns false with a counted error only for an existing plain file of length 0. In all other
// cases, a failed inspection among them, the answer is that of the status passed in.
bool NX_DbCheck::CheckFileSize(NX_Status& status, const NX_Path& path) {
  plat::EntryKind kind = plat::EntryKind::kNone;
  int64_t size = 0;
  if (plat::InspectEntry(path.CStr(), kNX_PathSpace, kind, size) != plat::kErrorSuccess ||
      kind != plat::EntryKind::kFile || size != 0) {
    return status.IsGood();  // the open tells what else is wrong
  }
  ReportError("'%s' is an empty database file: it was never completed.", path.CStr());
  return false;
}

void NX_DbCheck::CheckEndOfFile(NX_Status& status, const NX_Path& path) {
  // A database that is already open under this path is used first; a shared open is tried only
  // when there is none. If neither gives one, or the extent cannot be read, no finding is made.
  NX_Ptr<NX_DbFile> db = FindOpenDatabase(path);
  if (!db) db = OpenSharedDatabase(status, path, false);
  NX_DbFile::Extent extent;
  if (!db || !db->GetExtent(status, extent)) return;
  // The comparison is made in 64 bits. With an end of file of 4096 and slots in use up to 3500, a
  // length of 5000 is reported as too long and 3000 as cut short, while 3800 gives no finding.
  if (extent.length > int64_t{extent.endOfFile}) {
    ReportError("'%s' is %lld bytes long, longer than its end of file %lu: the bytes after it are "
                "no part of the database.",
                path.CStr(), static_cast<long long>(extent.length),
                static_cast<unsigned long>(extent.endOfFile));
  } else if (extent.length < int64_t{extent.endInUse}) {
    ReportError("'%s' is %lld bytes long and was cut short: its slots in use end at %lu.",
                path.CStr(), static_cast<long long>(extent.length),
                static_cast<unsigned long>(extent.endInUse));
  }
}

bool NX_DbCheck::CheckTable(NX_Status& status, NX_SchemaTable& schemaTable,
                            NX_TableCreate& reference) {
  const char* name = schemaTable.GetName();
  Report("<%s>", name);
  // The table is opened as every open does, so a missing file (with a create reference) and a
  // missing table are created here, and reported empty.
  NX_Ptr<NX_DbTable> table;
  // Let go as a record set lets its table go, so that its database may keep it.
  struct LetGo {
    NX_Ptr<NX_DbTable>& table;
    ~LetGo() { NX_DbTable::LetGo(table); }
  } letGo{table};
  {
    NX_PtrArray& openTables = NX_DbTable::OpenTableList();
    // The list of open tables stays locked while the opener runs, and the block ends the lock
    // before the checks start. A schema table without an opener of its own is opened by
    // NX_DbFileTableOpen.
    NX_AutoLock lock(openTables.GetLock());
    NX_TableOpener opener = schemaTable.GetOpener();
    table = opener ? opener(status, reference) : NX_DbFileTableOpen(status, reference);
  }
  if (!table || status.Failed()) return false;
  // Only done during CheckDatabase, whose Holding object clears the member again. A table that is
  // not a file table leaves m_database as it was.
  if (NX_DbFileTable* fileTable = m_holding ? table->AsFileTable() : nullptr) {
    m_database = fileTable->Database();
  }

  // RecordCount counts every slot, index rows included, so the records are the difference: 5 slots
  // with 2 index rows are 3 records. The index checks below use the same sum.
  const int32_t rows = table->IndexRowCount();
  const int32_t slots = table->RecordCount(status);
  if (status.Failed()) return false;
  NX_String label = NX_String("<") + name + "> ";
  // Fills the label up to 30 characters so that the counts line up: "<Order> " has 8 and gets 22
  // dashes. Longer labels are not cut.
  if (label.GetLength() < 30) label.AppendChars('-', 30 - label.GetLength());
  Report("%s IndexRows(%ld), Records(%ld).", label.c_str(), static_cast<long>(rows),
         static_cast<long>(slots - rows));

  BeforeTable(status, schemaTable, *table);
  if (status.IsGood()) CheckOffsetColl(status, *table);
  if (status.IsGood()) CheckSlots(status, *table);
  {
    // The records the index checks read are read once for all the table's indexes: the table
    // does not change while it is checked.
    struct Keeping {
      NX_DbCheck& check;
      NX_DbTable& table;
      ~Keeping() {
        // Their values serve the table's next record set (or the next check's reads).
        for (auto& kept : check.m_records) table.KeepSpareValues(*kept.second);
        check.m_records.clear();
        check.m_recordsOf = nullptr;
      }
    } keeping{*this, *table};
    // Switches on the record cache of ReadRecord for this table. Keeping was set up just before,
    // so the cache is emptied and switched off before the table is let go.
    m_recordsOf = table.Get();
    if (status.IsGood()) CheckIndexes(status, schemaTable, *table);
  }
  if (status.IsGood()) AfterTable(status, schemaTable, *table);
  return status.IsGood();
}

// Slot ids must rise strictly from position to position. For 1, 2, 2, 5, 4 the second 2 is
// reported as duplicated and the 4 as out of sequence.
void NX_DbCheck::CheckOffsetColl(NX_Status& status, NX_DbTable& table) {
  const char* name = NameOf(table);
  const int32_t slots = table.RecordCount(status);
  // Starting from 0 means that the first slot id has to be 1 or more to pass.
  int32_t previous = 0;
  for (int32_t position = 0; position < slots && status.IsGood(); ++position) {
    const int32_t slotId = table.SlotIdAt(status, position);
    if (status.Failed()) return;
    if (slotId == previous) {
      ReportError("<%s> SlotId(%ld) at Offset(%ld) is duplicated in table offset coll.", name,
                  static_cast<long>(slotId), static_cast<long>(position));
      ReportRecordDetail(status, table, slotId);
    } else if (slotId < previous) {
      ReportError("<%s> SlotId(%ld) at Offset(%ld) is out of sequence in table offset coll.", name,
                  static_cast<long>(slotId), static_cast<long>(position));
      ReportRecordDetail(status, table, slotId);
    }
    // Taken over even after an error, so one stray id does not mark all that follow: in 1, 9, 3, 4
    // only the 3 is reported.
    previous = slotId;
  }
}

// Compares each pair of the offset collection with the slot found at its file offset. Tables that
// are not file tables, or have no table slot, have nothing to compare and are passed over.
void NX_DbCheck::CheckSlots(NX_Status& status, NX_DbTable& table) {
  NX_DbFileTable* fileTable = table.AsFileTable();
  NX_DbTableSlot* tableSlot = fileTable ? fileTable->TableSlot() : nullptr;
  if (!tableSlot) return;
  NX_Ptr<NX_DbFile> db(fileTable->Database());
  const char* name = NameOf(table);
  // One slot object takes each slot's read in turn (its room for the bytes with it): every
  // read sets all of what the checks below look at.
  NX_Ptr<NX_DbRecordSlot> slot(new NX_DbRecordSlot(NX_DB_NO_OFFSET));
  for (int32_t position = 0; position < tableSlot->SlotCount(); ++position) {
    const NX_DbSlotPair pair = tableSlot->OffsetColl()->PairAt(position);
    slot->SetOffset(pair.offset);
    // Each read has a status of its own, so a slot that cannot be read becomes a finding and the
    // walk goes on with the next one.
    NX_Status read;
    if (!db->SlotReadUncached(read, slot.Get())) {
      ReportError("<%s> SlotRead() of SlotId(%ld) at Offset(%ld) returned failed status.", name,
                  static_cast<long>(pair.key), static_cast<long>(position));
      Report("    StatusDesc [%s]", read.Description().c_str());
      continue;
    }
    // The slot carries its own id. If it differs from the pair's key, the offset leads to some
    // other record, and the raw bytes are reported to show which.
    if (slot->SlotId() != static_cast<int32_t>(pair.key)) {
      ReportError(
          "<%s> SlotRead() of SlotId(%ld) returned record with SlotId(%ld) - OffsetCollIdx(%ld) "
          "FileOffset(%ld).",
          name, static_cast<long>(pair.key), static_cast<long>(slot->SlotId()),
          static_cast<long>(position), static_cast<long>(pair.offset));
      ReportRawBytes(table, *slot);
    }
    // An offset that is in use must not be in the free list as well. This is tested even after an
    // id mismatch, so one slot can give both findings.
    if (db->IsFreeOffset(pair.offset)) {
      ReportError("<%s> SlotId(%ld) is also in free list - OffsetCollIdx(%ld) FileOffset(%ld).",
                  name, static_cast<long>(pair.key), static_cast<long>(position),
                  static_cast<long>(pair.offset));
      ReportRawBytes(table, *slot);
    }
  }
}

void NX_DbCheck::CheckIndexes(NX_Status& status, NX_SchemaTable& schemaTable, NX_DbTable& table) {
  NX_DbIndexColl& indexes = table.Indexes();
  for (int32_t i = 0; i < indexes.Count() && status.IsGood(); ++i) {
    NX_DbIndex& index = *indexes.GetAt(i);
    // The class test comes first, so an NX_DbIndexInt32 gets its two-row check whatever IsDirect
    // says. Direct indexes hold slot ids; the rest hold offsets, which are checked for order and
    // range only.
    if (index.IsA("NX_DbIndexInt32")) {
      CheckIndexInt32(status, schemaTable, table, index);
    } else if (index.IsDirect()) {
      CheckIndexCounts(status, schemaTable, table, index);
    } else {
      CheckIndexOffsetStyle(status, schemaTable, table, index);
    }
  }
}

// Returns false both when the read fails and when the row is damaged. Damage is reported here and
// does not fail the status, so callers must go by the result and return without a report of their
// own.
bool NX_DbCheck::ReadRow(NX_Status& status, NX_DbTable& table, NX_DbIndex& index, int32_t position,
                         std::vector<uint32_t>& entries) {
  NX_Ptr<NX_DbIndexRow> row = table.NewIndexRow();
  if (!table.IndexRowRead(status, position, *row)) return false;
  // A row read as bytes is looked at where it is; one an index keeps in chunks is copied out,
  // so that the index keeps its chunks.
  const NX_DbRecordSlot* slot = row->Slot();
  // The view below only points at the bytes, so the copy is declared out here to live as long as
  // the view does.
  std::vector<uint8_t> copy;
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  if (slot && !slot->Content()) {
    bytes = slot->Data();
    length = slot->DataLength();
  } else {
    copy = row->CopyBytes();
    bytes = copy.data();
    length = static_cast<int32_t>(copy.size());
  }
  NX_DbIndexRowView view{bytes, length, table.HostByteOrder()};
  // Must come before Count is used: a damaged count would otherwise set the size of entries and
  // the range of the loop.
  if (!view.IsValid()) {
    NX_String text;
    IndexText(text, index);
    ReportError(
        "<%s> Index %s row at IndexRecordIdx(%ld) is damaged: Count(%ld) Capacity(%ld) "
        "Bytes(%ld).",
        NameOf(table), text.c_str(), static_cast<long>(position), static_cast<long>(view.Count()),
        static_cast<long>(view.Capacity()), static_cast<long>(view.length));
    return false;
  }
  entries.resize(view.Count());
  for (uint32_t i = 0; i < view.Count(); ++i) entries[i] = view.Entry(static_cast<int32_t>(i));
  return true;
}

void NX_DbCheck::CheckIndexCounts(NX_Status& status, NX_SchemaTable& schemaTable, NX_DbTable& table,
                                  NX_DbIndex& index) {
  const char* name = NameOf(table);
  IndexName text(*this, index);
  const int32_t rows = table.IndexRowCount();
  const int32_t slots = table.RecordCount(status);
  const int32_t position = table.IndexRowPosition(&index);
  if (status.Failed()) return;
  if (position < 0 || position >= slots) {
    ReportError("<%s> Index %s is not in db. IndexRecordIdx(%ld) >= TableSlotCount(%ld).", name,
                text.c_str(), static_cast<long>(position), static_cast<long>(slots));
    return;
  }
  std::vector<uint32_t> entries;
  if (!ReadRow(status, table, index, position, entries)) return;
  const int32_t excluded = CheckIndexAgainstOffsetColl(status, table, index, entries);
  if (status.Failed()) return;
  const int32_t count = static_cast<int32_t>(entries.size());
  // Index rows, excluded records and entries must add up to all slots: 3 + 7 + 90 = 100. A missing
  // record and a duplicate entry cancel out in this sum, which is why the duplicates are looked
  // for separately.
  if (rows + excluded + count != slots) {
    ReportError(
        "<%s> Index %s IdxSlotCount(%ld) + Excluded(%ld) = (%ld) does not match "
        "RecordCount(%ld).",
        name, text.c_str(), static_cast<long>(count), static_cast<long>(excluded),
        static_cast<long>(excluded + count), static_cast<long>(slots - rows));
  }
  CheckIndexDuplicates(status, table, index, entries);
}

void NX_DbCheck::CheckIndexInt32(NX_Status& status, NX_SchemaTable& schemaTable, NX_DbTable& table,
                                 NX_DbIndex& index) {
  const char* name = NameOf(table);
  IndexName text(*this, index);
  const int32_t rows = table.IndexRowCount();
  const int32_t slots = table.RecordCount(status);
  const int32_t position = table.IndexRowPosition(&index);
  if (status.Failed()) return;
  // This index takes two rows in a row, the slot ids at position and the values at position + 1,
  // so the second one must exist too.
  if (position < 0 || position + 1 >= slots) {
    ReportError("<%s> Index %s is not in db. IndexRecIdx(%ld) >= TableSlotCount(%ld).", name,
                text.c_str(), static_cast<long>(position + 1), static_cast<long>(slots));
    return;
  }
  std::vector<uint32_t> ids;
  std::vector<uint32_t> values;
  if (!ReadRow(status, table, index, position, ids) ||
      !ReadRow(status, table, index, position + 1, values)) {
    return;
  }
  const int32_t ca = static_cast<int32_t>(ids.size());
  const int32_t cb = static_cast<int32_t>(values.size());
  if (ca != cb) {
    ReportError(
        "<%s> Index %s  of type IndexInt32 has rows missmatch. IdxOffsetCount(%ld) "
        "IdxValueCount(%ld).",
        name, text.c_str(), static_cast<long>(ca), static_cast<long>(cb));
  }
  // The value row is blamed only when the id row has the right count. If both are off, the message
  // about the offset count below covers it.
  if (rows + ca == slots && rows + cb != slots) {
    ReportError(
        "<%s> Index %s IdxRecordCount(%ld), ***of the value row***, does not match "
        "RecordCount(%ld).",
        name, text.c_str(), static_cast<long>(cb), static_cast<long>(slots - rows));
  }
  if (rows + ca != slots) {
    ReportError("<%s> Index %s IdxOffsetCount(%ld) does not match RecordCount(%ld).", name,
                text.c_str(), static_cast<long>(ca), static_cast<long>(slots - rows));
  }
  const int32_t excluded = CheckIndexAgainstOffsetColl(status, table, index, ids);
  if (status.Failed()) return;
  if (rows + excluded + ca != slots) {
    ReportError(
        "<%s> Index %s IdxRecordCount(%ld) + Excluded(%ld) = (%ld) does not match "
        "RecordCount(%ld).",
        name, text.c_str(), static_cast<long>(ca), static_cast<long>(excluded),
        static_cast<long>(excluded + ca), static_cast<long>(slots - rows));
  }
  CheckIndexDuplicates(status, table, index, ids);
  if (status.Failed()) return;
  int32_t previous = INT32_MIN;
  for (int32_t i = 0; i < cb; ++i) {
    // Entries are stored unsigned but compared as signed numbers: 0xFFFFFFFF is -1 and belongs
    // before 0.
    const int32_t value = static_cast<int32_t>(values[static_cast<size_t>(i)]);
    if (value < previous) {
      ReportError("<%s> Index %s IndexInt32 Value(%ld) at location %ld is out of sequence.", name,
                  text.c_str(), static_cast<long>(value), static_cast<long>(i));
    } else if (value == previous && position == 0) {
      ReportError("<%s> Index %s IndexInt32 Value(%ld) is duplicated at location %ld.", name,
                  text.c_str(), static_cast<long>(value), static_cast<long>(i));
    }
    previous = value;
  }
}

void NX_DbCheck::CheckIndexOffsetStyle(NX_Status& status, NX_SchemaTable& schemaTable,
                                       NX_DbTable& table, NX_DbIndex& index) {
  const char* name = NameOf(table);
  IndexName text(*this, index);
  const int32_t rows = table.IndexRowCount();
  const int32_t slots = table.RecordCount(status);
  const int32_t position = table.IndexRowPosition(&index);
  if (status.Failed()) return;
  if (position < 0 || position >= slots) {
    ReportError("<%s> Index %s is not in db. IndexRecordIdx(%ld) >= TableSlotCount(%ld).", name,
                text.c_str(), static_cast<long>(position), static_cast<long>(slots));
    return;
  }
  std::vector<uint32_t> entries;
  if (!ReadRow(status, table, index, position, entries)) return;
  // Starts at -1 because 0 is a valid first offset. The entries must then rise strictly: in 0, 2,
  // 2, 1 location 2 is a duplicate and location 3 is out of sequence.
  int32_t previous = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const int32_t entry = static_cast<int32_t>(entries[i]);
    if (entry < previous) {
      ReportError(
          "<%s> Index %s with offset style has IdxOffsetValue(%ld) out of sequence at "
          "location %ld.",
          name, text.c_str(), static_cast<long>(entry), static_cast<long>(i));
    } else if (entry == previous) {
      ReportError(
          "<%s> Index %s with offset style has IdxOffsetValue(%ld) duplicated at location "
          "%ld.",
          name, text.c_str(), static_cast<long>(entry), static_cast<long>(i));
    }
    previous = entry;
  }
  // previous now holds the last entry, which is the largest one when the row is in order, so a
  // single comparison covers the row.
  if (!entries.empty() && previous > slots - rows) {
    ReportError(
        "<%s> Index %s with offset style, has offset values that exceed the count in the "
        "source index.",
        name, text.c_str());
  }
}

// Checks both ways: every id in the row must be in the offset collection, and every record must be
// in the row unless the index leaves it out. Returns the number of records left out, which callers
// need for their sums; they must test the status first, as a failure gives 0 or a partial count.
int32_t NX_DbCheck::CheckIndexAgainstOffsetColl(NX_Status& status, NX_DbTable& table,
                                                NX_DbIndex& index,
                                                const std::vector<uint32_t>& row) {
  const char* name = NameOf(table);
  IndexName text(*this, index);
  for (uint32_t slotId : row) {
    const int32_t position = table.PositionOfSlotId(status, static_cast<int32_t>(slotId));
    if (status.Failed()) return 0;
    if (position < 0) {
      ReportError("<%s> Index %s SlotId(%ld) is in index but not in offset coll.", name,
                  text.c_str(), static_cast<long>(slotId));
    }
  }
  // A sorted copy allows a binary search for each record. The row itself keeps its order, which
  // the callers still need to report locations.
  std::vector<uint32_t> inRow(row);
  std::sort(inRow.begin(), inRow.end());
  const int32_t rows = table.IndexRowCount();
  const int32_t slots = table.RecordCount(status);
  int32_t excluded = 0;
  // Starts behind the index rows, which hold the first positions and are not records.
  for (int32_t position = rows; position < slots && status.IsGood(); ++position) {
    const int32_t slotId = table.SlotIdAt(status, position);
    if (status.Failed() ||
        std::binary_search(inRow.begin(), inRow.end(), static_cast<uint32_t>(slotId))) {
      continue;
    }
    std::unique_ptr<NX_Record> own;
    NX_Record* record = ReadRecord(status, table, slotId, own);
    if (!record) break;
    // A record missing from the row is an error only if the index would include it. With ids 11,
    // 12, 13 and a row of 13, 11, record 12 is either counted as excluded or reported.
    if (!index.Includes(*record)) {
      ++excluded;
      continue;
    }
    ReportError("<%s> Index %s SlotId(%ld) is at OffsetCollIdx(%ld) but not in index.", name,
                text.c_str(), static_cast<long>(slotId), static_cast<long>(position));
    ReportRecordDetail(status, table, slotId);
  }
  return excluded;
}

// The record returned belongs to m_records when the table's records are being kept, and otherwise
// to own. The caller must therefore keep own alive while it uses the pointer, and must not delete
// it. Null means the read failed, and nothing is kept then.
NX_Record* NX_DbCheck::ReadRecord(NX_Status& status, NX_DbTable& table, int32_t slotId,
                                  std::unique_ptr<NX_Record>& own) {
  const bool kept = m_recordsOf == &table;
  if (kept) {
    auto found = m_records.find(slotId);
    if (found != m_records.end()) return found->second.get();
  }
  own = std::make_unique<NX_Record>(&table);
  table.TakeSpareValues(*own);
  if (!table.Read(status, slotId, *own)) return nullptr;
  if (!kept) return own.get();
  // Moving the owner leaves the record where it is, so the pointer stays good as the map grows,
  // until CheckTable clears the map after the index checks.
  return (m_records[slotId] = std::move(own)).get();
}

void NX_DbCheck::CheckIndexDuplicates(NX_Status& status, NX_DbTable& table, NX_DbIndex& index,
                                      const std::vector<uint32_t>& row) {
  const char* name = NameOf(table);
  IndexName text(*this, index);
  // Every pair i < j with the same slot id, in the order of i, then j.
  std::map<uint32_t, std::vector<size_t>> places;
  // Locations are added in rising order, so each list is sorted and the pairs come out in the
  // order wanted.
  for (size_t i = 0; i < row.size(); ++i) places[row[i]].push_back(i);
  for (size_t i = 0; i < row.size(); ++i) {
    const std::vector<size_t>& same = places[row[i]];
    for (size_t place : same) {
      // Skips the entry itself and pairs already reported from their first half. An id at
      // locations 1, 4 and 6 gives (1, 4), (1, 6) and (4, 6).
      if (place <= i) continue;
      ReportError("<%s> Index %s SlotId(%ld) is duplicated in index at locations (%ld) and (%ld).",
                  name, text.c_str(), static_cast<long>(row[i]), static_cast<long>(i),
                  static_cast<long>(place));
      ReportRecordDetail(status, table, static_cast<int32_t>(row[i]));
      if (status.Failed()) return;
    }
  }
}
