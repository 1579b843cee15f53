// The demonstration run of the desktop side of Tovalo, in the work folder (TOVALO_HOME):
// creates an administration database with one company and one device user, the company's
// server database and the user's database with a few customers and items, and a device
// database; then runs the database upgrade and the database check as the administration
// program does at start-up and on request, and prints the check's report.
//
// It refuses a folder that already holds an administration database, so it never changes an
// installation's data. Exit code 0 when every step succeeded.
//
// "tovalo-demo check" runs only the database check of the installation in the work folder (the
// one scripts/demo has synced) and prints its report.
//
// "tovalo-demo signature TEXT-FILE IMAGE-FILE" decodes the signature text a file holds (the one
// the company stored, as "qbsim dataext" prints it: one line), writes its bitmap as a .bmp file
// and prints what it holds with a coarse picture of it. A text that does not decode prints "no
// signature" and ends with status 1.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "datamodel/AP_DbValidator.h"
#include "datamodel/AP_Signature.h"
#include "datamodel/ControlTableRs.h"
#include "datamodel/DbLock.h"
#include "datamodel/DbPaths.h"
#include "datamodel/DbUpgrade.h"
#include "datamodel/RecordsetHelpers.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_usage.h"
#include "tools/demo/SignatureImage.h"

namespace {

using FieldTexts = std::vector<std::pair<int32_t, NX_String>>;

struct Customer {
  const char* listId;
  const char* name;
  const char* city;
};
const Customer kCustomers[] = {
    {"80000001-1100000000", "Abbott Hardware", "Dayton"},
    {"80000002-1100000000", "Baker Farm Supply", "Lima"},
    {"80000003-1100000000", "Cole & Sons", "Xenia"},
};

struct Item {
  const char* listId;
  const char* name;
};
const Item kItems[] = {
    {"80000010-1100000000", "Delivery"},
    {"80000011-1100000000", "Installation"},
};

// Writes the records of one database; every record gets its RecId (field T + 1 of table T)
// from the database's Control record.
class DbWriter {
 public:
  enum Kind { kServer, kUser, kDevice };

  DbWriter(NX_Schema& schema, const NX_Path& path, Kind kind)
      : m_schema(schema), m_path(path), m_kind(kind), m_control(schema) {}

  // Opens the Control record (a new database gets it).
  bool Open(NX_Status& status) { return m_control.Open(status, m_path); }

  // Adds a record; answers its RecId, or -1 on failure.
  int32_t Add(NX_Status& status, int32_t tableId, FieldTexts values) {
    NX_SchemaTable* table = RS_SchemaTableForId(status, m_schema, tableId);
    const int32_t recId = table ? m_control.NextRecId(status) : -1;
    if (recId < 0) return -1;
    values.push_back({tableId + 1, Number(recId)});
    NX_Ptr<NX_Recordset> recordset = RS_RsForTable(status, m_path, table, -1);
    if (!recordset) return -1;
    recordset->AddNew(status);
    for (const auto& [fieldId, text] : values) {
      NX_FieldValue* value = recordset->FieldById(fieldId);
      if (!value) {
        status.SetDescriptionF("Table %s has no field %ld.", table->GetName(),
                               static_cast<long>(fieldId));
        return -1;
      }
      value->FromString(text.c_str());
    }
    return status.IsGood() && recordset->Update(status) ? recId : -1;
  }

  // The customers and items; answers their RecIds in order (empty on failure). Server records
  // carry their ListID (field T + 5); user records the RecId of the server record they copy
  // (field T + 3), from serverIds in the same order.
  std::vector<int32_t> AddLists(NX_Status& status, const std::vector<int32_t>& serverIds) {
    std::vector<int32_t> ids;
    for (const Customer& customer : kCustomers) {
      FieldTexts values = {{1909, customer.name},
                           {1910, customer.name},
                           {1911, "1"},
                           {1915, customer.name},
                           {1923, customer.city}};
      ids.push_back(Add(status, 1900, WithKeys(1900, customer.listId, serverIds, ids, values)));
      if (ids.back() < 0) return {};
    }
    for (const Item& item : kItems) {
      FieldTexts values = {{4910, item.name}, {4911, item.name}, {4912, "1"}};
      ids.push_back(Add(status, 4900, WithKeys(4900, item.listId, serverIds, ids, values)));
      if (ids.back() < 0) return {};
    }
    return ids;
  }

 private:
  static NX_String Number(int32_t value) {
    NX_String text;
    text.Format("%ld", static_cast<long>(value));
    return text;
  }

  FieldTexts WithKeys(int32_t tableId, const char* listId, const std::vector<int32_t>& serverIds,
                      const std::vector<int32_t>& added, FieldTexts values) const {
    if (m_kind == kServer) values.push_back({tableId + 5, listId});
    if (m_kind == kUser && added.size() < serverIds.size()) {
      values.push_back({tableId + 3, Number(serverIds[added.size()])});
    }
    return values;
  }

  NX_Schema& m_schema;
  NX_Path m_path;
  Kind m_kind;
  ControlTableRs m_control;
};

bool CreateInstallation(NX_Status& status, const NX_Path& folder) {
  const NX_Path server = folder.JoinChars("DemoCompany.mrx");
  const NX_Path user = folder.JoinChars("Anna.mrx");

  DbWriter adminDb(SvrSchema, PTH_TovaloAdminDbPath(), DbWriter::kServer);
  if (!adminDb.Open(status)) return false;
  const int32_t company =
      adminDb.Add(status, 700, {{705, server.ToString()}, {708, "Demo Company"}});
  if (company < 0) return false;
  NX_String companyId;
  companyId.Format("%ld", static_cast<long>(company));
  if (adminDb.Add(status, 300, {{305, "Anna"}, {306, user.ToString()}, {307, companyId}}) < 0) {
    return false;
  }

  DbWriter serverDb(SvrSchema, server, DbWriter::kServer);
  if (!serverDb.Open(status)) return false;
  const std::vector<int32_t> serverIds = serverDb.AddLists(status, {});
  if (serverIds.empty()) return false;
  DbWriter userDb(UsrSchema, user, DbWriter::kUser);
  if (!userDb.Open(status) || userDb.AddLists(status, serverIds).empty()) return false;
  DbWriter deviceDb(PdaSchema, folder.JoinChars("Tovalo.mrx"), DbWriter::kDevice);
  return deviceDb.Open(status) && !deviceDb.AddLists(status, {}).empty();
}

bool PrintReport(NX_Status& status, const NX_Path& path) {
  NX_File report(path, "rb");
  if (!report.Open(status)) return false;
  NX_Buffer line;
  bool endOfFile = false;
  while (status.IsGood()) {
    const int32_t length = report.ReadLine(status, line, &endOfFile);
    if (endOfFile && length == 0) break;
    std::fwrite(line.Chars(), 1, static_cast<size_t>(length), stdout);
    std::fputc('\n', stdout);
  }
  return status.IsGood();
}

// The database check of the installation with its report printed.
bool CheckAndReport(NX_Status& status) {
  AP_DbValidator validator;
  if (!validator.Run(status)) return false;
  NX_String report;
  validator.ReportPath(report);
  std::printf("Database check: %ld error(s); report %s\n\n",
              static_cast<long>(validator.ErrorCount()), report.c_str());
  return PrintReport(status, NX_Path(report));
}

// Runs the work under the database lock, which another program holding it refuses.
template <typename Work>
bool UnderDbLock(NX_Status& status, Work work) {
  if (!DbLockAcquire(status, "Tovalo Demo", false, false)) {
    NX_Status read;
    if (status.IsGood()) {
      status.SetDescriptionF("The database lock is held by '%s'.", DbLockHolderText(read).c_str());
    }
    return false;
  }
  const bool done = work();
  DbLockRelease();
  return done;
}

bool RunCheck(NX_Status& status) {
  BuildSchemas();
  return UnderDbLock(status, [&] { return CheckAndReport(status); });
}

bool RunDemo(NX_Status& status) {
  const NX_Path folder = PTH_AdminFolder();
  std::printf("Tovalo demo in %s\n", folder.CStr());
  BuildSchemas();
  // The lock first, then the look: of two demos started at the same moment one is refused the
  // lock, and one that comes later finds the installation.
  return UnderDbLock(status, [&] {
    if (DbFileExists(PTH_TovaloAdminDbPath())) {
      status.SetDescription(
          "The folder already holds an installation; the demo needs a fresh one.");
      return false;
    }
    if (!CreateInstallation(status, folder)) return false;
    std::printf("Created TovaloAdmin.mrx, DemoCompany.mrx, Anna.mrx and Tovalo.mrx\n");
    if (!DbUpgrade(status)) return false;
    NX_Status read;
    std::printf("Database upgrade done: TovaloAdmin.mrx is at data version %s\n",
                ReadDbVersion(read, PTH_TovaloAdminDbPath()).c_str());
    return CheckAndReport(status);
  });
}

// The signature text of a file: its first line. A line longer than any signature text is
// answered whole up to that length, which no signature decodes from.
bool ReadSignatureText(NX_Status& status, const char* file, std::string* text) {
  std::FILE* in = std::fopen(file, "rb");
  if (in == nullptr) {
    status.SetDescriptionF("%s cannot be read.", file);
    return false;
  }
  char buffer[AP_Signature::kMaxTextSize + 1];
  const size_t read = std::fread(buffer, 1, sizeof buffer, in);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    status.SetDescriptionF("%s cannot be read.", file);
    return false;
  }
  text->assign(buffer, read);
  text->erase(std::min(text->find_first_of("\r\n"), text->size()));
  return true;
}

bool ShowSignature(NX_Status& status, const char* text, const char* file) {
  SignatureImage image;
  if (!WriteSignatureImage(status, text, NX_Path(file), &image)) return false;
  std::printf("signature: %d points in %d strokes, format %c, captured %s\n", image.points,
              image.strokes, image.format,
              NX_Date(static_cast<int32_t>(image.captureTime)).ToString().c_str());
  std::printf("bitmap: %d x %d pixels, 1 bit, %d black, written to %s\n", image.width, image.height,
              image.blackPixels, file);
  for (const std::string& line : image.picture) std::printf("|%s|\n", line.c_str());
  return true;
}

}  // namespace

constexpr const char* kUsage =
    "usage: tovalo-demo [check | signature TEXT-FILE IMAGE-FILE]\n"
    "\n"
    "Without a command: writes a small installation into the work folder (an administration\n"
    "database with a company and a device user, their server, user and device databases),\n"
    "upgrades and checks it as the administration program does, and prints the check's\n"
    "report; a folder that holds an administration database already is refused.\n"
    "check: only the database check of the installation in the work folder.\n"
    "signature: decodes the signature text a file holds (as qbsim dataext prints it), writes\n"
    "its bitmap as a .bmp file and prints its points, strokes and a coarse picture.\n"
    "\n"
    "  TOVALO_HOME   the work folder (default $XDG_DATA_HOME/tovalo, ~/.local/share/tovalo)\n"
    "\n"
    "Exit status: 0 done, 1 failed (the reason on standard error), 2 usage.\n";

int main(int argc, char** argv) {
  if (plat::AsksForUsage(argc, argv)) return plat::AnswerUsage(kUsage, true);
  const bool checkOnly = argc == 2 && std::string(argv[1]) == "check";
  const bool signature = argc == 4 && std::string(argv[1]) == "signature";
  if (argc > 1 && !checkOnly && !signature) return plat::AnswerUsage(kUsage, false);
  if (signature) {
    NX_Status status;
    std::string text;
    if (!ReadSignatureText(status, argv[2], &text)) {
      std::fprintf(stderr, "Tovalo demo failed: %s\n", status.Description().c_str());
      return 1;
    }
    AP_Signature decoded;
    if (!decoded.Decode(text.c_str())) {
      std::puts("no signature");
      return 1;
    }
    if (!ShowSignature(status, text.c_str(), argv[3])) {
      std::fprintf(stderr, "Tovalo demo failed: %s\n", status.Description().c_str());
      return 1;
    }
    return 0;
  }
  NX_Status logStatus;
  LogStart(logStatus, nullptr);
  MessageBoxesToLog();
  NX_Status status;
  if (!(checkOnly ? RunCheck(status) : RunDemo(status))) {
    std::fflush(stdout);
    std::fprintf(stderr, "Tovalo demo failed: %s\n", status.Description().c_str());
    return 1;
  }
  return 0;
}
