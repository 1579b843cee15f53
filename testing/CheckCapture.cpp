/*
 * Records failed checks in a file-level list, since the handler is a plain function and has no
 * object to write to. Captures therefore share one list: the constructor empties it and installs
 * the handler, and the destructor restores the previous handler and empties it again.
 */
#include "testing/CheckCapture.h"

#include <mutex>

#include "NX_Common_V1/NX_Defs.h"

namespace tovalo::testing {

namespace {
std::mutex g_mutex;
std::vector<std::string> g_failed;
NX_CheckHandler g_previous = nullptr;

// Keeps the expression's text alone. The mutex lets checks fail on several threads while a test
// reads the list.
void Record(const char* expression, const char* file, int line) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_failed.emplace_back(expression);
}
}  // namespace

CheckCapture::CheckCapture() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_failed.clear();
  g_previous = NX_SetCheckHandler(&Record);
}

CheckCapture::~CheckCapture() {
  std::lock_guard<std::mutex> lock(g_mutex);
  NX_SetCheckHandler(g_previous);
  g_failed.clear();
}

int CheckCapture::Count() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<int>(g_failed.size());
}

std::vector<std::string> CheckCapture::Expressions() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_failed;
}

}  // namespace tovalo::testing
