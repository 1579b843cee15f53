// The user-to-device transfer file: a user database's new, changed and deleted records, in
// the device format of their tables, for the device to apply to its own database. The file is
// a plain run of records with no file header and no end mark:
//   TableId u32 | RecId u32 | SyncFlags u32 | BodyLength u32 | body
// every word most significant byte first; the body is the record encoding of the device table
// with that id (NX_RecordCodec.h). SyncFlags are the user record's when it was written: 0x01
// the device inserts the record, otherwise it finds its record by RecId; 0x04 the device
// deletes it, otherwise it writes the body into it.
//
// Once the file is written, the user database's side is settled: each record written loses its
// transfer flags (a device transaction held back keeps 0x90), a record written for deletion is
// deleted, and UserConfig records keep what the transfer set in them. Writing changes nothing
// in the database, so a file that cannot be written leaves every record marked for the next
// one; the caller settles the records once the file is safely in place and commits.
//
// Desktop build only. One object serves one call on one thread.
#pragma once

#if defined(NX_BUILD_PDA)
#error "UsrToPdaTfr.h belongs to the desktop build"
#endif

#include <vector>

#include "NX_Common_V1/NX_Buffer.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Record.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "sync/TfrSink.h"

namespace tfr {
class ValueIndex;
}

class UsrToPdaTfr {
 public:
  // The sink may be null for SetupRefreshAll; the schemas and the sink outlive the object.
  UsrToPdaTfr(const NX_Schema& usrSchema, const NX_Schema& pdaSchema, const NX_Path& usrDbPath,
              TfrSink* sink);

  // Writes the file into the sink: the tables in registry order (UserConfig first; Control,
  // TfrState, TfrData and DbCheck never), each record with 0x01, 0x02 or 0x04, and every
  // UserConfig record, which also takes the time of this transfer and the server's addresses
  // (registry values Server_HostLocalAddr, Server_HostRemoteAddr, Server_HostPort; empty when
  // missing). Then settles the records. Stops at the first failure.
  bool SyncUsrToPda(NX_Status& status);
  // The two halves of SyncUsrToPda: writing the file (nothing in the database changes), then
  // settling the records it carried. Between the two, the record sets of the tables the file
  // carries records of stay open, and only those tables are settled: a table none of whose
  // records was written has nothing to settle.
  bool WriteRecords(NX_Status& status);
  bool SettleRecords(NX_Status& status);
  // Marks every record of the user database for sending, as for a device without data:
  // records marked for deletion go, the others get 0x01 (0x02 cleared) and lose their device
  // slot. Leaves TfrState, TfrData, DbCheck and the inventory adjustments alone.
  bool SetupRefreshAll(NX_Status& status);

 private:
  // A table whose records the file carries, with the record set they were read from.
  struct WrittenTable {
    NX_SchemaTable* usrTable;
    NX_Ptr<NX_Recordset> set;
  };

  // Writes the records of one table (the same table in both schemas).
  bool WriteTable(NX_Status& status, NX_SchemaTable& usrTable, NX_SchemaTable& pdaTable);
  bool SettleTable(NX_Status& status, NX_SchemaTable& usrTable, NX_Recordset& set);
  // Encodes the device record of the user record's values behind its header (the user
  // record's flags) and hands both to the sink. pdaFlags: the device table's SyncFlags field
  // (null: none).
  bool WriteRecord(NX_Status& status, const NX_SchemaTable& pdaTable,
                   const NX_SchemaField* pdaFlags, const tfr::ValueIndex& values, int32_t recId,
                   int32_t flags);
  // The changes every UserConfig record takes before it is written.
  void PrepareUserConfig(NX_Record& record, const NX_SchemaTable& table);
  bool ReadAddresses(NX_Status& status);

  const NX_Schema& m_usrSchema;
  const NX_Schema& m_pdaSchema;
  NX_Path m_usrDbPath;
  TfrSink* m_sink;
  NX_String m_localAddr;
  NX_String m_remoteAddr;
  NX_String m_port;
  int32_t m_now = 0;
  NX_Buffer m_buffer;
  // Set by WriteRecords, emptied by SettleRecords.
  bool m_written = false;
  std::vector<WrittenTable> m_writtenTables;
};
