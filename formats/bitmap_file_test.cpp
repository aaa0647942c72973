/*
 * Saves rasters as BMP files and compares the result byte for byte with hand-written expectations.
 * Most tests save into a memory stream that records each request and can be told to take only part
 * of it; the rest save into a test folder and read the files back. A small raster with six
 * different pixels serves most cases, and its encoding through an unlimited stream, once checked
 * against literal bytes, is the reference for short writes and for files.
 */
#include "bitmap_file.h"

#include <climits>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream_errors.h"
#include "test_folder.h"

namespace quiltmark {

namespace {

struct TRequest {
  const void* Buffer;
  std::size_t Count;
};

// Keeps every byte in memory; takes at most Limit bytes per request.
class TMemoryStream : public TStream {
public:
  // The default takes every request whole. A small Limit forces the caller to ask again for the
  // rest, and 0 plays a stream that has stopped taking bytes.
  explicit TMemoryStream(std::size_t Limit = SIZE_MAX) : FLimit(Limit) {}

  std::size_t Write(const void* Buffer, std::size_t Count) override {
    // Recorded with the full Count before the cut, so a test sees what was asked for and not only
    // what was taken.
    Requests.push_back({Buffer, Count});
    const std::size_t Take = std::min(Count, FLimit);
    const auto* Bytes = static_cast<const std::uint8_t*>(Buffer);
    // An empty raster may pass a null Buffer with Count 0, so the pointer is left alone then. The
    // local Bytes hides the member, hence this-> below.
    if (Take > 0)
      this->Bytes.insert(this->Bytes.end(), Bytes, Bytes + Take);
    return Take;
  }

  TBytes Bytes;
  std::vector<TRequest> Requests;

private:
  std::size_t FLimit;
};

// Two hex digits make one byte, and spaces may stand between bytes but not inside one: "424D 36"
// gives 0x42, 0x4D, 0x36.
TBytes FromHex(const std::string& Hex) {
  TBytes Result;
  for (std::size_t I = 0; I < Hex.size(); ++I) {
    if (Hex[I] == ' ')
      continue;
    Result.push_back(std::uint8_t(std::stoi(Hex.substr(I, 2), nullptr, 16)));
    // Steps over the pair's first digit; the loop's own increment steps over the second.
    ++I;
  }
  return Result;
}

TBytes Encode(const TBitmap32& Bitmap) {
  TMemoryStream Stream;
  SaveToStream(Bitmap, Stream);
  return Stream.Bytes;
}

// A 3 x 2 raster whose pixels all differ, with a transparent pixel that still has a
// colour: a flipped, mirrored, premultiplied or alpha-forced copy shows.
void Fill3x2(TBitmap32& Bitmap) {
  Bitmap.SetSize(3, 2);
  const TColor32 Pixels[] = {0xFF102030, 0x80405060, 0x00708090,   // top row
                             0xFFA0B0C0, 0x01D0E0F0, 0x7F000001};  // bottom row
  std::copy(std::begin(Pixels), std::end(Pixels), Bitmap.Bits());
}

struct THeaderCase {
  int Width, Height;
  const char* Header;  // the 54 bytes, field by field
};

TEST(SaveToStream, HeaderFieldByField) {
  // Numbers are stored low byte first. For 3 x 2 the file has 54 + 3 * 2 * 4 = 78 bytes, 0x4E, so
  // its size reads 4E000000, and the height -2 reads FEFFFFFF. The 0 x 5 case shows that a raster
  // without pixels still states its height.
  const THeaderCase Cases[] = {
      {0, 0,
       "424D 36000000 0000 0000 36000000 28000000 00000000 00000000 0100 2000"
       " 00000000 00000000 00000000 00000000 00000000 00000000"},
      {0, 5,
       "424D 36000000 0000 0000 36000000 28000000 00000000 FBFFFFFF 0100 2000"
       " 00000000 00000000 00000000 00000000 00000000 00000000"},
      {1, 1,
       "424D 3A000000 0000 0000 36000000 28000000 01000000 FFFFFFFF 0100 2000"
       " 00000000 04000000 00000000 00000000 00000000 00000000"},
      {3, 2,
       "424D 4E000000 0000 0000 36000000 28000000 03000000 FEFFFFFF 0100 2000"
       " 00000000 18000000 00000000 00000000 00000000 00000000"},
      {256, 256,
       "424D 36000400 0000 0000 36000000 28000000 00010000 00FFFFFF 0100 2000"
       " 00000000 00000400 00000000 00000000 00000000 00000000"},
  };
  for (const THeaderCase& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Width) + " x " + std::to_string(Case.Height));
    TBitmap32 Bitmap;
    Bitmap.SetSize(Case.Width, Case.Height);
    TMemoryStream Stream;
    SaveToStream(Bitmap, Stream);

    const TBytes Expected = FromHex(Case.Header);
    // Catches a slip in the table itself before it is taken for a fault of the writer.
    ASSERT_EQ(Expected.size(), 54u);
    const std::size_t PixelBytes = std::size_t(Case.Width) * std::size_t(Case.Height) * 4;
    ASSERT_EQ(Stream.Bytes.size(), 54 + PixelBytes);
    EXPECT_EQ(TBytes(Stream.Bytes.begin(), Stream.Bytes.begin() + 54), Expected);
    EXPECT_EQ(std::int64_t(Stream.Bytes.size()), BitmapFileSize(Case.Width, Case.Height));

    // Two requests, the second straight from the pixel memory, even when it is empty.
    ASSERT_EQ(Stream.Requests.size(), 2u);
    EXPECT_EQ(Stream.Requests[0].Count, 54u);
    EXPECT_EQ(Stream.Requests[1].Count, PixelBytes);
    EXPECT_EQ(Stream.Requests[1].Buffer, Bitmap.Bits());
  }
}

TEST(SaveToStream, PixelsTopRowFirstAsBlueGreenRedAlpha) {
  TBitmap32 Bitmap;
  Fill3x2(Bitmap);
  const TBytes File = Encode(Bitmap);
  ASSERT_EQ(File.size(), 78u);
  EXPECT_EQ(TBytes(File.begin() + 54, File.end()),
            FromHex("302010FF 60504080 90807000"     // top row
                    "C0B0A0FF F0E0D001 0100007F"));  // bottom row
}

TEST(SaveToStream, OpaqueRasterHasEveryAlphaByteSet) {
  TBitmap32 Bitmap;
  Bitmap.SetSize(5, 3);
  Bitmap.Clear(Color32(1, 2, 3));
  const TBytes File = Encode(Bitmap);
  // The first alpha byte lies at 54 + 3 = 57, after the header and one pixel's blue, green and
  // red.
  for (std::size_t Offset = 57; Offset < File.size(); Offset += 4)
    EXPECT_EQ(File[Offset], 0xFF) << Offset;
}

TEST(SaveToStream, ShortWritesStillGiveTheWholeFile) {
  TBitmap32 Bitmap;
  Fill3x2(Bitmap);
  // 7 divides neither the 54 header bytes nor the 24 pixel bytes, so both blocks end in a shorter
  // piece and the cuts fall inside pixels.
  TMemoryStream Stream(7);
  SaveToStream(Bitmap, Stream);
  EXPECT_EQ(Stream.Bytes, Encode(Bitmap));
}

TEST(SaveToStream, StreamThatStopsRaisesWriteErrorAndKeepsWhatItTook) {
  TBitmap32 Bitmap;
  Fill3x2(Bitmap);
  TMemoryStream Stream(0);
  try {
    SaveToStream(Bitmap, Stream);
    FAIL() << "no EWriteError";
  } catch (const EWriteError& E) {
    EXPECT_EQ(E.Kind(), TErrorKind::WriteFailed);
    EXPECT_STREQ(E.what(), "write error");
  }
  // The header's first request and its one follow-up; the pixels are never asked for.
  EXPECT_EQ(Stream.Requests.size(), 2u);
  EXPECT_TRUE(Stream.Bytes.empty());
}

TEST(SaveToStream, NeitherSaveTouchesTheRasterOrItsListeners) {
  TTestFolder Folder;
  TBitmap32 Bitmap;
  Fill3x2(Bitmap);
  const std::vector<TColor32> Before(Bitmap.Bits(), Bitmap.Bits() + Bitmap.PixelCount());
  int Reports = 0;
  // Set only after the raster is filled, so that the filling cannot add to the count.
  Bitmap.OnChange = [&] { ++Reports; };
  Bitmap.OnResize = [&] { ++Reports; };

  Encode(Bitmap);
  SaveToFile(Bitmap, Folder / "p.bmp");
  EXPECT_EQ(Reports, 0);
  EXPECT_EQ(Bitmap.Width(), 3);
  EXPECT_EQ(Bitmap.Height(), 2);
  EXPECT_EQ(std::vector<TColor32>(Bitmap.Bits(), Bitmap.Bits() + Bitmap.PixelCount()), Before);
}

TEST(BitmapFileSize, StopsAtTheLargestSignedSize) {
  // Sizes grow by 4 bytes a pixel from 54, so 2147483647 itself is never reached: 536870898 pixels
  // give 2147483646, and one more passes the limit. A side of 0 leaves just the header, however
  // long the other side is.
  const struct {
    int Width, Height;
    std::int64_t Size;
  } Cases[] = {
      {0, 0, 54},
      {INT_MAX, 0, 54},
      {256, 256, 262198},
      {1, 536870898, 2147483646},  // the largest that fits
      {2, 268435449, 2147483646},
      {1, 536870899, -1},  // 2147483650
      {23171, 23171, -1},
      {INT_MAX, INT_MAX, -1},  // the product alone passes 2^63
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(BitmapFileSize(Case.Width, Case.Height), Case.Size)
        << Case.Width << " x " << Case.Height;
}

TEST(SaveToFile, RasterTooLargeForTheFormatIsRefusedBeforeAnyWrite) {
  TTestFolder Folder;
  const TBytes Old = {1, 2, 3};
  WriteFileBytes(Folder / "p.bmp", Old);

  TBitmap32 Bitmap;
  try {
    Bitmap.SetSize(1, 536870899);  // 2 GiB, given lazily and never touched
  } catch (const std::bad_alloc&) {
    GTEST_SKIP() << "no 2 GiB of address space for the raster";
  }
  TMemoryStream Stream;
  EXPECT_THROW(SaveToStream(Bitmap, Stream), EWriteError);
  // Not even the header was asked for, so the size is checked ahead of the first request.
  EXPECT_TRUE(Stream.Requests.empty());
  try {
    SaveToFile(Bitmap, Folder / "p.bmp");
    FAIL() << "no EWriteError";
  } catch (const EWriteError& E) {
    EXPECT_EQ(E.Kind(), TErrorKind::TooLarge);
    EXPECT_EQ(E.Facts().LargestFile, 2147483647);
    EXPECT_STREQ(E.what(),
                 "a 1 x 536870899 picture is too large for a BMP file (at most 2147483647 bytes)");
  }
  EXPECT_EQ(ReadFileBytes(Folder / "p.bmp"), Old);
  // The refused save left no second file beside the old one.
  EXPECT_EQ(Folder.Names(), std::vector<std::string>{"p.bmp"});
}

TEST(SaveToFile, FileHoldsExactlyTheStreamBytes) {
  TTestFolder Folder;
  TBitmap32 Bitmap;
  Fill3x2(Bitmap);
  // Longer than the 78 bytes of the new file, so a save that only overwrote the beginning would
  // leave a tail.
  WriteFileBytes(Folder / "p.bmp", TBytes(1000, 0xAB));

  SaveToFile(Bitmap, Folder / "p.bmp");
  EXPECT_EQ(ReadFileBytes(Folder / "p.bmp"), Encode(Bitmap)) << "longer old file not cut";
  // Saves once more over the writer's own output, then under a name not yet taken; the list of
  // names at the end shows that nothing else stays in the folder.
  SaveToFile(Bitmap, Folder / "p.bmp");
  SaveToFile(Bitmap, Folder / "q.bmp");
  EXPECT_EQ(ReadFileBytes(Folder / "p.bmp"), Encode(Bitmap));
  EXPECT_EQ(ReadFileBytes(Folder / "q.bmp"), Encode(Bitmap));
  EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"p.bmp", "q.bmp"}));
}

TEST(SaveToFile, EmptyRasterGivesAHeaderOnlyFile) {
  TTestFolder Folder;
  TBitmap32 Bitmap;
  SaveToFile(Bitmap, Folder / "empty.bmp");
  EXPECT_EQ(ReadFileBytes(Folder / "empty.bmp"), Encode(Bitmap));
  EXPECT_EQ(ReadFileBytes(Folder / "empty.bmp").size(), 54u);
}

}  // namespace

}  // namespace quiltmark
