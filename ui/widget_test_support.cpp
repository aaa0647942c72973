/*
 * Brings Qt up before the first test and down after the last through a googletest environment, and
 * gives tests a freshly drawn raster and an exact pixel comparison.
 */
#include "widget_test_support.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "identicon.h"

namespace quiltmark {

namespace {

// Qt needs its application object before the first widget and until the last one is gone.
class QtApplicationEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // QApplication keeps a reference to the count and uses the argument array for its whole life,
    // so these must outlive SetUp.
    static int Argc = 1;
    static char Name[] = "widget_test";
    static char* Argv[] = {Name, nullptr};
    FApplication = std::make_unique<QApplication>(Argc, Argv);
  }
  void TearDown() override { FApplication.reset(); }

private:
  std::unique_ptr<QApplication> FApplication;
};

// Runs during static initialization, ahead of the test run; googletest takes ownership of the
// environment.
[[maybe_unused]] const auto* const Registered =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

std::unique_ptr<TBitmap32> ReferenceRaster(std::int32_t Value, int Side) {
  auto Raster = std::make_unique<TBitmap32>();
  Raster->SetSize(Side, Side);
  TIdentIcon32().GenerateIdenticon(*Raster, Value);
  return Raster;
}

bool SamePixels(const TBitmap32& A, const TBitmap32& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height())
    return false;
  // std::equal gets no end for B, so the size check above must come first.
  return A.Empty() || std::equal(A.Bits(), A.Bits() + A.PixelCount(), B.Bits());
}

}  // namespace quiltmark
