// The conduit's message rows. The last three are registered and raised by no operation.
#include "Conduit/ConduitMessages.h"

#include <mutex>

#include "NX_Common_V1/NX_MessageText.h"

// Adds the conduit's message texts to the message table under string keys, once per process.
// Callers on several threads may arrive together: call_once lets one run the block and holds the
// others until the rows are in. Texts with variable parts carry a name and a printf-style format
// in braces, such as {recs=%d}, so a changed name or format must be changed along with the code
// that fills it.
void AP_ConduitAddMessageRows() {
  static std::once_flag once;
  std::call_once(once, [] {
    constexpr int32_t kEnglish = 1033;
    MessageTextAdd(kEnglish, "ERR_OPENING_PDA_USERCONFIG",
                   "Error in attempting to open UserConfig record on PDA.");
    MessageTextAdd(kEnglish, "ERR_SYNC_READ_REC", "Error in SyncReadRecordById().");
    MessageTextAdd(kEnglish, "ERR_PC_DATA_OUT_OF_DATE",
                   "An attempt has been made to synchronize the PDA\n"
                   "with an older version of the PC version of the\n"
                   "users data.\n\n"
                   "The PC version of the users data is held in file\n"
                   "'{file=%s}'.\n\n"
                   "For this version of the application the synchronization\n"
                   "will not proceed till the correct PC file is presented\n"
                   "or the PDA is reset");
    // The 15000 is plain text, unlike the table and recs parameters, so it has to be edited by
    // hand if the limit changes.
    MessageTextAdd(kEnglish, "ERR_PALM_REC_COUNT_LIMIT",
                   "Table '{table=%s}' contains {recs=%d} records.\n"
                   "The limit (for this version of Tovalo) is 15000 records.\n\n"
                   "It is suggested that the filters in TovaloAdmin be used\n"
                   "to reduce the count of records being sent to the PDA.");
    MessageTextAdd(kEnglish, "ERR_DELETE_PDA_TABLES", "Error in DeletePdaTables()");
    MessageTextAdd(kEnglish, "ERR_SYNC_RESET_IDX", "Error in SyncResetRecordIndex()");
    MessageTextAdd(kEnglish, "ERR_SYNC_NEXT_REC", "Error in SyncReadNextModifiedRec()");
    MessageTextAdd(kEnglish, "ERR_USR_REC_NOT_FOUND",
                   "User record not found for PDA slot = {slot=%d}");
  });
}
