/*
 * Admits packets against a shared byte budget and the free space of one disk. Reserve checks both
 * and adds to the total; a reservation object carries that amount and subtracts it once, when
 * released, overwritten or destroyed.
 */
#include "NX_Common_V1/NX_SpoolGuard.h"

#include <utility>

#include "platform/os/plat_disk.h"

NX_SpoolGuard::NX_SpoolGuard(uint64_t budgetBytes, uint64_t floorBytes, std::string folder)
    : m_budget(budgetBytes), m_floor(floorBytes), m_folder(std::move(folder)) {}

// Takes no lock, because Reserve calls it with the mutex already held.
bool NX_SpoolGuard::LeavesFloor(uint64_t bytes, NX_String& why) const {
  const int64_t free = plat::FreeDiskBytes(m_folder);
  // With a floor of 1000 and 300 bytes to come, 1300 free passes and 1299 does not.
  if (free < 0 || static_cast<uint64_t>(free) >= m_floor + bytes) return true;
  why = FormatString("the disk of '%s' has %lld bytes free and keeps %llu", m_folder.c_str(),
                     static_cast<long long>(free), static_cast<unsigned long long>(m_floor));
  return false;
}

bool NX_SpoolGuard::Reserve(uint64_t bytes, NX_String& why) {
  // Held across check and addition, so two connections can't both claim the same remaining budget.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_reserved + bytes > m_budget) {
    why = FormatString("it would pass the spool budget of %llu bytes (%llu held by other packets)",
                       static_cast<unsigned long long>(m_budget),
                       static_cast<unsigned long long>(m_reserved));
    return false;
  }
  if (!LeavesFloor(bytes, why)) return false;
  m_reserved += bytes;
  return true;
}

void NX_SpoolGuard::Release(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Capped at the total, which is unsigned and would otherwise wrap to a huge value.
  m_reserved -= bytes <= m_reserved ? bytes : m_reserved;
}

bool NX_SpoolGuard::StillFits(uint64_t remaining, NX_String& why) const {
  return LeavesFloor(remaining, why);
}

uint64_t NX_SpoolGuard::Reserved() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reserved;
}

NX_SpoolReservation& NX_SpoolReservation::operator=(NX_SpoolReservation&& other) noexcept {
  if (this != &other) {
    // Room already held goes back to its guard before the other's is taken over.
    Release();
    m_guard = std::move(other.m_guard);
    m_bytes = std::exchange(other.m_bytes, 0);
  }
  return *this;
}

void NX_SpoolReservation::Release() {
  if (m_guard) m_guard->Release(m_bytes);
  // Dropping the guard makes a second Release do nothing.
  m_guard.reset();
  m_bytes = 0;
}
