// The users' own databases: the path a user's database is given, kept apart from every other
// user's, and the repair at start of rows that share one.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "Admin/AP_AdminApp.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Log.h"
#include "datamodel/DbPaths.h"
#include "datamodel/DbUpgrade.h"
#include "datamodel/UserConfigDefaults.h"

namespace {

// UserConfig.
constexpr int32_t kUserRecId = 301;
constexpr int32_t kUserName = 305;
constexpr int32_t kUserFilePath = 306;
// QBCompany.
constexpr int32_t kServerFilePath = 705;

bool FileExists(const NX_Path& path) {
  return !path.IsEmpty() && NX_File(path, "rb").Exists();
}

// The database paths rows of the administration database name: every user's but one, every
// company's server database and the administration database itself.
class NamedPaths {
 public:
  // Answers false when a table cannot be opened or a step fails; the set is then incomplete and
  // must not be used to choose a path. The excepted user's own path is left out so that it does
  // not count as taken by somebody else.
  bool Collect(NX_Status& status, AP_AdminApp& app, int32_t exceptUserRecId) {
    m_paths.push_back(app.AdminDbPath());
    NX_Ptr<NX_Recordset> users = app.UserConfigRs(status);
    if (!users) return false;
    for (users->MoveFirst(status); status.IsGood() && !users->IsEOF(); users->MoveNext(status)) {
      if (users->FieldI32(kUserRecId) == exceptUserRecId) continue;
      Add(users->FieldText(kUserFilePath));
    }
    NX_Ptr<NX_Recordset> companies = status.IsGood() ? app.QBCompanyRs(status) : nullptr;
    if (!companies) return false;
    for (companies->MoveFirst(status); status.IsGood() && !companies->IsEOF();
         companies->MoveNext(status)) {
      Add(companies->FieldText(kServerFilePath));
    }
    return status.IsGood();
  }
  // A row without a database has an empty path, which must not count as a name in use.
  void Add(const NX_Path& path) {
    if (!path.IsEmpty()) m_paths.push_back(path);
  }
  bool Has(const NX_Path& path) const {
    for (const NX_Path& named : m_paths) {
      if (named == path) return true;
    }
    return false;
  }

 private:
  std::vector<NX_Path> m_paths;
};

// The first of base, base with "_2", "_3", ... before its extension that no row names and,
// when asked, where no file stands.
NX_Path FirstFreePath(const NX_Path& base, const NamedPaths& named, bool avoidExisting) {
  NX_Path candidate = base;
  // Numbering begins at 2 because the plain base stands for the first; the loop ends at the first
  // candidate that passes both tests.
  for (int32_t number = 2; named.Has(candidate) || (avoidExisting && FileExists(candidate));
       ++number) {
    // Each try starts again from base, so the suffixes do not pile up: "x.mrx", "x_2.mrx",
    // "x_3.mrx".
    candidate = base;
    candidate.AddToFileName(FormatString("_%d", static_cast<int>(number)).c_str());
  }
  return candidate;
}

}  // namespace

// Builds the path beside the company's server file: for "Acme.mrx" and the user "Jo/Ann" the name
// is "Acme_Jo_Ann_", the device type's name and ".mrx". Different users can get the same result
// ("a/b" and "a:b" both become "a_b"), so the caller still has to pass it through FreeUserDbPath.
NX_Path AP_AdminApp::UserDbPath(const NX_String& userName, const NX_Path& serverFile,
                                int32_t pdaType) {
  std::string name = userName.c_str();
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // The previous character is read from userName because name may already hold "_" there. In
    // "a..b" both dots are replaced, giving "a__b", while the single dot of "J.Smith" stays.
    const bool dots = c == '.' && ((i + 1 < name.size() && name[i + 1] == '.') ||
                                   (i > 0 && userName.c_str()[i - 1] == '.'));
    if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c) || dots || (i == 0 && c == '.')) {
      name[i] = '_';
    }
  }
  NX_String file = serverFile.FileName();
  file += "_";
  file += name.c_str();
  file += "_";
  file += PdaTypeName(pdaType);
  file += ".mrx";
  return NX_Path(serverFile.Folder()).JoinChars(file.c_str());
}

// Tells whether path is one that FreeUserDbPath could have made from base: base itself, or base
// with "_" and digits. For "Acme_Jo.mrx" it accepts "Acme_Jo_2.mrx" and refuses "Acme_Jo_x.mrx".
bool AP_AdminApp::IsUserDbPathFor(const NX_Path& path, const NX_Path& base) {
  if (path == base) return true;
  if (NX_Path(path.Folder()) != NX_Path(base.Folder()) ||
      NX_Path(path.Extension()) != NX_Path(base.Extension())) {
    return false;
  }
  // The base's name, "_" and a number of the free path's making.
  const NX_String name = path.FileName();
  const NX_String stem = base.FileName() + "_";
  // Equal lengths are refused too, since a name ending in the bare "_" has no number.
  if (name.GetLength() <= stem.GetLength() ||
      NX_Path(name.Left(stem.GetLength())) != NX_Path(stem)) {
    return false;
  }
  for (int32_t i = stem.GetLength(); i < name.GetLength(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name.GetAt(i)))) return false;
  }
  return true;
}

// An empty path means the rows could not be read, with the reason in status. Files on disk are
// avoided as well as named paths, so a new user does not take over a database left there by
// another.
NX_Path AP_AdminApp::FreeUserDbPath(NX_Status& status, int32_t userRecId, const NX_Path& base) {
  NamedPaths named;
  if (!named.Collect(status, *this, userRecId)) return NX_Path();
  return FirstFreePath(base, named, true);
}

// Compares with the other users' rows only, not with the companies' server files. False is also
// the answer when reading fails, so a caller must look at status before it deletes or keeps a file
// on the strength of it.
bool AP_AdminApp::UserDbPathNamedByOther(NX_Status& status, const NX_Path& path,
                                         int32_t userRecId) {
  if (path.IsEmpty()) return false;
  NX_Ptr<NX_Recordset> users = UserConfigRs(status);
  if (!users) return false;
  for (users->MoveFirst(status); status.IsGood() && !users->IsEOF(); users->MoveNext(status)) {
    if (users->FieldI32(kUserRecId) != userRecId && NX_Path(users->FieldText(kUserFilePath)) == path) {
      return true;
    }
  }
  return false;
}

void AP_AdminApp::RepairSharedUserDbPaths() {
  NX_Status status;
  if (!DbFileExists(AdminDbPath())) return;
  NX_Ptr<NX_Recordset> users = UserConfigRs(status);
  NamedPaths named;
  // No user is meant to be excepted here, so the shared paths themselves are in the set and a row
  // that has to move gets a new name.
  if (!users || !named.Collect(status, *this, 0)) {
    LogPrintf("*** The users' database paths could not be checked: %s ***",
              status.Description().c_str());
    return;
  }
  // Walked in RecId order: the first row that names a path keeps it.
  struct Keeper {
    NX_Path path;
    NX_String name;
    int32_t recId;
  };
  std::vector<Keeper> keepers;
  for (users->MoveFirst(status); status.IsGood() && !users->IsEOF(); users->MoveNext(status)) {
    const NX_Path path(users->FieldText(kUserFilePath));
    if (path.IsEmpty()) continue;
    const Keeper* keeper = nullptr;
    for (const Keeper& kept : keepers) {
      // The pointer into the vector stays valid: keepers grows only when no keeper was found, and
      // that branch goes on to the next row.
      if (kept.path == path) keeper = &kept;
    }
    const NX_String name = users->FieldText(kUserName);
    const int32_t recId = users->FieldI32(kUserRecId);
    if (!keeper) {
      keepers.push_back({path, name, recId});
      continue;
    }
    const NX_Path moved = FirstFreePath(path, named, true);
    // The set was collected before the walk, so the new path is added by hand; a third user
    // sharing "x.mrx" then gets "x_3.mrx" and not "x_2.mrx" again.
    named.Add(moved);
    users->FieldById(kUserFilePath)->SetString(moved.ToString());
    // The new database is empty: the next sync sends the device everything again, numbers and
    // layouts included.
    for (int32_t mark : AP_kUserResendMarks) users->FieldById(mark)->SetBool(true);
    // Rows repaired before a failure stay repaired; the reason is logged after the loop.
    if (!users->Update(status)) break;
    LogPrintf(
        "Users '%s' (RecId %d) and '%s' (RecId %d) shared the user database '%s': '%s' keeps it, "
        "'%s' gets '%s' and a full refresh at its next sync.",
        keeper->name.c_str(), static_cast<int>(keeper->recId), name.c_str(),
        static_cast<int>(recId), path.CStr(), keeper->name.c_str(), name.c_str(), moved.CStr());
  }
  if (status.Failed()) {
    LogPrintf("*** The users' database paths could not be repaired: %s ***",
              status.Description().c_str());
  }
}
