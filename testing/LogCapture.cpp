/*
 * Collects log text in one process-wide list, which the installed writer fills and LogCapture
 * copies or clears under the same mutex.
 */
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <mutex>

#include "NX_Common_V1/NX_Log.h"

namespace tovalo::testing {

namespace {

std::mutex g_mutex;
// Lives outside the LogCapture objects, so two of them at once would see and clear the same lines.
std::vector<std::string> g_lines;

class CaptureWriter : public NX_LogWriter {
 public:
  bool Open(NX_Status& status) override { return true; }
  void Write(const char* text) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.emplace_back(text);
  }
};

}  // namespace

LogCapture::LogCapture() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Cleared before the writer is installed, so the first new line is not lost.
    g_lines.clear();
  }
  NX_Status status;
  EXPECT_TRUE(LogSetWriter(status, new CaptureWriter));
}

LogCapture::~LogCapture() {
  NX_Status status;
  LogSetWriter(status, nullptr);
}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
}

}  // namespace tovalo::testing
