// tovalo_device_client: one logon of a handheld to a sync server, for trying a server by hand.
//
//   tovalo_device_client --port N --name USER --folder DIR [--host ADDRESS] [--type TYPE]
//                        [--version TEXT] [--pdatousr FILE] [--attach PATH=WIRENAME]...
//
// The device keeps its transfer state in DIR between runs (DeviceState.txt) and receives the
// server's files there. It prints what the server answered, one item a line, and exits with 0
// when the device finished its transfer (or took an upgrade), 1 when it did not, 2 on a usage
// mistake. For a received device file it prints the records per table, read by the tests'
// own reader of the format.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "datamodel/Schemas.h"
#include "platform/os/plat_usage.h"
#include "testing/sync/DeviceTestClient.h"
#include "testing/sync/TfrFileTesting.h"

namespace {

constexpr const char* kUsage =
    "usage: tovalo_device_client --port N --name USER --folder DIR [--host ADDRESS]\n"
    "                            [--type TYPE] [--version TEXT] [--pdatousr FILE]\n"
    "                            [--attach PATH=WIRENAME]...\n"
    "\n"
    "One logon of a handheld to a sync server (default host 127.0.0.1, type PocketPC, the\n"
    "program's version). The device keeps its transfer state in DIR between runs and\n"
    "receives the server's files there; --pdatousr sends a device file of its work, --attach\n"
    "any other file under a name of the wire. Prints what the server answered, one item a\n"
    "line, with the records per table of a received device file.\n"
    "\n"
    "Exit status: 0 the device finished its transfer (or took an upgrade), 1 it did not,\n"
    "2 usage.\n";

int Usage() {
  return plat::AnswerUsage(kUsage, false);
}

// "  received: <table> <count>" for each table of the device file, in table order.
void PrintReceivedRecords(const std::string& path) {
  const tovalo::testing::TfrContents contents =
      tovalo::testing::ReadUsrToPda(tovalo::testing::FileBytes(path), PdaSchema);
  if (!contents.ok) {
    std::printf("  received file unreadable: %s\n", contents.error.c_str());
    return;
  }
  std::map<int32_t, int32_t> counts;
  for (const tovalo::testing::TfrRecord& record : contents.records) ++counts[record.tableId];
  for (const auto& [tableId, count] : counts) {
    const NX_SchemaTable* table = PdaSchema.FindTableById(tableId);
    std::printf("  received: %s %ld\n", table ? table->GetName() : "?", static_cast<long>(count));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (plat::AsksForUsage(argc, argv)) return plat::AnswerUsage(kUsage, true);
  std::string host = "127.0.0.1";
  std::string name;
  std::string folder;
  std::string type = "PocketPC";
  std::string version = "5.0.003.0";
  long port = 0;
  tovalo::testing::DeviceLogonOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (option == "--host") {
      host = value;
    } else if (option == "--port") {
      port = std::strtol(value.c_str(), nullptr, 10);
    } else if (option == "--name") {
      name = value;
    } else if (option == "--folder") {
      folder = value;
    } else if (option == "--type") {
      type = value;
    } else if (option == "--version") {
      version = value;
    } else if (option == "--pdatousr") {
      options.pdaToUsrFile = value;
    } else if (option == "--attach") {
      const size_t equals = value.find('=');
      if (equals == std::string::npos) return Usage();
      options.extra.push_back({value.substr(0, equals), value.substr(equals + 1)});
    } else {
      return Usage();
    }
  }
  if (port <= 0 || port > 65535 || name.empty() || folder.empty()) return Usage();

  BuildSchemas();
  tovalo::testing::DeviceTestClient device(folder, name, type, version);
  device.LoadState();
  const tovalo::testing::DeviceLogonReport report =
      device.Logon(host, static_cast<uint16_t>(port), options);
  device.SaveState();

  std::printf("result: %s\n", report.Completed() ? "completed" : "not completed");
  if (!report.error.empty()) std::printf("error: %s\n", report.error.c_str());
  for (const tovalo::testing::DeviceAnswer& answer : report.answers) {
    std::printf("answer:\n");
    std::printf("  server message: %s\n", answer.serverMessage.c_str());
    std::printf("  reset: %d\n", answer.resetPdaData ? 1 : 0);
    std::printf("  server state: %s\n", answer.serverState.c_str());
    for (const std::string& file : answer.files) {
      std::printf("  file: %s -> %s\n", file.c_str(), device.ReceivedPath(file).c_str());
      if (file == "UsrToPda.tfr") PrintReceivedRecords(device.ReceivedPath(file));
    }
  }
  std::printf("device state: %s\n", device.State().ToString().c_str());
  return report.Completed() ? 0 : 1;
}
