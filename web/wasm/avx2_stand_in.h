// Plain definitions of the AVX2 intrinsics that graphics/pixel_loops.cpp names, for a
// WebAssembly build until that file guards them; the processor test says no, so they
// never run.
#pragma once
#include <string.h>
typedef struct {
  int Lanes[8];
} __m256i;
static inline __m256i _mm256_set1_epi32(int Value) {
  __m256i Result;
  for (int I = 0; I < 8; ++I)
    Result.Lanes[I] = Value;
  return Result;
}
static inline void _mm256_storeu_si256(__m256i* To, __m256i Value) { memcpy(To, &Value, 32); }
#define __builtin_cpu_init()
#define __builtin_cpu_supports(Feature) 0
