// Programs run for the library's tests.
#include "Conduit/tests_library/LibraryTesting.h"

#include <fstream>

namespace conduitlibrary {

std::vector<std::string> LibraryWork::Environment() const {
  return {"TOVALO_HOME=" + m_work.Path(), "TOVALO_DRIVER_SCRIPTS=" + m_scripts.Path()};
}

Outcome LibraryWork::HotSync(const std::string& user, const std::vector<std::string>& more) {
  std::vector<std::string> args = {TOVALO_HOTSYNC_HOST, "--user", user, "--conduit",
                                   TOVALO_CONDUIT_LIBRARY, "--store", Store()};
  // The caller's extra arguments follow the fixed ones in the order given.
  args.insert(args.end(), more.begin(), more.end());
  return RunProgram(args, Environment());
}

void LibraryWork::Script(const std::string& lines) {
  // Counting up before the name is built makes the first file TovaloPalmConduit.1.script and the
  // next one .2.script, so a later script in the same test does not overwrite an earlier one.
  ++m_scriptCount;
  std::ofstream(m_scripts.File("TovaloPalmConduit." + std::to_string(m_scriptCount) + ".script"))
      << lines;
}

}  // namespace conduitlibrary
