// Values of settings files as the accounting program's "qbw.ini" holds them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/os/plat_profile.h"
#include "testing/TempFolder.h"

namespace {

using plat::ProfileValue;

// The key also stands under [STARTUP], ahead of [ PREFS ], so a look-up that ignored sections
// would answer "C:\Wrong.qbw". Blanks around section names, keys and values are dropped; quotes
// are removed but keep the blanks between them.
TEST(ProfileTest, ValuesAreFoundBySectionAndKeyWithoutRegardToCase) {
  const std::string text =
      "; the last company opened\r\n"
      "[STARTUP]\r\n"
      "DataFile=C:\\Wrong.qbw\r\n"
      "[ PREFS ]\r\n"
      "  datafile = C:\\Company Files\\Acme.qbw  \r\n"
      "DataFile=C:\\Second.qbw\r\n"
      "Quoted=\"  spaced  \"\r\n"
      "Empty=\r\n"
      "no equals sign\r\n"
      "[Other]\n"
      "Key=other";
  // A key that is present but empty gives the empty string, not the default, while a line without
  // an equals sign counts as no key.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"PREFS", "DataFile", "C:\\Company Files\\Acme.qbw"},  // the first match wins
      {"prefs", "DATAFILE", "C:\\Company Files\\Acme.qbw"},
      {"PREFS", "Quoted", "  spaced  "},
      {"PREFS", "Empty", ""},
      {"PREFS", "Key", "default"},  // the key of another section
      {"Other", "Key", "other"},    // the last line without its end
      {"Missing", "DataFile", "default"},
      {"PREFS", "no equals sign", "default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ProfileValue(text, c.section, c.key, "default"), c.value);
  }
}

TEST(ProfileTest, ValuesAreCutToWhatTheBufferHoldsAndAFileThatCannotBeReadGivesTheDefault) {
  // Of the 400 characters the first 259 come back, and a default returned for a missing key is cut
  // in the same way.
  const std::string longValue(400, 'x');
  EXPECT_EQ(ProfileValue("[S]\nK=" + longValue, "S", "K", ""), longValue.substr(0, 259));
  EXPECT_EQ(ProfileValue("", "S", "K", longValue), longValue.substr(0, 259));

  tovalo::testing::TempFolder folder;
  EXPECT_EQ(plat::GetPrivateProfileString("PREFS", "DataFile", "none", folder.File("qbw.ini")),
            "none");
  // The call that gave "none" above now finds the value, so the earlier failure must not be
  // remembered.
  std::ofstream(folder.File("qbw.ini")) << "[PREFS]\nDataFile=C:\\Acme.qbw\n";
  EXPECT_EQ(plat::GetPrivateProfileString("PREFS", "DataFile", "none", folder.File("qbw.ini")),
            "C:\\Acme.qbw");
}

}  // namespace
