/*
 * Derives a 32-bit value from the SHA-256 digest of a text; the e-mail variant tidies the address
 * first and then takes the same path.
 */
#include "value_from_text.h"

#include <QCryptographicHash>

std::int32_t ValueFromText(std::string_view Utf8) {
  const QByteArray Digest = QCryptographicHash::hash(
      QByteArrayView(Utf8.data(), qsizetype(Utf8.size())), QCryptographicHash::Sha256);
  // The first byte ends up highest: FF FF FF FE gives -2.
  std::uint32_t Pattern = 0;
  for (int I = 0; I < 4; ++I)
    Pattern = Pattern << 8 | std::uint8_t(Digest[I]);
  // Conversion to a signed type keeps the bit pattern (two's complement, C++20).
  return std::int32_t(Pattern);
}

std::string NormalizedEmail(std::string_view Address) {
  constexpr std::string_view Blanks = " \t\r\n";
  const std::size_t First = Address.find_first_not_of(Blanks);
  // A blank address becomes the empty text, which is hashed like any other.
  if (First == std::string_view::npos)
    return {};
  const std::size_t Last = Address.find_last_not_of(Blanks);
  std::string Result(Address.substr(First, Last - First + 1));
  for (char& C : Result)
    if (C >= 'A' && C <= 'Z')
      C = char(C - 'A' + 'a');
  return Result;
}

std::int32_t ValueFromEmail(std::string_view Address) {
  return ValueFromText(NormalizedEmail(Address));
}
