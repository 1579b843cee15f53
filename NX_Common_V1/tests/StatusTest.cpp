/*
 * Checks how a status records failure and hands it on. A status is good until a code or a text is
 * stored in it, and it stays failed until it is reset or a good one is assigned over it. Each
 * thread also has a status of its own, which a caller merges into its local one; the merge empties
 * the thread's. Tests that touch the thread's status reset it, since it outlives them.
 */
#include <gtest/gtest.h>

#include <thread>

#include "NX_Common_V1/NX_Status.h"

namespace {

TEST(StatusTest, AnyDetailMeansFailure) {
  NX_Status status;
  EXPECT_TRUE(status.IsGood());
  EXPECT_TRUE(status.Description().IsEmpty());
  EXPECT_EQ(status.Code(), 0);

  status.SetCode(5);  // a code alone fails the status
  EXPECT_TRUE(status.Failed());
  EXPECT_TRUE(status.Description().IsEmpty());
  EXPECT_EQ(status.Code(), 5);

  status.SetDescription("broken");
  EXPECT_EQ(status.Description(), "broken");
  EXPECT_EQ(status.Code(), 5);  // the detail keeps its code

  status.Reset();
  EXPECT_TRUE(status.IsGood());

  status.SetCode(0);  // even code 0 is a failure once stored
  EXPECT_TRUE(status.Failed());

  NX_Status formatted;
  formatted.SetDescriptionF("Unable to open file '%s'", "x.mrx");
  EXPECT_EQ(formatted.Description(), "Unable to open file 'x.mrx'");
}

TEST(StatusTest, AssignCopiesFailureOrGoodness) {
  NX_Status failed;
  failed.SetCode(7);
  failed.SetMessage("text", "ERR_DB_LOCK");

  NX_Status copy;
  copy.Assign(failed);
  EXPECT_EQ(copy.Code(), 7);
  EXPECT_EQ(copy.Description(), "text");
  EXPECT_EQ(copy.MessageId(), "ERR_DB_LOCK");

  // Assigning a status to itself must not clear it before it is read.
  copy.Assign(copy);
  EXPECT_EQ(copy.Code(), 7);

  NX_Status good;
  // Goodness is copied too: the old code, text and message id all go.
  copy.Assign(good);
  EXPECT_TRUE(copy.IsGood());
  EXPECT_TRUE(copy.MessageId().IsEmpty());

  NX_Status constructed(failed);
  EXPECT_EQ(constructed.MessageId(), "ERR_DB_LOCK");
}

TEST(StatusTest, SystemErrorsCarryTheirTextAndCode) {
  NX_Status status;
  status.SetSystemError(2);
  EXPECT_EQ(status.Code(), 2);
  EXPECT_EQ(status.Description(), "The system cannot find the file specified.");

  NX_Status unknown;
  // A number the system has no text for still fails the status, so an empty description does not
  // mean success.
  unknown.SetSystemError(987654);
  EXPECT_TRUE(unknown.Failed());
  EXPECT_EQ(unknown.Code(), 987654);
  EXPECT_TRUE(unknown.Description().IsEmpty());
}

TEST(StatusTest, ThreadStatusIsPerThreadAndMerges) {
  NX_Status::ThreadStatus().Reset();
  NX_Status::ThreadStatus().SetDescription("deep failure");

  NX_Status mine;
  // The result tells whether this status is failed after the merge, not whether anything was taken
  // over.
  EXPECT_TRUE(mine.MergeThreadStatus());
  EXPECT_EQ(mine.Description(), "deep failure");
  EXPECT_TRUE(NX_Status::ThreadStatus().IsGood());

  // A failure of its own stays when the thread's status is good.
  EXPECT_TRUE(mine.MergeThreadStatus());
  EXPECT_EQ(mine.Description(), "deep failure");

  // The thread's own status merging itself changes nothing.
  NX_Status& own = NX_Status::ThreadStatus();
  // Here source and target are one object, so emptying the source after the copy would lose the
  // failure.
  own.SetDescription("own");
  EXPECT_TRUE(own.MergeThreadStatus());
  EXPECT_EQ(own.Description(), "own");
  own.Reset();

  std::thread other([] {
    EXPECT_TRUE(NX_Status::ThreadStatus().IsGood());
    NX_Status::ThreadStatus().SetDescription("other thread");
  });
  // Joining first makes sure the other thread has stored its failure before this one looks.
  other.join();
  EXPECT_TRUE(NX_Status::ThreadStatus().IsGood());
  NX_Status clean;
  EXPECT_FALSE(clean.MergeThreadStatus());
}

class CountingStatus : public NX_Status {
 public:
  // Returns false once the step reaches the total: step 1 of 2 goes on, step 2 of 2 does not. The
  // base goes on even at 10 of 5.
  bool Progress(const char* text, int32_t step, int32_t total) override {
    ++calls;
    return step < total;
  }
  int calls = 0;
};

TEST(StatusTest, ProgressGoesOnInTheBaseAndCanBeOverridden) {
  NX_Status plain;
  EXPECT_TRUE(plain.Progress("x", 10, 5));
  CountingStatus counting;
  // Calling through the base reference shows that the override is reached by virtual dispatch.
  NX_Status& base = counting;
  EXPECT_TRUE(base.Progress("x", 1, 2));
  EXPECT_FALSE(base.Progress("x", 2, 2));
  EXPECT_EQ(counting.calls, 2);
}

}  // namespace
