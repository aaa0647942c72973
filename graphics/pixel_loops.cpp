#include "pixel_loops.h"

// The AVX2 loops exist on x86 only; elsewhere (other processors, WebAssembly) and with
// QUILTMARK_NO_AVX2 defined, the baseline is the one path.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(QUILTMARK_NO_AVX2)
#define QUILTMARK_AVX2_LOOPS 1
#include <immintrin.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cassert>

#include "blend.h"
#include "coverage.h"

namespace quiltmark {

namespace {

// Written once, compiled for each path; the compiler widens it by itself.
[[gnu::always_inline]] inline void BlendEachStep(TColor32 Color, TColor32 Background,
                                                 std::array<TColor32, 256>& Colors) {
  const std::array<std::uint8_t, 256>& Gamma = CoverageGamma();
  for (std::size_t I = 0; I < Colors.size(); ++I)
    Colors[I] = BlendPixel(Color, Gamma[I], Background);
}

void FillBaseline(TColor32* Pixels, std::ptrdiff_t Count, TColor32 Color) {
  std::fill_n(Pixels, Count, Color);
}

void BlendStepsBaseline(TColor32 Color, TColor32 Background, std::array<TColor32, 256>& Colors) {
  BlendEachStep(Color, Background, Colors);
}

// Sixteen pixels compared at a time, then four, then one.
std::size_t SameBaseline(const TColor32* A, const TColor32* B, std::size_t Limit) {
  std::size_t N = 0;
#if defined(__SSE2__)
  const auto Equal = [&](std::size_t At) {
    return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(A + At)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + At)));
  };
  for (; N + 16 <= Limit; N += 16) {
    const __m128i All = _mm_and_si128(_mm_and_si128(Equal(N), Equal(N + 4)),
                                      _mm_and_si128(Equal(N + 8), Equal(N + 12)));
    if (_mm_movemask_epi8(All) != 0xFFFF)
      break;
  }
  for (; N + 4 <= Limit; N += 4)
    if (const unsigned Mask = unsigned(_mm_movemask_epi8(Equal(N))); Mask != 0xFFFF)
      return N + unsigned(std::countr_one(Mask)) / 4;
#endif
  while (N < Limit && A[N] == B[N])
    ++N;
  return N;
}

#if QUILTMARK_AVX2_LOOPS
[[gnu::target("avx2")]] void FillAvx2(TColor32* Pixels, std::ptrdiff_t Count, TColor32 Color) {
  if (Count < 8) {
    for (std::ptrdiff_t I = 0; I < Count; ++I)
      Pixels[I] = Color;
    return;
  }
  const __m256i Eight = _mm256_set1_epi32(int(Color));
  __m256i* const Stores = reinterpret_cast<__m256i*>(Pixels);
  std::ptrdiff_t I = 0;
  for (; (I + 4) * 8 <= Count; I += 4) {
    _mm256_storeu_si256(Stores + I, Eight);
    _mm256_storeu_si256(Stores + I + 1, Eight);
    _mm256_storeu_si256(Stores + I + 2, Eight);
    _mm256_storeu_si256(Stores + I + 3, Eight);
  }
  for (; (I + 1) * 8 <= Count; ++I)
    _mm256_storeu_si256(Stores + I, Eight);
  // The last eight, overlapping what the loops wrote.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(Pixels + Count - 8), Eight);
}

[[gnu::target("avx2")]] void BlendStepsAvx2(TColor32 Color, TColor32 Background,
                                            std::array<TColor32, 256>& Colors) {
  BlendEachStep(Color, Background, Colors);
}

// Eight pixels of A against eight of B: all ones where equal.
[[gnu::target("avx2")]] inline __m256i EqualEight(const TColor32* A, const TColor32* B) {
  return _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(A)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(B)));
}

// Thirty-two pixels compared at a time, then eight, then one.
[[gnu::target("avx2")]] std::size_t SameAvx2(const TColor32* A, const TColor32* B,
                                             std::size_t Limit) {
  std::size_t N = 0;
  for (; N + 32 <= Limit; N += 32) {
    const __m256i All = _mm256_and_si256(
        _mm256_and_si256(EqualEight(A + N, B + N), EqualEight(A + N + 8, B + N + 8)),
        _mm256_and_si256(EqualEight(A + N + 16, B + N + 16), EqualEight(A + N + 24, B + N + 24)));
    if (unsigned(_mm256_movemask_epi8(All)) != 0xFFFFFFFFu)
      break;
  }
  for (; N + 8 <= Limit; N += 8)
    if (const unsigned Mask = unsigned(_mm256_movemask_epi8(EqualEight(A + N, B + N)));
        Mask != 0xFFFFFFFFu)
      return N + unsigned(std::countr_one(Mask)) / 4;
  while (N < Limit && A[N] == B[N])
    ++N;
  return N;
}
#endif

struct TPath {
  void (*Fill)(TColor32*, std::ptrdiff_t, TColor32);
  void (*BlendSteps)(TColor32, TColor32, std::array<TColor32, 256>&);
  std::size_t (*Same)(const TColor32*, const TColor32*, std::size_t);
};

constexpr TPath Baseline = {FillBaseline, BlendStepsBaseline, SameBaseline};
#if QUILTMARK_AVX2_LOOPS
constexpr TPath Avx2 = {FillAvx2, BlendStepsAvx2, SameAvx2};
#else
constexpr TPath Avx2 = Baseline;  // never chosen: not available
#endif

// The baseline until the processor has been asked, so that drawing works at any time.
constinit TPath Chosen = Baseline;
const bool Asked = [] {
  if (PixelPathAvailable(TPixelPath::Avx2))
    Chosen = Avx2;
  return true;
}();

}  // namespace

void FillPixels(TColor32* Pixels, std::ptrdiff_t Count, TColor32 Color) {
  Chosen.Fill(Pixels, Count, Color);
}

void BlendSteps(TColor32 Color, TColor32 Background, std::array<TColor32, 256>& Colors) {
  Chosen.BlendSteps(Color, Background, Colors);
}

std::size_t SamePixels(const TColor32* A, const TColor32* B, std::size_t Limit) {
  return Chosen.Same(A, B, Limit);
}

bool PixelPathAvailable(TPixelPath Path) {
#if QUILTMARK_AVX2_LOOPS
  __builtin_cpu_init();
  return Path == TPixelPath::Baseline || __builtin_cpu_supports("avx2");
#else
  return Path == TPixelPath::Baseline;
#endif
}

void SelectPixelPath(TPixelPath Path) {
  assert(PixelPathAvailable(Path));
  Chosen = Path == TPixelPath::Avx2 ? Avx2 : Baseline;
}

}  // namespace quiltmark
