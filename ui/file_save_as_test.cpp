#include "file_save_as.h"

#include <gtest/gtest.h>

namespace quiltmark {

namespace {

TEST(FileSaveAs, ANameWithoutExtensionGetsTheDefault) {
  struct Case {
    const char* Accepted;
    const char* Saved;
  };
  const Case Cases[] = {
      {"/tmp/picture", "/tmp/picture.bmp"},
      {"/tmp/picture.bmp", "/tmp/picture.bmp"},
      {"/tmp/picture.BMP", "/tmp/picture.BMP"},
      {"/tmp/picture.png", "/tmp/picture.png"},        // an extension of its own stays
      {"/tmp/v1.2/picture", "/tmp/v1.2/picture.bmp"},  // a dot in a folder is no extension
      {"picture", "picture.bmp"},
      {"/tmp/picture.", "/tmp/picture."},  // a dot of its own: never "picture..bmp"
  };
  for (const Case& C : Cases)
    EXPECT_EQ(WithDefaultExtension(C.Accepted, TFileSaveAs::DefaultExt), C.Saved) << C.Accepted;
}

}  // namespace

}  // namespace quiltmark
