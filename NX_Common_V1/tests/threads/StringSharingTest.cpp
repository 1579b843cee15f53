#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "NX_Common_V1/NX_String.h"

namespace {

// Copies on several threads share one buffer; a write unshares only the writer's copy.
TEST(StringSharingTest, SharedBuffersAcrossThreads) {
  NX_String shared("shared text");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([shared] {
      for (int i = 0; i < 10000; ++i) {
        NX_String copy(shared);
        NX_String other = copy;
        EXPECT_EQ(other.GetLength(), 11);
        if (i % 100 == 0) {
          other += '!';
          EXPECT_EQ(copy, "shared text");
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared, "shared text");
}

}  // namespace
