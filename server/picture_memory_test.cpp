#include "picture_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace quiltmark {

namespace {

constexpr std::size_t KiB = 1024;
// Of a budget of 1 MiB, 896 KiB for any picture and the last 128 KiB for small ones.
constexpr std::size_t Budget = 1024 * KiB;
constexpr std::size_t Small = SmallPictureMemory;

enum class TStep { Take, Refused, Made, Taken };

struct TAction {
  TStep Step;
  std::size_t Memory;      // taken or refused; for Made, what was taken
  std::size_t After = 0;   // for Made: what the response keeps
  std::size_t InHand = 0;  // after the step
  std::size_t Waiting = 0;
};

TEST(PictureMemory, CountsWhatPicturesTakeFromTheirMakingToTheirClients) {
  using enum TStep;
  const struct {
    std::string Name;
    std::vector<TAction> Actions;
  } Cases[] = {
      {"made, sent, and given back",
       {{Take, 500 * KiB, 0, 500 * KiB},
        {Made, 500 * KiB, 20 * KiB, 20 * KiB, 20 * KiB},
        {Taken, 20 * KiB, 0, 0, 0}}},
      {"a large picture fits up to seven eighths of the budget",
       {{Take, 500 * KiB, 0, 500 * KiB},
        {Take, 396 * KiB, 0, 896 * KiB},
        {Refused, Small + 1, 0, 896 * KiB},
        // The eighth kept for small pictures.
        {Take, Small, 0, 896 * KiB + Small},
        {Take, Small, 0, Budget},
        {Refused, 1, 0, Budget}}},
      {"one byte past seven eighths is refused to a large picture",
       {{Take, 800 * KiB, 0, 800 * KiB},
        {Refused, 96 * KiB + 1, 0, 800 * KiB},
        {Take, 96 * KiB, 0, 896 * KiB}}},
      {"a large one alone past seven eighths leaves the last eighth to small ones",
       {{Take, 900 * KiB, 0, 900 * KiB},
        {Refused, Small + 1, 0, 900 * KiB},
        {Take, Small, 0, 900 * KiB + Small}}},
      {"alone, a picture larger than the budget is made; beside it only small ones are",
       {{Take, 4 * Budget, 0, 4 * Budget},
        {Refused, Small + 1, 0, 4 * Budget},
        {Take, Small, 0, 4 * Budget + Small},
        {Made, 4 * Budget, 2 * Budget, 2 * Budget + Small, 2 * Budget},
        {Refused, Small + 1, 0, 2 * Budget + Small, 2 * Budget},
        {Taken, 2 * Budget, 0, Small, 0},
        {Take, 800 * KiB, 0, 800 * KiB + Small}}},
      // A slow client's large picture, past the budget, leaves the small ones their eighth.
      {"small pictures keep their eighth whatever one large picture holds",
       {{Take, 2 * Budget, 0, 2 * Budget},
        {Made, 2 * Budget, Budget, Budget, Budget},
        {Take, Small, 0, Budget + Small, Budget},
        {Take, 1, 0, Budget + Small + 1, Budget},
        {Take, Small - 1, 0, Budget + 2 * Small, Budget},
        {Refused, 1, 0, Budget + 2 * Small, Budget},
        {Made, Small, 2 * KiB, Budget + Small + 2 * KiB, Budget + 2 * KiB},
        {Take, Small - 2 * KiB, 0, Budget + 2 * Small, Budget + 2 * KiB}}},
      {"small ones past their eighth count against the large ones",
       {{Take, Small, 0, Small},
        {Take, Small, 0, 2 * Small},
        {Take, Small, 0, 3 * Small},
        {Take, 832 * KiB, 0, Budget},
        {Refused, Small + 1, 0, Budget},
        {Refused, Small, 0, Budget}}},
      {"a picture made waits with its file, not with what its making took",
       {{Take, 800 * KiB, 0, 800 * KiB},
        {Made, 800 * KiB, 10 * KiB, 10 * KiB, 10 * KiB},
        {Take, 886 * KiB, 0, 896 * KiB, 10 * KiB},
        {Made, 886 * KiB, 30 * KiB, 40 * KiB, 40 * KiB},
        {Taken, 10 * KiB, 0, 30 * KiB, 30 * KiB},
        {Taken, 30 * KiB, 0, 0, 0}}},
      {"a failed picture keeps only its error's body, a HEAD nothing",
       {{Take, 600 * KiB, 0, 600 * KiB},
        {Take, 200 * KiB, 0, 800 * KiB},
        {Made, 600 * KiB, 30, 200 * KiB + 30, 30},
        {Made, 200 * KiB, 0, 30, 30},
        {Taken, 30, 0, 0, 0},
        {Taken, 0, 0, 0, 0}}},
      {"a file larger than its estimate counts whole",
       {{Take, 16 * KiB, 0, 16 * KiB},
        {Made, 16 * KiB, 20 * KiB, 20 * KiB, 20 * KiB},
        {Taken, 20 * KiB, 0, 0, 0}}},
      {"a refused picture takes nothing, and one that fits takes it after",
       {{Take, 890 * KiB, 0, 890 * KiB},
        {Refused, 100 * KiB, 0, 890 * KiB},
        {Made, 890 * KiB, 0, 0, 0},
        {Take, 100 * KiB, 0, 100 * KiB}}},
  };
  for (const auto& Case : Cases) {
    TPictureMemory Memory(Budget);
    int Index = 0;
    for (const TAction& Action : Case.Actions) {
      const std::string Where = Case.Name + ", step " + std::to_string(++Index);
      switch (Action.Step) {
        case Take:
          EXPECT_TRUE(Memory.TakeForMaking(Action.Memory)) << Where;
          break;
        case Refused:
          EXPECT_FALSE(Memory.TakeForMaking(Action.Memory)) << Where;
          break;
        case Made:
          Memory.Made(Action.Memory, Action.After);
          break;
        case Taken:
          Memory.Taken(Action.Memory);
          break;
      }
      EXPECT_EQ(Memory.InHand(), Action.InHand) << Where;
      EXPECT_EQ(Memory.WaitingForClients().Total(), Action.Waiting) << Where;
    }
  }
}

// Three of these large pictures are past seven eighths of the budget: threads that take
// them at once never hold more than two, whatever the interleaving.
TEST(PictureMemory, TakesAtomicallyAcrossThreads) {
  TPictureMemory Memory(Budget);
  std::atomic<std::size_t> Held{0};  // raised after a take, lowered before the release
  std::atomic<std::size_t> MostHeld{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      const std::size_t Each = (300 + 10 * T) * KiB;
      for (int I = 0; I < 20000; ++I) {
        if (!Memory.TakeForMaking(Each))
          continue;
        const std::size_t Now = Held += Each;
        std::size_t Most = MostHeld;
        while (Now > Most && !MostHeld.compare_exchange_weak(Most, Now)) {
        }
        Held -= Each;
        Memory.Made(Each, Each / 3);
        Memory.Taken(Each / 3);
      }
    });
  for (auto& Thread : Threads)
    Thread.join();
  EXPECT_LE(MostHeld, Budget - Budget / 8);
  EXPECT_EQ(Memory.InHand(), 0u);
  EXPECT_EQ(Memory.WaitingForClients().Total(), 0u);
}

// A picture that does not fit waits for room until its deadline, and no longer once the
// service stops.
TEST(PictureMemory, APictureThatDoesNotFitWaitsForRoomUntilItsDeadline) {
  using TClock = TPictureMemory::TClock;
  const std::size_t Large = 500 * KiB;
  const struct {
    std::string Name;
    int FreedAfterMs;  // the first picture is sent; -1: never
    bool StopWaiting;
    bool Taken;
  } Cases[] = {
      {"room made in time", 50, false, true},
      {"no room by the deadline", -1, false, false},
      {"the service stops", -1, true, false},
  };
  for (const auto& Case : Cases) {
    TPictureMemory Memory(Budget);
    ASSERT_TRUE(Memory.TakeForMaking(Large));
    ASSERT_TRUE(Memory.TakeForMaking(Large - 200 * KiB));
    std::thread Other([&] {
      if (Case.FreedAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(Case.FreedAfterMs));
        Memory.Made(Large, 0);
      } else if (Case.StopWaiting) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Memory.StopWaiting();
      }
    });
    const auto Start = TClock::now();
    // The stop ends the wait long before this deadline; room made in time, too.
    const auto Deadline =
        Start + (Case.FreedAfterMs < 0 && !Case.StopWaiting ? std::chrono::milliseconds(200)
                                                            : std::chrono::milliseconds(30000));
    EXPECT_EQ(Memory.TakeForMaking(Large, Deadline), Case.Taken) << Case.Name;
    EXPECT_LT(TClock::now() - Start, std::chrono::seconds(20)) << Case.Name;
    Other.join();
    EXPECT_EQ(Memory.InHand(),
              (Case.Taken ? Large : 0) + Large - 200 * KiB + (Case.FreedAfterMs >= 0 ? 0 : Large))
        << Case.Name;
  }
  // Without a deadline, nothing waits.
  TPictureMemory Memory(Budget);
  ASSERT_TRUE(Memory.TakeForMaking(Large));
  EXPECT_FALSE(Memory.TakeForMaking(Large));
}

std::atomic<int> GivenBack{0};

// The free pages go back to the system once no picture is in hand after a large one,
// whichever picture is the last to go.
TEST(PictureMemory, GivesFreePagesBackOnceALargePictureHasGone) {
  TPictureMemory Memory(Budget, [] { ++GivenBack; });
  ASSERT_TRUE(Memory.TakeForMaking(600 * KiB));
  ASSERT_TRUE(Memory.TakeForMaking(Small));
  Memory.Made(600 * KiB, 0);
  EXPECT_EQ(GivenBack, 0) << "a small picture is still in hand";
  Memory.Made(Small, 1 * KiB);
  Memory.Taken(1 * KiB);
  EXPECT_EQ(GivenBack, 1) << "the last to go was small, after a large one";
  // Small pictures alone give nothing back, and a large one not within a second again.
  ASSERT_TRUE(Memory.TakeForMaking(Small));
  Memory.Made(Small, 0);
  ASSERT_TRUE(Memory.TakeForMaking(600 * KiB));
  Memory.Made(600 * KiB, 0);
  EXPECT_EQ(GivenBack, 1);
}

}  // namespace

}  // namespace quiltmark
