// The C interface against the library's own functions: the same pixels and bytes, and
// every failure as a status with a message instead of an exception.
#include "quiltmark/quiltmark.h"
#include "quiltmark/quiltmark.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bitmap32.h"
#include "bitmap_file.h"
#include "identicon.h"
#include "identicon_svg.h"
#include "png_encoder.h"
#include "test_folder.h"
#include "webp_encoder.h"

namespace quiltmark {

namespace {

// 0 and -1 are the values with every bit clear and every bit set; the other three mix both kinds,
// two of them positive and one negative.
constexpr std::int32_t Values[] = {0, -1, 21040561, -939469233, 123456789};

// The reference picture: drawn by the renderer itself, without the C interface between. A fresh
// renderer and raster per call keep an earlier picture from influencing this one.
std::unique_ptr<TBitmap32> Rendered(std::int32_t Value, int Width, int Height) {
  auto Raster = std::make_unique<TBitmap32>();
  Raster->SetSize(Width, Height);
  TIdentIcon32().GenerateIdenticon(*Raster, Value);
  return Raster;
}

// Passes no error object, so the status alone tells of a failure. The check is an EXPECT because
// an ASSERT returns without a value and does not compile in a function that returns a string.
std::string Encoded(std::int32_t Value, int Size, quiltmark_format Format) {
  unsigned char* Data = nullptr;
  std::size_t Length = 0;
  EXPECT_EQ(quiltmark_encode(Value, Size, Format, &Data, &Length, nullptr), QUILTMARK_OK);
  std::string Bytes(reinterpret_cast<char*>(Data), Length);
  // The buffer belongs to the library's allocator and goes back through quiltmark_free, after its
  // bytes were copied into the string.
  quiltmark_free(Data);
  return Bytes;
}

// Turns the bytes read from a file into the type Encoded returns, so that the two compare
// directly.
std::string AsString(const TBytes& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }

// Lets a unique_ptr hold the C handle, so the error object is freed even where an ASSERT leaves
// the test early.
struct ErrorDeleter {
  void operator()(quiltmark_error* E) const { quiltmark_error_free(E); }
};
using TError = std::unique_ptr<quiltmark_error, ErrorDeleter>;

}  // namespace

TEST(CInterface, RendersIntoAnyBufferWithItsStrideAndLeavesThePaddingAlone) {
  // The top byte is 0x12, while the colours checked further down have 0xFF there, so a stray write
  // into the padding shows.
  constexpr std::uint32_t Padding = 0x12345678;
  // Strides here count pixels: 50 wide at 53 leaves three pixels of padding a row, 31 at 31 leaves
  // none, and 1 at 9 leaves eight.
  for (const auto& [Width, Height, StridePixels] :
       {std::tuple{64, 64, 64}, {50, 31, 53}, {31, 50, 31}, {1, 1, 9}}) {
    for (const std::int32_t Value : Values) {
      // The whole buffer starts as padding, the end of the last row included, so both a pixel left
      // undrawn and one drawn too far differ from what is wanted.
      std::vector<std::uint32_t> Pixels(std::size_t(StridePixels) * std::size_t(Height), Padding);
      // The interface takes the stride in bytes: 53 pixels become 212.
      ASSERT_EQ(quiltmark_render(Value, Pixels.data(), Width, Height, std::size_t(StridePixels) * 4,
                                 nullptr),
                QUILTMARK_OK);
      const auto Want = Rendered(Value, Width, Height);
      // X runs over the stride and not just the width: columns below Width must match the
      // reference, those from Width on must still hold the fill.
      for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < StridePixels; ++X)
          ASSERT_EQ(Pixels[std::size_t(Y * StridePixels + X)],
                    X < Width ? Want->Pixel(X, Y) : Padding)
              << Width << " x " << Height << ", value " << Value << ", at " << X << ", " << Y;
    }
  }
}

TEST(CInterface, EncodesTheBytesOfTheLibrarysWriters) {
  // No level is passed to EncodePng, so its default must be the one behind QUILTMARK_PNG; the next
  // test ties that format to Fastest.
  for (const std::int32_t Value : Values) {
    const auto Raster = Rendered(Value, 37, 37);
    EXPECT_EQ(Encoded(Value, 37, QUILTMARK_PNG), EncodePng(*Raster));
    EXPECT_EQ(Encoded(Value, 37, QUILTMARK_BMP), EncodeBitmap(*Raster));
    EXPECT_EQ(Encoded(Value, 37, QUILTMARK_SVG), IdenticonSvg(Value, 37));
  }
}

// Both levels decode to the same pixels (png_encoder_test); the C and C++ names must each
// reach their level's bytes.
TEST(CInterface, EachCompressionReachesTheBytes) {
  // One small picture and one with nearly fifty times its pixels, since a level can show in the
  // bytes of one size and not of another.
  for (const int Size : {37, 256}) {
    for (const std::int32_t Value : Values) {
      const auto Raster = Rendered(Value, Size, Size);
      const std::string Fastest = Encoded(Value, Size, QUILTMARK_PNG);
      const std::string Smallest = Encoded(Value, Size, QUILTMARK_FORMAT_PNG_SMALLEST);
      EXPECT_EQ(Fastest, EncodePng(*Raster, TDeflateLevel::Fastest)) << Value << " at " << Size;
      EXPECT_EQ(Smallest, EncodePng(*Raster, TDeflateLevel::Smallest)) << Value << " at " << Size;
      // Equal lengths are allowed: a small, simple picture may leave the slower level nothing to
      // gain.
      EXPECT_LE(Smallest.size(), Fastest.size()) << Value << " at " << Size;
      // The object encode returns is a temporary that lives to the end of the whole expression, so
      // its view is still valid while the two are compared.
      EXPECT_EQ(quiltmark::encode(Value, Size, quiltmark::format::png_smallest).view(), Smallest);
      const std::string Webp = Encoded(Value, Size, QUILTMARK_FORMAT_WEBP);
      const std::string WebpSmallest = Encoded(Value, Size, QUILTMARK_FORMAT_WEBP_SMALLEST);
      EXPECT_EQ(Webp, EncodeWebp(*Raster, TDeflateLevel::Fastest)) << Value << " at " << Size;
      EXPECT_EQ(WebpSmallest, EncodeWebp(*Raster, TDeflateLevel::Smallest))
          << Value << " at " << Size;
      EXPECT_EQ(quiltmark::encode(Value, Size, quiltmark::format::webp).view(), Webp);
      EXPECT_EQ(quiltmark::encode(Value, Size, quiltmark::format::webp_smallest).view(),
                WebpSmallest);
    }
  }
}

TEST(CInterface, SavesTheEncodedBytesOverAnOldFile) {
  TTestFolder Folder;
  for (const quiltmark_format Format :
       {QUILTMARK_BMP, QUILTMARK_PNG, QUILTMARK_SVG, QUILTMARK_FORMAT_WEBP}) {
    const std::string Name = Folder / ("picture" + std::to_string(int(Format)));
    // The old file is far longer than the new ones: a 40 x 40 BMP has 6400 bytes of pixels. A save
    // that wrote over the start without cutting the rest would leave a tail of x and fail the
    // comparison.
    WriteFileBytes(Name, TBytes(100000, 'x'));
    ASSERT_EQ(quiltmark_save(-7, 40, Format, Name.c_str(), nullptr), QUILTMARK_OK);
    EXPECT_EQ(AsString(ReadFileBytes(Name)), Encoded(-7, 40, Format));
  }
  // The numbers are the formats' enum values, and none of the four saved here has the value 3. The
  // exact list also shows that no temporary file stays behind after the saves.
  EXPECT_EQ(Folder.Names(),
            (std::vector<std::string>{"picture0", "picture1", "picture2", "picture4"}));
}

TEST(CInterface, ReadsValuesFromTexts) {
  // The four readers share one signature, so a row can name its reader by pointer. "-$10" is
  // hexadecimal 10 negated, hence -16, and 2147483648 is one past the largest 32-bit value, so it
  // is refused instead of wrapped.
  const struct {
    // The view carries its own length. The row {"12\0", 3} thus hands over three bytes with the
    // NUL among them, and must be refused instead of read as 12 up to the terminator.
    std::string_view Text;
    quiltmark_status (*Read)(const char*, std::size_t, std::int32_t*, quiltmark_error*);
    quiltmark_status Status;
    std::int32_t Value;
  } Cases[] = {
      {"  -$10", quiltmark_parse_value, QUILTMARK_OK, -16},
      {"2147483647", quiltmark_parse_value, QUILTMARK_OK, 2147483647},
      {"2147483648", quiltmark_parse_value, QUILTMARK_ERROR_UNREADABLE, 0},
      {{"12\0", 3}, quiltmark_parse_value, QUILTMARK_ERROR_UNREADABLE, 0},
      {"", quiltmark_parse_value, QUILTMARK_ERROR_UNREADABLE, 0},
      // The first four bytes of SHA-256("abc") are ba 78 16 bf.
      {"abc", quiltmark_value_from_text, QUILTMARK_OK, std::int32_t(0xba7816bfu)},
      {"", quiltmark_value_from_text, QUILTMARK_OK, std::int32_t(0xe3b0c442u)},
      {" ABC\n", quiltmark_value_from_email, QUILTMARK_OK, std::int32_t(0xba7816bfu)},
      {" \t", quiltmark_value_from_email, QUILTMARK_ERROR_UNREADABLE, 0},
      {"BA7816BF8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       quiltmark_value_from_digest, QUILTMARK_OK, std::int32_t(0xba7816bfu)},
      {"ba7816bf", quiltmark_value_from_digest, QUILTMARK_ERROR_UNREADABLE, 0},
      {"ga7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       quiltmark_value_from_digest, QUILTMARK_ERROR_UNREADABLE, 0},
  };
  // One object serves all the rows, so a success that follows a refusal also shows that the old
  // status and message were cleared.
  const TError Error(quiltmark_error_new());
  for (const auto& Case : Cases) {
    // Starts at 0, which is what the refused rows expect to find afterwards.
    std::int32_t Value = 0;
    EXPECT_EQ(Case.Read(Case.Text.data(), Case.Text.size(), &Value, Error.get()), Case.Status)
        << Case.Text;
    EXPECT_EQ(Value, Case.Value) << Case.Text;
    EXPECT_EQ(quiltmark_error_status(Error.get()), Case.Status);
    // The message is empty exactly when the status is QUILTMARK_OK; a refusal without a text fails
    // here as well.
    EXPECT_EQ(std::string(quiltmark_error_message(Error.get())).empty(),
              Case.Status == QUILTMARK_OK)
        << Case.Text;
  }
}

TEST(CInterface, RefusesBadArgumentsWithAStatusAndAMessage) {
  const TError Error(quiltmark_error_new());
  TTestFolder Folder;
  // The encode calls below share Data and Length, and both must still hold these starting values
  // when the table is done.
  unsigned char* Data = nullptr;
  std::size_t Length = 0;
  std::uint32_t Pixel = 0;
  std::int32_t Value = 0;
  const std::string Missing = Folder / "missing/a.png";
  // The calls run while the table is being built, from top to bottom, because a braced list is
  // evaluated in order. With SIZE_MAX - 3, one stride plus a 4-byte row comes to 0 after wrapping;
  // with SIZE_MAX / 2 + 1, two strides alone do. A side of 23171 needs 23171 x 23171 x 4 =
  // 2147580964 bytes, more than the 2147483647 a BMP file may have, and 16384 is one past WebP's
  // largest side.
  const struct {
    const char* What;
    quiltmark_status Got, Want;
  } Cases[] = {
      {"negative side", quiltmark_render(1, &Pixel, -1, 1, 4, Error.get()),
       QUILTMARK_ERROR_ARGUMENT},
      {"short stride", quiltmark_render(1, &Pixel, 2, 1, 4, Error.get()), QUILTMARK_ERROR_ARGUMENT},
      {"odd stride", quiltmark_render(1, &Pixel, 1, 1, 5, Error.get()), QUILTMARK_ERROR_ARGUMENT},
      {"no pixels", quiltmark_render(1, nullptr, 1, 1, 4, Error.get()), QUILTMARK_ERROR_ARGUMENT},
      // Strides whose rows would wrap around the address space, before the buffer.
      {"stride wraps", quiltmark_render(1, &Pixel, 1, 2, SIZE_MAX - 3, Error.get()),
       QUILTMARK_ERROR_ARGUMENT},
      {"rows wrap", quiltmark_render(1, &Pixel, 1, 3, SIZE_MAX / 2 + 1, Error.get()),
       QUILTMARK_ERROR_ARGUMENT},
      {"size 0", quiltmark_encode(1, 0, QUILTMARK_PNG, &Data, &Length, Error.get()),
       QUILTMARK_ERROR_ARGUMENT},
      {"unknown format", quiltmark_encode(1, 8, quiltmark_format(7), &Data, &Length, Error.get()),
       QUILTMARK_ERROR_ARGUMENT},
      {"no output", quiltmark_encode(1, 8, QUILTMARK_PNG, nullptr, &Length, Error.get()),
       QUILTMARK_ERROR_ARGUMENT},
      {"BMP too large", quiltmark_encode(1, 23171, QUILTMARK_BMP, &Data, &Length, Error.get()),
       QUILTMARK_ERROR_TOO_LARGE},
      {"WebP too large",
       quiltmark_encode(1, 16384, QUILTMARK_FORMAT_WEBP, &Data, &Length, Error.get()),
       QUILTMARK_ERROR_TOO_LARGE},
      {"missing folder", quiltmark_save(1, 8, QUILTMARK_PNG, Missing.c_str(), Error.get()),
       QUILTMARK_ERROR_CREATE},
      {"no file name", quiltmark_save(1, 8, QUILTMARK_PNG, nullptr, Error.get()),
       QUILTMARK_ERROR_ARGUMENT},
      {"no text", quiltmark_parse_value(nullptr, 1, &Value, Error.get()), QUILTMARK_ERROR_ARGUMENT},
  };
  // The calls are already over; this loop merely compares their statuses, so the error object
  // holds the outcome of the table's last row throughout.
  for (const auto& Case : Cases)
    EXPECT_EQ(Case.Got, Case.Want) << Case.What;
  // Each call overwrote the last one's details: the last failure is the one kept.
  EXPECT_EQ(quiltmark_error_status(Error.get()), QUILTMARK_ERROR_ARGUMENT);
  EXPECT_NE(std::string(quiltmark_error_message(Error.get())), "");
  // A refused encode leaves both outputs as they were, so a caller that frees Data after a failure
  // frees null.
  EXPECT_EQ(Data, nullptr);
  EXPECT_EQ(Length, 0u);
  // The failed save made neither the folder it was missing nor a file of its own.
  EXPECT_EQ(Folder.Names(), std::vector<std::string>{});
  // A name with a line break still gives a message of one line.
  const std::string Broken = Folder / "missing/a\nb.png";
  // The folder is missing here too, so the save fails and its message has to quote the name with
  // the line break.
  EXPECT_EQ(quiltmark_save(1, 8, QUILTMARK_PNG, Broken.c_str(), Error.get()),
            QUILTMARK_ERROR_CREATE);
  EXPECT_EQ(std::string(quiltmark_error_message(Error.get())).find('\n'), std::string::npos)
      << quiltmark_error_message(Error.get());
  // The break appears as the four characters \x0a, which keeps the name recognisable in the
  // message.
  EXPECT_NE(std::string(quiltmark_error_message(Error.get())).find("a\\x0ab.png"),
            std::string::npos)
      << quiltmark_error_message(Error.get());
  // Nothing to draw is no failure, and needs no pixels.
  EXPECT_EQ(quiltmark_render(1, nullptr, 0, 5, 0, Error.get()), QUILTMARK_OK);
  // The previous call failed and left a message; the success has to empty it.
  EXPECT_STREQ(quiltmark_error_message(Error.get()), "");
}

// The interface promises English; the file's errors were the window's German.
TEST(CInterface, FileErrorsAreToldInEnglishWithTheFileAndTheCause) {
  const TError Error(quiltmark_error_new());
  TTestFolder Folder;
  // Opening a pipe without a reader for writing blocks, unless the open is told not to wait; then
  // it fails with ENXIO. The save has to take the second way, or this test would hang.
  ASSERT_EQ(::mkfifo((Folder / "pipe.png").c_str(), 0600), 0);
  // Whole messages are compared, so the quoted name, the explanation and the system's own text are
  // all fixed. The empty name is shown as "" so that the message does not seem to lack it.
  const struct {
    std::string Path;
    std::string Message;
    int Errno;
  } Cases[] = {
      {Folder / "missing/a.png",
       "cannot write " + (Folder / "missing/a.png") + ": No such file or directory", ENOENT},
      {Folder / "pipe.png",
       "cannot write " + (Folder / "pipe.png") +
           ": it is a pipe that nobody reads (No such device or address)",
       ENXIO},
      {"", "cannot write \"\": the name is empty (No such file or directory)", ENOENT},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(quiltmark_save(1, 8, QUILTMARK_PNG, Case.Path.c_str(), Error.get()),
              QUILTMARK_ERROR_CREATE);
    // The expected side is a std::string, so the texts are compared and not two pointers.
    EXPECT_EQ(quiltmark_error_message(Error.get()), Case.Message);
    EXPECT_EQ(quiltmark_error_errno(Error.get()), Case.Errno) << Case.Message;
  }
}

#if QUILTMARK_VERSION_NUM < 0x000200
#error "QUILTMARK_VERSION_NUM must serve #if"
#endif
// Programs built with the older names carry just the numbers, so a changed value would make them
// ask for another format without a compile error.
static_assert(QUILTMARK_PNG == QUILTMARK_FORMAT_PNG && QUILTMARK_BMP == QUILTMARK_FORMAT_BMP &&
                  QUILTMARK_SVG == QUILTMARK_FORMAT_SVG,
              "the names of 0.1.0 keep their values");

TEST(CInterface, TellsItsVersionAndNamesEveryStatus) {
  EXPECT_STREQ(quiltmark_version(), QUILTMARK_VERSION_STRING);
  // The macro comes from the header this test was compiled with, the function from the library it
  // is linked to; the two must agree.
  EXPECT_EQ(quiltmark_version_num(), unsigned(QUILTMARK_VERSION_NUM));
  EXPECT_EQ(std::to_string(QUILTMARK_VERSION_MAJOR) + "." +
                std::to_string(QUILTMARK_VERSION_MINOR) + "." +
                std::to_string(QUILTMARK_VERSION_PATCH),
            QUILTMARK_VERSION_STRING);
  // One byte each for minor and patch keeps versions in order as plain numbers: 0.2.0 is 0x000200,
  // or 512.
  EXPECT_EQ(QUILTMARK_VERSION_NUM, (QUILTMARK_VERSION_MAJOR << 16) |
                                       (QUILTMARK_VERSION_MINOR << 8) | QUILTMARK_VERSION_PATCH);
  // Walks the numbers from the first status to QUILTMARK_ERROR_INTERNAL, so a status added between
  // them without a text of its own fails here. One added after QUILTMARK_ERROR_INTERNAL would not
  // be reached.
  for (int Status = QUILTMARK_OK; Status <= QUILTMARK_ERROR_INTERNAL; ++Status)
    EXPECT_STRNE(quiltmark_status_text(quiltmark_status(Status)), "unknown status") << Status;
}

// The colours are those the picture shows: the background fills a corner past the grid
// of a wide raster, the foreground a whole-cell patch.
TEST(CInterface, TellsTheColoursOfAValue) {
  // In these rows the background is the foreground with its colour bits flipped and the alpha
  // kept: F80000 gives 07FFFF. The value 0xF8000000 has just its top five bits set, and they
  // appear as the red F8.
  const struct {
    std::int32_t Value;
    std::uint32_t Foreground, Background;
  } Cases[] = {{0, 0xFF000000, 0xFFFFFFFF},
               {-8, 0xFFF8F8F8, 0xFF070707},
               {std::int32_t(0xF8000000u), 0xFFF80000, 0xFF07FFFF}};
  for (const auto& Case : Cases) {
    // Preset to 0, whose alpha differs from the expected FF, so an output the call did not write
    // is noticed.
    std::uint32_t Foreground = 0, Background = 0;
    ASSERT_EQ(quiltmark_colors(Case.Value, &Foreground, &Background, nullptr), QUILTMARK_OK);
    EXPECT_EQ(Foreground, Case.Foreground) << Case.Value;
    EXPECT_EQ(Background, Case.Background) << Case.Value;
    // Bits 0-2 clear: the centre is the whole cell, not inverted.
    const auto Raster = Rendered(Case.Value, 40, 30);
    // At 40 x 30 a square grid has room for at most 30 columns, so column 39 lies past it, while
    // (15, 15) is in the middle of those 30.
    EXPECT_EQ(Raster->Pixel(39, 29), Case.Background);
    EXPECT_EQ(Raster->Pixel(15, 15), Case.Foreground);
  }
  std::uint32_t Colour = 0;
  // One missing output is enough for a refusal.
  EXPECT_EQ(quiltmark_colors(1, &Colour, nullptr, nullptr), QUILTMARK_ERROR_ARGUMENT);
  // -1 differs from -8 in bits 0 to 2 alone and gives the same two colours, so those bits do not
  // enter them here.
  const auto [Foreground, Background] = quiltmark::colors_of(-1);
  EXPECT_EQ(Foreground, 0xFFF8F8F8u);
  EXPECT_EQ(Background, 0xFF070707u);
}

// A context kept over pictures of every size and format gives the bytes and pixels of
// the calls without one, a large picture between small ones included.
TEST(CInterface, AContextGivesTheSamePicturesAsCallsWithoutOne) {
  TTestFolder Folder;
  quiltmark_context* Context = quiltmark_context_create();
  ASSERT_NE(Context, nullptr);
  // 2100 x 2100 is 4410000 pixels, above the 4194304 a context keeps, so its raster is given up
  // after the call. The sizes after it make the context start again from nothing, and the second
  // 37 must equal the first.
  for (const int Size : {37, 2100, 1, 64, 37}) {
    for (const quiltmark_format Format :
         {QUILTMARK_FORMAT_PNG, QUILTMARK_FORMAT_BMP, QUILTMARK_FORMAT_SVG}) {
      // The large size runs as PNG alone; the smaller ones go through the three formats.
      if (Size > 100 && Format != QUILTMARK_FORMAT_PNG)
        continue;
      unsigned char* Data = nullptr;
      std::size_t Length = 0;
      // Size doubles as the value, so the picture changes together with its dimensions and a
      // leftover of the previous one would show.
      ASSERT_EQ(quiltmark_context_encode(Context, Size, Size, Format, &Data, &Length, nullptr),
                QUILTMARK_OK);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(Data), Length), Encoded(Size, Size, Format))
          << Size << ", format " << Format;
      quiltmark_free(Data);
    }
    const std::string Name = Folder / "saved.png";
    // The same name is used in each round, so from the second on the save replaces an existing
    // file, once with a shorter and once with a longer picture's dimensions.
    ASSERT_EQ(
        quiltmark_context_save(Context, -Size, Size, QUILTMARK_FORMAT_PNG, Name.c_str(), nullptr),
        QUILTMARK_OK);
    EXPECT_EQ(AsString(ReadFileBytes(Name)), Encoded(-Size, Size, QUILTMARK_FORMAT_PNG));
    if (Size > 100)
      continue;
    // Rows of 3 x Size pixels hold a picture 2 x Size wide, so the last third is padding that must
    // keep its 7. In bytes the stride is Size x 12.
    std::vector<std::uint32_t> Pixels(std::size_t(Size) * 3 * std::size_t(Size), 7);
    ASSERT_EQ(quiltmark_context_render(Context, Size, Pixels.data(), 2 * Size, Size,
                                       std::size_t(Size) * 12, nullptr),
              QUILTMARK_OK);
    const auto Want = Rendered(Size, 2 * Size, Size);
    for (int Y = 0; Y < Size; ++Y)
      for (int X = 0; X < 3 * Size; ++X)
        ASSERT_EQ(Pixels[std::size_t(Y) * 3 * std::size_t(Size) + std::size_t(X)],
                  X < 2 * Size ? Want->Pixel(X, Y) : 7u)
            << Size << " at " << X << ", " << Y;
  }
  quiltmark_context_destroy(Context);
  // Destroying null does nothing, as with free.
  quiltmark_context_destroy(nullptr);

  quiltmark::context Drawing;
  EXPECT_EQ(Drawing.encode(5, 20, quiltmark::format::bmp).view(),
            Encoded(5, 20, QUILTMARK_FORMAT_BMP));
  // The context changes owner: Moved goes on drawing with it, and the emptied Drawing must not
  // free it a second time when the test ends.
  quiltmark::context Moved = std::move(Drawing);
  std::vector<std::uint32_t> Pixels(20 * 20);
  Moved.render(5, Pixels, 20, 20);
  EXPECT_EQ(Pixels[0], Rendered(5, 20, 20)->Pixel(0, 0));
}

// The KiB of the process's "Vm..." line in /proc/self/status, or -1.
static long StatusKiB(const char* Field) {
  std::FILE* Status = std::fopen("/proc/self/status", "r");
  if (Status == nullptr)
    return -1;
  char Line[256];
  long KiB = -1;
  // The loop ends at the first match, since KiB is no longer negative then. atol skips the blanks
  // before the number and stops at the unit behind it.
  while (KiB < 0 && std::fgets(Line, sizeof Line, Status) != nullptr)
    if (std::strncmp(Line, Field, std::strlen(Field)) == 0)
      KiB = std::atol(Line + std::strlen(Field));
  std::fclose(Status);
  return KiB;
}

// The picture is drawn straight into the caller's pixels: a large one costs its own
// buffer and little besides. Measured in a child, whose peak is set back to its
// memory just before the render ("5" to clear_refs).
TEST(CInterface, RendersWithoutACopyOfThePicture) {
  constexpr int Side = 8192;
  // 8192 x 8192 pixels of 4 bytes are 262144 KiB, so a second copy would stand out clearly from
  // the process's other memory.
  constexpr long PictureKiB = long(Side) * Side * 4 / 1024;
  const pid_t Pid = ::fork();
  // The child leaves through _exit on each of its paths; returning would run the rest of the test
  // program a second time.
  if (Pid == 0) {
    auto* Pixels = static_cast<std::uint32_t*>(std::malloc(std::size_t(PictureKiB) * 1024));
    if (Pixels == nullptr)
      ::_exit(2);
    std::memset(Pixels, 0x55, std::size_t(PictureKiB) * 1024);  // resident, not calloc's zeros
    // The text sits in stdio's buffer until the file is closed, so fclose is where the kernel may
    // refuse it, and its result counts too.
    std::FILE* Clear = std::fopen("/proc/self/clear_refs", "w");
    if (Clear == nullptr || std::fputs("5", Clear) < 0 || std::fclose(Clear) != 0)
      ::_exit(5);
    // Read after the memset has made the picture resident, so the buffer itself is part of the
    // starting figure and not of the growth.
    const long Before = StatusKiB("VmRSS:");
    const quiltmark_status Status =
        quiltmark_render(-939469233, Pixels, Side, Side, std::size_t(Side) * 4, nullptr);
    // The high-water mark keeps the largest memory reached during the render, so a copy that was
    // already freed again still counts. The limit below is 65536 KiB.
    const long Peak = StatusKiB("VmHWM:");
    std::free(Pixels);
    // A copy would add the whole picture; a quarter of it is room for the rest.
    ::_exit(Status != QUILTMARK_OK           ? 3
            : Before < 0 || Peak < 0         ? 5
            : Peak - Before > PictureKiB / 4 ? 4
                                             : 0);
  }
  ASSERT_GT(Pid, 0);
  int Status = 0;
  ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
  // The exit status means something only for a child that ended by itself; one killed by a signal
  // stops the test here.
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0)
      << "2: no memory, 3: failed, 4: a copy's memory, 5: no peak to read";
}

TEST(CInterface, AFailedSaveTellsTheSystemsErrorNumber) {
  const TError Error(quiltmark_error_new());
  TTestFolder Folder;
  const std::string Missing = Folder / "missing/a.png";
  EXPECT_EQ(quiltmark_save(1, 8, QUILTMARK_FORMAT_PNG, Missing.c_str(), Error.get()),
            QUILTMARK_ERROR_CREATE);
  EXPECT_EQ(quiltmark_error_errno(Error.get()), ENOENT);
  const std::string Folder2 = Folder.Path();  // a folder is no file to write
  // The name exists but is a folder: again the status is QUILTMARK_ERROR_CREATE, and the error
  // number is what separates it from the missing folder above.
  EXPECT_EQ(quiltmark_save(1, 8, QUILTMARK_FORMAT_PNG, Folder2.c_str(), Error.get()),
            QUILTMARK_ERROR_CREATE);
  EXPECT_EQ(quiltmark_error_errno(Error.get()), EISDIR);
  EXPECT_EQ(quiltmark_save(1, 8, QUILTMARK_FORMAT_PNG, (Folder / "a.png").c_str(), Error.get()),
            QUILTMARK_OK);
  // The same object held EISDIR a moment ago; a success sets it back to 0. Without an object the
  // answer is 0 as well.
  EXPECT_EQ(quiltmark_error_errno(Error.get()), 0);
  EXPECT_EQ(quiltmark_error_errno(nullptr), 0);
  // The C++ wrapper has to carry the number along in its exception, not just the status and the
  // text.
  try {
    quiltmark::save(1, 8, quiltmark::format::png, Missing);
    FAIL() << "no exception";
  } catch (const quiltmark::error& E) {
    EXPECT_EQ(E.error_number(), ENOENT);
  }
}

// Every thread renders and encodes its own pictures at once; each must come out as if
// it had been alone.
TEST(CInterface, ThreadsRenderAtOnceWithoutDisturbingEachOther) {
  // Encoded one after another before the threads start, so these results cannot have been
  // disturbed by them.
  std::vector<std::string> Want;
  for (int Thread = 0; Thread < 8; ++Thread)
    Want.push_back(Encoded(Thread * 977, 30 + Thread, QUILTMARK_PNG));
  // Each thread counts in an element of its own, which needs no lock. With vector<bool>
  // neighbouring elements would share a byte and the counts would race.
  std::vector<int> Wrong(8, 0);
  std::vector<std::thread> Threads;
  // Thread is captured by value because the loop changes it while the threads run; Want and Wrong
  // outlive the threads, which are joined below. Thread 3, for example, draws value 2931 at size
  // 33.
  for (int Thread = 0; Thread < 8; ++Thread)
    Threads.emplace_back([&, Thread] {
      for (int Round = 0; Round < 50; ++Round)
        if (quiltmark::encode(Thread * 977, 30 + Thread, quiltmark::format::png).view() !=
            Want[std::size_t(Thread)])
          ++Wrong[std::size_t(Thread)];
    });
  for (std::thread& Thread : Threads)
    Thread.join();
  // Read after the joins, when no thread writes to the counts any more.
  EXPECT_EQ(Wrong, std::vector<int>(8, 0));
}

// A process forked while its other threads replace files must still save: nothing that
// those threads held at the fork may be copied into the child held.
TEST(CInterface, ChildForkedWhileThreadsSaveCanSave) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator (GCC 12) is copied into a child with its lock held";
#endif
  TTestFolder Folder;
  // Atomic, since this thread sets it while the savers read it.
  std::atomic<bool> Stop{false};
  std::vector<std::thread> Savers;
  // Each saver replaces a file of its own without pause, which makes it likely that a fork falls
  // into the middle of a save.
  for (int Thread = 0; Thread < 2; ++Thread)
    Savers.emplace_back([&, Thread] {
      const std::string Name = Folder / ("thread" + std::to_string(Thread) + ".bmp");
      while (!Stop)
        quiltmark_save(Thread, 4, QUILTMARK_BMP, Name.c_str(), nullptr);
    });
  int Hung = 0, Failed = 0;
  // Ends at the first hang, since another one would cost the full waiting time again.
  for (int Child = 0; Child < 50 && Hung == 0; ++Child) {
    const std::string Name = Folder / ("child" + std::to_string(Child) + ".bmp");
    // The child gets a copy of the memory but just the forking thread. A lock held by a saver at
    // this moment would stay locked in the child, with nobody there to release it.
    const pid_t Pid = ::fork();
    if (Pid == 0) {
      // Twice, so that the second save replaces a file as the threads do.
      const bool Saved = quiltmark_save(Child, 4, QUILTMARK_BMP, Name.c_str(), nullptr) == 0 &&
                         quiltmark_save(Child, 5, QUILTMARK_BMP, Name.c_str(), nullptr) == 0;
      ::_exit(Saved ? 0 : 1);
    }
    ASSERT_GT(Pid, 0);
    int Status = 0;
    pid_t Ended = 0;
    // With WNOHANG waitpid returns 0 while the child still runs, so it is polled every millisecond
    // for up to five seconds. A plain wait would hang together with the child.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((Ended = ::waitpid(Pid, &Status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < Deadline)
      ::usleep(1000);
    if (Ended == 0) {
      // The stuck child is killed and then waited for, so that no process is left over when the
      // test ends.
      ++Hung;
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, &Status, 0);
    } else if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
      // Counted apart from a hang: the child ended, but a save reported an error or a signal ended
      // it.
      ++Failed;
    }
  }
  // Must come before the joins, as the savers loop until they see it.
  Stop = true;
  for (std::thread& Thread : Savers)
    Thread.join();
  EXPECT_EQ(Hung, 0);
  EXPECT_EQ(Failed, 0);
}

TEST(CppInterface, ThrowsTheStatusAndTheMessage) {
  EXPECT_EQ(quiltmark::parse_value("0x1F"), 31);
  // Leading blanks and letter case do not matter for an address: " ABC" gives the value of the
  // text "abc".
  EXPECT_EQ(quiltmark::value_from_email(" ABC"), std::int32_t(0xba7816bfu));
  try {
    // Well-formed as a decimal fraction, but the value must be a whole number.
    quiltmark::parse_value("1.5");
    FAIL() << "no exception";
  } catch (const quiltmark::error& E) {
    EXPECT_EQ(E.status(), QUILTMARK_ERROR_UNREADABLE);
    EXPECT_NE(std::string(E.what()), "");
  }
  // 256 pixels: 16 x 17 would need 272, which the wrapper can tell because it knows the size of
  // the vector.
  std::vector<std::uint32_t> Pixels(16 * 16);
  EXPECT_THROW(quiltmark::render(1, Pixels, 16, 17), quiltmark::error);  // one row short
  std::vector<std::uint32_t> Four(4);
  // Here the needed bytes themselves wrap: SIZE_MAX - 3 plus a row of 4 is 0, and two strides of
  // SIZE_MAX / 2 + 1 plus a row are 4. Either would seem to fit into the 16 bytes of Four if the
  // wrap went unnoticed.
  EXPECT_THROW(quiltmark::render(1, Four, 1, 2, SIZE_MAX - 3), quiltmark::error);
  EXPECT_THROW(quiltmark::render(1, Four, 1, 3, SIZE_MAX / 2 + 1), quiltmark::error);
  // Three strides of 4 bytes and a last row of 4 make 16 bytes, all that Four has.
  quiltmark::render(1, Four, 1, 4, 4);  // exactly large enough
  quiltmark::render(5, Pixels, 16, 16);
  EXPECT_EQ(Pixels[0], Rendered(5, 16, 16)->Pixel(0, 0));
}

}  // namespace quiltmark
