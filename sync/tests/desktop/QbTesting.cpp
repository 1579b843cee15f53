#include "sync/tests/desktop/QbTesting.h"

#include <cstdlib>
#include <fstream>

#include "datamodel/Schemas.h"
#include "platform/os/plat_folders.h"

namespace synctest {

void QbTest::SetUpTestSuite() {
  BuildSchemas();
}

QbTest::QbTest() {
  m_clock.SetLocalSeconds(
      tovalo::testing::LocalSeconds(kTodayYear, kTodayMonth, kTodayDay, 10, 30, 0));
  plat::SetWorkFolder(m_work.Path());
}

QbTest::~QbTest() {
  plat::SetWorkFolder("");
}

std::string QbTest::WorkFile(const std::string& name) const {
  return tovalo::testing::TempFolder::ReadFile(m_work.File(name));
}

bool QbTest::Logged(const std::string& text) const {
  for (const std::string& line : m_log.Lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

void ExpectGolden(const std::string& name, const std::string& text) {
  const std::string path = std::string(SYNC_GOLDEN) + "/" + name;
  if (const char* update = std::getenv("TOVALO_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(path, std::ios::binary) << text;
  }
  EXPECT_EQ(text, tovalo::testing::TempFolder::ReadFile(path)) << "golden file " << name;
}

std::string AnswerText(const std::string& messages) {
  return "<?xml version=\"1.0\" ?><QBXML><QBXMLMsgsRs>" + messages + "</QBXMLMsgsRs></QBXML>";
}

std::string RsText(const std::string& name, const std::string& requestId, int statusCode,
                   const std::string& content, const std::string& message) {
  return "<" + name + " requestID=\"" + requestId + "\" statusCode=\"" +
         std::to_string(statusCode) + "\" statusSeverity=\"" +
         (statusCode <= 1 ? "Info" : "Error") + "\" statusMessage=\"" + message + "\">" + content +
         "</" + name + ">";
}

}  // namespace synctest
