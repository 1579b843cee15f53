// Record access of the direct road: user-database records turned into device records and
// written into a table's Palm database one by one, without ordering and without index upkeep,
// and the Palm index records rebuilt from the user database's indexes in one pass per table
// afterwards (PdaTableUpdateIndexes). That is how a whole table loads quickly.
//
// A record is written at its true length; one above 65535 bytes is refused, never cut. Every
// Sync Manager failure fails the status with the operation's message row and logs the call's
// result.
//
// One object serves one HotSync on the HotSync Manager's thread. The Sync Manager keeps one
// database open: opening a table releases the one opened before.
#pragma once

#include <cstdint>
#include <vector>

#include "Conduit/NX_DbPalm.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Status.h"
#include "platform/palm/syncmgr.h"

// (flags | set) & ~clear.
constexpr int32_t AP_SetClearFlags(int32_t flags, int32_t set, int32_t clear) {
  return (flags | set) & ~clear;
}

class AP_AccessPda {
 public:
  AP_AccessPda() = default;
  AP_AccessPda(const AP_AccessPda&) = delete;
  AP_AccessPda& operator=(const AP_AccessPda&) = delete;

  // Opens the device table's Palm database through its opener (creating a missing one when
  // create is set) and keeps its handle for the calls below; null with the status failed.
  NX_Ptr<NX_PalmTable> OpenTable(NX_Status& status, NX_SchemaTable* deviceTable, bool create);
  // Releases the table opened last (closing its database).
  void CloseTable();

  // Fills the device record with the user record's values of the device table's fields (by
  // id); a field the user record lacks keeps its empty value. The device field SyncFlags (table
  // id + 4) is 0x10 when the user record's SyncFlags has 0x80, and then the answer is true;
  // otherwise it stays 0.
  static bool ToDeviceRecord(const NX_SchemaTable& deviceTable, NX_Record& device,
                             NX_Record& user);
  // Writes the user record as a new Palm record (with the modified attribute when
  // ToDeviceRecord answers true); its Palm record id, 0 on failure (ERR_PDA_INS_REC).
  int32_t RecordInsert(NX_Status& status, const NX_SchemaTable& deviceTable, NX_Record& user);
  // Overwrites the Palm record with the device record, with the modified attribute unless
  // clean is set (ERR_PDA_UPD_REC).
  bool RecordUpdate(NX_Status& status, const NX_SchemaTable& deviceTable, int32_t palmId,
                    NX_Record& device, bool clean);
  // Overwrites the Palm record from the user record, never marking it modified.
  bool UpdateFromUser(NX_Status& status, const NX_SchemaTable& deviceTable, int32_t palmId,
                      NX_Record& user);
  // Deletes the Palm record (ERR_PDA_DEL_REC).
  bool RecordDelete(NX_Status& status, int32_t palmId);

 private:
  // Encodes the device record into the transfer block's bytes.
  bool Encode(NX_Status& status, NX_Record& device);
  bool Write(uint32_t palmId, bool modified, uint32_t* written);

  NX_Ptr<NX_PalmTable> m_table;
  uint8_t m_handle = 0;
  SyncRecordBlock m_block{};
  std::vector<uint8_t> m_bytes;
};

// Rebuilds the Palm table's index records from the user table's indexes in the user database,
// whose records carry their Palm record ids in Pda_SlotId. A user record whose Pda_SlotId is 0
// fails the call (logged with table and RecId) before any index record is written; every
// failure is ERR_PDA_UPD_IDX, with the detail logged.
bool PdaTableUpdateIndexes(NX_Status& status, NX_PalmTable& palm, NX_SchemaTable* userTable,
                           const NX_Path& userDbPath);
