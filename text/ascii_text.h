// The characters of ASCII that names, numbers and digests are made of, read the same
// way wherever a text from outside is read: case is folded only for ASCII letters,
// as the bytes of other scripts are not letters one at a time.
#pragma once

#include <string_view>

namespace quiltmark {

constexpr char AsciiLower(char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; }

// The digit's value, or -1 for anything but 0-9, a-f and A-F.
constexpr int HexDigit(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

constexpr bool EqualIgnoringAsciiCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size())
    return false;
  for (std::size_t I = 0; I < A.size(); ++I)
    if (AsciiLower(A[I]) != AsciiLower(B[I]))
      return false;
  return true;
}

}  // namespace quiltmark
