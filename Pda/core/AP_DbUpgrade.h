// Start-up preparation of the device database: a database whose data version is older than the
// data this program reads is removed, never converted; the next sync brings the data again
// (device work not yet sent in such a file is lost, as that sync would have replaced it).
//
// The data version of a database is the second version text of its file header. Each step has
// a threshold, and a database whose version sorts before it (byte by byte) is removed by that
// step; so a database older than "5.0.000.0" is removed once, by the first step whose threshold
// is above its version, and the later steps find no file.
//
// Threads: the user-interface thread, at start-up.
#pragma once

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

// Runs the steps in order while the status stays good. A failure is written to the log as
// "DbUpgrade failed - " and its description, and stays in the status: a database that cannot
// be removed gives "Unable to remove '\Tovalo.mrx'".
bool AP_DbUpgrade(NX_Status& status);
// One step: removes the device database when its data version sorts before the threshold.
void AP_DbUpgradeStep(NX_Status& status, const char* threshold);
// The data version of the database file at the path, read through the schema's Control table;
// empty when there is no file, or when it cannot be opened (the status then says why).
NX_String AP_DbFileVersion(NX_Status& status, NX_Schema& schema, const NX_Path& path);
