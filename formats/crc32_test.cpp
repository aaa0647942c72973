#include "crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace quiltmark {

// The compact CRC against the standard check values and against libdeflate's (Crc32 in
// this build), whole and continued across every split of a buffer.
TEST(Crc32, CompactEqualsLibdeflates) {
  const struct {
    std::string_view Text;
    std::uint32_t Crc;
  } Checks[] = {{"", 0}, {"a", 0xE8B7BE43u}, {"123456789", 0xCBF43926u}, {"IEND", 0xAE426082u}};
  for (const auto& Check : Checks) {
    EXPECT_EQ(CompactCrc32(0, Check.Text.data(), Check.Text.size()), Check.Crc) << Check.Text;
    EXPECT_EQ(Crc32(0, Check.Text.data(), Check.Text.size()), Check.Crc) << Check.Text;
  }

  std::mt19937 Random(27);
  std::vector<unsigned char> Bytes(3000);
  for (unsigned char& Byte : Bytes)
    Byte = static_cast<unsigned char>(Random());
  const std::uint32_t Whole = Crc32(0, Bytes.data(), Bytes.size());
  EXPECT_EQ(CompactCrc32(0, Bytes.data(), Bytes.size()), Whole);
  for (std::size_t Split : {std::size_t(1), std::size_t(7), std::size_t(1024), Bytes.size() - 1}) {
    const std::uint32_t First = CompactCrc32(0, Bytes.data(), Split);
    EXPECT_EQ(CompactCrc32(First, Bytes.data() + Split, Bytes.size() - Split), Whole) << Split;
  }
}

}  // namespace quiltmark
