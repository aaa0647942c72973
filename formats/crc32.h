// The CRC-32 that closes each PNG chunk (ISO 3309's polynomial, as zlib computes it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quiltmark {

// The CRC-32 of the Count bytes at Data, continued from Crc (0 for the first bytes):
// libdeflate's, or in a build with QUILTMARK_COMPACT_CRC (the web package's) CompactCrc32.
std::uint32_t Crc32(std::uint32_t Crc, const void* Data, std::size_t Count);

// The same a byte at a time, by a table of 256 entries made at the first call: no table in
// the program's file, which keeps libdeflate's faster but larger tables out of a download.
std::uint32_t CompactCrc32(std::uint32_t Crc, const void* Data, std::size_t Count);

}  // namespace quiltmark
