/*
 * Publishes the application object through one atomic pointer; destroying an object clears it only
 * if still current.
 */
#include "NX_Common_V1/NX_App.h"

#include <atomic>

namespace {
std::atomic<NX_App*> g_current{nullptr};
}  // namespace

NX_App::NX_App() {
  g_current.store(this);
}

NX_App::~NX_App() {
  NX_App* self = this;
  g_current.compare_exchange_strong(self, nullptr);
}

NX_App* NX_App::Current() {
  return g_current.load();
}
