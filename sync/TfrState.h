// Transfer states: how far the last exchange of transfer files between a device and its user
// database got. Each request carries the client's state (TfrStateClient) and each response the
// server's (TfrStateServer); the server keeps its state in the user database, table TfrState
// (280), field State (283), in the first record only.
//
// Text forms: fields separated by ',' with no quoting and no trailing separator; numbers are
// signed decimal, times the NX_Date seconds. A flag is written as its positive or negative
// word; reading takes anything but the exact positive word as false.
//   client: PrevSyncCompletedOk|PrevSyncIncomplete, SyncType, SyncTime, CompanyRecId_Pda,
//           PdaToUsrStarted|PdaToUsrNotStarted, PdaToUsrPrepared|PdaToUsrNotPrepared,
//           UsrToPdaReceived|UsrToPdaNotReceived, UsrToPdaDeserialized|UsrToPdaNotDeserialized,
//           AppVersion
//           (older device programs leave out the fifth field; both forms are read)
//   server: SyncTime, PdaToUsrReceived|PdaToUsrNotReceived, CompanyRecId_Usr,
//           UsrToPdaPrepared|UsrToPdaNotPrepared
//
// Parsing never fails: a missing field reads as empty. A client's SyncTime identifies its
// transfer (the handheld takes a record id for it): compare it for equality only.
//
// The handheld keeps its own state in table TfrState (280) of the device database, field State
// (283), in the first record (Load, Save, StartTransfer: handheld build only, defined with the
// handheld's sync client, Pda/sync/AP_TfrState.cpp).
//
// Value classes; one thread at a time.
#pragma once

#include <cstdint>
#include <functional>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Recordset.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

class TfrStateClient {
 public:
  TfrStateClient() = default;
  // The spare text travels nowhere; the handheld passes it empty, the conduit the HotSync user
  // name.
  explicit TfrStateClient(const NX_String& spare) : m_spare(spare) {}
  const NX_String& Spare() const { return m_spare; }

  void ToString(NX_String& out) const;
  NX_String ToString() const {
    NX_String text;
    ToString(text);
    return text;
  }
  void FromString(const NX_String& text);

  bool operator==(const TfrStateClient& other) const;

  // The incoming file of the last transfer was merged: that transfer is finished.
  bool LastStepDone() const { return UsrToPdaDeserialized; }

#ifdef NX_BUILD_PDA
  // Reads the device's state; a device without a state record counts as one that finished its
  // last transfer and holds no company's data: completed, "TCP/IP", SyncTime 0, company 0, all
  // four steps done, AppVersion the program's version.
  bool Load(NX_Status& status);
  // Stores the state with AppVersion set to the program's version; a table without a record
  // gets one with a record id of the Control record (NextRecId).
  bool Save(NX_Status& status);
  // Begins a new transfer: completed, "TCP/IP", SyncTime a new record id of the Control
  // record, the four steps not done; then Save. A failure stores nothing.
  bool StartTransfer(NX_Status& status);
#else
  // The conduit keeps the state on the Palm, in the AP_TFRSTATE record of MRX_TfrState, for the
  // HotSync user named by the spare text (defined with the conduit, Conduit/AP_PalmTfrState.cpp).
  // Reads the record; a database holding only its index records gets the record with the
  // default state (completed, "HotSync", SyncTime 0, company 0, all four steps done).
  bool LoadFromPalm(NX_Status& status);
  // Rewrites the record with the state (created first when it is missing).
  bool SaveToPalm(NX_Status& status);
  // Begins a HotSync: completed, "HotSync", SyncTime now (at least the previous one + 1), the
  // four steps not done; then SaveToPalm.
  bool StartHotSync(NX_Status& status);
  // The same without the save, for a caller that saves the state with the next step.
  void BeginHotSync();
#endif

  bool PrevSyncCompletedOk = true;
  NX_String SyncType;
  NX_Date SyncTime{0};
  int32_t CompanyRecId_Pda = 0;
  bool PdaToUsrStarted = false;
  bool PdaToUsrPrepared = false;
  bool UsrToPdaReceived = false;
  bool UsrToPdaDeserialized = false;
  NX_String AppVersion;

 private:
  NX_String m_spare;
};

class TfrStateServer {
 public:
  void ToString(NX_String& out) const;
  NX_String ToString() const {
    NX_String text;
    ToString(text);
    return text;
  }
  void FromString(const NX_String& text);

  bool operator==(const TfrStateServer& other) const;

  // Reads the state stored in the user database; a database whose TfrState table is empty
  // never synced and reads as one with nothing pending (0,PdaToUsrReceived,0,UsrToPdaPrepared).
  // A failure leaves the members as they were.
  bool Load(NX_Status& status, const NX_Path& usrDbPath);
  // Stores the state in the table's first record, creating it (with a RecId of the database's
  // Control record) when the table is empty.
  bool Save(NX_Status& status, const NX_Path& usrDbPath);
  // Starts a new transfer: SyncTime := syncTime, both flags false, then Save.
  bool ResetAndSave(NX_Status& status, const NX_Path& usrDbPath, const NX_Date& syncTime);

  NX_Date SyncTime{0};
  bool PdaToUsrReceived = false;
  int32_t CompanyRecId_Usr = 0;
  bool UsrToPdaPrepared = false;
};

// The state record of a TfrState table (either side's), through a record set over the table
// ordered by RecId. Reading gives the State text of the first record (*found false, and the
// text left alone, when the table is empty).
bool TfrStateRecordText(NX_Status& status, NX_Recordset& set, NX_String& text, bool* found);
// Writes the text into the first record; an empty table first gets a record whose RecId the
// function takes (a negative id, or a failed status, fails the store and adds nothing).
bool TfrStateRecordStore(NX_Status& status, NX_Recordset& set, const NX_String& text,
                         const std::function<int32_t(NX_Status&)>& takeRecId);
