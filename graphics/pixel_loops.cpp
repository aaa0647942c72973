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

// Sixteen pixels compared at a time where the processor has SSE2, then one: the four
// comparisons' lanes are narrowed to a byte each, in order, and their high bits taken.
std::uint64_t DifferingBaseline(const TColor32* A, const TColor32* B, std::size_t Count) {
  std::uint64_t Differ = 0;
  std::size_t N = 0;
#if defined(__SSE2__)
  const auto Equal = [&](std::size_t At) {
    return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(A + At)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + At)));
  };
  for (; N + 16 <= Count; N += 16) {
    const __m128i Bytes = _mm_packs_epi16(_mm_packs_epi32(Equal(N), Equal(N + 4)),
                                          _mm_packs_epi32(Equal(N + 8), Equal(N + 12)));
    Differ |= std::uint64_t(~unsigned(_mm_movemask_epi8(Bytes)) & 0xFFFFu) << N;
  }
#endif
  for (; N < Count; ++N)
    Differ |= std::uint64_t(A[N] != B[N]) << N;
  return Differ;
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

// Thirty-two pixels compared at a time, then one: the four comparisons' lanes are
// narrowed to a byte each (which interleaves the halves of the registers, put back in
// order by one permutation), and their high bits taken.
[[gnu::target("avx2")]] std::uint64_t DifferingAvx2(const TColor32* A, const TColor32* B,
                                                    std::size_t Count) {
  const __m256i InOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  std::uint64_t Differ = 0;
  std::size_t N = 0;
  for (; N + 32 <= Count; N += 32) {
    const __m256i Bytes = _mm256_packs_epi16(
        _mm256_packs_epi32(EqualEight(A + N, B + N), EqualEight(A + N + 8, B + N + 8)),
        _mm256_packs_epi32(EqualEight(A + N + 16, B + N + 16), EqualEight(A + N + 24, B + N + 24)));
    const unsigned Same =
        unsigned(_mm256_movemask_epi8(_mm256_permutevar8x32_epi32(Bytes, InOrder)));
    Differ |= std::uint64_t(~Same) << N;
  }
  for (; N < Count; ++N)
    Differ |= std::uint64_t(A[N] != B[N]) << N;
  return Differ;
}
#endif

struct TPath {
  void (*Fill)(TColor32*, std::ptrdiff_t, TColor32);
  void (*BlendSteps)(TColor32, TColor32, std::array<TColor32, 256>&);
  std::uint64_t (*Differing)(const TColor32*, const TColor32*, std::size_t);
};

constexpr TPath Baseline = {FillBaseline, BlendStepsBaseline, DifferingBaseline};
#if QUILTMARK_AVX2_LOOPS
constexpr TPath Avx2 = {FillAvx2, BlendStepsAvx2, DifferingAvx2};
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

std::uint64_t DifferingPixels(const TColor32* A, const TColor32* B, std::size_t Count) {
  assert(Count <= 64);
  return Chosen.Differing(A, B, Count);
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
