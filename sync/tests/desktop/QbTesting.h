// Support for the tests of the QuickBooks session, queries and requests: a fresh work folder
// (the debug copies land there), a virtual clock on a fixed day, the log captured, golden files,
// and answer texts in the processor's form.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/plat_clock.h"
#include "testing/LogCapture.h"
#include "testing/TempFolder.h"
#include "testing/TimeZone.h"

namespace synctest {

// 15 March 2026, 10:30 local time: the day the tests run on.
constexpr int kTodayYear = 2026;
constexpr int kTodayMonth = 3;
constexpr int kTodayDay = 15;

class QbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();

  QbTest();
  ~QbTest() override;

  // The content of a file of the work folder; empty when there is none.
  std::string WorkFile(const std::string& name) const;
  std::vector<std::string> LogLines() const { return m_log.Lines(); }
  // Whether a logged line contains the text.
  bool Logged(const std::string& text) const;

  tovalo::testing::ScopedTimeZone m_zone{"UTC0"};
  tovalo::testing::TempFolder m_work;
  plat::VirtualClock m_clock;
  plat::ScopedClock m_scopedClock{m_clock};
  tovalo::testing::LogCapture m_log;
};

// Compares a text with a golden file of sync/tests/golden; TOVALO_UPDATE_GOLDEN=1 rewrites the
// file instead.
void ExpectGolden(const std::string& name, const std::string& text);

// An answer: the XML declaration, QBXML and QBXMLMsgsRs around the given ...Rs elements.
std::string AnswerText(const std::string& messages);
// One ...Rs element with its status attributes and content.
std::string RsText(const std::string& name, const std::string& requestId, int statusCode,
                   const std::string& content, const std::string& message = "Status OK");

}  // namespace synctest
