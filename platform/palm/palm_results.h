// Result codes of the Sync Manager and HotSync log stand-in. 0 is success; the two codes a
// conduit tests for keep their values; every other failure is one of the stand-in's own, none
// equal to those.
#pragma once

#include <stdint.h>

#define SYNC_OK 0
// No such database, no such record, or the end of the modified-record walk.
#define SYNCERR_NOT_FOUND 0x4003
// A database is already open.
#define SYNCERR_TOO_MANY_OPEN_FILES 0x10004403

// The stand-in's own failures.
#define PALM_ERR_ARGUMENT 0x50A10001    // a null pointer, a bad length or handle value
#define PALM_ERR_NO_HOTSYNC 0x50A10002  // no HotSync or device work has begun
#define PALM_ERR_NOT_OPEN 0x50A10003    // the handle names no open database
#define PALM_ERR_EXISTS 0x50A10004      // create of a database that exists
#define PALM_ERR_NAME 0x50A10005        // a database name empty or longer than 31 characters
#define PALM_ERR_TOO_LARGE 0x50A10006   // a record or block longer than 65535 bytes
#define PALM_ERR_FULL 0x50A10007        // a 65536th record, or no unique id left
#define PALM_ERR_DAMAGED 0x50A10008     // a store file that fails its checks
#define PALM_ERR_IO 0x50A10009          // the store's files could not be read or written
#define PALM_ERR_LOCKED 0x50A1000A      // the user's folder is held by another HotSync
#define PALM_ERR_REMOTE 0x50A1000B      // the device application refused the call
#define PALM_ERR_INJECTED 0x50A1000C    // a fault set through the host control
#define PALM_ERR_CABLE 0x50A1000D       // every call after a pulled cable
#define PALM_ERR_BUSY 0x50A1000E        // a HotSync or device work is already under way
