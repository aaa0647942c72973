/*
 * Computes CRC-32 either through libdeflate or with a byte-wise table loop, as the build chooses;
 * the loop is compiled in both cases, so the two can be compared.
 */
#include "crc32.h"

#include <array>

#ifndef QUILTMARK_COMPACT_CRC
#include <libdeflate.h>
#endif

namespace quiltmark {

namespace {

// The CRC of each byte value, the polynomial's bits reversed as the bytes' bits come.
std::array<std::uint32_t, 256> ByteTable() {
  std::array<std::uint32_t, 256> Table;
  for (std::uint32_t Byte = 0; Byte < 256; ++Byte) {
    std::uint32_t Crc = Byte;
    for (int Bit = 0; Bit < 8; ++Bit)
      Crc = Crc & 1 ? Crc >> 1 ^ 0xEDB88320u : Crc >> 1;
    Table[Byte] = Crc;
  }
  return Table;
}

}  // namespace

std::uint32_t Crc32(std::uint32_t Crc, const void* Data, std::size_t Count) {
#ifdef QUILTMARK_COMPACT_CRC
  return CompactCrc32(Crc, Data, Count);
#else
  return std::uint32_t(libdeflate_crc32(Crc, Data, Count));
#endif
}

std::uint32_t CompactCrc32(std::uint32_t Crc, const void* Data, std::size_t Count) {
  // Built once, even when several threads make the first call together.
  static const std::array<std::uint32_t, 256> Table = ByteTable();
  const auto* Bytes = static_cast<const unsigned char*>(Data);
  // Undoes the inversion of the previous call's result, so that a checksum can be continued piece
  // by piece; with Count 0 Crc comes back unchanged.
  Crc = ~Crc;
  for (std::size_t I = 0; I < Count; ++I)
    Crc = Crc >> 8 ^ Table[(Crc ^ Bytes[I]) & 0xFF];
  return ~Crc;
}

}  // namespace quiltmark
