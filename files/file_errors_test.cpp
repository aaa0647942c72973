/*
 * Checks the path, trimming and message helpers of file_errors.h, mostly through tables of inputs
 * and expected texts, then follows one real failed write through THandleStream to the exception it
 * raises. Expected messages are spelled out whole, so a change of wording here or in the C
 * library's English descriptions makes a row fail. One test builds a small folder tree with a link
 * under the temporary folder and removes it at its end.
 */
#include "file_errors.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "handle_stream.h"

namespace quiltmark {

namespace {

std::string CurrentFolder() { return std::filesystem::current_path().string(); }

TEST(FullPathName, AbsoluteNamesLoseDotsByTheirText) {
  // A ".." at the root has no part to take away and is dropped, so "/../../c.bmp" gives "/c.bmp".
  // A slash survives at the end of "/a/b/", whereas "/a/b/.." ends in a dot and becomes "/a". When
  // no part is left, as for "/a/..", the result is "/".
  const struct {
    const char* Name;
    const char* Full;
  } Cases[] = {
      {"/a/b/c.bmp", "/a/b/c.bmp"},
      {"/a/./b//c.bmp", "/a/b/c.bmp"},
      {"/a/b/../c.bmp", "/a/c.bmp"},
      {"/../../c.bmp", "/c.bmp"},
      {"/a/b/..", "/a"},
      {"/a/b/", "/a/b/"},
      {"/", "/"},
      {"/a/..", "/"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(FullPathName(Case.Name), Case.Full) << Case.Name;
}

TEST(FullPathName, RelativeNamesJoinTheCurrentFolder) {
  const std::string Here = CurrentFolder();
  EXPECT_EQ(FullPathName("c.bmp"), Here + "/c.bmp");
  EXPECT_EQ(FullPathName("./x/../c.bmp"), Here + "/c.bmp");
  EXPECT_EQ(FullPathName("missing/folder/c.bmp"), Here + "/missing/folder/c.bmp");
}

TEST(FullPathName, LinksAreNotResolved) {
  namespace fs = std::filesystem;
  // The process id keeps test runs that share the temporary folder out of each other's tree.
  const fs::path Base =
      fs::temp_directory_path() / ("quiltmark-link-" + std::to_string(::getpid()));
  fs::create_directories(Base / "real" / "deep");
  fs::create_directory_symlink(Base / "real" / "deep", Base / "link");
  // Through the link ".." would lead to real/; by text it leads back to Base.
  EXPECT_EQ(FullPathName((Base / "link" / ".." / "c.bmp").string()), (Base / "c.bmp").string());
  // EXPECT_EQ lets the test go on after a mismatch, so the tree is removed then too; remove_all
  // deletes the link itself and does not follow it.
  fs::remove_all(Base);
}

TEST(TrimMessageEnd, RemovesTrailingBlanksControlsAndFullStops) {
  // The ellipsis row guards the cast to unsigned char in TrimMessageEnd: its last UTF-8 byte is
  // 0xA6, which as a signed char would be negative, count as a control character and be cut off.
  const struct {
    const char* Text;
    const char* Trimmed;
  } Cases[] = {
      {"Access is denied.\r\n", "Access is denied"},
      {"No space left on device", "No space left on device"},
      {"Done. \t.\n. ", "Done"},
      {"v1.2 is old\x7f", "v1.2 is old"},
      {"Zugriff verweigert…", "Zugriff verweigert…"},
      {". .\n", ""},
      {"", ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TrimMessageEnd(Case.Text), Case.Trimmed) << Case.Text;
}

// what() names the file as the caller gave it and says why, in English; the kind and
// the facts are what a program that words its own messages reads.
TEST(LibraryErrors, CarryTheirKindAndAnEnglishMessage) {
  // Holding the common type by value lets one table mix the results of different factories. Code 0
  // adds no cause to the message, and 99999, which the system cannot describe, falls back to its
  // number.
  const struct {
    EStreamError Error;
    TErrorKind Kind;
    const char* English;
  } Cases[] = {
      {FileCreateError("avatars/7.png", ENOENT), TErrorKind::CannotCreate,
       "cannot write avatars/7.png: No such file or directory"},
      {FileCreateError("out/../p.bmp", EACCES), TErrorKind::CannotCreate,
       "cannot write out/../p.bmp: Permission denied"},
      {FileCreateError("p.png", EACCES, "it is a link"), TErrorKind::CannotCreate,
       "cannot write p.png: it is a link (Permission denied)"},
      {FileWriteError("7.png", ENOSPC), TErrorKind::WriteFailed,
       "cannot write 7.png: No space left on device"},
      {FileWriteError("p.png", 0), TErrorKind::WriteFailed, "cannot write p.png"},
      {FileWriteError("p.png", 99999), TErrorKind::WriteFailed, "cannot write p.png: error 99999"},
      {FileCreateError("", ENOENT, "the name is empty"), TErrorKind::CannotCreate,
       "cannot write \"\": the name is empty (No such file or directory)"},
      {EWriteError(), TErrorKind::WriteFailed, "write error"},
      {PictureTooLargeError(1, 536870899, "BMP", 2147483647), TErrorKind::TooLarge,
       "a 1 x 536870899 picture is too large for a BMP file (at most 2147483647 bytes)"},
      {PictureTooSmallError(0, 7, "PNG"), TErrorKind::TooSmall,
       "a 0 x 7 picture is too small for a PNG file (at least 1 x 1)"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(Case.Error.Kind(), Case.Kind) << Case.English;
    EXPECT_STREQ(Case.Error.what(), Case.English);
  }
  // The message joins reason and description, but the facts must stay separate for programs that
  // word their own text.
  const EFCreateError Create = FileCreateError("out/../p.bmp", EACCES, "it is a link");
  EXPECT_EQ(Create.FileName(), "out/../p.bmp") << "as given, not made absolute";
  EXPECT_EQ(Create.ErrorCode(), EACCES);
  EXPECT_EQ(Create.Reason(), "it is a link");
}

// A device that is always full fails the first write that has anything to write.
TEST(HandleStream, FailedWriteCarriesTheFileAndTheSystemsCode) {
  const int Handle = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (Handle < 0)
    GTEST_SKIP() << "no /dev/full here";
  // The stream owns the descriptor from here and closes it on every way out; its constructor
  // asserts a valid one, so the skip has to come first.
  THandleStream Stream(Handle, "out/p.bmp");
  try {
    // write(2) fails with ENOSPC, Write stores that code and returns 0, and the exception is built
    // from the stored code and the name given above.
    Stream.WriteBuffer("abc", 3);
    FAIL() << "a write to /dev/full succeeded";
  } catch (const EWriteError& E) {
    EXPECT_EQ(E.Kind(), TErrorKind::WriteFailed);
    EXPECT_STREQ(E.what(), "cannot write out/p.bmp: No space left on device");
    EXPECT_EQ(E.FileName(), "out/p.bmp");
    EXPECT_EQ(E.ErrorCode(), ENOSPC);
  }
}

}  // namespace

}  // namespace quiltmark
