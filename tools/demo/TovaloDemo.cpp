// The demonstration run of the desktop side of Tovalo, in the work folder (TOVALO_HOME):
// creates an administration database with one company and one device user, the company's
// server database and the user's database with a few customers and items, and a device
// database; then runs the database upgrade and the database check as the administration
// program does at start-up and on request, and prints the check's report.
//
// It refuses a folder that already holds an administration database, so it never changes an
// installation's data. Exit code 0 when every step succeeded.
#include <cstdio>
#include <utility>
#include <vector>

#include "NX_Common_V1/NX_Db.h"
#include "NX_Common_V1/NX_Log.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Version.h"
#include "datamodel/AP_DbValidator.h"
#include "datamodel/DbLock.h"
#include "datamodel/DbUpgrade.h"
#include "datamodel/Schemas.h"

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

class DbWriter {
 public:
  enum Kind { kServer, kUser, kDevice };

  DbWriter(NX_Schema& schema, const NX_Path& path, Kind kind)
      : m_schema(schema), m_path(path), m_kind(kind) {}

  bool Add(NX_Status& status, int32_t tableId, const FieldTexts& values) {
    NX_SchemaTable* table = m_schema.FindTableById(tableId);
    if (!table) {
      status.SetDescriptionF("The schema holds no table %ld.", static_cast<long>(tableId));
      return false;
    }
    NX_Recordset recordset(new NX_Filter(table, -1));
    NX_DbDbTableCreate reference(m_path, true);
    if (!recordset.Open(status, reference)) return false;
    recordset.AddNew(status);
    for (const auto& [fieldId, text] : values) {
      NX_FieldValue* value = recordset.FieldById(fieldId);
      if (!value) {
        status.SetDescriptionF("Table %s has no field %ld.", table->GetName(),
                               static_cast<long>(fieldId));
        return false;
      }
      value->FromString(text.c_str());
    }
    return status.IsGood() && recordset.Update(status);
  }

  // The Control record: the next record id after the ones the demo gives out.
  bool AddControl(NX_Status& status) { return Add(status, 100, {{101, "1"}, {103, "100"}}); }

  // The customers and items. A list table T keeps its RecId in T + 1, the server's ListID in
  // T + 5 and, in a user database, the RecId of the server record it copies in T + 3.
  bool AddLists(NX_Status& status) {
    int32_t recId = 10;
    for (const Customer& customer : kCustomers) {
      FieldTexts values = {{1909, customer.name},
                           {1910, customer.name},
                           {1911, "1"},
                           {1915, customer.name},
                           {1923, customer.city}};
      if (!Add(status, 1900, WithKeys(1900, recId++, customer.listId, values))) return false;
    }
    for (const Item& item : kItems) {
      FieldTexts values = {{4910, item.name}, {4911, item.name}, {4912, "1"}};
      if (!Add(status, 4900, WithKeys(4900, recId++, item.listId, values))) return false;
    }
    return true;
  }

 private:
  FieldTexts WithKeys(int32_t tableId, int32_t recId, const char* listId, FieldTexts values) {
    NX_String id;
    id.Format("%ld", static_cast<long>(recId));
    values.push_back({tableId + 1, id});
    if (m_kind == kServer) values.push_back({tableId + 5, listId});
    if (m_kind == kUser) values.push_back({tableId + 3, id});
    return values;
  }

  NX_Schema& m_schema;
  NX_Path m_path;
  Kind m_kind;
};

bool CreateInstallation(NX_Status& status, const NX_Path& folder) {
  const NX_Path admin = folder.JoinChars("TovaloAdmin.mrx");
  const NX_Path server = folder.JoinChars("DemoCompany.mrx");
  const NX_Path user = folder.JoinChars("Anna.mrx");
  const NX_Path device = folder.JoinChars("Tovalo.mrx");

  DbWriter adminDb(SvrSchema, admin, DbWriter::kServer);
  if (!adminDb.AddControl(status) ||
      !adminDb.Add(status, 700, {{701, "2"}, {705, server.CStr()}, {708, "Demo Company"}}) ||
      !adminDb.Add(status, 300, {{301, "3"}, {305, "Anna"}, {306, user.CStr()}, {307, "2"}})) {
    return false;
  }
  DbWriter serverDb(SvrSchema, server, DbWriter::kServer);
  if (!serverDb.AddControl(status) || !serverDb.AddLists(status)) return false;
  DbWriter userDb(UsrSchema, user, DbWriter::kUser);
  if (!userDb.AddControl(status) || !userDb.AddLists(status)) return false;
  DbWriter deviceDb(PdaSchema, device, DbWriter::kDevice);
  return deviceDb.AddControl(status) && deviceDb.AddLists(status);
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

bool RunDemo(NX_Status& status) {
  const NX_Path folder(ProgramFolder(nullptr));
  std::printf("Tovalo demo in %s\n", folder.CStr());
  if (DbFileExists(folder.JoinChars("TovaloAdmin.mrx"))) {
    status.SetDescription("The folder already holds an installation; the demo needs a fresh one.");
    return false;
  }
  BuildSchemas();
  if (!DbLockAcquire(status, "Tovalo Demo", false, false)) {
    NX_Status read;
    status.SetDescriptionF("The database lock is held by '%s'.", DbLockReadProcess(read).c_str());
    return false;
  }
  const bool done = [&] {
    if (!CreateInstallation(status, folder)) return false;
    std::printf("Created TovaloAdmin.mrx, DemoCompany.mrx, Anna.mrx and Tovalo.mrx\n");
    if (!DbUpgrade(status)) return false;
    NX_Status read;
    std::printf("Database upgrade done: TovaloAdmin.mrx is at data version %s\n",
                ReadDbVersion(read, folder.JoinChars("TovaloAdmin.mrx")).c_str());
    AP_DbValidator validator;
    if (!validator.Run(status)) return false;
    NX_String report;
    validator.ReportPath(report);
    std::printf("Database check: %ld error(s); report %s\n\n",
                static_cast<long>(validator.ErrorCount()), report.c_str());
    return PrintReport(status, NX_Path(report));
  }();
  DbLockRelease();
  return done;
}

}  // namespace

int main() {
  NX_Status logStatus;
  LogStart(logStatus, nullptr);
  MessageBoxesToLog();
  NX_Status status;
  if (!RunDemo(status)) {
    std::fflush(stdout);
    std::fprintf(stderr, "Tovalo demo failed: %s\n", status.Description().c_str());
    return 1;
  }
  return 0;
}
