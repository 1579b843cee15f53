// SyncRequestHandler: the server side of a device's sync. It answers MRX_LOGON_REQ on the
// connection's thread: it identifies the device's user in the administration database,
// compares the device's transfer state with the state stored in the user database to decide
// whether to apply the device's transfer file, ask for it again, repeat the server's steps or
// resend the last answer; it applies the file, runs the device-initiated steps, writes the
// user-to-device transfer file, checks the device's program version and answers with
// MRX_LOGON_RESP. Progress goes to the host's event history and the log.
//
// Exclusion: one device syncs at a time (a request is served only while its conversation is
// the only one under way, SyncHost::ActiveConnections: a connection that is still sending its
// request, or has had its answer, never counts), and only while the handler holds the
// process's work guard and the database lock (DbWorkGuard.h), taken without waiting; a device
// that finds any of them taken is told "Server is busy.  Try again.". Another conversation is
// given up to kBusyGraceMillis to end first: one whose answer the peer has just taken may not
// have been seen to end by its own thread yet. Guard and lock are held until the answer has
// gone (OnPolled) or the connection ends.
//
// A device file that cannot be read whole (a record's frame is damaged, a record names a table
// this version does not know, or a body is not a whole record of its table) is never applied,
// not even in part: it is kept aside under a dated name, the transfer is recorded as received,
// and the device is told so in the answer's server message; its next request, a coordination
// request, gets the user's file. Without this a device would send the same damaged file at
// every sync for ever.
//
// Durability: the new transfer's state and the received mark are committed only after the
// apply of the device's file (its conflicts in the administration database first, then the
// user database), and the user-to-device file is in place before the user database's flags
// are committed together with the prepared mark; a server stopped or a write failing at any
// point leaves a state that the device's next request repairs (ask for the file again, which
// is applied once more, repeat the steps, or resend the answer).
//
// Files per user, beside the user database Joe.mrx: Joe_PdaToUsr.tfr (the device's last
// transfer file), Joe_UsrToPda.tfr (the last one built for the device), Joe_Tovalo.log and
// Joe_DbCheck.txt (uploaded by the device). Attachments of a user the administration database
// does not know go to DummyTemp.tfr, DummyTemp.log and DummyDbCheck.log in the program folder;
// attachments of any other name are dropped.
//
// Desktop build only. The handler belongs to its connection's thread.
#pragma once

#if defined(NX_BUILD_PDA)
#error "SyncRequestHandler.h belongs to the desktop build"
#endif

#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "NX_Common_V1/NX_TxnFileList.h"
#include "NX_Common_V1/NX_TxnWorker.h"
#include "sync/MRX_Message.h"
#include "sync/TfrState.h"

class DbWorkHold;
class ReceivedFiles;
class TxnServer;

class SyncRequestHandler : public NX_TxnHandler {
 public:
  // The process name under which the handler holds the database lock.
  static constexpr const char* kLockProcessName = "TovaloAdmin Sync Server";
  // How long the server waits for an answer to be taken.
  static constexpr int32_t kAnswerTimeoutSeconds = 6;
  // How long a request waits for another conversation to end before it is told that the
  // server is busy (real time).
  static constexpr int64_t kBusyGraceMillis = 1000;

  // server: the connection the handler serves, which takes the device's name; null when the
  // handler's worker is not a connection of the sync server.
  explicit SyncRequestHandler(TxnServer* server = nullptr);
  ~SyncRequestHandler() override;

  // TXWR_NOT_HANDLED for other packets; TXWR_HANDLED once an answer went out; TXWR_ERROR with
  // the status failed when the request was not handled to the end (no answer is sent).
  int32_t HandleEvent(NX_Status& status, NX_TxnPktBuf* packet, bool ownsPacket) override;

  // The user check of PdaName: true when the administration database knows the user and the
  // user has a company (UserRecId, CompanyRecId and UsrDbPath are then set). A user that is
  // not known, or has no company, is answered when answer is set; a database failure fails the
  // status without an answer.
  bool CheckUser(NX_Status& status, bool answer);
  // Prepares the user database for sending everything to the device.
  bool RefreshAll(NX_Status& status);
  // Applies the user's PdaToUsr file under the company's conflict policy.
  bool ApplyPdaToUsr(NX_Status& status);
  // Reads the records of the user's PdaToUsr file through (PdaToUsrCheckRecords); a damaged
  // file sets the damaged mark (logged). False when the file cannot be opened.
  bool CheckDeviceFile(NX_Status& status);
  // Checks registry, user and company; runs the round trip for a company with SyncMethod 1.
  bool RunDeviceInitiatedSteps(NX_Status& status);
  // Builds the UsrToPda file and stores the prepared state (see above).
  bool BuildUsrToPda(NX_Status& status);

  // Called by the connection after each poll: once the answer has gone, the databases are
  // given up.
  void OnPolled(NX_TxnChannel* channel);
  // Where an attachment of the request being read goes (the request's file hook).
  void OnAttachment(const NX_String& pdaName, NX_TxnFileEntry& entry);

  const NX_String& PdaName() const { return m_pdaName; }
  int32_t UserRecId() const { return m_userRecId; }
  int32_t CompanyRecId() const { return m_companyRecId; }
  const NX_Path& GetUsrDbPath() const { return m_usrDbPath; }
  NX_Path PdaToUsrFilePath() const { return UserFile("_PdaToUsr", "tfr"); }
  NX_Path UsrToPdaFilePath() const { return UserFile("_UsrToPda", "tfr"); }
  NX_Path LogFilePath() const { return UserFile("_Tovalo", "log"); }
  NX_Path DbCheckFilePath() const { return UserFile("_DbCheck", "txt"); }

 private:
  NX_Path UserFile(const char* suffix, const char* extension) const;
  // The work of one request once it is read and the databases are held.
  int32_t Serve(NX_Status& status, MRX_LOGON_REQ& request);
  // The analysis of an unfinished previous sync: TXWR_NOT_HANDLED to go on (retry set when
  // the steps are to run again), else the answer's result.
  int32_t Analyse(NX_Status& status, MRX_LOGON_REQ& request, bool& retry);
  // The company decision and the device's file: applied, or kept aside.
  bool TakeDeviceFile(NX_Status& status, MRX_LOGON_REQ& request, MRX_LOGON_RESP& response,
                      bool retry);
  // Keeps a copy of the device's file under a dated name when the decision throws it away, or
  // when it cannot be read (damaged).
  bool KeepDeviceFileAside(NX_Status& status, bool damaged);
  // Stores the state with this transfer's SyncTime and the device's file received, keeping
  // the stored company until the answer is prepared.
  bool MarkReceived(NX_Status& status, int32_t storedCompany);
  // Attaches the transfer file (with the note of the records QuickBooks refused, when there
  // were any) or the upgrade: TXWR_NOT_HANDLED to go on, else the result.
  int32_t CheckVersion(NX_Status& status, MRX_LOGON_REQ& request, MRX_LOGON_RESP& response);
  // Sends an answer through the worker; TXWR_HANDLED, or TXWR_ERROR.
  int32_t Send(NX_Status& status, MRX_LOGON_RESP* response);
  int32_t SendText(NX_Status& status, const NX_String& text);
  int32_t AnswerBusy(NX_Status& status);
  // Whether another conversation is under way, after the grace above.
  static bool OthersConversing();
  bool CommitUserDb(NX_Status& status);
  void ReleaseHold();
  // A line of the event history: the device's user in quotes, then the text.
  void Event(const char* text) const;

  TxnServer* m_server;
  NX_String m_pdaName;
  int32_t m_userRecId = 0;
  int32_t m_companyRecId = 0;
  NX_Path m_usrDbPath;
  // The administration database the last user check that passed found the user in (empty
  // when the last check did not pass).
  NX_Path m_userAdmPath;
  TfrStateServer m_state;
  // The request being served.
  std::unique_ptr<ReceivedFiles> m_received;
  bool m_userChecked = false;
  bool m_userFound = false;
  bool m_userCheckFailed = false;
  bool m_deviceFileArrived = false;
  // The device's file of this request could not be read: it is kept aside, the transfer is
  // recorded as received, and the device is told (its next request repeats the server's steps).
  bool m_deviceFileDamaged = false;
  // The records QuickBooks refused in this request's round trip.
  int32_t m_refused = 0;
  // The databases, while held; waiting tells that an answer is on its way.
  std::unique_ptr<DbWorkHold> m_hold;
  bool m_answerOnItsWay = false;
};

// The server's logon request: each attachment goes where the request handler says.
class ServerLogonRequest : public MRX_LOGON_REQ {
 public:
  explicit ServerLogonRequest(SyncRequestHandler& handler)
      : MRX_LOGON_REQ(&handler), m_handler(handler) {}
  void OnFileReceived(NX_TxnFileList& list, NX_TxnFileEntry& entry) override {
    m_handler.OnAttachment(PdaName, entry);
  }

 private:
  SyncRequestHandler& m_handler;
};
