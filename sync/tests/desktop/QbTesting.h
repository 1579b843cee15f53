// Support for the tests of the QuickBooks session, queries and requests: a fresh work folder
// (the debug copies land there), a virtual clock on a fixed day, the log captured, golden files,
// and answer texts in the processor's form.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/plat_clock.h"
#include "platform/qb/plat_qb.h"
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

// The kinds of object the full query reads and the server table of each.
extern const std::map<std::string, int32_t> kKindTables;

// Stands between the engine and another processor factory (the simulated company), installed
// for its lifetime: hands every call on, records the request texts and the answers, and lets
// one chosen request fail with an HRESULT, unanswered, or ends the process right after the
// company answered it (a crash with the answer lost).
class Interposer : public plat::qb::ProcessorFactory {
 public:
  explicit Interposer(plat::qb::ProcessorFactory& inner);
  ~Interposer() override;

  int32_t CreateProcessor(std::unique_ptr<plat::qb::RequestProcessor>* processor) override;
  // The n-th request from now (1: the next) fails with the HRESULT.
  void FailAt(int32_t n, int32_t hresult) {
    m_failAt = m_count + n;
    m_hresult = hresult;
  }
  // The process ends (exit code 9) once the n-th request from now has been answered.
  void ExitAfter(int32_t n) { m_exitAfter = m_count + n; }
  const std::vector<std::string>& Requests() const { return m_requests; }
  const std::vector<std::string>& Answers() const { return m_answers; }

 private:
  class Processor;
  plat::qb::ProcessorFactory& m_inner;
  plat::qb::ScopedProcessorFactory m_installed;
  std::vector<std::string> m_requests;
  std::vector<std::string> m_answers;
  int32_t m_count = 0;
  int32_t m_failAt = -1;
  int32_t m_hresult = 0;
  int32_t m_exitAfter = -1;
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
