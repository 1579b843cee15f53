// Control of the Sync Manager stand-in (syncmgr.h) for the host program, device programs and
// tests: a HotSync or device work over a user's store, the device application's handler of
// remote calls, the clock, counters and faults.
//
// Thread safety: the stand-in's state is guarded by one lock; the Sync calls of a HotSync are
// made on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

enum class PalmOp : int32_t {
  kRegister,
  kUnregister,
  kOpenDb,
  kCreateDb,
  kCloseDb,
  kDeleteDb,
  kWriteRec,
  kDeleteRec,
  kReadById,
  kReadByIndex,
  kReadNextModified,
  kResetIndex,
  kRecordCount,
  kReadAppInfo,
  kWriteAppInfo,
  kCallRemote,
  kYield,
  kLogEntry,
  kCount
};

struct PalmLogEntry {
  std::string text;
  int32_t activity = -1;
  bool timeStamped = false;
  // Unix seconds of the stand-in's clock.
  int64_t time = 0;
};

struct PalmRemoteCall {
  uint32_t creator = 0;
  uint32_t type = 0;
  uint16_t action = 0;
  std::vector<uint8_t> parameter;
  // The database the desktop closed last (the parameter names none).
  std::string database;
};

// The device application: answers a remote call's result.
using PalmRemoteHandler = std::function<int32_t(const PalmRemoteCall& call)>;

// Begins a HotSync of the user on the store root, creating the user's folder: takes the
// folder's lock and folds what a stopped HotSync left. A result of palm_results.h.
int32_t PalmBeginHotSync(const std::string& root, const std::string& user);
// Closes an open database and folds every journal; frees the lock. The log entries of the
// HotSync stay readable until the next begins.
int32_t PalmEndHotSync();
// Device work on a user's store: the same calls under the same lock, without a conduit.
int32_t PalmBeginDeviceWork(const std::string& root, const std::string& user);
int32_t PalmEndDeviceWork();
// The host folder of a user's store.
std::string PalmUserFolder(const std::string& root, const std::string& user);

// The device application's handler (null: the default, which runs action 4444).
void PalmSetRemoteHandler(PalmRemoteHandler handler);
// Moves the record at index from to index to in a database of the store in use, the others
// keeping their order: what action 4444 does.
int32_t PalmDeviceMoveRecord(const std::string& database, uint32_t from, uint32_t to);

// The stand-in's clock in Unix seconds (0: the real clock).
void PalmSetClock(int64_t unixSeconds);
// Calls of an operation since the HotSync or device work began.
uint32_t PalmCallCount(PalmOp op);
// The operations of the calls since the HotSync or device work began, in order.
std::vector<PalmOp> PalmCallTrace();
// The entries the current (or last) HotSync added to the log.
std::vector<PalmLogEntry> PalmLogEntries();

// Faults stay set until PalmResetFaults; the counts they name restart with every begin.
// The nth call (from 1) of an operation answers code.
void PalmFailCall(PalmOp op, uint32_t nth, int32_t code);
// New records are filed at this index instead of appended (-1: appended).
void PalmFileNewRecordsAt(int32_t index);
// Every Sync call from the nth (counting all operations) on fails: a pulled cable.
void PalmPullCableAt(uint32_t nth);
// Register and unregister answer this code (0: their normal result).
void PalmSetRegisterResult(int32_t code);
void PalmSetUnregisterResult(int32_t code);
void PalmResetFaults();
// Resets counters, faults, handler and clock (between tests).
void PalmResetAll();

}  // namespace plat
