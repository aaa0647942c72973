// The program's random source: one 32-bit linear congruential state per process,
// seeded once from the clock at start-up and advanced by every draw.
//
// The draws are fixed exactly (multiplier 134775813, increment 1, the result taken
// from the high half of a 64-bit product), so a given state always gives the same
// values. Nothing here fails.
#pragma once

#include <cstdint>

namespace quiltmark {

// Sets the state from the low 32 bits of the monotonic clock in nanoseconds.
void SeedRandom();

// Advances the state and returns a draw in 0 .. N - 1 (0 when N is 0).
std::uint32_t RandomBelow(std::uint32_t N);

// A draw from From up to, but not including, To; with To < From, from To up to, but
// not including, From. The distance is taken modulo 2^32, so it may exceed the
// signed range and still cover it all.
std::int32_t RandomInRange(std::int32_t From, std::int32_t To);

// The state itself, for tests that need a known sequence.
std::uint32_t RandomState();
void SetRandomState(std::uint32_t State);

}  // namespace quiltmark
