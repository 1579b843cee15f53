// Our stand-in of the Sync Manager and the HotSync log: the calls a conduit makes to reach the
// databases of the handheld in its cradle, over the device store of platform/palm
// (palm_store.h). Every call runs on the HotSync Manager's thread and answers a result of
// palm_results.h. Lengths are 32-bit; the Palm limits (65535 bytes a record, 65535 records a
// database) are enforced by refusing. Every copy into a caller's buffer is bounded by the size
// the caller gives.
#pragma once

#include <stdint.h>

#include "platform/palm/palm_results.h"

#ifdef __cplusplus
extern "C" {
#endif

// Open modes (any open reads and writes).
#define SYNC_MODE_READ 0x80
#define SYNC_MODE_WRITE 0x40
#define SYNC_MODE_SECRET 0x10
// The record attribute the device application sets on a record it changed.
#define SYNC_REC_MODIFIED 0x40

// The record-transfer block of the record calls.
typedef struct SyncRecordBlock {
  uint8_t handle;
  uint32_t recordId;  // 0 on a write: a new record; answered by reads and new writes
  uint32_t index;     // place in the database's record list
  uint8_t attributes;
  uint8_t* buffer;        // the bytes to write, or the buffer a read fills (null: none)
  uint32_t bufferSize;    // its size (a write's length)
  uint32_t returnedSize;  // a read's true record size
} SyncRecordBlock;

typedef struct SyncCreateBlock {
  uint32_t creator;
  uint16_t flags;
  int32_t card;
  const char* name;  // at most 31 characters
  uint32_t type;
  uint16_t version;
} SyncCreateBlock;

typedef struct SyncRemoteBlock {
  uint32_t creator;
  uint32_t type;
  uint16_t actionCode;
  const uint8_t* parameter;
  uint32_t parameterSize;
  uint8_t* result;  // may be null
  uint32_t resultSize;
  uint32_t returnedSize;
} SyncRemoteBlock;

int32_t SyncRegisterConduit(uint32_t* conduitHandle);
int32_t SyncUnRegisterConduit(uint32_t conduitHandle);
int32_t SyncOpenDB(const char* name, int32_t card, uint8_t* handle, uint8_t mode);
int32_t SyncCreateDB(const SyncCreateBlock* create, uint8_t* handle);
int32_t SyncCloseDB(uint8_t handle);
int32_t SyncDeleteDB(const char* name, int32_t card);
int32_t SyncWriteRec(SyncRecordBlock* record);
int32_t SyncDeleteRec(SyncRecordBlock* record);
int32_t SyncReadRecordById(SyncRecordBlock* record);
int32_t SyncReadRecordByIndex(SyncRecordBlock* record);
int32_t SyncReadNextModifiedRec(SyncRecordBlock* record);
int32_t SyncResetRecordIndex(uint8_t handle);
int32_t SyncGetDBRecordCount(uint8_t handle, uint16_t* count);
// size gets the block's true size; at most bufferSize bytes are copied.
int32_t SyncReadDBAppInfoBlock(uint8_t handle, uint8_t* buffer, uint32_t bufferSize,
                               uint32_t* size);
int32_t SyncWriteDBAppInfoBlock(uint8_t handle, const uint8_t* bytes, uint32_t length);
int32_t SyncCallRemoteModule(SyncRemoteBlock* call);
int32_t SyncYieldCycles(uint16_t maxMilliseconds);
// activity -1 is plain text; a time stamp puts the clock's time before the text.
int32_t HsLogAddEntry(const char* text, int32_t activity, int32_t timeStamp);

#ifdef __cplusplus
}
#endif
