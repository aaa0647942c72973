// Our files read back by readers that share no code with the writer.
#include <sys/wait.h>
#include <QImage>
#include <QImageReader>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "bitmap_file.h"
#include "test_folder.h"

namespace quiltmark {

namespace {

// 6 x 5, no symmetry, every pixel its own colour: a mirrored, flipped or channel-
// swapped reading shows. Opaque, since a BMP reader may ignore the alpha byte of an
// uncompressed 32-bit file.
void FillPattern(TBitmap32& Bitmap) {
  Bitmap.SetSize(6, 5);
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 6; ++X)
      Bitmap.ScanLine(Y)[X] =
          Color32(std::uint8_t(40 * X + 3), std::uint8_t(50 * Y + 7), std::uint8_t(11 * X * Y + 1));
}

TEST(BitmapReaders, QtReadsTheSamePixels) {
  TTestFolder Folder;
  TBitmap32 Bitmap;
  FillPattern(Bitmap);
  SaveToFile(Bitmap, Folder / "p.bmp");

  QImageReader Reader(QString::fromStdString(Folder / "p.bmp"));
  EXPECT_EQ(Reader.format(), "bmp");
  const QImage Image = Reader.read();
  ASSERT_FALSE(Image.isNull()) << Reader.errorString().toStdString();
  ASSERT_EQ(Image.width(), 6);
  ASSERT_EQ(Image.height(), 5);
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 6; ++X)
      EXPECT_EQ(Image.pixel(X, Y) & 0xFFFFFF, Bitmap.Pixel(X, Y) & 0xFFFFFF) << X << ", " << Y;
}

// convert turns the file into raw RGBA bytes, top row first.
TEST(BitmapReaders, ImageMagickReadsTheSamePixels) {
  if (std::string(QUILTMARK_CONVERT).empty())
    GTEST_SKIP() << "ImageMagick's convert is not installed (Debian package imagemagick)";
  TTestFolder Folder;
  TBitmap32 Bitmap;
  FillPattern(Bitmap);
  SaveToFile(Bitmap, Folder / "p.bmp");

  const std::string Command = std::string(QUILTMARK_CONVERT) + " '" + (Folder / "p.bmp") +
                              "' -depth 8 'rgba:" + (Folder / "p.rgba") + "'";
  const int Status = std::system(Command.c_str());
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Command;

  const TBytes Rgba = ReadFileBytes(Folder / "p.rgba");
  ASSERT_EQ(Rgba.size(), 6u * 5 * 4);
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 6; ++X) {
      const std::uint8_t* P = &Rgba[std::size_t(Y * 6 + X) * 4];
      const TColor32 C = Bitmap.Pixel(X, Y);
      EXPECT_EQ(Color32(P[0], P[1], P[2], P[3]), C) << X << ", " << Y;
    }
}

}  // namespace

}  // namespace quiltmark
