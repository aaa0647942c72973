/*
 * Makes a file name part in three passes: malformed UTF-8 is repaired, utf8proc composes the
 * characters, and those not on the kept list become "_". The order matters, because utf8proc_map
 * fails on malformed input and the last pass must judge composed characters.
 */
#include "safe_file_name.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "utf8_text.h"

namespace quiltmark {

namespace {

// The text as valid UTF-8, each malformed sequence turned into U+FFFD.
std::string ValidUtf8(std::string_view Text) {
  std::string Valid;
  Valid.reserve(Text.size());
  for (std::size_t At = 0; At < Text.size();) {
    // Also moves At past what it read; the loop has no other step.
    const char32_t C = DecodeUtf8(Text, At);
    utf8proc_uint8_t Bytes[4];
    const utf8proc_ssize_t Length =
        utf8proc_encode_char(utf8proc_int32_t(C == InvalidUtf8 ? 0xFFFD : C), Bytes);
    Valid.append(reinterpret_cast<const char*>(Bytes), std::size_t(Length));
  }
  return Valid;
}

// ASCII goes by an explicit list, since the categories below would drop "-", "_", "." and "@".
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

// utf8proc_map allocates with malloc, so its buffer must go to free and not to delete.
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
    // Step counts bytes, so a replaced character of several bytes leaves a single "_".
    At += Step;
  }
  if (Safe.empty())
    return "_";
  // Done last, on the finished text: "../a" is ".._a" by now and becomes "_._a".
  if (Safe.front() == '.')
    Safe.front() = '_';
  return Safe;
}

}  // namespace quiltmark
