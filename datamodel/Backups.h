// Backups of the administration program's data: before a batch update changes the databases,
// every database file ("*.mrx", and the journal "*.mrx-journal" a change that never ended
// left beside one) and log file ("*.log") of the program folder is copied into a new folder
// "Backup_<local time as %Y_%m_%d@%H-%M-%S>" beside them (each copy written whole before it
// takes its name), and the oldest backup folders are removed so that at most 20 remain. The
// name form makes the byte order of the folder names their age order. The copies are made in
// the folder "<name>.part", which takes the backup's name once all are complete: a folder
// left so by a stopped backup is no backup, and the next pruning removes it. Desktop build
// only.
//
// A backup that cannot be made (its folder cannot be created, also when a backup of the same
// second exists already, or a file cannot be copied) fails the status, so the batch does not
// change data without its backup. Removing an old backup only logs what it could not remove.
//
// Not thread-safe: the administration program makes one backup at a time, under the database
// lock.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"

// The number of backup folders kept.
inline constexpr int32_t kBackupsKept = 20;

// PruneBackups to make room for one more, then CreateBackup.
bool BackupDataFiles(NX_Status& status);
// Removes the unfinished backup folders, then the oldest backup folders of the program folder
// while at least keep of them exist, so keep - 1 remain.
void PruneBackups(NX_Status& status, int32_t keep);
// Deletes the database and log files of a backup folder (and copies left unfinished, "*.tmp"),
// then the folder; what stays is
// logged ("Unable to remove backup file '%s'", "Unable to remove backup folder '%s'"). Other
// files keep the folder in place.
void RemoveBackup(NX_Status& status, const NX_Path& folder);
// Copies the database files, then the log files, of the program folder into a new backup
// folder. The first failure fails the status and ends the backup; files copied so far stay in
// the unfinished folder.
bool CreateBackup(NX_Status& status);
