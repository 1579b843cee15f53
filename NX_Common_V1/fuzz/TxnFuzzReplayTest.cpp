// The committed corpora of the Txn protocol's fuzz targets, replayed through their entry
// functions.
#include <gtest/gtest.h>

#include "NX_Common_V1/fuzz/TxnFuzz.h"
#include "testing/FuzzReplay.h"

namespace {

TEST(TxnFuzzReplayTest, SppReceiverCorpus) {
  tovalo::testing::ReplayCorpus(TOVALO_FUZZ_CORPUS "/spp_receiver", FuzzSppReceiver);
}

TEST(TxnFuzzReplayTest, TxnPacketCorpus) {
  tovalo::testing::ReplayCorpus(TOVALO_FUZZ_CORPUS "/txn_packet", FuzzTxnPacket);
}

}  // namespace
