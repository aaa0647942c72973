#include "webp_encoder.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "identicon.h"
#include "stream_errors.h"
#include "test_folder.h"

namespace quiltmark {

namespace {

std::vector<TColor32> PixelsOf(const TBitmap32& Bitmap) {
  std::vector<TColor32> Pixels;
  for (int Y = 0; Y < Bitmap.Height(); ++Y)
    Pixels.insert(Pixels.end(), Bitmap.ScanLine(Y), Bitmap.ScanLine(Y) + Bitmap.Width());
  return Pixels;
}

// Every pixel as libwebp's decoder gives it, in TColor32 order; empty when it refuses.
std::vector<TColor32> PixelsReadByLibwebp(const std::string& Webp, int& Width, int& Height) {
  std::unique_ptr<std::uint8_t, void (*)(void*)> Bgra(
      WebPDecodeBGRA(reinterpret_cast<const std::uint8_t*>(Webp.data()), Webp.size(), &Width,
                     &Height),
      WebPFree);
  if (!Bgra)
    return {};
  std::vector<TColor32> Pixels(std::size_t(Width) * std::size_t(Height));
  for (std::size_t I = 0; I < Pixels.size(); ++I) {
    const std::uint8_t* P = Bgra.get() + 4 * I;
    Pixels[I] = Color32(P[2], P[1], P[0], P[3]);
  }
  return Pixels;
}

// The RGBA bytes a program writes to its standard output, in TColor32 order.
std::vector<TColor32> RgbaOutputOf(const std::string& Command, std::size_t Skip) {
  std::unique_ptr<FILE, int (*)(FILE*)> Pipe(::popen(Command.c_str(), "r"), ::pclose);
  std::vector<TColor32> Pixels;
  std::vector<unsigned char> Header(Skip);
  if (!Pipe || std::fread(Header.data(), 1, Skip, Pipe.get()) != Skip)
    return Pixels;
  unsigned char Rgba[4];
  while (std::fread(Rgba, 1, 4, Pipe.get()) == 4)
    Pixels.push_back(Color32(Rgba[0], Rgba[1], Rgba[2], Rgba[3]));
  return Pixels;
}

// The pixels as dwebp decodes the file, after its PAM header.
std::vector<TColor32> PixelsReadByDwebp(const std::string& FileName, int Width, int Height) {
  const std::string Header = "P7\nWIDTH " + std::to_string(Width) + "\nHEIGHT " +
                             std::to_string(Height) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  return RgbaOutputOf(
      std::string(QUILTMARK_DWEBP) + " -quiet -pam '" + FileName + "' -o - 2>/dev/null",
      Header.size());
}

// The pixels as Pillow decodes the file; empty where Pillow is not installed.
std::vector<TColor32> PixelsReadByPillow(const std::string& FileName) {
  return RgbaOutputOf(std::string(QUILTMARK_PYTHON3) +
                          " -c 'import sys; from PIL import Image; "
                          "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert(\"RGBA\")"
                          ".tobytes())' '" +
                          FileName + "' 2>/dev/null",
                      0);
}

bool PillowInstalled() {
  return *QUILTMARK_PYTHON3 &&
         std::system((std::string(QUILTMARK_PYTHON3) + " -c 'import PIL' 2>/dev/null").c_str()) ==
             0;
}

void WriteFile(const std::string& Name, const std::string& Bytes) {
  std::ofstream(Name, std::ios::binary).write(Bytes.data(), std::streamsize(Bytes.size()));
}

// Each decoder gives back exactly the raster's pixels.
void ExpectDecodersReadBack(const TBitmap32& Bitmap, const std::string& Webp,
                            const std::string& What) {
  const std::vector<TColor32> Expected = PixelsOf(Bitmap);
  int Width = 0, Height = 0;
  EXPECT_EQ(PixelsReadByLibwebp(Webp, Width, Height), Expected) << What;
  EXPECT_EQ(Width, Bitmap.Width()) << What;
  EXPECT_EQ(Height, Bitmap.Height()) << What;
  TTestFolder Folder;
  const std::string FileName = Folder / "picture.webp";
  WriteFile(FileName, Webp);
  if (*QUILTMARK_DWEBP) {
    EXPECT_EQ(PixelsReadByDwebp(FileName, Bitmap.Width(), Bitmap.Height()), Expected) << What;
  }
  static const bool Pillow = PillowInstalled();
  if (Pillow) {
    EXPECT_EQ(PixelsReadByPillow(FileName), Expected) << What;
  }
}

const TDeflateLevel Levels[] = {TDeflateLevel::Fastest, TDeflateLevel::Smallest};

}  // namespace

// The smallest level is never longer than the fastest (-939469233 at 64 px is a picture
// where libwebp's strongest preset alone comes out longer).
TEST(EncodeWebp, IdenticonsDecodeToTheirPixelsAtEverySizeAndLevel) {
  const std::int32_t Values[] = {0, -1, 0x7fffffff, std::int32_t(0x80000000), -939469233};
  for (const int Size : {1, 2, 16, 64, 256})
    for (const std::int32_t Value : Values) {
      TBitmap32 Bitmap;
      Bitmap.SetSize(Size, Size);
      TIdentIcon32().GenerateIdenticon(Bitmap, Value);
      const std::string What =
          "value " + std::to_string(Value) + ", " + std::to_string(Size) + " px";
      const std::string Fastest = EncodeWebp(Bitmap, TDeflateLevel::Fastest);
      const std::string Smallest = EncodeWebp(Bitmap, TDeflateLevel::Smallest);
      ExpectDecodersReadBack(Bitmap, Fastest, What + ", fastest");
      ExpectDecodersReadBack(Bitmap, Smallest, What + ", smallest");
      EXPECT_LE(Smallest.size(), Fastest.size()) << What;
    }
}

// No two pixels alike, alpha 0 over colours that are not black, partial alpha, and rows
// of the caller's memory with a gap between them: a swapped channel, premultiplied or
// cleared colour under transparency, or a stride taken for the width shows.
TEST(EncodeWebp, ExactColoursUnderEveryAlphaInTheCallersRows) {
  constexpr int Width = 7, Height = 5, Stride = 9;
  std::vector<TColor32> Memory(Stride * Height, Color32(1, 2, 3, 4));
  const std::uint8_t Alphas[] = {255, 0, 1, 128, 254, 0, 77};
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      Memory[Y * Stride + X] = Color32(std::uint8_t(40 * X + Y), std::uint8_t(200 - 30 * Y),
                                       std::uint8_t(X * Y * 9 + 3), Alphas[(X + 2 * Y) % 7]);
  TBitmap32 Bitmap;
  Bitmap.UsePixels(Memory.data(), Width, Height, Stride);
  for (const TDeflateLevel Level : Levels)
    ExpectDecodersReadBack(Bitmap, EncodeWebp(Bitmap, Level), std::string(NameOf(Level)));
}

TEST(EncodeWebp, SidesItCannotHoldAreRefusedWithTheirFacts) {
  struct TCase {
    int Width, Height;
    TErrorKind Kind;
    const char* Message;
  };
  const TCase Cases[] = {
      {0, 0, TErrorKind::TooSmall, "a 0 x 0 picture is too small for a WebP file (at least 1 x 1)"},
      {0, 7, TErrorKind::TooSmall, "a 0 x 7 picture is too small for a WebP file (at least 1 x 1)"},
      {16384, 1, TErrorKind::TooLarge,
       "a 16384 x 1 picture is too large for a WebP file (at most 16383 pixels a side)"},
      {2, 16384, TErrorKind::TooLarge,
       "a 2 x 16384 picture is too large for a WebP file (at most 16383 pixels a side)"},
  };
  for (const TCase& Case : Cases) {
    TBitmap32 Bitmap;
    Bitmap.SetSize(Case.Width, Case.Height);
    try {
      (void)EncodeWebp(Bitmap);
      ADD_FAILURE() << Case.Message;
    } catch (const EWriteError& E) {
      EXPECT_EQ(E.Kind(), Case.Kind);
      EXPECT_STREQ(E.what(), Case.Message);
      EXPECT_EQ(E.Facts().Width, Case.Width);
      EXPECT_STREQ(E.Facts().Format, "WebP");
      EXPECT_EQ(E.Facts().LargestSide, Case.Kind == TErrorKind::TooLarge ? WebpLargestSide : 0);
    }
  }
  // The longest side it holds is written.
  TBitmap32 Longest;
  Longest.SetSize(WebpLargestSide, 1);
  Longest.Clear(Color32(9, 8, 7, 6));
  ExpectDecodersReadBack(Longest, EncodeWebp(Longest), "16383 x 1");
}

}  // namespace quiltmark
