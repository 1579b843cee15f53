// The memory budget of a database.
#include "NX_Common_V1/NX_DbMemoryBudget.h"

#include <algorithm>
#include <cstdlib>

#include "NX_Common_V1/NX_Registry.h"

namespace {

constexpr int64_t kDefaultLimit = int64_t{16} * 1024 * 1024;

// Below 0 means not settled yet; 0 is a real limit.
std::atomic<int64_t> g_defaultLimit{-1};

}  // namespace

int64_t NX_DbMemoryBudget::DefaultLimit() {
  int64_t limit = g_defaultLimit.load();
  if (limit >= 0) return limit;
  NX_Status status;
  const NX_String text =
      NX_Registry(NX_REGISTRY_PRODUCT_KEY).GetString(status, "DbMemoryBudgetKB", "");
  const long long kib = text.IsEmpty() ? -1 : std::strtoll(text.c_str(), nullptr, 10);
  // Missing, non-numeric, zero and negative settings all fall back to 16 MiB; "2048" gives 2097152
  // bytes.
  limit = kib > 0 ? kib * 1024 : kDefaultLimit;
  int64_t unset = -1;
  // Stores only while the value is still -1, so a limit set by another thread meanwhile wins and
  // is what the load below returns.
  g_defaultLimit.compare_exchange_strong(unset, limit);
  return g_defaultLimit.load();
}

void NX_DbMemoryBudget::SetDefaultLimit(int64_t bytes) {
  g_defaultLimit = std::max<int64_t>(bytes, -1);
}

void NX_DbMemoryBudget::SetLimit(int64_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_limit.store(std::max<int64_t>(bytes, 0), std::memory_order_relaxed);
  DropFor(0);
}

NX_DbBudgetRaise::NX_DbBudgetRaise(NX_DbMemoryBudget* budget, int64_t bytes) : m_budget(budget) {
  if (!m_budget) return;
  m_before = m_budget->Limit();
  if (bytes > m_before) m_budget->SetLimit(bytes);
}

NX_DbBudgetRaise::~NX_DbBudgetRaise() {
  // Raises that overlap must end in reverse order, or the one ending last puts a raised limit
  // back.
  if (m_budget && m_budget->Limit() != m_before) m_budget->SetLimit(m_before);
}

int64_t NX_DbMemoryBudget::Used() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_used;
}

int64_t NX_DbMemoryBudget::Held() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_held;
}

void NX_DbMemoryBudget::DropFor(int64_t bytes) {
  // Blocks take m_used less m_held. With a limit of 16 MiB and 12 held, they may take 8 MiB, not
  // 4.
  while (m_used - m_held + bytes > BlockRoom() && !m_blocks.empty()) {
    const Block oldest = m_blocks.front();
    m_blocks.pop_front();
    // Runs under m_mutex, which is not recursive, so the owner must return its bytes here and not
    // call Refund. A stale entry returns 0 and the loop goes on.
    m_used -= oldest.owner->DropBlock(oldest.block, oldest.serial);
  }
  NoteSerials();
}

bool NX_DbMemoryBudget::Charge(NX_DbBudgetUser* user, int64_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  DropFor(bytes);
  // Blocks dropped above stay dropped even when the charge is refused.
  if (m_used - m_held + bytes > BlockRoom()) return false;
  m_used += bytes;
  return true;
}

void NX_DbMemoryBudget::Hold(int64_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Both sums move together, so what the blocks take stays the same and only their room changes.
  m_held += bytes;
  m_used += bytes;
  if (bytes > 0) DropFor(0);
}

void NX_DbMemoryBudget::Refund(int64_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_used -= bytes;
}

uint64_t NX_DbMemoryBudget::AddBlock(NX_DbBudgetUser* owner, int32_t block) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_blocks.push_back({m_nextSerial, owner, block});
  ++m_nextSerial;
  NoteSerials();
  return m_nextSerial - 1;
}

void NX_DbMemoryBudget::RemoveBlocks(NX_DbBudgetUser* owner) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Entries hold plain pointers, so an owner must leave before it is destroyed.
  m_blocks.erase(std::remove_if(m_blocks.begin(), m_blocks.end(),
                                [owner](const Block& block) { return block.owner == owner; }),
                 m_blocks.end());
  NoteSerials();
}

void NX_DbMemoryBudget::NoteSerials() {
  const uint64_t oldest = m_blocks.size() < 4 ? 0 : m_blocks.front().serial;
  // Splits the range of serials, not the count: oldest 1 and next 9 give 3, so 1 and 2 are aging.
  m_youngFrom = oldest == 0 ? 0 : oldest + (m_nextSerial - oldest) / 4;
}

void NX_DbHeldMemory::Bind(NX_DbMemoryBudget* budget) {
  if (budget == m_budget.Get()) return;
  if (m_budget) m_budget->Hold(-m_bytes);
  m_budget = budget;
  if (m_budget) m_budget->Hold(m_bytes);
}

void NX_DbHeldMemory::Set(int64_t bytes) {
  if (bytes == m_bytes) return;
  // Without a budget only the count is kept, and a later Bind holds it whole.
  if (m_budget) m_budget->Hold(bytes - m_bytes);
  m_bytes = bytes;
}
