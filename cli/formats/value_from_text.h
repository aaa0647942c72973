// Identicon values from texts, so that the same name gives the same picture on every
// machine.
//
// ValueFromText reads the first four bytes of the SHA-256 digest of the text's bytes
// (UTF-8 by convention) big-endian, as a two's-complement 32-bit value. The bytes are
// taken as they are: nothing is normalised, so the same letters in another Unicode form
// give another value.
//
// ValueFromEmail first removes blanks (space, tab, CR, LF) from both ends and turns
// ASCII capitals into small letters, as avatar services do with addresses; bytes
// outside ASCII are left alone.
//
// Neither fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::int32_t ValueFromText(std::string_view Utf8);
std::int32_t ValueFromEmail(std::string_view Address);

// The text that ValueFromEmail hashes.
std::string NormalizedEmail(std::string_view Address);
