// Helpers of the stand-in's tests: a HotSync over a fresh store, and short forms of the calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/palm/plat_palm_host.h"
#include "platform/palm/syncmgr.h"
#include "testing/TempFolder.h"

namespace palmtest {

constexpr uint32_t kCreator = 0x5A727634;

// A HotSync of user "Ann" over a fresh store, ended at the end of the scope.
class HotSyncScope {
 public:
  explicit HotSyncScope(const std::string& user = "Ann") : m_user(user) {
    plat::PalmResetAll();
    plat::PalmSetClock(1700000000);
    EXPECT_EQ(plat::PalmBeginHotSync(m_root.Path(), m_user), SYNC_OK);
  }
  ~HotSyncScope() { plat::PalmEndHotSync(); }
  std::string Root() const { return m_root.Path(); }
  std::string Folder() const { return plat::PalmUserFolder(m_root.Path(), m_user); }
  // Ends the HotSync (folding everything) and begins another.
  void Again() {
    EXPECT_EQ(plat::PalmEndHotSync(), SYNC_OK);
    EXPECT_EQ(plat::PalmBeginHotSync(m_root.Path(), m_user), SYNC_OK);
  }

 private:
  tovalo::testing::TempFolder m_root;
  std::string m_user;
};

inline int32_t Create(const char* name, uint8_t* handle, uint32_t creator = kCreator) {
  SyncCreateBlock block{creator, 0, 0, name, 0, 0};
  return SyncCreateDB(&block, handle);
}

// Writes a record (id 0: new); answers the result, the id through id.
inline int32_t Write(uint8_t handle, uint32_t* id, const std::vector<uint8_t>& bytes,
                     uint8_t attributes = 0) {
  std::vector<uint8_t> copy = bytes;
  SyncRecordBlock block{handle, *id, 0, attributes, copy.data(), static_cast<uint32_t>(copy.size()),
                        0};
  const int32_t result = SyncWriteRec(&block);
  if (result == SYNC_OK) *id = block.recordId;
  return result;
}

inline uint32_t Append(uint8_t handle, const std::vector<uint8_t>& bytes, uint8_t attributes = 0) {
  uint32_t id = 0;
  EXPECT_EQ(Write(handle, &id, bytes, attributes), SYNC_OK);
  return id;
}

// The records' ids in index order.
inline std::vector<uint32_t> Ids(uint8_t handle) {
  uint16_t count = 0;
  EXPECT_EQ(SyncGetDBRecordCount(handle, &count), SYNC_OK);
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < count; ++i) {
    SyncRecordBlock block{handle, 0, i, 0, nullptr, 0, 0};
    EXPECT_EQ(SyncReadRecordByIndex(&block), SYNC_OK);
    ids.push_back(block.recordId);
  }
  return ids;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

}  // namespace palmtest
