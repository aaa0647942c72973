#include "escaped_text.h"

namespace quiltmark {

namespace {

// The length of the well-formed UTF-8 sequence at Text[At], or 0 where none begins.
std::size_t SequenceLength(const std::string& Text, std::size_t At) {
  const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
  const unsigned char Lead = Byte(At);
  std::size_t Length;
  unsigned char Low = 0x80, High = 0xBF;  // the range of the second byte
  if (Lead < 0x80)
    return 1;
  if (Lead >= 0xC2 && Lead <= 0xDF)
    Length = 2;
  else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3;
    Low = Lead == 0xE0 ? 0xA0 : 0x80;
    High = Lead == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4;
    Low = Lead == 0xF0 ? 0x90 : 0x80;
    High = Lead == 0xF4 ? 0x8F : 0xBF;
  } else
    return 0;
  if (At + Length > Text.size() || Byte(At + 1) < Low || Byte(At + 1) > High)
    return 0;
  for (std::size_t I = At + 2; I < At + Length; ++I)
    if (Byte(I) < 0x80 || Byte(I) > 0xBF)
      return 0;
  return Length;
}

}  // namespace

std::string EscapedForTerminal(const std::string& Text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Result;
  Result.reserve(Text.size());
  for (std::size_t At = 0; At < Text.size();) {
    const auto Lead = static_cast<unsigned char>(Text[At]);
    std::size_t Length = SequenceLength(Text, At);
    // C0 and DEL, and the C1 controls U+0080 to U+009F (0xC2 0x80 to 0xC2 0x9F), which a
    // terminal may take as commands.
    const bool Control = Length == 1 ? Lead < 0x20 || Lead == 0x7F
                                     : Length == 2 && Lead == 0xC2 &&
                                           static_cast<unsigned char>(Text[At + 1]) < 0xA0;
    if (Length != 0 && !Control) {
      Result.append(Text, At, Length);
      At += Length;
      continue;
    }
    // A byte that begins no well-formed sequence is escaped alone.
    if (Length == 0)
      Length = 1;
    for (std::size_t I = At; I < At + Length; ++I) {
      const auto Byte = static_cast<unsigned char>(Text[I]);
      Result.append("\\x").push_back(Hex[Byte >> 4]);
      Result.push_back(Hex[Byte & 15]);
    }
    At += Length;
  }
  return Result;
}

}  // namespace quiltmark
