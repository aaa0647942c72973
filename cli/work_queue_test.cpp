#include "work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace quiltmark {

// Pushing B must wait for A's Done whichever limit A fills; the check before Done can
// only pass by chance if the queue lets B through early, never fail when it holds it.
TEST(WorkQueue, APushWaitsUntilTheItemsUnderWayLeaveRoom) {
  struct TCase {
    std::size_t MaxItems, MaxBytes, BytesA, BytesB;
  };
  for (const TCase& Case : {TCase{1, 100, 10, 10}, TCase{8, 100, 60, 60}, TCase{8, 100, 101, 1},
                            TCase{8, 100, 1, 101}}) {
    TWorkQueue<std::string> Queue(Case.MaxItems, Case.MaxBytes);
    std::atomic<bool> PushedB = false;
    std::thread Maker([&] {
      Queue.Push("A", Case.BytesA);
      Queue.Push("B", Case.BytesB);
      PushedB = true;
    });
    EXPECT_EQ(Queue.Pop(), "A");
    for (int I = 0; I < 1000; ++I)
      std::this_thread::yield();
    EXPECT_FALSE(PushedB) << Case.MaxItems << " " << Case.BytesA << " " << Case.BytesB;
    Queue.Done(Case.BytesA);
    EXPECT_EQ(Queue.Pop(), "B");
    Maker.join();
    Queue.Done(Case.BytesB);
  }
}

TEST(WorkQueue, ItemsWithinTheLimitsPassWithoutWaiting) {
  TWorkQueue<int> Queue(3, 100);
  Queue.Push(1, 50);
  Queue.Push(2, 50);
  Queue.Push(3, 0);
  EXPECT_EQ(Queue.Pop(), 1);
}

TEST(WorkQueue, CloseHandsOutTheWaitingItemsThenNothing) {
  TWorkQueue<int> Queue(4, 0);
  Queue.Push(1, 0);
  Queue.Push(2, 0);
  Queue.Close();
  EXPECT_EQ(Queue.Pop(), 1);
  EXPECT_EQ(Queue.Pop(), 2);
  EXPECT_EQ(Queue.Pop(), std::nullopt);
  EXPECT_EQ(Queue.Pop(), std::nullopt);
}

}  // namespace quiltmark
