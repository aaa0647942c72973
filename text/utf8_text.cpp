/*
 * The lead byte fixes how many bytes follow, its own payload bits and the range allowed for the
 * second byte; the loop then adds six bits per following byte.
 */
#include "utf8_text.h"

#include <cassert>

namespace quiltmark {

char32_t DecodeUtf8(std::string_view Text, std::size_t& At) {
  assert(At < Text.size());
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
    Low = Lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    High = Lead == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Count = 3, C = Lead & 0x07;
    Low = Lead == 0xF0 ? 0x90 : 0x80;
    High = Lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
  } else {
    return InvalidUtf8;
  }
  for (int I = 0; I < Count; ++I) {
    if (At >= Text.size())
      return InvalidUtf8;
    // At moves only once the byte fits, so a misfit starts the next call: E2 82 41 gives
    // InvalidUtf8, then "A".
    const auto Byte = static_cast<unsigned char>(Text[At]);
    if (I == 0 ? Byte < Low || Byte > High : (Byte & 0xC0) != 0x80)
      return InvalidUtf8;
    // For C3 BC, C goes from 3 to 3 << 6 | 0x3C = 0xFC.
    C = C << 6 | (Byte & 0x3F);
    ++At;
  }
  return C;
}

}  // namespace quiltmark
