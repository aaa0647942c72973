// SHA-256 (FIPS 180-4) of a byte string, of our own so that the library needs no
// cryptographic library and builds for any target, WebAssembly included. It serves to
// spread texts evenly over the values, not to keep secrets: nothing here is hardened
// against timing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quiltmark {

using TSha256Digest = std::array<std::uint8_t, 32>;

TSha256Digest Sha256(std::string_view Bytes);

}  // namespace quiltmark
