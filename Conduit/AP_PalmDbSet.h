// The Palm databases of one schema as a set: deleting them all (with the HotSync user's shadow
// database), and parking a received user-to-device transfer file on the Palm as AP_TFRDATA
// records of MRX_TfrData for the device application to merge.
//
// An AP_TFRDATA record is RecId u32 | Pda_SlotId u32 (0) | length u32 | the next length bytes of
// the file; every piece but the last holds 50000 bytes, RecIds ascend in file order, and the
// database's index records list them in RecId order. The shadow database (HotSync_<user>.mrx,
// user schema) holds a copy of the pieces while they are written, so the engine builds their
// index rows; it is emptied before and after.
//
// One object serves one HotSync on the HotSync Manager's thread.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "sync/TfrFormat.h"

// The most data bytes an AP_TFRDATA record carries.
constexpr int32_t AP_TFRDATA_PIECE_SIZE = 50000;

class AP_PalmDbSet {
 public:
  // The device-format schema; the source is the received file (null for deleting). Both outlive
  // the object.
  explicit AP_PalmDbSet(const NX_Schema& pdaSchema, tfr::TfrFileReader* source = nullptr)
      : m_schema(pdaSchema), m_source(source) {}

  // Deletes the Palm database of every table of the schema (a missing one is no failure),
  // stopping at the first failure, then the user's shadow database: "Unable to remove file
  // '%s'." when it is still there.
  bool DeleteAll(NX_Status& status, const char* user);
  // Replaces the parked AP_TFRDATA records with the source's bytes in pieces (none for an empty
  // file, which is no failure).
  bool WriteUsrToPda(NX_Status& status, const char* user);

 private:
  bool EmptyShadowTfrData(NX_Status& status, const NX_Path& shadow);
  // WriteUsrToPda's work inside the cache use it opens.
  bool WriteUsrToPdaIn(NX_Status& status, const NX_Path& shadow, NX_SchemaTable* pdaTable,
                       NX_SchemaTable* usrTable);

  const NX_Schema& m_schema;
  tfr::TfrFileReader* m_source;
};

// Removes a file; one that is still there afterwards fails with "Unable to remove file '%s'.".
bool AP_RemoveFile(NX_Status& status, const NX_Path& path);
