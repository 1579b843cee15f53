// The room that packets received into files may take on a disk. A server's connections spool
// every large packet they receive to files before anyone has looked at it; one guard shared by
// all of them bounds what they hold together (a budget of bytes) and keeps a floor of free space
// on the disk their files go to. A packet takes its room when it is announced and gives it back
// when its files are gone (NX_SpoolReservation, held by the packet's sink).
//
// Thread-safe: the connections of a server share one guard from their own threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "NX_Common_V1/NX_String.h"

class NX_SpoolGuard {
 public:
  // budgetBytes: what the packets that hold room may take together; floorBytes: the free space
  // that must remain on the disk of folder (a Linux path).
  NX_SpoolGuard(uint64_t budgetBytes, uint64_t floorBytes, std::string folder);

  // Takes room for a packet of `bytes`. False, with the reason in why, when the packets holding
  // room would pass the budget, or the disk would keep less than the floor free once the packet
  // is written (a disk whose free space cannot be told is not refused for it).
  bool Reserve(uint64_t bytes, NX_String& why);
  void Release(uint64_t bytes);
  // While a packet arrives: whether the `remaining` bytes still to come leave the floor free.
  bool StillFits(uint64_t remaining, NX_String& why) const;

  uint64_t Reserved() const;
  uint64_t Budget() const { return m_budget; }
  uint64_t Floor() const { return m_floor; }

 private:
  bool LeavesFloor(uint64_t bytes, NX_String& why) const;

  const uint64_t m_budget;
  const uint64_t m_floor;
  const std::string m_folder;
  mutable std::mutex m_mutex;
  uint64_t m_reserved = 0;  // guarded by m_mutex
};

// Room held in a guard, given back when the object goes. Move-only.
class NX_SpoolReservation {
 public:
  NX_SpoolReservation() = default;
  NX_SpoolReservation(std::shared_ptr<NX_SpoolGuard> guard, uint64_t bytes)
      : m_guard(std::move(guard)), m_bytes(bytes) {}
  NX_SpoolReservation(NX_SpoolReservation&& other) noexcept { *this = std::move(other); }
  NX_SpoolReservation& operator=(NX_SpoolReservation&& other) noexcept;
  NX_SpoolReservation(const NX_SpoolReservation&) = delete;
  NX_SpoolReservation& operator=(const NX_SpoolReservation&) = delete;
  ~NX_SpoolReservation() { Release(); }

  void Release();

 private:
  std::shared_ptr<NX_SpoolGuard> m_guard;
  uint64_t m_bytes = 0;
};
