// The upgrade of the administration database (TovaloAdmin.mrx, server format) to the data
// version of the running program, run once at start-up before any other database work.
//
// The version of a database is the second version text of its file header. Each step has a
// target version and runs only for a database whose version sorts before it (the first ten
// bytes compared as texts). A schema step rebuilds the database in the current layout from a
// copy of it, reading the tables whose layout changed with their older layout; a repair step
// keeps the database and stamps the target version into it. Every step deletes the server
// database of every company and the database of every device user, and marks each user's
// document numbers and print layouts to be sent again: the next synchronisation rebuilds them.
//
// File safety of a rebuild: the database is first copied to its backup name (a copy replaces
// an older backup only once complete; a failed copy deletes nothing), which keeps it as it
// was; the tables are read from a working copy and written into a temporary file beside it,
// which is repaired and then replaces the database in one step, flushed to the disk, only
// once every table is in it. A stop at any moment leaves the old database at its old version,
// so the next start runs the step again, or the rebuilt one: never none. The backup copy
// remains.
//
// Only files inside the installation's folder are deleted: a recorded path outside it (a
// copied folder still records the original's) is logged with a "***" line and left alone.
//
// Desktop build only. Runs on the thread that starts the program, while no database is open.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

// Runs every step in order and stops at the first failure, whose description is also written
// to the log. A missing administration database is no failure.
bool DbUpgrade(NX_Status& status);

// The database's version; empty when no file is at the path, or when it cannot be opened (the
// status then says why).
NX_String ReadDbVersion(NX_Status& status, const NX_Path& path);
// Stamps the version into both version texts of an existing database's header.
bool WriteDbVersion(NX_Status& status, const NX_Path& path, const char* version);
bool DbFileExists(const NX_Path& path);

// The one deletion of a database file, for the upgrade and every page of the administration
// program: the file and its journal ("-journal") go. No file there is no failure; a file
// outside the installation's folder is logged with a "***" line and left alone. A file that
// stays, or one this process still holds open (which is left in place), fails the status
// with ERR_FILE_DEL naming it.
bool DeleteDatabaseFile(NX_Status& status, const NX_Path& path);

// Copies every record of a table from the source file, read with the old schema's table, into
// the destination file with the new schema's table. Fields of both layouts keep their values
// (RecId included); new fields get their defaults, but CustomerSalesRepFilter (346) and
// CustomerTypeFilter (347) get "<all>".
bool CopyTable(NX_Status& status, int32_t tableId, NX_Schema& oldSchema, NX_Schema& newSchema,
               const NX_Path& source, const NX_Path& destination);
// Deletes every company's server database and every user's database named in the
// administration database (inside the installation's folder, with a journal left beside it),
// and sets the users' change flags of document numbers and print layouts. A file that cannot
// be deleted fails the status with ERR_FILE_DEL.
bool RepairUserFiles(NX_Status& status, const NX_Path& adminDbPath);
// A repair step: RepairUserFiles, then the target version stamped into the database.
bool RepairToVersion(NX_Status& status, const char* targetVersion);
