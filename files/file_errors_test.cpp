#include "file_errors.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "handle_stream.h"

namespace quiltmark {

namespace {

std::string CurrentFolder() { return std::filesystem::current_path().string(); }

TEST(FullPathName, AbsoluteNamesLoseDotsByTheirText) {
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
  const fs::path Base =
      fs::temp_directory_path() / ("quiltmark-link-" + std::to_string(::getpid()));
  fs::create_directories(Base / "real" / "deep");
  fs::create_directory_symlink(Base / "real" / "deep", Base / "link");
  // Through the link ".." would lead to real/; by text it leads back to Base.
  EXPECT_EQ(FullPathName((Base / "link" / ".." / "c.bmp").string()), (Base / "c.bmp").string());
  fs::remove_all(Base);
}

TEST(TrimMessageEnd, RemovesTrailingBlanksControlsAndFullStops) {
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

TEST(FileCreateError, NamesTheFullPathAndTheReason) {
  const EFCreateError Error = FileCreateError("out/../p.bmp", ENOENT);
  EXPECT_EQ(Error.Message(), "Datei \"" + CurrentFolder() +
                                 "/p.bmp\" kann nicht erstellt werden. " +
                                 TrimMessageEnd(std::strerror(ENOENT)));
}

// A program that speaks English names the file as it was given and says why.
TEST(EnglishMessage, NamesTheFileAndTheCause) {
  const struct {
    EStreamError Error;
    const char* English;
  } Cases[] = {
      {FileCreateError("avatars/7.png", ENOENT),
       "cannot write avatars/7.png: No such file or directory"},
      {FileWriteError("7.png", ENOSPC), "cannot write 7.png: No space left on device"},
      {FileCreateError("p.png", EACCES, "it is a link"),
       "cannot write p.png: it is a link (Permission denied)"},
      {FileWriteError("p.png", 0), "cannot write p.png"},
      {EWriteError("Stream-Schreibfehler"), "write error"},
      {EWriteError("Bild zu groß", {}, 0, "too large"), "too large"},
      {FileWriteError("p.png", 99999), "cannot write p.png: error 99999"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(EnglishMessage(Case.Error), Case.English);
  // The window's message stays German.
  EXPECT_EQ(FileWriteError("7.png", ENOSPC).Message(), "Stream-Schreibfehler");
}

// A device that is always full fails the first write that has anything to write.
TEST(HandleStream, FailedWriteCarriesTheFileAndTheSystemsCode) {
  const int Handle = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (Handle < 0)
    GTEST_SKIP() << "no /dev/full here";
  THandleStream Stream(Handle, "out/p.bmp");
  try {
    Stream.WriteBuffer("abc", 3);
    FAIL() << "a write to /dev/full succeeded";
  } catch (const EWriteError& E) {
    EXPECT_STREQ(E.what(), "Stream-Schreibfehler");
    EXPECT_EQ(E.FileName(), "out/p.bmp");
    EXPECT_EQ(E.ErrorCode(), ENOSPC);
  }
}

}  // namespace

}  // namespace quiltmark
