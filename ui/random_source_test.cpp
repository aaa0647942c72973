#include "random_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quiltmark {

namespace {

// The state that the next draw turns into Wanted: undoes State * 134775813 + 1 with
// the multiplier's inverse modulo 2^32.
std::uint32_t StateBefore(std::uint32_t Wanted) {
  constexpr std::uint32_t Inverse = 0xD94FA8CDu;
  static_assert(std::uint32_t(134775813u * Inverse) == 1u);
  return (Wanted - 1u) * Inverse;
}

struct BelowCase {
  std::uint32_t State;
  std::vector<std::uint32_t> Limits;
  std::vector<std::uint32_t> Draws;
  std::uint32_t StateAfter;
};

TEST(RandomSource, RandomBelowGivesTheKnownSequences) {
  const BelowCase Cases[] = {
      {0, {100, 100, 100, 100, 100, 100, 100, 100}, {0, 3, 86, 20, 27, 67, 31, 16}, 694906232},
      {0x12345678,
       {2147483647, 2147483647, 2147483647, 2147483647, 2147483647},
       {1705887787, 1023400670, 1825718874, 2033088969, 1929677041},
       3859354085},
      {0xDEADBEEF, {10, 1000, 4294967295, 1, 0}, {3, 176, 2537454289, 0, 0}, 3979170440},
  };
  for (const BelowCase& C : Cases) {
    SetRandomState(C.State);
    std::vector<std::uint32_t> Draws;
    for (std::uint32_t N : C.Limits)
      Draws.push_back(RandomBelow(N));
    EXPECT_EQ(Draws, C.Draws) << "from state " << C.State;
    EXPECT_EQ(RandomState(), C.StateAfter) << "from state " << C.State;
  }
}

TEST(RandomSource, RandomInRangeGivesTheKnownValues) {
  struct Case {
    std::uint32_t State;
    std::int32_t From, To, Expected;
  };
  const Case Cases[] = {
      {0, -2147483647, 2147483647, -2147483647},
      {0x12345678, -2147483647, 2147483647, 1264291928},
      {42, 10, -5, -1},  // bounds the wrong way round: from To up to From
      {7, 5, 5, 5},      // an empty range gives its bound
      {99, -2147483647 - 1, 2147483647, -1689580049},
  };
  for (const Case& C : Cases) {
    SetRandomState(C.State);
    EXPECT_EQ(RandomInRange(C.From, C.To), C.Expected) << "from state " << C.State;
  }
}

// The start value and a drawn value come from the two ends of the generator's states;
// the extreme states give the extreme results.
TEST(RandomSource, DrawsStayInsideTheirRanges) {
  struct Case {
    std::uint32_t NextState;
    std::int32_t StartValue;
    std::uint32_t Draw;
  };
  const Case Cases[] = {
      {0x00000000u, -2147483647, 0},         {0x00000001u, -2147483647, 0},
      {0x80000000u, 0, 1073741823},          {0xFFFFFFFEu, 2147483645, 2147483646},
      {0xFFFFFFFFu, 2147483646, 2147483646},
  };
  for (const Case& C : Cases) {
    SetRandomState(StateBefore(C.NextState));
    EXPECT_EQ(RandomInRange(-2147483647, 2147483647), C.StartValue) << C.NextState;
    SetRandomState(StateBefore(C.NextState));
    EXPECT_EQ(RandomBelow(2147483647), C.Draw) << C.NextState;
  }
}

TEST(RandomSource, SeedingSetsAState) {
  // Two seeds nanoseconds apart almost never agree; a stuck clock reading would.
  SeedRandom();
  const std::uint32_t First = RandomState();
  bool Moved = false;
  for (int I = 0; I < 1000 && !Moved; ++I) {
    SeedRandom();
    Moved = RandomState() != First;
  }
  EXPECT_TRUE(Moved);
}

}  // namespace

}  // namespace quiltmark
