// What the administration program does with its databases when their upgrade failed and the
// user agreed to start afresh: every database of the work folder ("*.mrx"), with the journal
// beside it ("-journal") when there is one, is moved into a new folder of the work folder,
// "UpgradeFailed_<local time as %Y_%m_%d@%H-%M-%S>", instead of being deleted; the databases
// are then created afresh when they are next opened. The backup pruning never removes that
// folder (it removes only "Backup_*").
#pragma once

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"

// Moves the databases aside into the folder named by the time given, which it answers in
// movedTo and names in the log. A folder of that name that exists already, or one that cannot
// be made, fails before anything is moved; a file that cannot be moved fails the status (the
// files moved before it stay in the folder).
bool AP_MoveDatabasesAside(NX_Status& status, const NX_Date& when, NX_Path* movedTo);
