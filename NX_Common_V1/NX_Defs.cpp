/*
 * Holds the process's check handler in an atomic, so one thread may swap it while another reports
 * a failure, and passes each failed check to it or the default.
 */
#include "NX_Common_V1/NX_Defs.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<NX_CheckHandler> g_checkHandler{nullptr};
}

NX_CheckHandler NX_SetCheckHandler(NX_CheckHandler handler) {
  return g_checkHandler.exchange(handler);
}

bool NX_CheckFailed(const char* expression, const char* file, int line) {
  if (NX_CheckHandler handler = g_checkHandler.load()) {
    handler(expression, file, line);
    return false;
  }
#ifndef NDEBUG
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, expression);
  std::abort();
#endif
  return false;
}
