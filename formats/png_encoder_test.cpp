#include "png_encoder.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <QImage>

#include <array>
#include <cstdio>
#include <memory>
#include <thread>

#include "identicon.h"
#include "replacing_file.h"
#include "stream_errors.h"
#include "test_folder.h"

namespace quiltmark {

namespace {

// No two pixels alike, every alpha level class present (0, partial, 255), and no
// symmetry, so a swapped channel, a flipped row order or premultiplied alpha shows.
void FillFixture(TBitmap32& Bitmap) {
  Bitmap.SetSize(6, 5);
  const std::uint8_t Alphas[] = {255, 0, 1, 128, 254, 255, 77};
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 6; ++X)
      Bitmap.ScanLine(Y)[X] = Color32(std::uint8_t(40 * X + Y), std::uint8_t(200 - 30 * Y),
                                      std::uint8_t(X * Y * 9 + 3), Alphas[(X + 2 * Y) % 7]);
}

void RenderIdenticon(TBitmap32& Bitmap, std::int32_t Value, int Size) {
  Bitmap.SetSize(Size, Size);
  TIdentIcon32().GenerateIdenticon(Bitmap, Value);
}

// Every pixel as Qt's PNG reader decodes it, in TColor32 order.
std::vector<TColor32> PixelsReadByQt(const std::string& Png) {
  const QImage Image = QImage::fromData(QByteArrayView(Png.data(), qsizetype(Png.size())), "png")
                           .convertToFormat(QImage::Format_ARGB32);
  std::vector<TColor32> Pixels;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      Pixels.push_back(Image.pixel(X, Y));
  return Pixels;
}

// Every pixel as ImageMagick decodes the file, in TColor32 order.
std::vector<TColor32> PixelsReadByImageMagick(const std::string& FileName) {
  const std::string Command =
      std::string(QUILTMARK_CONVERT) + " 'png:" + FileName + "' -depth 8 rgba:-";
  std::unique_ptr<FILE, int (*)(FILE*)> Pipe(::popen(Command.c_str(), "r"), ::pclose);
  std::vector<TColor32> Pixels;
  unsigned char Rgba[4];
  while (Pipe && std::fread(Rgba, 1, 4, Pipe.get()) == 4)
    Pixels.push_back(Color32(Rgba[0], Rgba[1], Rgba[2], Rgba[3]));
  return Pixels;
}

std::vector<TColor32> PixelsOf(const TBitmap32& Bitmap) {
  return {Bitmap.Bits(), Bitmap.Bits() + Bitmap.PixelCount()};
}

// On a picture of 40 x 30: each index the mean of the one before it and the one above it
// (rounded down), from a first row and a first column that step through 64 indices, so
// that the average filter predicts every pixel past them.
unsigned MeanOfBeforeAndAbove(unsigned X, unsigned Y) {
  static const auto Indices = [] {
    std::array<std::array<unsigned, 40>, 30> Table{};
    for (unsigned Row = 0; Row < 30; ++Row)
      for (unsigned Column = 0; Column < 40; ++Column)
        Table[Row][Column] = Row == 0      ? Column % 64
                             : Column == 0 ? Row * 7 % 64
                                           : (Table[Row][Column - 1] + Table[Row - 1][Column]) / 2;
    return Table;
  }();
  return Indices[Y][X];
}

std::uint32_t BigEndianAt(const std::string& Bytes, std::size_t Offset) {
  std::uint32_t Value = 0;
  for (std::size_t I = 0; I < 4; ++I)
    Value = Value << 8 | std::uint8_t(Bytes[Offset + I]);
  return Value;
}

}  // namespace

// The palette picture's bit depth follows the count of colours (at the smallest level it
// may be 8 where that deflates smaller, and at the fastest it is 8 for rows of at most 64
// pixels); past 256 it is RGBA.
TEST(EncodePng, TakesTheSmallestFormThatHoldsTheColours) {
  struct TCase {
    int Colours, Depth, ColourType;
  } Cases[] = {{1, 1, 3},  {2, 1, 3},  {3, 2, 3},   {4, 2, 3},  {5, 4, 3},
               {16, 4, 3}, {17, 8, 3}, {256, 8, 3}, {257, 8, 6}};
  for (const TCase& Case : Cases) {
    for (const TDeflateLevel Level : {TDeflateLevel::Fastest, TDeflateLevel::Smallest})
      for (const int Width : {19, 67}) {
        SCOPED_TRACE(std::to_string(Case.Colours) + " colours, " + std::to_string(Width) +
                     " pixels across");
        // An odd width, so that packed rows end in a part byte; the colours repeat along
        // the rows with one translucent one, so that a wrong index or alpha shows.
        TBitmap32 Bitmap;
        Bitmap.SetSize(Width, 17);
        for (std::size_t I = 0; I < Bitmap.PixelCount(); ++I) {
          const std::uint32_t C = std::uint32_t(I * 7 % std::size_t(Case.Colours));
          Bitmap.Bits()[I] = Color32(std::uint8_t(C * 37), std::uint8_t(C), std::uint8_t(C >> 8),
                                     C == 1 ? 128 : 255);
        }
        const std::string Png = EncodePng(Bitmap, Level);
        ASSERT_GT(Png.size(), 33u);
        EXPECT_EQ(Png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(Png.substr(12, 4), "IHDR");
        EXPECT_EQ(BigEndianAt(Png, 16), std::uint32_t(Width));
        EXPECT_EQ(BigEndianAt(Png, 20), 17u);  // height
        if (Level == TDeflateLevel::Fastest && Width <= 64 && Case.ColourType == 3) {
          EXPECT_EQ(Png[24], 8);
        } else if (Level == TDeflateLevel::Fastest || Png[24] != 8) {
          EXPECT_EQ(Png[24], Case.Depth);
        }
        EXPECT_EQ(Png[25], Case.ColourType);
        EXPECT_EQ(Png[28], 0);  // not interlaced
        EXPECT_EQ(PixelsReadByQt(Png), PixelsOf(Bitmap));
      }
  }
}

TEST(EncodePng, QtReadsBackEveryPixelExactly) {
  TBitmap32 Bitmap;
  FillFixture(Bitmap);
  EXPECT_EQ(PixelsReadByQt(EncodePng(Bitmap)), PixelsOf(Bitmap));
  for (const std::int32_t Value : {0, -1, 8196, 123456789, -2147483647 - 1}) {
    for (const int Size : {1, 37, 256}) {
      RenderIdenticon(Bitmap, Value, Size);
      for (const TDeflateLevel Level : {TDeflateLevel::Fastest, TDeflateLevel::Smallest})
        EXPECT_EQ(PixelsReadByQt(EncodePng(Bitmap, Level)), PixelsOf(Bitmap))
            << "value " << Value << ", size " << Size;
    }
  }
}

// A row whose first pixels repeat the row above and whose next one is new: that one gets
// an index of its own whatever its colour, the complement of the row's first pixel too.
TEST(EncodePng, ANewColourAfterPixelsThatRepeatTheRowAbove) {
  TBitmap32 Bitmap;
  Bitmap.SetSize(3, 2);
  const TColor32 Rows[2][3] = {{0x00000000u, 0x00000000u, 0x80123456u},
                               {0x00000000u, 0xFFFFFFFFu, 0x80123456u}};
  for (int Y = 0; Y < 2; ++Y)
    std::copy(Rows[Y], Rows[Y] + 3, Bitmap.ScanLine(Y));
  for (const TDeflateLevel Level : {TDeflateLevel::Fastest, TDeflateLevel::Smallest})
    EXPECT_EQ(PixelsReadByQt(EncodePng(Bitmap, Level)), PixelsOf(Bitmap));
}

// A raster in the caller's memory has a gap after each row: its pixels are no part of
// the picture, and the rows past Width x Height pixels from the start are.
TEST(EncodePng, ReadsEachRowOfARasterWithAGapBetweenRows) {
  constexpr int Width = 21, Height = 9;
  constexpr std::size_t Stride = 29;
  std::vector<TColor32> Memory(Stride * Height);
  for (std::size_t I = 0; I < Memory.size(); ++I)
    Memory[I] = I % Stride < Width ? Color32(std::uint8_t(I / Stride * 20), 0, 0, 255)
                                   : Color32(0, std::uint8_t(I), 200, 255);
  TBitmap32 Bitmap;
  Bitmap.UsePixels(Memory.data(), Width, Height, Stride);
  std::vector<TColor32> Expected;
  for (int Y = 0; Y < Height; ++Y)
    Expected.insert(Expected.end(), Bitmap.ScanLine(Y), Bitmap.ScanLine(Y) + Width);
  const std::string Png = EncodePng(Bitmap);
  // Nine colours in the palette, which follows the header: the gap's are not in it.
  EXPECT_EQ(Png.substr(37, 4), "PLTE");
  EXPECT_EQ(BigEndianAt(Png, 33), 9u * 3);
  EXPECT_EQ(PixelsReadByQt(Png), Expected);
}

// Noise does not compress: the zlib output passes many times through its buffer.
TEST(EncodePng, QtReadsBackAPictureLargerThanTheCompressionBuffer) {
  TBitmap32 Bitmap;
  Bitmap.SetSize(301, 203);
  std::uint32_t State = 2463534242u;
  for (std::size_t I = 0; I < Bitmap.PixelCount(); ++I) {
    State ^= State << 13, State ^= State >> 17, State ^= State << 5;
    Bitmap.Bits()[I] = State;
  }
  const std::string Png = EncodePng(Bitmap);
  EXPECT_GT(Png.size(), Bitmap.PixelCount() * 4);
  EXPECT_EQ(PixelsReadByQt(Png), PixelsOf(Bitmap));
}

// Rows of more than TDeflater::WholeLimit bytes go through the streaming compressor.
TEST(EncodePng, QtReadsBackAPictureTooLargeToCompressWhole) {
  TBitmap32 Bitmap;
  RenderIdenticon(Bitmap, 123456789, 2100);
  ASSERT_GT(Bitmap.PixelCount() / 2, TDeflater::WholeLimit);  // even at 4 bits a pixel
  for (const TDeflateLevel Level : {TDeflateLevel::Fastest, TDeflateLevel::Smallest})
    EXPECT_EQ(PixelsReadByQt(EncodePng(Bitmap, Level)), PixelsOf(Bitmap));
}

// The render command encodes on several threads at once.
TEST(EncodePng, ThreadsEncodingAtOnceGetTheSameBytes) {
  std::vector<std::string> Expected;
  for (int I = 0; I < 8; ++I) {
    TBitmap32 Bitmap;
    RenderIdenticon(Bitmap, I * 40503, 64 + I);
    Expected.push_back(EncodePng(Bitmap));
  }
  std::vector<std::string> Got(Expected.size());
  std::vector<std::thread> Threads;
  for (std::size_t T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      for (std::size_t I = T; I < Got.size(); I += 4) {
        TBitmap32 Bitmap;
        RenderIdenticon(Bitmap, std::int32_t(I) * 40503, 64 + int(I));
        Got[I] = EncodePng(Bitmap);
      }
    });
  for (std::thread& Thread : Threads)
    Thread.join();
  EXPECT_EQ(Got, Expected);
}

TEST(EncodePng, ImageMagickReadsBackEveryPixelExactly) {
  if (std::string(QUILTMARK_CONVERT).empty())
    GTEST_SKIP() << "ImageMagick's convert is not installed (Debian package imagemagick)";
  TTestFolder Folder;
  TBitmap32 Bitmap;
  FillFixture(Bitmap);
  ReplaceFileWith(Folder / "fixture.png", EncodePng(Bitmap));
  EXPECT_EQ(PixelsReadByImageMagick(Folder / "fixture.png"), PixelsOf(Bitmap));
  for (const int Size : {99, 256}) {
    RenderIdenticon(Bitmap, 1361583753, Size);
    for (const TDeflateLevel Level : {TDeflateLevel::Fastest, TDeflateLevel::Smallest}) {
      ReplaceFileWith(Folder / "identicon.png", EncodePng(Bitmap, Level));
      EXPECT_EQ(PixelsReadByImageMagick(Folder / "identicon.png"), PixelsOf(Bitmap));
    }
  }
}

// The smallest level keeps filtered rows where they deflate shorter: pictures whose
// indices step along the rows or down them, which the sub, up and Paeth filters predict,
// come back exactly through both readers.
TEST(EncodePng, FilteredRowsReadBackExactly) {
  struct TCase {
    const char* Name;
    unsigned (*Index)(unsigned X, unsigned Y);
    char Filter;  // that the rows take
  } Cases[] = {
      {"a step along the rows", [](unsigned X, unsigned) { return X * 5 % 251; }, 1},
      {"a step down the rows", [](unsigned X, unsigned Y) { return (X * X + Y) % 200; }, 2},
      {"steps both ways", [](unsigned X, unsigned Y) { return (X + 2 * Y) % 128; }, 4},
      {"means of the pixels before and above", MeanOfBeforeAndAbove, 3},
  };
  const bool WithImageMagick = !std::string(QUILTMARK_CONVERT).empty();
  TTestFolder Folder;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TBitmap32 Bitmap;
    Bitmap.SetSize(40, 30);
    for (int Y = 0; Y < 30; ++Y)
      for (int X = 0; X < 40; ++X) {
        const unsigned I = Case.Index(unsigned(X), unsigned(Y));
        Bitmap.ScanLine(Y)[X] =
            Color32(std::uint8_t(2 * I), std::uint8_t(255 - I), std::uint8_t(I), 255);
      }
    const std::string Png = EncodePng(Bitmap, TDeflateLevel::Smallest);
    // The first row's filter byte, from the image data (one IDAT chunk, after the header
    // and the palette).
    const std::size_t Idat = 33 + 12 + BigEndianAt(Png, 33);
    ASSERT_EQ(Png.substr(Idat + 4, 4), "IDAT");
    std::string Row(41, '\0');
    uLongf Length = uLongf(Row.size());
    EXPECT_EQ(
        uncompress(reinterpret_cast<Bytef*>(Row.data()), &Length,
                   reinterpret_cast<const Bytef*>(Png.data() + Idat + 8), BigEndianAt(Png, Idat)),
        Z_BUF_ERROR);  // only the first row asked for
    EXPECT_EQ(Row[0], Case.Filter);
    EXPECT_EQ(PixelsReadByQt(Png), PixelsOf(Bitmap));
    if (WithImageMagick) {
      ReplaceFileWith(Folder / "filtered.png", Png);
      EXPECT_EQ(PixelsReadByImageMagick(Folder / "filtered.png"), PixelsOf(Bitmap));
    }
  }
}

TEST(EncodePng, AnEmptyRasterIsRefused) {
  TBitmap32 Empty;
  Empty.SetSize(0, 7);
  try {
    EncodePng(Empty);
    ADD_FAILURE() << "an empty raster was encoded";
  } catch (const EWriteError& Error) {
    EXPECT_EQ(Error.Kind(), TErrorKind::TooSmall);
    EXPECT_EQ(Error.Message(), "a 0 x 7 picture is too small for a PNG file (at least 1 x 1)");
  }
}

}  // namespace quiltmark
