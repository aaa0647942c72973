// Every picture of a fixed set, pixel for pixel, as the renderer drew it when the table
// below was made: a change of the fill's inner workings must not move a single byte.
//
// Each picture is kept as a 64-bit digest of its pixels, row after row (FNV-1a taken a
// pixel at a time: each step is a bijection, so any one pixel changed changes it), so the
// table stays small. A mismatch prints the row that the renderer gives now; a change
// that is meant to alter pictures updates the table with those rows, and says why.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "identicon.h"
#include "pixel_loops.h"

namespace quiltmark {

namespace {

struct TPictureDigest {
  int Width, Height;
  std::int32_t Value;
  std::uint64_t Digest;
};

// Sizes from 1 to 4096, square and not, odd and even, with rasters larger than the
// caches; values with plain, inverted, turned and self-crossing patches.
const TPictureDigest Pictures[] = {
#include "picture_digests.inc"
};

std::uint64_t DigestOf(const TBitmap32& Bitmap) {
  std::uint64_t Hash = 0xCBF29CE484222325u;
  const TColor32* Pixels = Bitmap.Bits();
  for (std::size_t I = 0; I < Bitmap.PixelCount(); ++I)
    Hash = (Hash ^ Pixels[I]) * 0x100000001B3u;
  return Hash;
}

// Every way the processor can run the pixel loops draws the same pictures.
TEST(PictureDigest, EveryPictureIsTheOneRecordedOnEveryPath) {
  const struct {
    TPixelPath Path;
    const char* Name;
  } Paths[] = {{TPixelPath::Baseline, "baseline"}, {TPixelPath::Avx2, "AVX2"}};
  TBitmap32 Bitmap;
  for (const auto& [Path, Name] : Paths) {
    if (!PixelPathAvailable(Path)) {
      std::printf("The %s path is not available on this processor.\n", Name);
      continue;
    }
    SCOPED_TRACE(Name);
    SelectPixelPath(Path);
    for (const TPictureDigest& P : Pictures) {
      Bitmap.SetSize(P.Width, P.Height);
      TIdentIcon32().GenerateIdenticon(Bitmap, P.Value);
      const std::uint64_t Digest = DigestOf(Bitmap);
      char Row[96];
      std::snprintf(Row, sizeof Row, "{%d, %d, %" PRId32 ", 0x%016" PRIX64 "u},", P.Width, P.Height,
                    P.Value, Digest);
      EXPECT_EQ(Digest, P.Digest) << "now: " << Row;
    }
  }
  SelectPixelPath(PixelPathAvailable(TPixelPath::Avx2) ? TPixelPath::Avx2 : TPixelPath::Baseline);
}

}  // namespace

}  // namespace quiltmark
