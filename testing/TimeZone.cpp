#include "testing/TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace tovalo::testing {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  if (const char* previous = std::getenv("TZ")) {
    m_hadZone = true;
    m_previous = previous;
  }
  setenv("TZ", zone, 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (m_hadZone) {
    setenv("TZ", m_previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace tovalo::testing
