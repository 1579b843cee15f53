// The work records of a company's server database (table SyncWorker, 900): what the QuickBooks
// steps must remember between runs beside the records themselves. Three kinds of row, told
// apart by their ListID and LineNo:
//
// - An Add in flight (ListID empty; LineNo: the record's RecId). Step 6 writes and commits it
//   before it sends a record's Add and removes it in the commit that stores the key QuickBooks
//   answered. A run that finds a record still marked asks QuickBooks for the object first, so an
//   Add whose answer a crash lost is never applied twice.
// - Data extensions pending (ListID: the transaction's TxnID; LineNo -1; Blob1: the values).
//   Step 6 writes one in the commit that stores a new transaction's key and removes it once the
//   values are sent, so a crash between the two loses no value.
// - A lossy text (ListID: the object's key; LineNo: the field id). Step 1 writes one for each
//   text of a QuickBooks object that the 8-bit stored form could not hold (a character outside
//   Windows-1252 became '?'), with the stored text; step 6 leaves such a field out of a Mod
//   while the record still holds that text, so it never renames the object in QuickBooks.
// - A device's record copied (ListID: "user U record R", U the user's UserConfig RecId and R the
//   record's RecId in the user database; LineNo -2; Blob1: the server RecId of the copy). Step 5
//   writes one for each new or changed record it copies to the server, in the server database's
//   commit, and removes it once the user database holds the copy's RecId and the cleared flags.
//   A run that finds a device record still new or changed but with such a row links it to that
//   copy instead of copying it a second time, so a crash between step 5's two commits sends no
//   record twice.
//
// Blob1 holds a row's values: each a 32-bit big-endian length and the bytes, after a leading
// format byte (1). EditSequence and RecId stay empty (0): no index or reader needs them.
//
// The functions open their own record sets on the caller's database file, on the caller's
// thread; commits are the caller's.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

// A record whose Add was sent and whose answer has not been stored yet.
struct AddInFlight {
  int32_t tableId = 0;
  int32_t recId = 0;
  // When the Add was sent, in UTC seconds.
  int64_t sentUtc = 0;
  // What identifies the object the Add makes: a list record's full name; a transaction's
  // RefNumber, customer's or vendor's key, date (stored date seconds) and total (its text, ""
  // when the record holds none).
  NX_String fullName;
  NX_String refNumber;
  NX_String entityKey;
  int32_t txnDate = 0;
  NX_String total;
};

// The mark of that record; false when there is none (or the status failed).
bool SyncWorkFindAddInFlight(NX_Status& status, const NX_Path& svrPath, int32_t tableId,
                             int32_t recId, AddInFlight* mark);
// Writes the mark, replacing one of the same record.
void SyncWorkSetAddInFlight(NX_Status& status, const NX_Path& svrPath, const AddInFlight& mark);
// Removes the mark of that record, if any.
void SyncWorkClearAddInFlight(NX_Status& status, const NX_Path& svrPath, int32_t tableId,
                              int32_t recId);

// A transaction QuickBooks took whose data-extension values may not all have reached it yet:
// written in the commit that stores its key, removed when the values are sent. A run that finds
// one sends the values QuickBooks does not hold.
struct PendingDataExt {
  int32_t tableId = 0;
  NX_String txnId;
  NX_String signature;
  NX_String userName;
};

void SyncWorkSetPendingDataExt(NX_Status& status, const NX_Path& svrPath,
                               const PendingDataExt& pending);
void SyncWorkClearPendingDataExt(NX_Status& status, const NX_Path& svrPath, int32_t tableId,
                                 const NX_String& txnId);
std::vector<PendingDataExt> SyncWorkPendingDataExts(NX_Status& status, const NX_Path& svrPath);

// A text that lost characters when it was stored.
struct LossyText {
  int32_t tableId = 0;
  NX_String key;  // the object's ListID or TxnID
  int32_t fieldId = 0;
  NX_String stored;  // the 8-bit text as stored
};

// Replaces every lossy-text row (a key and a field id) by the texts given (step 1 reads the
// whole company each run); the rows of the objects kept (table id and key: those the read left
// out, whose stored versions stay) stay as they are.
void SyncWorkReplaceLossyTexts(NX_Status& status, const NX_Path& svrPath,
                               const std::vector<LossyText>& texts,
                               const std::vector<std::pair<int32_t, NX_String>>& kept = {});
// The lossy texts of one object.
std::vector<LossyText> SyncWorkLossyTexts(NX_Status& status, const NX_Path& svrPath,
                                          int32_t tableId, const NX_String& key);

// A device's record of one user's database and the server record step 5 made of it.
struct UserCopy {
  int32_t tableId = 0;
  int32_t usrRecId = 0;
  int32_t svrRecId = 0;
};

// The copies of that user whose rows are stored (a row whose values do not read is left out: its
// record is then copied as any new one).
std::vector<UserCopy> SyncWorkUserCopies(NX_Status& status, const NX_Path& svrPath,
                                         int32_t userRecId);
// Writes a row for each copy given, in place of a row of the same user record.
void SyncWorkSetUserCopies(NX_Status& status, const NX_Path& svrPath, int32_t userRecId,
                           const std::vector<UserCopy>& copies);
// Removes the rows of the copies given.
void SyncWorkRemoveUserCopies(NX_Status& status, const NX_Path& svrPath, int32_t userRecId,
                              const std::vector<UserCopy>& copies);
