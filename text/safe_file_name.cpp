#include "safe_file_name.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#include <new>

namespace quiltmark {

namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsContinuation(unsigned char Byte) { return (Byte & 0xC0) == 0x80; }

// Decodes the character at Text[At] and advances At past it. A malformed sequence
// gives one U+FFFD and is skipped as far as it was a valid beginning (the "maximal
// subpart" rule), so each broken sequence costs one character, as in the usual decoders.
// Precondition: At < Text.size().
char32_t DecodeOne(std::string_view Text, std::size_t& At) {
  const auto Lead = static_cast<unsigned char>(Text[At++]);
  if (Lead < 0x80)
    return Lead;
  int Count;
  char32_t C;
  unsigned char Low = 0x80, High = 0xBF;  // the range of the second byte
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Count = 1, C = Lead & 0x1F;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Count = 2, C = Lead & 0x0F;
    if (Lead == 0xE0)
      Low = 0xA0;  // no overlong forms
    if (Lead == 0xED)
      High = 0x9F;  // no surrogates
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Count = 3, C = Lead & 0x07;
    if (Lead == 0xF0)
      Low = 0x90;
    if (Lead == 0xF4)
      High = 0x8F;  // nothing above U+10FFFF
  } else {
    return Replacement;
  }
  for (int I = 0; I < Count; ++I) {
    if (At >= Text.size())
      return Replacement;
    const auto Byte = static_cast<unsigned char>(Text[At]);
    if (I == 0 ? (Byte < Low || Byte > High) : !IsContinuation(Byte))
      return Replacement;
    C = C << 6 | (Byte & 0x3F);
    ++At;
  }
  return C;
}

// The text as valid UTF-8, each malformed sequence turned into U+FFFD.
std::string ValidUtf8(std::string_view Text) {
  std::string Valid;
  Valid.reserve(Text.size());
  for (std::size_t At = 0; At < Text.size();) {
    utf8proc_uint8_t Bytes[4];
    const utf8proc_ssize_t Length =
        utf8proc_encode_char(utf8proc_int32_t(DecodeOne(Text, At)), Bytes);
    Valid.append(reinterpret_cast<const char*>(Bytes), std::size_t(Length));
  }
  return Valid;
}

bool KeptCharacter(utf8proc_int32_t C) {
  if (C < 0x80)
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '-' ||
           C == '_' || C == '.' || C == '@';
  switch (utf8proc_category(C)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
      return true;
    default:
      return false;
  }
}

struct FreeDeleter {
  void operator()(utf8proc_uint8_t* P) const { std::free(P); }
};

}  // namespace

std::string SafeFileNamePart(std::string_view Text) {
  const std::string Valid = ValidUtf8(Text);
  // Given its length, utf8proc takes a NUL byte as a character like any other.
  utf8proc_uint8_t* Mapped = nullptr;
  const utf8proc_ssize_t Length = utf8proc_map(
      reinterpret_cast<const utf8proc_uint8_t*>(Valid.data()), utf8proc_ssize_t(Valid.size()),
      &Mapped, utf8proc_option_t(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  const std::unique_ptr<utf8proc_uint8_t, FreeDeleter> Composed(Mapped);
  if (Length < 0)  // the input is valid, so only memory can be missing
    throw std::bad_alloc();

  std::string Safe;
  Safe.reserve(std::size_t(Length));
  for (utf8proc_ssize_t At = 0; At < Length;) {
    utf8proc_int32_t C;
    const utf8proc_ssize_t Step = utf8proc_iterate(Composed.get() + At, Length - At, &C);
    if (KeptCharacter(C))
      Safe.append(reinterpret_cast<const char*>(Composed.get() + At), std::size_t(Step));
    else
      Safe += '_';
    At += Step;
  }
  if (Safe.empty())
    return "_";
  if (Safe.front() == '.')
    Safe.front() = '_';
  return Safe;
}

}  // namespace quiltmark
