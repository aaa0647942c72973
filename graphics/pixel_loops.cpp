#include "pixel_loops.h"

// The AVX2 loops exist on x86 only; elsewhere (other processors, WebAssembly) and with
// QUILTMARK_NO_AVX2 defined, the baseline is the one path.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(QUILTMARK_NO_AVX2)
#define QUILTMARK_AVX2_LOOPS 1
#include <immintrin.h>
#endif

#include <algorithm>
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
#endif

struct TPath {
  void (*Fill)(TColor32*, std::ptrdiff_t, TColor32);
  void (*BlendSteps)(TColor32, TColor32, std::array<TColor32, 256>&);
};

constexpr TPath Baseline = {FillBaseline, BlendStepsBaseline};
#if QUILTMARK_AVX2_LOOPS
constexpr TPath Avx2 = {FillAvx2, BlendStepsAvx2};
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
