// The conduit's device column: every device-format table opens as a Palm table over the
// database "MRX_" + its name (creator 'Zrv4', type 0), with the indexes of the device-format
// openers (datamodel/TableIndexes.h). The conduit installs this column with the user and server
// columns when it builds its schemas, so no code of the conduit opens a device-format table in
// a .mrx file.
#pragma once

#include "datamodel/TableOpeners.h"

extern const AP_OpenerColumn AP_PalmDeviceOpeners;

// The opener of every device-format table: the open Palm table the reference names (by creator
// and database name), or a new one with the table's device indexes, opened (a missing database
// is created when the reference's create flag is set). It answers the table also when the
// open failed; the status tells, and the table is then closed.
NX_DbTable* AP_OpenPalmTable(NX_Status& status, const NX_TableCreate& reference);

// The schemas of the conduit: the Palm column with the user and server columns.
const AP_SchemaOpeners& AP_ConduitOpeners();
