// tovalo_palm_app: the simulated Palm application from the command line, on a user's device
// store.
//   tovalo_palm_app create <store root> <user>          a Palm with its Control record
//   tovalo_palm_app run <store root> <user>             the application started (merges)
//   tovalo_palm_app work <store root> <user> <script>   device work from a script file
//   tovalo_palm_app show <store root> <user>            the databases decoded, and the check
// Exit status 0 on success, 1 on a failure, 2 on wrong arguments.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Conduit/PalmOpeners.h"
#include "NX_Common_V1/NX_DbCoding.h"
#include "NX_Common_V1/NX_RecordCodec.h"
#include "datamodel/Schemas.h"
#include "platform/os/plat_usage.h"
#include "platform/palm/plat_palm_host.h"
#include "testing/palm/PalmApp.h"
#include "tools/palmstore/PalmStoreReader.h"

namespace {

using tovalo::testing::PalmApp;

// The script commands described here have to be kept in step by hand with the words and argument
// order that RunPalmWorkScript reads.
constexpr const char* kUsage =
    "usage: tovalo_palm_app create|run|show <store root> <user>\n"
    "       tovalo_palm_app work <store root> <user> <script file>\n"
    "\n"
    "The simulated Palm application on a HotSync user's databases in a Palm store\n"
    "(<store root>/<user>): create makes the user's Palm with its Control record, run starts\n"
    "the application (it merges what a HotSync parked), work applies a script of device work,\n"
    "show prints every database decoded and the store check's verdict. A work script holds a\n"
    "command a line ('#' starts a comment):\n"
    "  customer <name>\n"
    "  job <name> / <job>\n"
    "  invoice|estimate|creditmemo|purchaseorder <ref> / <customer name>\n"
    "  line <quantity> <rate> <description> [/ <item full name>]\n"
    "  keepopen <days from today>\n"
    "  payment <ref> <amount> / <customer name>\n"
    "  count <item RecId> <quantity>\n"
    "  change <table id> <RecId> <field id>=<text>\n"
    "\n"
    "Exit status: 0 done, 1 failed (the reason on standard error), 2 usage.\n";

int Usage() {
  return plat::AnswerUsage(kUsage, false);
}

// Prints one record as name=text pairs on a single line, in the schema's field order. Fields at
// their default are left out, so a missing name means a default or absent value. A record that
// does not decode is reported with its size, and the listing goes on.
void PrintRecord(const NX_SchemaTable& table, const std::vector<uint8_t>& bytes) {
  NX_Record record;
  NX_ByteReader in(bytes.data(), bytes.size());
  if (!RecordDeserialize(table, record, in)) {
    std::printf("    (does not decode: %zu bytes)\n", bytes.size());
    return;
  }
  std::string line;
  for (NX_SchemaField* field = table.GetFirstField(); field; field = field->GetNext()) {
    NX_FieldValue* value = record.FieldByDef(field, false);
    if (!value || value->IsDefault()) continue;
    // A blob is shown by its length alone, such as "<5 bytes>", to keep the line readable.
    std::string text = field->GetType() == NX_FT_BLOB
                           ? "<" + std::to_string(value->BlobLength()) + " bytes>"
                           : std::string(value->Text().c_str());
    line += " " + std::string(field->GetName()) + "=" + text;
  }
  std::printf("   %s\n", line.c_str());
}

// Prints the databases first and runs the check afterwards, so that the contents can be seen even
// when the check finds something. The result is the exit status: 0 when CheckFolder reports
// nothing, otherwise 1.
int Show(const std::string& folder) {
  std::vector<std::string> problems;
  const std::vector<palmstore::Database> databases = palmstore::ReadFolder(folder, &problems);
  for (const palmstore::Database& db : databases) {
    const int32_t indexRecords = palmstore::IndexRecordCount(db);
    std::printf("%s: %zu records\n", db.name.c_str(), db.records.size());
    const NX_SchemaTable* table = nullptr;
    for (NX_SchemaTable* t = PdaSchema.GetFirstTable(); t; t = t->GetNext()) {
      // A database belongs to the table whose name follows "MRX_". If none matches, table stays
      // null and its records are listed by id without being decoded.
      if (db.name == "MRX_" + std::string(t->GetName())) table = t;
    }
    for (size_t i = 0; i < db.records.size(); ++i) {
      const palmstore::Record& r = db.records[i];
      const bool modified = r.attributes & 0x40;
      // The index records come first in a database. Each starts with three big-endian 32-bit
      // numbers (index, capacity, entry count), hence the 12 bytes; a shorter one is listed like
      // an ordinary record.
      if (static_cast<int32_t>(i) < indexRecords && r.data.size() >= 12) {
        const uint32_t count = GetU32BE(r.data.data() + 8);
        std::string entries;
        // The stored count is not relied on alone: the loop also stops where the data end. With 20
        // bytes of data, entries 0 and 1 fit (12 + 4 * 2 = 20) and a third is not read, whatever
        // the count says.
        for (uint32_t e = 0; e < count && 12 + 4 * (e + 1) <= r.data.size(); ++e) {
          entries += " " + std::to_string(GetU32BE(r.data.data() + 12 + 4 * e));
        }
        std::printf("  index record %u: index %u, capacity %u, %u entries:%s\n", r.id,
                    GetU32BE(r.data.data()), GetU32BE(r.data.data() + 4), count, entries.c_str());
        continue;
      }
      std::printf("  record %u%s\n", r.id, modified ? " (modified)" : "");
      if (table) PrintRecord(*table, r.data);
    }
  }
  const std::vector<std::string> check = palmstore::CheckFolder(folder);
  if (check.empty()) {
    std::printf("palmstore check: the store is sound\n");
    return 0;
  }
  for (const std::string& problem : check) std::printf("palmstore check: %s\n", problem.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the argument count is checked, so that asking for help needs no store or user.
  if (plat::AsksForUsage(argc, argv)) return plat::AnswerUsage(kUsage, true);
  if (argc < 4) return Usage();
  const std::string command = argv[1];
  const std::string root = argv[2];
  const std::string user = argv[3];
  // After this check the final else further down can only mean "work".
  if (command != "show" && command != "create" && command != "run" && command != "work") {
    return Usage();
  }
  // argc includes the program's name, so "work" with its script file makes 5 and the other
  // commands make 4.
  if (argc != (command == "work" ? 5 : 4)) return Usage();
  // Has to come before the first use of PdaSchema, which Show walks and PalmApp is constructed
  // with.
  BuildSchemas(AP_ConduitOpeners());
  // Show leaves before PalmBeginDeviceWork, so listing a store does not begin device work on it.
  if (command == "show") {
    return Show(plat::PalmUserFolder(root, user));
  }
  std::string script;
  if (command == "work") {
    // The script is read whole before device work begins, so an unreadable file fails with nothing
    // to close.
    std::ifstream file(argv[4]);
    if (!file) {
      std::fprintf(stderr, "Cannot read '%s'.\n", argv[4]);
      return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    script = text.str();
  }
  // From a successful begin on, the code must reach PalmEndDeviceWork; no return may be put
  // between the two.
  const int32_t begun = plat::PalmBeginDeviceWork(root, user);
  if (begun != 0) {
    std::fprintf(stderr, "The Palm of '%s' is not free for device work (0x%x).\n", user.c_str(),
                 static_cast<unsigned>(begun));
    return 1;
  }
  NX_Status status;
  PalmApp app(PdaSchema);
  if (command == "create") {
    app.CreateControl(status);
  } else if (command == "run") {
    app.Start(status);
  } else {
    // The return value is not needed: as with the other two commands, the outcome is read from
    // status below.
    tovalo::testing::RunPalmWorkScript(status, app, script);
  }
  // Called after failed work too, and its result is kept, because a failure to close must also
  // give exit status 1.
  const int32_t ended = plat::PalmEndDeviceWork();
  if (status.Failed() || ended != 0) {
    // The reason for failed work goes first; the closing message appears only when the work itself
    // went well.
    std::fprintf(stderr, "%s\n", status.Failed() ? status.Description().c_str() : "The store could not be closed.");
    return 1;
  }
  return 0;
}
