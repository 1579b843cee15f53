// The device store of one HotSync user: a folder under the store root named after the user
// (plat::FileNameComponent), holding the user's name in the file "UserName", one PDB file per
// database ("<name component>.pdb") with its change journal beside it while it has changes not
// yet folded ("<file>.jrn"), and the HotSync log ("HotSync.log"). Folders are made 0700, files
// 0600.
//
// A file that fails its checks is refused with PALM_ERR_DAMAGED and a line in the log file.
//
// A store in use holds an exclusive lock (flock) on its "UserName" file: a second HotSync of
// the user, or device work on the folder, is refused meanwhile; a holder that dies frees it.
// Taking the store folds every journal left by a stopped process.
//
// This code uses the operating system directly: the Sync Manager stand-in shares no state with
// a conduit's copy of the platform layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/palm/palm_journal.h"
#include "platform/palm/palm_pdb.h"

namespace plat::palm {

// Whole-file helpers on host paths; results are the stand-in's codes.
int32_t ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes);
// Writes a temporary file beside the path, flushes it and renames it into place (0600).
int32_t ReplaceWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool PathExists(const std::string& path);

class UserStore {
 public:
  UserStore() = default;
  UserStore(const UserStore&) = delete;
  UserStore& operator=(const UserStore&) = delete;
  ~UserStore() { Release(); }

  // Makes the folders, takes the lock and folds left journals.
  int32_t Take(const std::string& root, const std::string& user, std::string* detail);
  void Release();
  bool Held() const { return m_lockFd >= 0; }
  const std::string& Folder() const { return m_folder; }
  std::string DatabasePath(const std::string& name) const;

  // The database as its PDB file and journal give it (SYNCERR_NOT_FOUND when missing).
  int32_t Load(const std::string& name, PdbDatabase* db, std::string* detail);
  // A new database's PDB file (PALM_ERR_EXISTS when there is one).
  int32_t Create(const PdbDatabase& db);
  int32_t Delete(const std::string& name);
  // Appends a change to the database's journal (starting one over the PDB file's state).
  int32_t Journal(const std::string& name, uint32_t base, const PdbChange& change);
  // Writes the database as its PDB file and removes its journal.
  int32_t Fold(const PdbDatabase& db);
  int32_t AppendLog(const std::string& line);
  // Names of the databases the folder holds (with a journal only: those that have one), from
  // their files' headers.
  std::vector<std::string> DatabaseFiles(bool withJournal = false) const;

 private:
  // A damaged file: its own result, and a line in the user's HotSync log file.
  int32_t Refuse(const std::string& path, const std::string& why, std::string* detail);
  void CloseJournal();

  std::string m_folder;
  int m_lockFd = -1;
  // The journal open for appending, and the database it belongs to.
  int m_journalFd = -1;
  std::string m_journalName;
};

}  // namespace plat::palm
