// Identicon values from texts, so that the same name gives the same picture on every
// machine.
//
// ValueFromText reads the first four bytes of the SHA-256 digest of the text's bytes
// (UTF-8 by convention) big-endian, as a two's-complement 32-bit value. The bytes are
// taken as they are: nothing is normalised, so the same letters in another Unicode form
// give another value.
//
// An address's value is that of its normalised text, NormalizedEmail: blanks (space,
// tab, CR, LF) removed from both ends and ASCII capitals turned into small letters, as
// avatar services do with addresses; bytes outside ASCII are left alone.
//
// ValueFromDigest takes the value from a SHA-256 digest that is already known, given
// as 64 hexadecimal digits of either case, so that a site that stores the digests of
// its users' addresses gives the same pictures without the addresses.
//
// ReadValue is the one way from what a user gives to a value, for the command, the
// service and the C interface alike: a number as the window reads it
// (TryParseInteger), a text, an address or a digest as above.
//
// ValueFromDigest fails (returns false) for anything but 64 hexadecimal digits;
// ValueFromText never fails, and NormalizedEmail only for want of memory. ReadValue
// gives the reason in words where the text has no value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quiltmark {

std::int32_t ValueFromText(std::string_view Utf8);

bool ValueFromDigest(std::string_view Hex, std::int32_t& Value);

std::string NormalizedEmail(std::string_view Address);

enum class TValueKind { Number, Text, Email, Digest };

struct TValueReading {
  std::int32_t Value = 0;
  // Empty when the text reads; else why not, in a few words of English for a message
  // ("the address is blank").
  std::string_view Failure;
};

TValueReading ReadValue(TValueKind Kind, std::string_view Text);

}  // namespace quiltmark
