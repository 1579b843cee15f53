// The engine's table over one Palm database.
#include <algorithm>
#include <climits>
#include <cstring>

#include "Conduit/NX_DbPalm.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_DbIndex.h"
#include "NX_Common_V1/NX_Log.h"
#include "platform/palm/syncmgr.h"

namespace {

// What a record read asks first; a larger record is read again at its size.
constexpr uint32_t kFirstReadSize = 2000;
// What the application-info block is read into first.
constexpr uint32_t kAppInfoReadSize = 1000;
// One handle serves reading and writing alike, so both are asked for at open. SYNC_MODE_SECRET
// asks for the records the user marked private as well.
constexpr uint8_t kOpenMode = SYNC_MODE_READ | SYNC_MODE_WRITE | SYNC_MODE_SECRET;

}  // namespace

// A schema table "Customer" gives "MRX_Customer". Open refuses names above 31 characters, so after
// the four of the prefix a schema table's name has room for 27.
NX_String NX_PalmDatabaseName(const NX_SchemaTable& schemaTable) {
  return NX_String("MRX_") + schemaTable.GetName();
}

NX_DbPalmConduit::~NX_DbPalmConduit() {
  Close();
}

// Failure texts need a name even before a schema table is set; until then the database name stands
// in.
const char* NX_DbPalmConduit::TableName() const {
  return GetSchemaTable() ? GetSchemaTable()->GetName() : m_name.c_str();
}

// Handle 0 means closed, which makes a second call harmless. The failure paths rely on that, since
// several of them close a database that is closed already.
void NX_DbPalmConduit::Close() {
  if (m_handle != 0) SyncCloseDB(m_handle);
  m_handle = 0;
}

// The failure paths end here, so a table whose status failed holds no open database. A status that
// was already bad on entry closes it too: after false, no further call on the old handle makes
// sense.
bool NX_DbPalmConduit::CheckStatus(NX_Status& status) {
  if (status.IsGood()) return true;
  Close();
  return false;
}

// Answers false once the description has failed the status, which lets callers write "result ==
// SYNC_OK || FailCall(...)". The cast through uint32_t keeps a negative result at eight
// hexadecimal digits: -1 prints as 0xffffffff even where long has 64 bits.
bool NX_DbPalmConduit::FailCall(NX_Status& status, const char* operation, int32_t result) {
  status.SetDescriptionF("%s(%s) - failed with result [0x%lx].", operation, TableName(),
                         static_cast<unsigned long>(static_cast<uint32_t>(result)));
  return CheckStatus(status);
}

bool NX_DbPalmConduit::FailDamaged(NX_Status& status, const char* detail) {
  status.SetDescriptionF("PDA database '%s' is damaged: %s.", m_name.c_str(), detail);
  return CheckStatus(status);
}

// 65535 bytes pass and 65536 fail. Callers ask before they hand bytes to SyncWriteRec, so an
// oversized record never reaches the device.
bool NX_DbPalmConduit::CheckLength(NX_Status& status, size_t length) {
  if (length <= 65535) return true;
  status.SetDescriptionF("Record of %u bytes is too large for the PDA database '%s'.",
                         static_cast<unsigned>(length), m_name.c_str());
  return CheckStatus(status);
}

// A closed table matches nothing. The class is checked before the cast, and only creator and name
// decide: the create flag and the schema table of the reference are not compared.
bool NX_DbPalmConduit::Matches(const NX_TableCreate& reference) {
  if (m_handle == 0 || !reference.IsA(NX_DbPalmTableCreate::ClassName())) return false;
  const auto& palm = static_cast<const NX_DbPalmTableCreate&>(reference);
  return palm.GetCreator() == m_creator && palm.GetName() == m_name;
}

// Three ways lead on from SyncOpenDB: an existing database has its block checked, a half-made one
// is deleted and then treated as missing, and a missing one is created when the flag allows it.
// Every way out goes through CheckStatus, so the handle stays open only with a good status.
bool NX_DbPalmConduit::Open(NX_Status& status, const NX_TableCreate& reference) {
  Close();
  if (!reference.IsA(NX_DbPalmTableCreate::ClassName())) {
    status.SetDescription("A Palm table can only be opened with a Palm database reference.");
    return CheckStatus(status);
  }
  const auto& palm = static_cast<const NX_DbPalmTableCreate&>(reference);
  // A schema table set earlier is kept; the reference only fills in a missing one.
  if (!GetSchemaTable()) SetSchemaTable(reference.GetSchemaTable());
  m_creator = palm.GetCreator();
  m_name = palm.GetName();
  // Palm database names take 32 bytes with the closing zero, hence 31 characters.
  if (m_name.IsEmpty() || m_name.GetLength() > 31) {
    status.SetDescriptionF("PDA database name '%s' is empty or longer than 31 characters.",
                           m_name.c_str());
    return CheckStatus(status);
  }
  uint8_t handle = 0;
  int32_t result = SyncOpenDB(m_name.c_str(), 0, &handle, kOpenMode);
  if (result == SYNC_OK) {
    m_handle = handle;
    bool halfMade = false;
    // Only an open with the create flag passes halfMade. Without it a database lacking its block
    // is an ordinary failure, and nothing is deleted.
    if (ReadRowRefs(status, reference.GetCreate() ? &halfMade : nullptr) || !halfMade) {
      return CheckStatus(status);
    }
    // A creation cut short: the database holds nothing of the salesperson's yet.
    LogPrintf("PDA database '%s' was left half-made by an earlier HotSync; it is made again.",
              m_name.c_str());
    // The database must be closed before it can be deleted. This also clears the handle, so the
    // creation below starts from a closed table.
    Close();
    result = SyncDeleteDB(m_name.c_str(), 0);
    if (result != SYNC_OK) {
      status.SetDescriptionF("SyncDeleteDB(%s) - failed with result [0x%lx].", m_name.c_str(),
                             static_cast<unsigned long>(static_cast<uint32_t>(result)));
      return CheckStatus(status);
    }
    // From here the database counts as missing, and the branch below creates it. The create flag
    // is certain to be set, since halfMade can only come back true with it.
    result = SYNCERR_NOT_FOUND;
  }
  if (result == SYNCERR_NOT_FOUND && reference.GetCreate()) {
    SyncCreateBlock create{m_creator, 0, 0, m_name.c_str(), 0, 0};
    const int32_t created = SyncCreateDB(&create, &handle);
    if (created == SYNC_OK) {
      // The handle is stored before CreateIndexRows, whose calls to the Sync Manager work through
      // m_handle.
      m_handle = handle;
      // The database counts only once whole: one whose second half failed goes again.
      if (!CreateIndexRows(status, true)) {
        Close();
        // The result is not looked at: the status already carries the failure that matters, and
        // CheckStatus below reports it.
        SyncDeleteDB(m_name.c_str(), 0);
      }
    } else {
      status.SetDescriptionF("SyncCreateDB(%s) - failed with result [0x%lx].", m_name.c_str(),
                             static_cast<unsigned long>(static_cast<uint32_t>(created)));
    }
  } else if (result == SYNCERR_NOT_FOUND) {
    status.SetDescriptionF(
        "Failed to open PDA database '%s'.  Open() called with (create == false).", m_name.c_str());
    status.SetCode(SYNCERR_NOT_FOUND);  // a caller may take a missing database for an empty one
  } else if (result == SYNCERR_TOO_MANY_OPEN_FILES) {
    status.SetDescriptionF(
        "SYNCERR_TOO_MANY_OPEN_FILES returned from ::SyncOpenDB(%s).\nOnly one db may be open at a "
        "time.",
        m_name.c_str());
  } else {
    status.SetDescriptionF("SyncOpenDB(%s) - failed with result [0x%lx].", m_name.c_str(),
                           static_cast<unsigned long>(static_cast<uint32_t>(result)));
  }
  return CheckStatus(status);
}

// On creation the rows come first, because the block lists their record ids and these exist only
// once the rows are written. If the rows fail, no block is written.
bool NX_DbPalmConduit::CreateIndexRows(NX_Status& status, bool created) {
  if (created) {
    return NX_DbTable::CreateIndexRows(status, true) && WriteRowRefs(status);
  }
  return ReadRowRefs(status, nullptr);
}

// Builds the block in little-endian words and turns all of them at the end. With 3 indexes the
// buffer holds 4 + 3 x 4 = 16 bytes, which is 4 words; the first becomes 3 and is stored as 00 00
// 00 03, followed by the three record ids.
bool NX_DbPalmConduit::WriteRowRefs(NX_Status& status) {
  NX_Buffer buffer(kAppInfoReadSize);
  const uint8_t placeholder[4] = {0, 0, 0, 0};
  // Holds the place of the count, which is known only after the indexes have appended their
  // references.
  buffer.Put(0, placeholder, 4);
  Indexes().WriteRowRefs(buffer);
  const int32_t words = buffer.Length() / 4;
  uint8_t* data = buffer.Data();
  PutU32LE(data, static_cast<uint32_t>(words - 1));
  for (int32_t i = 0; i < words; ++i) PutU32BE(data + 4 * i, GetU32LE(data + 4 * i));
  const int32_t result =
      SyncWriteDBAppInfoBlock(m_handle, data, static_cast<uint32_t>(buffer.Length()));
  return result == SYNC_OK || FailCall(status, "SyncWriteDBAppInfoBlock", result);
}

// The block is believed only when its size, its count and each id agree with the database. With 3
// index rows it must be 16 bytes long, begin with 3, and name the records at positions 0, 1 and 2
// in that order. The indexes learn their rows only after all checks have passed.
bool NX_DbPalmConduit::ReadRowRefs(NX_Status& status, bool* halfMade) {
  std::vector<uint8_t> block(kAppInfoReadSize);
  uint32_t size = 0;
  int32_t result = SyncReadDBAppInfoBlock(m_handle, block.data(), kAppInfoReadSize, &size);
  // The call reports the block's full size even when the buffer was too small, so a larger block
  // is read once more with enough room.
  if (result == SYNC_OK && size > kAppInfoReadSize) {
    block.resize(size);
    result = SyncReadDBAppInfoBlock(m_handle, block.data(), size, &size);
  }
  const bool noBlock = result == SYNCERR_NOT_FOUND || (result == SYNC_OK && size == 0);
  if (halfMade && noBlock && IsHalfMade(status)) {
    *halfMade = true;
    return false;
  }
  // IsHalfMade may have failed on a device call; that failure is reported instead of the missing
  // block.
  if (status.Failed()) return CheckStatus(status);
  if (result != SYNC_OK) return FailCall(status, "SyncReadDBAppInfoBlock", result);
  // Cuts the buffer to what was read, and never lets it grow beyond the bytes the call was given
  // room for.
  block.resize(std::min<size_t>(size, block.size()));
  const int32_t rows = IndexRowCount();
  if (block.size() != 4 + 4 * static_cast<size_t>(rows) ||
      GetU32BE(block.data()) != uint32_t(rows)) {
    char detail[128];
    std::snprintf(detail, sizeof detail,
                  "the application-info block of %zu bytes does not list its %ld index records",
                  block.size(), static_cast<long>(rows));
    return FailDamaged(status, detail);
  }
  uint16_t count = 0;
  result = SyncGetDBRecordCount(m_handle, &count);
  if (result != SYNC_OK) return FailCall(status, "SyncGetDBRecordCount", result);
  std::vector<uint8_t> refs(4 * static_cast<size_t>(rows));
  for (int32_t i = 0; i < rows; ++i) {
    const uint32_t id = GetU32BE(block.data() + 4 + 4 * i);
    // Each reference names the index record at its place.
    if (i >= count || SlotIdAt(status, i) != static_cast<int32_t>(id)) {
      if (status.Failed()) return false;
      return FailDamaged(status, "an index reference names no index record at its place");
    }
    // The indexes read little-endian words, while the block keeps them big-endian.
    PutU32LE(refs.data() + 4 * i, id);
  }
  NX_ByteReader in(refs.data(), refs.size());
  Indexes().ReadRowRefs(in);
  return true;
}

// False has two meanings, told apart by the status: good means the database is something else,
// failed means it could not be read. A database without any records counts as half-made, since the
// loop then finds nothing against it.
bool NX_DbPalmConduit::IsHalfMade(NX_Status& status) {
  constexpr size_t kEmptyRowSize =
      NX_DbIndexRowView::kHeaderSize + 4 * size_t{NX_DbIndexRowView::kInitialCapacity};
  uint16_t count = 0;
  const int32_t result = SyncGetDBRecordCount(m_handle, &count);
  if (result != SYNC_OK) return FailCall(status, "SyncGetDBRecordCount", result);
  // One record more than there are indexes may be a data record, and that must not be deleted.
  if (count > IndexRowCount()) return false;
  std::vector<uint8_t> bytes;
  for (int32_t position = 0; position < count; ++position) {
    // Made as the creation makes it: its size, and no entry counted yet.
    if (!ReadBytesAt(status, position, bytes, nullptr)) return false;
    // The word at offset 8 is the row's entry count. An empty row is 12 + 4 x 50 = 212 bytes.
    if (bytes.size() != kEmptyRowSize || GetU32BE(bytes.data() + 8) != 0) return false;
  }
  return true;
}

// Answers 0 on failure as well, so callers look at the status before they use the number.
int32_t NX_DbPalmConduit::RecordCount(NX_Status& status) {
  uint16_t count = 0;
  const int32_t result = SyncGetDBRecordCount(m_handle, &count);
  if (result != SYNC_OK) {
    FailCall(status, "SyncGetDBRecordCount", result);
    return 0;
  }
  return count;
}

// A record of 5000 bytes takes two calls: the first reports its size, the second reads it whole.
// The id and index are set only on success, and after a failure the contents of bytes mean
// nothing. The status is left to the caller, so the database stays open.
int32_t NX_DbPalmConduit::ReadBytes(bool byIndex, uint32_t key, std::vector<uint8_t>& bytes,
                                    uint32_t* id, uint32_t* index) {
  bytes.resize(kFirstReadSize);
  SyncRecordBlock block{
      m_handle, byIndex ? 0 : key, byIndex ? key : 0, 0, bytes.data(), kFirstReadSize, 0};
  int32_t result = byIndex ? SyncReadRecordByIndex(&block) : SyncReadRecordById(&block);
  if (result == SYNC_OK && block.returnedSize > kFirstReadSize) {
    bytes.resize(block.returnedSize);
    block.buffer = bytes.data();
    block.bufferSize = block.returnedSize;
    result = byIndex ? SyncReadRecordByIndex(&block) : SyncReadRecordById(&block);
  }
  if (result != SYNC_OK) return result;
  bytes.resize(std::min<size_t>(block.returnedSize, bytes.size()));
  if (id) *id = block.recordId;
  if (index) *index = block.index;
  return SYNC_OK;
}

bool NX_DbPalmConduit::DecodeRecord(NX_Status& status, const uint8_t* bytes, size_t length,
                                    uint32_t id, NX_Record& record) {
  if (length > INT32_MAX || !RecordFromBytes(record, bytes, static_cast<int32_t>(length))) {
    char detail[96];
    std::snprintf(detail, sizeof detail, "record %lu of table '%s' does not decode",
                  static_cast<unsigned long>(id), TableName());
    return FailDamaged(status, detail);
  }
  // The unique id is not taken from the body: the Palm record id plays that part.
  record.FieldByDef(NX_DbTable_UniqueId(), true)->SetU32(id);
  return true;
}

// A negative position is answered as not found without a call, since the cast would turn -1 into
// 4294967295.
bool NX_DbPalmConduit::ReadBytesAt(NX_Status& status, int32_t position, std::vector<uint8_t>& bytes,
                                   uint32_t* id) {
  const int32_t result = position < 0
                             ? SYNCERR_NOT_FOUND
                             : ReadBytes(true, static_cast<uint32_t>(position), bytes, id, nullptr);
  return result == SYNC_OK || FailCall(status, "SyncReadRecordByIndex", result);
}

bool NX_DbPalmConduit::ReadAt(NX_Status& status, int32_t position, NX_Record& record) {
  std::vector<uint8_t> bytes;
  uint32_t id = 0;
  return ReadBytesAt(status, position, bytes, &id) && DecodeRecord(status, bytes, id, record);
}

bool NX_DbPalmConduit::Read(NX_Status& status, int32_t slotId, NX_Record& record) {
  std::vector<uint8_t> bytes;
  const int32_t result = ReadBytes(false, static_cast<uint32_t>(slotId), bytes, nullptr, nullptr);
  if (result != SYNC_OK) return FailCall(status, "SyncReadRecordById", result);
  return DecodeRecord(status, bytes, static_cast<uint32_t>(slotId), record);
}

bool NX_DbPalmConduit::DeleteSlot(NX_Status& status, int32_t slotId) {
  SyncRecordBlock block{m_handle, static_cast<uint32_t>(slotId), 0, 0, nullptr, 0, 0};
  const int32_t result = SyncDeleteRec(&block);
  return result == SYNC_OK || FailCall(status, "SyncDeleteRec", result);
}

// Reads without a buffer, because only the record id is wanted. The -1 comes with a failed status
// and a closed database.
int32_t NX_DbPalmConduit::SlotIdAt(NX_Status& status, int32_t position) {
  SyncRecordBlock block{m_handle, 0, static_cast<uint32_t>(position), 0, nullptr, 0, 0};
  const int32_t result = position < 0 ? SYNCERR_NOT_FOUND : SyncReadRecordByIndex(&block);
  if (result != SYNC_OK) {
    FailCall(status, "SyncReadRecordByIndex", result);
    return -1;
  }
  return static_cast<int32_t>(block.recordId);
}

// An unknown id is an ordinary answer here: -1 with a good status and the database still open.
// Index records are hidden the same way: with 3 indexes a record at position 2 answers -1, one at
// position 3 answers 3.
int32_t NX_DbPalmConduit::PositionOfSlotId(NX_Status& status, int32_t slotId) {
  SyncRecordBlock block{m_handle, static_cast<uint32_t>(slotId), 0, 0, nullptr, 0, 0};
  const int32_t result = slotId <= 0 ? SYNCERR_NOT_FOUND : SyncReadRecordById(&block);
  if (result == SYNCERR_NOT_FOUND) return -1;
  if (result != SYNC_OK) {
    FailCall(status, "SyncReadRecordById", result);
    return -1;
  }
  const auto index = static_cast<int32_t>(block.index);
  return index < IndexRowCount() ? -1 : index;
}

// Record id 0 asks the device for a new record, and the write fills in the id it gave. The device
// also chooses the position, so a second call reads it back. The row receives its slot only after
// both calls succeeded.
bool NX_DbPalmConduit::IndexRowInsert(NX_Status& status, int32_t size, NX_DbIndexRow& row,
                                      int32_t* position) {
  if (size < 0 || !CheckLength(status, static_cast<size_t>(size))) {
    // CheckLength has already described a length that is too large; only the negative size still
    // needs its text.
    if (status.IsGood()) status.SetDescription("An index row of a negative size was asked for.");
    return CheckStatus(status);
  }
  NX_Ptr<NX_DbRecordSlot> slot(new NX_DbRecordSlot(0));
  slot->Resize(size, false);
  SyncRecordBlock block{m_handle, 0, 0, 0, slot->Data(), static_cast<uint32_t>(size), 0};
  int32_t result = SyncWriteRec(&block);
  if (result != SYNC_OK) return FailCall(status, "SyncWriteRec", result);
  SyncRecordBlock where{m_handle, block.recordId, 0, 0, nullptr, 0, 0};
  result = SyncReadRecordById(&where);
  if (result != SYNC_OK) return FailCall(status, "SyncReadRecordById", result);
  slot->SetSlotId(static_cast<int32_t>(block.recordId));
  row.SetSlot(slot.Get());
  if (position) *position = static_cast<int32_t>(where.index);
  return true;
}

bool NX_DbPalmConduit::IndexRowRead(NX_Status& status, int32_t position, NX_DbIndexRow& row) {
  std::vector<uint8_t> bytes;
  uint32_t id = 0;
  if (!ReadBytesAt(status, position, bytes, &id)) return false;
  if (position < IndexRowCount()) {
    // An index record: id, capacity C, count N, then C entries, N <= C.
    const bool sound = bytes.size() >= 12 &&
                       GetU32BE(bytes.data() + 8) <= GetU32BE(bytes.data() + 4) &&
                       12 + 4 * uint64_t{GetU32BE(bytes.data() + 4)} <= bytes.size();
    if (!sound) {
      char detail[64];
      std::snprintf(detail, sizeof detail, "index record %ld is unsound",
                    static_cast<long>(position));
      return FailDamaged(status, detail);
    }
    // What follows the entries carries no meaning.
    bytes.resize(12 + 4 * size_t{GetU32BE(bytes.data() + 4)});
  }
  NX_Ptr<NX_DbRecordSlot> slot(new NX_DbRecordSlot(0));
  slot->SetData(bytes.data(), static_cast<int32_t>(bytes.size()));
  slot->SetSlotId(static_cast<int32_t>(id));
  row.SetSlot(slot.Get());
  return true;
}

// Changes the row in memory only; IndexRowWrite brings it to the device and checks its length
// there. A slot the row already holds is not read again, so changes not yet written survive.
bool NX_DbPalmConduit::IndexRowResize(NX_Status& status, int32_t position, int32_t size,
                                      NX_DbIndexRow& row) {
  if (!row.HoldsSlot() && !IndexRowRead(status, position, row)) return false;
  row.Slot()->Resize(size, true);
  return true;
}

bool NX_DbPalmConduit::IndexRowWrite(NX_Status& status, int32_t position, NX_DbIndexRow& row) {
  // A row that holds no slot was never loaded and has nothing to write.
  if (!row.HoldsSlot()) return true;
  const int32_t id = SlotIdAt(status, position);
  if (!CheckStatus(status)) return false;
  // A copy: the slot keeps the entries an index holds in it.
  std::vector<uint8_t> bytes = row.CopyBytes();
  if (!CheckLength(status, bytes.size())) return false;
  // The id found at the position makes this an overwrite of the same record, so the row keeps its
  // id and the block's reference stays right.
  SyncRecordBlock block{m_handle,     static_cast<uint32_t>(id),           0, 0,
                        bytes.data(), static_cast<uint32_t>(bytes.size()), 0};
  const int32_t result = SyncWriteRec(&block);
  return result == SYNC_OK || FailCall(status, "SyncWriteRec", result);
}

// Keeps the data records in ascending id order, which the search below depends on. With 2 index
// records, ids 10, 20 and 40 at positions 2 to 4 and the new id 30 at 5, it probes 3 (20, go
// right), then 4 (40, go left), ends at 4 and moves the record from 5 to 4.
bool NX_DbPalmConduit::Insert(NX_Status& status, NX_Record& record) {
  CompleteFields(record);
  const int32_t size = RecordSize(record);
  // Keeps a negative size from becoming a huge allocation.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 0)));
  if (!RecordToBytes(bytes.data(), size, record)) {
    status.SetDescriptionF("A record of table '%s' could not be encoded", TableName());
    return CheckStatus(status);
  }
  if (!CheckLength(status, bytes.size())) return false;
  SyncRecordBlock block{m_handle, 0, 0, 0, bytes.data(), static_cast<uint32_t>(bytes.size()), 0};
  int32_t result = SyncWriteRec(&block);
  if (result != SYNC_OK) return FailCall(status, "SyncWriteRec", result);
  const uint32_t id = block.recordId;
  SyncRecordBlock where{m_handle, id, 0, 0, nullptr, 0, 0};
  result = SyncReadRecordById(&where);
  if (result != SYNC_OK) return FailCall(status, "SyncReadRecordById", result);
  // The id exists only after the write, and the record must carry it before the indexes receive it
  // at the end.
  record.FieldByDef(NX_DbTable_UniqueId(), true)->SetU32(id);
  const int32_t count = RecordCount(status);
  if (!CheckStatus(status)) return false;
  auto index = static_cast<int32_t>(where.index);
  // The device may file a new record anywhere: it goes to the end first ...
  if (index != count - 1) {
    // Until this move the record may lie among the index records or split the sorted run.
    // MoveRecord opens the database anew, so the blocks filled above hold an old handle and must
    // not be used again.
    if (!MoveRecord(status, index, count - 1)) return false;
    index = count - 1;
  }
  // ... then among the data records before it, to the first whose id is greater.
  int32_t low = IndexRowCount();
  int32_t high = index;
  while (low < high) {
    const int32_t probe = low + (high - low) / 2;
    const int32_t probeId = SlotIdAt(status, probe);
    if (!CheckStatus(status)) return false;
    // Ids are compared unsigned, as the Sync Manager hands them out.
    if (static_cast<uint32_t>(probeId) < id) {
      low = probe + 1;
    } else {
      high = probe;
    }
  }
  if (low != index && !MoveRecord(status, index, low)) return false;
  return Indexes().InsertRecord(status, record) && CheckStatus(status);
}

// Success leaves a new handle and freshly checked index references, because Open reads the block
// again; a failed call leaves the table closed. Moving 5 to 4 sends the bytes 05 00 00 00 04 00 00
// 00.
bool NX_DbPalmConduit::MoveRecord(NX_Status& status, int32_t from, int32_t to) {
  Close();
  uint8_t parameter[8];
  // The desktop's byte order, as the device application reads it.
  PutU32LE(parameter, static_cast<uint32_t>(from));
  PutU32LE(parameter + 4, static_cast<uint32_t>(to));
  SyncRemoteBlock call{m_creator, 0, NX_PALM_MOVE_RECORD_ACTION, parameter, 8, nullptr, 0, 0};
  const int32_t result = SyncCallRemoteModule(&call);
  if (result != SYNC_OK) return FailCall(status, "SyncCallRemoteModule", result);
  const NX_DbPalmTableCreate reference(GetSchemaTable(), true, m_creator, m_name);
  return Open(status, reference);
}
