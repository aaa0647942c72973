#include "picture_memory.h"

#include <gtest/gtest.h>

#include <atomic>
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
      {"alone, a picture larger than the budget is made; beside it nothing is",
       {{Take, 4 * Budget, 0, 4 * Budget},
        {Refused, 1, 0, 4 * Budget},
        {Made, 4 * Budget, 2 * Budget, 2 * Budget, 2 * Budget},
        {Refused, 1, 0, 2 * Budget, 2 * Budget},
        {Taken, 2 * Budget, 0, 0, 0},
        {Take, Small, 0, Small}}},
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
      EXPECT_EQ(Memory.WaitingForClients(), Action.Waiting) << Where;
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
  EXPECT_EQ(Memory.WaitingForClients(), 0u);
}

}  // namespace

}  // namespace quiltmark
