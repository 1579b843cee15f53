// The Sync Manager and HotSync log stand-in: one process-wide state over a user's store, the
// open database kept in memory with each change journalled before it is answered.
#include "platform/palm/syncmgr.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>

#include "platform/palm/palm_bytes.h"
#include "platform/palm/palm_name.h"
#include "platform/palm/palm_store.h"
#include "platform/palm/plat_palm_host.h"

namespace {

using plat::PalmOp;
using plat::palm::PdbChange;
using plat::palm::PdbDatabase;

// Runs a Sync call in steps under one lock: Enter counts it and answers any fault set for it, then
// arguments and session are checked, then the work is done on the single open database. Begin
// takes the user's store, End folds and releases it. In between, changes to the open database go
// through Change to the journal and then to memory, and CloseOpen folds them into the file.
// Closing also records the database's name, which the default remote handler needs because its
// parameter holds just two indexes. The functions in plat set the clock, faults and handler that
// these calls read.
constexpr uint16_t kMoveAction = 4444;

// Holds the loaded database beside the modification number its file had. db.modificationNumber
// moves with the changes while diskModification stands still, and CloseOpen compares the two to
// decide whether to fold.
struct OpenDatabase {
  uint8_t handle = 0;
  PdbDatabase db;
  // The modification number of the PDB file on disk (the base of its journal).
  uint32_t diskModification = 0;
  // Next place of the modified-record walk.
  size_t walk = 0;
};

// An nth of 0 means no fault, as counts start at 1. The match is exact: with nth 3 the third call
// fails and the fourth runs normally.
struct Fault {
  uint32_t nth = 0;
  int32_t code = 0;
};

// The mutex is not recursive. Helpers that take a State& expect their caller to hold it, while the
// exported functions lock it themselves, so a helper must not call an exported function.
struct State {
  std::mutex lock;
  plat::palm::UserStore store;
  // At most one of these two flags is true: Begin refuses while either is set and then sets
  // exactly one.
  bool hotSync = false;
  bool deviceWork = false;
  std::optional<OpenDatabase> open;
  // Not reset by Begin, so numbering runs on from one HotSync to the next and an old handle does
  // not match a newly opened database until the numbers wrap.
  uint8_t lastHandle = 0;
  // Empty from Begin until the first close; DefaultHandler refuses a call while it is.
  std::string lastClosed;
  uint32_t conduitHandle = 0;
  bool registered = false;
  plat::PalmRemoteHandler handler;
  int64_t clock = 0;
  std::array<uint32_t, static_cast<size_t>(PalmOp::kCount)> counts{};
  uint32_t totalCalls = 0;
  // The operation of every call, in order.
  std::vector<PalmOp> trace;
  std::array<Fault, static_cast<size_t>(PalmOp::kCount)> faults{};
  int32_t fileNewAt = -1;
  uint32_t cableAt = 0;
  int32_t registerResult = 0;
  int32_t unregisterResult = 0;
  std::vector<plat::PalmLogEntry> log;
};

// Lives as long as the process: a conduit's tables may close their database while the
// process ends.
State& S() {
  static State* const state = new State();
  return *state;
}

// A set clock stands still, so stamps repeat exactly until PalmSetClock is called again.
int64_t NowUnix(const State& s) {
  return s.clock != 0 ? s.clock : static_cast<int64_t>(::time(nullptr));
}

uint32_t NowPalm(const State& s) {
  return static_cast<uint32_t>(NowUnix(s) + plat::palm::kPalmEpochOffset);
}

// Counts the call and answers the fault it meets (0: none).
int32_t Enter(State& s, PalmOp op) {
  const auto at = static_cast<size_t>(op);
  // Counting comes before the fault check, and callers enter before checking their arguments, so
  // failed and refused calls also take a place in the counts and the trace.
  const uint32_t nth = ++s.counts[at];
  ++s.totalCalls;
  s.trace.push_back(op);
  // Tested first and with >=, so the cable wins over a single fault and stays broken: with cableAt
  // 5 the first four calls pass and the fifth and later ones fail, whatever their operation.
  if (s.cableAt != 0 && s.totalCalls >= s.cableAt) return PALM_ERR_CABLE;
  if (s.faults[at].nth != 0 && s.faults[at].nth == nth) return s.faults[at].code;
  return 0;
}

bool InUse(const State& s) {
  return s.hotSync || s.deviceWork;
}

// Handle 0 is refused outright because NextHandle does not give it out. The pointer leads into
// s.open and is dead once CloseOpen resets that.
OpenDatabase* OpenOf(State& s, uint8_t handle) {
  return s.open && handle != 0 && s.open->handle == handle ? &*s.open : nullptr;
}

// Journals the change, then applies it (the caller has checked that it fits the database).
int32_t Change(State& s, OpenDatabase& open, PdbChange change) {
  // Stamped before journalling so that the journal entry and the change applied in memory carry
  // the same time.
  change.time = NowPalm(s);
  const int32_t result = s.store.Journal(open.db.name, open.diskModification, change);
  // A failed journal write returns before memory is touched, so the open database does not run
  // ahead of its journal.
  if (result != SYNC_OK) return result;
  return plat::palm::ApplyChange(open.db, change, nullptr) ? SYNC_OK : PALM_ERR_ARGUMENT;
}

// Writes nothing if the modification number has not moved, so opening, reading and closing leaves
// the file alone. The database is dropped and its name kept even if the fold fails; the caller
// gets the failure, but the handle is spent. With nothing open it answers SYNC_OK, so End can call
// it unconditionally.
int32_t CloseOpen(State& s) {
  if (!s.open) return SYNC_OK;
  const int32_t result = s.open->db.modificationNumber != s.open->diskModification
                             ? s.store.Fold(s.open->db)
                             : SYNC_OK;
  s.lastClosed = s.open->db.name;
  s.open.reset();
  return result;
}

// Runs from 1 to 255 and then back to 1, skipping 0, which OpenOf treats as no handle.
uint8_t NextHandle(State& s) {
  s.lastHandle = static_cast<uint8_t>(s.lastHandle == 255 ? 1 : s.lastHandle + 1);
  return s.lastHandle;
}

// The scan stops one byte past the limit, so an overlong name is not read to its end. With the 31
// characters that syncmgr.h allows, a name of 31 passes and a longer one measures 32 and fails.
bool ValidName(const char* name) {
  if (!name) return false;
  const size_t length = ::strnlen(name, plat::palm::kMaxNameLength + 1);
  return length > 0 && length <= plat::palm::kMaxNameLength;
}

int32_t Begin(const std::string& root, const std::string& user, bool hotSync) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (InUse(s)) return PALM_ERR_BUSY;
  const int32_t result = s.store.Take(root, user, nullptr);
  // Nothing of the State outside the store has changed yet, so after a failed begin the counts,
  // trace and log of the last session can still be read.
  if (result != SYNC_OK) return result;
  s.hotSync = hotSync;
  s.deviceWork = !hotSync;
  s.counts.fill(0);
  s.totalCalls = 0;
  s.trace.clear();
  s.registered = false;
  s.lastClosed.clear();
  // Device work adds no log entries, since HsLogAddEntry needs a HotSync, so the last HotSync's
  // entries stay readable through it.
  if (hotSync) s.log.clear();
  return SYNC_OK;
}

int32_t End(bool hotSync) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  // Each end fits only its own begin: PalmEndDeviceWork during a HotSync is refused and leaves the
  // HotSync running.
  if (hotSync ? !s.hotSync : !s.deviceWork) return PALM_ERR_NO_HOTSYNC;
  // The fold needs the store, so it must come before Release. Its result is kept and the store
  // released regardless, so a failed fold does not leave the session open.
  const int32_t result = CloseOpen(s);
  s.store.Release();
  s.hotSync = s.deviceWork = false;
  s.registered = false;
  return result;
}

// Works on its own copy: loads the database, moves the record in memory and folds the whole
// database back without a journal entry. A refusal before Fold therefore writes nothing of the
// move. The caller holds the lock.
int32_t MoveInStore(State& s, const std::string& name, uint32_t from, uint32_t to) {
  if (!InUse(s)) return PALM_ERR_NO_HOTSYNC;
  if (s.open && s.open->db.name == name) return PALM_ERR_REMOTE;  // the desktop holds it open
  OpenDatabase moving;
  const int32_t loaded = s.store.Load(name, &moving.db, nullptr);
  // A missing database becomes PALM_ERR_REMOTE, like any other move that cannot be done; other
  // load failures keep their own code.
  if (loaded != SYNC_OK) return loaded == SYNCERR_NOT_FOUND ? PALM_ERR_REMOTE : loaded;
  const size_t n = moving.db.records.size();
  // Both are places in the present list: with 3 records 0 to 2 are accepted, and an empty database
  // refuses every move.
  if (from >= n || to >= n) return PALM_ERR_REMOTE;
  PdbChange change;
  change.op = PdbChange::kMove;
  change.index = from;
  change.to = to;
  change.time = NowPalm(s);
  if (!plat::palm::ApplyChange(moving.db, change, nullptr)) return PALM_ERR_REMOTE;
  return s.store.Fold(moving.db);
}

// Reads the parameter as two little-endian 32-bit indexes, from and then to: the bytes 02 00 00 00
// 00 00 00 00 move the third record to the front. The call's creator and type are not looked at.
int32_t DefaultHandler(State& s, const plat::PalmRemoteCall& call) {
  if (call.action != kMoveAction || call.parameter.size() != 8 || call.database.empty()) {
    return PALM_ERR_REMOTE;
  }
  return MoveInStore(s, call.database, plat::palm::GetLE32(call.parameter.data()),
                     plat::palm::GetLE32(call.parameter.data() + 4));
}

// Copies a record into the caller's buffer, bounded by its size.
void Answer(const plat::palm::PdbRecord& record, uint32_t index, SyncRecordBlock* block) {
  block->recordId = record.id;
  block->index = index;
  block->attributes = record.attributes;
  // The full size is answered even if fewer bytes are copied, so the caller can detect a cut: a
  // 10-byte record read into a 4-byte buffer copies 4 and answers 10. A null buffer asks for the
  // size alone.
  block->returnedSize = static_cast<uint32_t>(record.data.size());
  if (block->buffer && block->bufferSize > 0) {
    const size_t n = std::min<size_t>(block->bufferSize, record.data.size());
    if (n > 0) std::memcpy(block->buffer, record.data.data(), n);
  }
}

}  // namespace

extern "C" {

int32_t SyncRegisterConduit(uint32_t* conduitHandle) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kRegister)) return fault;
  if (s.registerResult != 0) return s.registerResult;
  if (!s.hotSync) return PALM_ERR_NO_HOTSYNC;
  if (!conduitHandle) return PALM_ERR_ARGUMENT;
  s.registered = true;
  // Cycles through 1 to 65535: after 65535 the remainder is 0 and the next handle is 1. A second
  // registration replaces the handle, so the earlier one can no longer unregister.
  s.conduitHandle = (s.conduitHandle % 0xFFFF) + 1;
  *conduitHandle = s.conduitHandle;
  return SYNC_OK;
}

int32_t SyncUnRegisterConduit(uint32_t conduitHandle) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kUnregister)) return fault;
  if (s.unregisterResult != 0) return s.unregisterResult;
  if (!s.registered || conduitHandle != s.conduitHandle) return PALM_ERR_ARGUMENT;
  s.registered = false;
  return SYNC_OK;
}

int32_t SyncOpenDB(const char* name, int32_t card, uint8_t* handle, uint8_t mode) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kOpenDb)) return fault;
  if (!InUse(s)) return PALM_ERR_NO_HOTSYNC;
  // At least one of the read and write bits is required: 0xD0 has both, while SYNC_MODE_SECRET
  // alone is refused.
  if (!handle || card != 0 || (mode & (SYNC_MODE_READ | SYNC_MODE_WRITE)) == 0) {
    return PALM_ERR_ARGUMENT;
  }
  if (!ValidName(name)) return PALM_ERR_NAME;
  // The State has room for one database, so the caller must close it before opening another, or
  // even the same one again.
  if (s.open) return SYNCERR_TOO_MANY_OPEN_FILES;
  // Filled as a local and moved into the State only after the load succeeds, so a failed open uses
  // up no handle and leaves nothing open.
  OpenDatabase open;
  const int32_t result = s.store.Load(name, &open.db, nullptr);
  if (result != SYNC_OK) return result;
  open.diskModification = open.db.modificationNumber;
  open.handle = NextHandle(s);
  *handle = open.handle;
  s.open = std::move(open);
  return SYNC_OK;
}

int32_t SyncCreateDB(const SyncCreateBlock* create, uint8_t* handle) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kCreateDb)) return fault;
  if (!InUse(s)) return PALM_ERR_NO_HOTSYNC;
  if (!create || !handle || create->card != 0) return PALM_ERR_ARGUMENT;
  if (!ValidName(create->name)) return PALM_ERR_NAME;
  if (s.open) return SYNCERR_TOO_MANY_OPEN_FILES;
  OpenDatabase open;
  open.db.name = create->name;
  open.db.attributes = create->flags;
  open.db.version = create->version;
  open.db.type = create->type;
  open.db.creator = create->creator;
  // One reading of the clock serves both stamps, so they are equal even if a second passes
  // meanwhile.
  open.db.created = open.db.modified = NowPalm(s);
  const int32_t result = s.store.Create(open.db);
  if (result != SYNC_OK) return result;
  open.handle = NextHandle(s);
  *handle = open.handle;
  s.open = std::move(open);
  return SYNC_OK;
}

int32_t SyncCloseDB(uint8_t handle) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kCloseDb)) return fault;
  if (!OpenOf(s, handle)) return PALM_ERR_NOT_OPEN;
  return CloseOpen(s);
}

int32_t SyncDeleteDB(const char* name, int32_t card) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kDeleteDb)) return fault;
  if (!InUse(s)) return PALM_ERR_NO_HOTSYNC;
  if (card != 0) return PALM_ERR_ARGUMENT;
  if (!ValidName(name)) return PALM_ERR_NAME;
  // Only the open database is protected; a different one may be deleted while it stays open.
  if (s.open && s.open->db.name == name) return PALM_ERR_BUSY;
  return s.store.Delete(name);
}

int32_t SyncWriteRec(SyncRecordBlock* record) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kWriteRec)) return fault;
  if (!record) return PALM_ERR_ARGUMENT;
  OpenDatabase* open = OpenOf(s, record->handle);
  if (!open) return PALM_ERR_NOT_OPEN;
  if (record->bufferSize > plat::palm::kMaxRecordSize) return PALM_ERR_TOO_LARGE;
  if (!record->buffer && record->bufferSize > 0) return PALM_ERR_ARGUMENT;
  PdbChange change;
  change.op = PdbChange::kPut;
  change.attributes = record->attributes;
  if (record->bufferSize > 0) {
    change.bytes.assign(record->buffer, record->buffer + record->bufferSize);
  }
  int32_t index = -1;
  if (record->recordId == 0) {
    // Both limits are tested here because Change journals before it applies, so a change that does
    // not fit must be stopped earlier. An id equal to kMaxUniqueId can still be given out.
    if (open->db.records.size() >= plat::palm::kMaxRecords) return PALM_ERR_FULL;
    if (open->db.uniqueIdSeed > plat::palm::kMaxUniqueId) return PALM_ERR_FULL;
    change.id = open->db.uniqueIdSeed;
    const auto count = static_cast<int32_t>(open->db.records.size());
    // The forced place is capped at the record count: in a database of 2 records, 0 files the new
    // one first and 5 becomes 2, which appends it.
    index = s.fileNewAt >= 0 ? std::min(s.fileNewAt, count) : count;
    change.index = static_cast<uint32_t>(index);
  } else {
    // An unknown id is refused rather than created, so callers cannot choose the id of a new
    // record.
    index = open->db.IndexOf(record->recordId);
    if (index < 0) return SYNCERR_NOT_FOUND;
    change.id = record->recordId;
  }
  const int32_t result = Change(s, *open, std::move(change));
  if (result != SYNC_OK) return result;
  // Relies on a put leaving an existing record in its place and filing a new one at change.index.
  // The local index is used because change has been moved from.
  record->recordId = open->db.records[static_cast<size_t>(index)].id;
  record->index = static_cast<uint32_t>(index);
  return SYNC_OK;
}

int32_t SyncDeleteRec(SyncRecordBlock* record) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kDeleteRec)) return fault;
  if (!record) return PALM_ERR_ARGUMENT;
  OpenDatabase* open = OpenOf(s, record->handle);
  if (!open) return PALM_ERR_NOT_OPEN;
  // Checked first so that a delete of a missing record does not reach the journal.
  if (open->db.IndexOf(record->recordId) < 0) return SYNCERR_NOT_FOUND;
  PdbChange change;
  change.op = PdbChange::kDelete;
  change.id = record->recordId;
  return Change(s, *open, std::move(change));
}

int32_t SyncReadRecordById(SyncRecordBlock* record) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kReadById)) return fault;
  if (!record) return PALM_ERR_ARGUMENT;
  OpenDatabase* open = OpenOf(s, record->handle);
  if (!open) return PALM_ERR_NOT_OPEN;
  const int32_t index = open->db.IndexOf(record->recordId);
  if (index < 0) return SYNCERR_NOT_FOUND;
  Answer(open->db.records[static_cast<size_t>(index)], static_cast<uint32_t>(index), record);
  return SYNC_OK;
}

int32_t SyncReadRecordByIndex(SyncRecordBlock* record) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kReadByIndex)) return fault;
  if (!record) return PALM_ERR_ARGUMENT;
  OpenDatabase* open = OpenOf(s, record->handle);
  if (!open) return PALM_ERR_NOT_OPEN;
  // Places start at 0, so a caller can count up until SYNCERR_NOT_FOUND; an empty database answers
  // that at once.
  if (record->index >= open->db.records.size()) return SYNCERR_NOT_FOUND;
  Answer(open->db.records[record->index], record->index, record);
  return SYNC_OK;
}

int32_t SyncReadNextModifiedRec(SyncRecordBlock* record) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kReadNextModified)) return fault;
  if (!record) return PALM_ERR_ARGUMENT;
  OpenDatabase* open = OpenOf(s, record->handle);
  if (!open) return PALM_ERR_NOT_OPEN;
  while (open->walk < open->db.records.size()) {
    // The walk steps on before the test, so the next call resumes behind the record answered. With
    // modified records at 1 and 3 the calls answer 1, 3 and then SYNCERR_NOT_FOUND until the index
    // is reset. Reading leaves the attribute set, so a new walk finds them again.
    const size_t at = open->walk++;
    if (open->db.records[at].attributes & SYNC_REC_MODIFIED) {
      Answer(open->db.records[at], static_cast<uint32_t>(at), record);
      return SYNC_OK;
    }
  }
  return SYNCERR_NOT_FOUND;
}

int32_t SyncResetRecordIndex(uint8_t handle) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kResetIndex)) return fault;
  OpenDatabase* open = OpenOf(s, handle);
  if (!open) return PALM_ERR_NOT_OPEN;
  // Affects the modified-record walk alone; SyncReadRecordByIndex takes its place from the
  // caller's block.
  open->walk = 0;
  return SYNC_OK;
}

int32_t SyncGetDBRecordCount(uint8_t handle, uint16_t* count) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kRecordCount)) return fault;
  if (!count) return PALM_ERR_ARGUMENT;
  OpenDatabase* open = OpenOf(s, handle);
  if (!open) return PALM_ERR_NOT_OPEN;
  *count = static_cast<uint16_t>(open->db.records.size());
  return SYNC_OK;
}

int32_t SyncReadDBAppInfoBlock(uint8_t handle, uint8_t* buffer, uint32_t bufferSize,
                               uint32_t* size) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kReadAppInfo)) return fault;
  // A null buffer with size 0 is allowed and asks for the block's size alone.
  if (!size || (!buffer && bufferSize > 0)) return PALM_ERR_ARGUMENT;
  OpenDatabase* open = OpenOf(s, handle);
  if (!open) return PALM_ERR_NOT_OPEN;
  const std::vector<uint8_t>& block = open->db.appInfo;
  *size = static_cast<uint32_t>(block.size());
  const size_t n = std::min<size_t>(bufferSize, block.size());
  if (n > 0) std::memcpy(buffer, block.data(), n);
  return SYNC_OK;
}

int32_t SyncWriteDBAppInfoBlock(uint8_t handle, const uint8_t* bytes, uint32_t length) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kWriteAppInfo)) return fault;
  if (!bytes && length > 0) return PALM_ERR_ARGUMENT;
  OpenDatabase* open = OpenOf(s, handle);
  if (!open) return PALM_ERR_NOT_OPEN;
  if (length > plat::palm::kMaxRecordSize) return PALM_ERR_TOO_LARGE;
  // Takes the same path as a record change, so it too is journalled and makes the close fold.
  PdbChange change;
  change.op = PdbChange::kAppInfo;
  if (length > 0) change.bytes.assign(bytes, bytes + length);
  return Change(s, *open, std::move(change));
}

int32_t SyncCallRemoteModule(SyncRemoteBlock* call) {
  State& s = S();
  // A unique_lock, because the lock has to be given up before a handler set by the caller runs.
  std::unique_lock<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kCallRemote)) return fault;
  if (!InUse(s)) return PALM_ERR_NO_HOTSYNC;
  if (!call || (!call->parameter && call->parameterSize > 0) ||
      call->parameterSize > plat::palm::kMaxRecordSize) {
    return PALM_ERR_ARGUMENT;
  }
  plat::PalmRemoteCall remote;
  remote.creator = call->creator;
  remote.type = call->type;
  remote.action = call->actionCode;
  if (call->parameterSize > 0) {
    remote.parameter.assign(call->parameter, call->parameter + call->parameterSize);
  }
  // The desktop must close the database before this call: the close supplies the name, and
  // MoveInStore refuses a database that is still open.
  remote.database = s.lastClosed;
  call->returnedSize = 0;
  // The default handler works on the State directly, so it runs while the lock is held.
  if (!s.handler) return DefaultHandler(s, remote);
  // A handler of the tests may call back into the stand-in (PalmDeviceMoveRecord).
  const plat::PalmRemoteHandler handler = s.handler;
  // The handler was copied under the lock, so a PalmSetRemoteHandler call from now on cannot
  // destroy the function while it runs.
  guard.unlock();
  return handler(remote);
}

int32_t SyncYieldCycles(uint16_t /*maxMilliseconds*/) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  return Enter(s, PalmOp::kYield);
}

int32_t HsLogAddEntry(const char* text, int32_t activity, int32_t timeStamp) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  if (const int32_t fault = Enter(s, PalmOp::kLogEntry)) return fault;
  if (!s.hotSync) return PALM_ERR_NO_HOTSYNC;
  if (!text) return PALM_ERR_ARGUMENT;
  plat::PalmLogEntry entry;
  // Text is cut at 4096 bytes, and no byte beyond that is read.
  entry.text.assign(text, ::strnlen(text, 4096));
  entry.activity = activity;
  entry.timeStamped = timeStamp != 0;
  entry.time = NowUnix(s);
  // The stamp goes into the file's line only; the entry kept in memory holds the bare text with
  // its time in a separate field.
  std::string line;
  if (entry.timeStamped) {
    // The stamp is in UTC, so it does not depend on the host's time zone. It takes 20 characters
    // and a terminator, which fits the 32 bytes.
    const auto t = static_cast<time_t>(entry.time);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &tm);
    line = stamp;
  }
  line += entry.text;
  // The file comes first, so an entry whose line could not be written does not appear in
  // PalmLogEntries.
  const int32_t result = s.store.AppendLog(line);
  if (result != SYNC_OK) return result;
  s.log.push_back(std::move(entry));
  return SYNC_OK;
}

}  // extern "C"

namespace plat {

int32_t PalmBeginHotSync(const std::string& root, const std::string& user) {
  return Begin(root, user, true);
}
int32_t PalmEndHotSync() {
  return End(true);
}
int32_t PalmBeginDeviceWork(const std::string& root, const std::string& user) {
  return Begin(root, user, false);
}
int32_t PalmEndDeviceWork() {
  return End(false);
}

std::string PalmUserFolder(const std::string& root, const std::string& user) {
  return root + "/" + FileNameComponent(user);
}

void PalmSetRemoteHandler(PalmRemoteHandler handler) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.handler = std::move(handler);
}

// Can be called from inside a remote handler, since SyncCallRemoteModule has freed the lock by
// then. It does not pass through Enter, so it is neither counted nor hit by faults.
int32_t PalmDeviceMoveRecord(const std::string& database, uint32_t from, uint32_t to) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  return MoveInStore(s, database, from, to);
}

void PalmSetClock(int64_t unixSeconds) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.clock = unixSeconds;
}

uint32_t PalmCallCount(PalmOp op) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  // kCount is the size of the arrays, not an operation, so it must not be used as an index.
  return op < PalmOp::kCount ? s.counts[static_cast<size_t>(op)] : 0;
}

std::vector<PalmOp> PalmCallTrace() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.trace;
}

std::vector<PalmLogEntry> PalmLogEntries() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.log;
}

void PalmFailCall(PalmOp op, uint32_t nth, int32_t code) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  // Each operation holds one fault: a second call replaces the first, and an nth of 0 removes it.
  if (op < PalmOp::kCount) s.faults[static_cast<size_t>(op)] = {nth, code};
}

void PalmFileNewRecordsAt(int32_t index) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.fileNewAt = index;
}

void PalmPullCableAt(uint32_t nth) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.cableAt = nth;
}

void PalmSetRegisterResult(int32_t code) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.registerResult = code;
}

void PalmSetUnregisterResult(int32_t code) {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.unregisterResult = code;
}

void PalmResetFaults() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  s.faults.fill(Fault{});
  s.fileNewAt = -1;
  s.cableAt = 0;
  s.registerResult = s.unregisterResult = 0;
}

void PalmResetAll() {
  // Must come before the lock is taken below, because PalmResetFaults locks the same mutex.
  PalmResetFaults();
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  // The store, the open database and the session flags are left alone, so a running HotSync still
  // has to be ended.
  s.handler = nullptr;
  s.clock = 0;
  s.counts.fill(0);
  s.totalCalls = 0;
  s.trace.clear();
  s.log.clear();
}

}  // namespace plat
