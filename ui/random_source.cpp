#include "random_source.h"

#include <chrono>
#include <ctime>

namespace {

std::uint32_t State = 0;

}  // namespace

void SeedRandom() {
  timespec Now{};
  if (clock_gettime(CLOCK_MONOTONIC, &Now) == 0) {
    const auto Nanoseconds = std::uint64_t(Now.tv_sec) * 1000000000u + std::uint64_t(Now.tv_nsec);
    State = std::uint32_t(Nanoseconds);
    return;
  }
  // Only a system without a monotonic clock gets here: a millisecond tick will do.
  const auto Ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  State = std::uint32_t(Ticks.count());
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
