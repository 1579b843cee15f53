// palmstore: reads and checks a user's folder of the Palm device store.
//
//   palmstore list <user folder>    each database with creator, type, record count, its index
//                                   records and data records
//   palmstore check <user folder>   every file's header, record list and offsets, and the
//                                   conduit's layout in databases of creator 'Zrv4'
//
// Exit status: 0 sound, 1 problems found (one line each, then the verdict), 2 usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/palmstore/PalmStoreReader.h"

namespace {

constexpr const char* kUsage =
    "usage: palmstore list|check <user folder>\n"
    "\n"
    "Reads a HotSync user's folder of the Palm device store (<store>/<user>, the store being\n"
    "palm in the work folder unless named otherwise). list prints each database with its\n"
    "creator, type and record count, its index records and data records; check checks every\n"
    "file's header, record list and offsets, and the conduit's layout in its databases.\n"
    "\n"
    "Exit status: 0 sound, 1 problems found (one line each, then the verdict), 2 usage.\n";

}  // namespace

// The checker stands apart from the platform layer it checks, so it answers --help itself.
int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3 || (std::strcmp(argv[1], "list") != 0 && std::strcmp(argv[1], "check") != 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string folder = argv[2];
  if (std::strcmp(argv[1], "list") == 0) {
    std::fputs(palmstore::ListFolder(folder).c_str(), stdout);
    return 0;
  }
  const std::vector<std::string> problems = palmstore::CheckFolder(folder);
  for (const std::string& problem : problems) std::printf("%s\n", problem.c_str());
  if (problems.empty()) {
    std::printf("palmstore: %s is sound\n", folder.c_str());
    return 0;
  }
  std::printf("palmstore: %s has %zu problem(s)\n", folder.c_str(), problems.size());
  return 1;
}
