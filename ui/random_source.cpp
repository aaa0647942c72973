#include "random_source.h"

#include <chrono>

namespace quiltmark {

namespace {

std::uint32_t State = 0;

}  // namespace

void SeedRandom() {
  // The low bits of a nanosecond clock differ from one start to the next.
  const auto Now = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  State = std::uint32_t(Now.count());
}

std::uint32_t RandomBelow(std::uint32_t N) {
  State = State * 134775813u + 1u;
  return std::uint32_t((std::uint64_t(N) * State) >> 32);
}

std::int32_t RandomInRange(std::int32_t From, std::int32_t To) {
  // Unsigned arithmetic gives the distance and the sum modulo 2^32 without overflow.
  if (To >= From)
    return std::int32_t(std::uint32_t(From) + RandomBelow(std::uint32_t(To) - std::uint32_t(From)));
  return std::int32_t(std::uint32_t(To) + RandomBelow(std::uint32_t(From) - std::uint32_t(To)));
}

std::uint32_t RandomState() { return State; }

void SetRandomState(std::uint32_t NewState) { State = NewState; }

}  // namespace quiltmark
