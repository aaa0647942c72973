#include "file_errors.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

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
  const fs::path Base = fs::temp_directory_path() / ("quiltmark-link-" + std::to_string(::getpid()));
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
  EXPECT_EQ(Error.Message(), "Datei \"" + CurrentFolder() + "/p.bmp\" kann nicht erstellt werden. " +
                                 TrimMessageEnd(std::strerror(ENOENT)));
}

}  // namespace

}  // namespace quiltmark
