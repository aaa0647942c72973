#include "work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace quiltmark {

// Pushing the last item must wait for the first one's Done; the check before Done can
// only pass by chance if the queue lets it through early, never fail when it holds it.
TEST(WorkQueue, APushWaitsUntilTheItemsUnderWayLeaveRoom) {
  for (const std::size_t MaxItems : {1, 3}) {
    TWorkQueue<std::size_t> Queue(MaxItems);
    std::atomic<bool> PushedLast = false;
    std::thread Maker([&] {
      for (std::size_t I = 0; I <= MaxItems; ++I)
        Queue.Push(I);
      PushedLast = true;
    });
    EXPECT_EQ(Queue.Pop(), 0u);
    for (int I = 0; I < 1000; ++I)
      std::this_thread::yield();
    EXPECT_FALSE(PushedLast) << MaxItems;
    Queue.Done();
    for (std::size_t I = 1; I <= MaxItems; ++I)
      EXPECT_EQ(Queue.Pop(), I);
    Maker.join();
  }
}

TEST(WorkQueue, CloseHandsOutTheWaitingItemsThenNothing) {
  TWorkQueue<int> Queue(4);
  Queue.Push(1);
  Queue.Push(2);
  Queue.Close();
  EXPECT_EQ(Queue.Pop(), 1);
  EXPECT_EQ(Queue.Pop(), 2);
  EXPECT_EQ(Queue.Pop(), std::nullopt);
  EXPECT_EQ(Queue.Pop(), std::nullopt);
}

}  // namespace quiltmark
