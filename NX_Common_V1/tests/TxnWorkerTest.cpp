// Handler chains and the reply time-out of a worker.
#include <gtest/gtest.h>

#include <string>

#include "NX_Common_V1/NX_TxnWorker.h"
#include "platform/os/plat_clock.h"
#include "testing/TxnHarness.h"

namespace {

using tovalo::testing::FunctionHandler;
using tovalo::testing::TextPacket;

// A reader/writer that never completes anything, for workers without a connection.
class IdleRw : public NX_PktRw {
 public:
  IdleRw() : NX_PktRw(new NX_Stream) {}
  void Poll(NX_Status&, bool) override {}
  void Send(NX_Status&, NX_PktSource* source, bool owns) override {
    if (owns) delete source;
  }
};

// A packet that reports its destruction.
class TrackedPacket : public TextPacket {
 public:
  TrackedPacket(std::string bytes, bool* deleted)
      : TextPacket(std::move(bytes)), m_deleted(deleted) {}
  ~TrackedPacket() override { *m_deleted = true; }

 private:
  bool* m_deleted;
};

FunctionHandler* Answering(const char* type, int32_t result) {
  return new FunctionHandler(type,
                             [result](NX_Status&, NX_TxnWorker&, NX_TxnPktBuf&) { return result; });
}

TEST(TxnWorkerTest, ChainOffersThePacketInOrder) {
  NX_TxnWorker worker;
  auto* first = Answering("A", TXWR_CHAIN_COMPLETED);
  auto* second = Answering("B", TXWR_HANDLED);
  worker.AddHandler(first);
  worker.AddHandler(second);
  EXPECT_EQ(second->Owner(), &worker);

  NX_Status status;
  bool deleted = false;
  EXPECT_EQ(worker.HandleEvent(status, new TrackedPacket("B|", &deleted), true), TXWR_HANDLED);
  EXPECT_EQ(worker.CurrentHandler(), second);
  EXPECT_TRUE(deleted);

  // No handler knows the type: an error with a good status; the packet is freed all the same.
  deleted = false;
  EXPECT_EQ(worker.HandleEvent(status, new TrackedPacket("C|", &deleted), true), TXWR_ERROR);
  EXPECT_TRUE(status.IsGood());
  EXPECT_TRUE(deleted);

  worker.ClearHandlers();
  EXPECT_EQ(worker.HandleEvent(status, new TextPacket("A|"), true), TXWR_ERROR);
}

TEST(TxnWorkerTest, TimeOutIsArmedBySendingAndAnsweredOnce) {
  plat::VirtualClock clock;
  plat::ScopedClock scoped(clock);
  NX_TxnWorker worker;
  worker.SetChannel(new NX_TxnChannel(new IdleRw));
  NX_Status status;
  EXPECT_FALSE(worker.IsTimedOut());
  worker.SendPacket(status, new TextPacket("A|"), true, 6, nullptr);
  clock.Advance(5000);
  EXPECT_EQ(worker.PollEvent(status, false), TXWR_NOT_HANDLED);
  clock.Advance(1001);
  EXPECT_TRUE(worker.IsTimedOut()) << "no packet came: the time-out stays armed";
  EXPECT_FALSE(worker.IsTimedOut());

  // Bytes arriving restart the wait.
  worker.SendPacket(status, new TextPacket("A|"), true, 6, nullptr);
  clock.Advance(5000);
  worker.PollEvent(status, true);
  clock.Advance(5000);
  EXPECT_FALSE(worker.IsTimedOut());
}

}  // namespace
