#include "escaped_text.h"

#include "utf8_text.h"

namespace quiltmark {

namespace {

// C0 and DEL, and the C1 controls U+0080 to U+009F, which a terminal may take as
// commands.
bool IsControl(char32_t C) { return C < 0x20 || (C >= 0x7F && C < 0xA0); }

// Characters that show nothing or turn the text around, so that a message would not
// show what it names: zero-width ones, the marks and embeddings of direction, the
// byte-order mark.
bool IsInvisible(char32_t C) {
  return (C >= 0x200B && C <= 0x200F) || (C >= 0x202A && C <= 0x202E) ||
         (C >= 0x2060 && C <= 0x2064) || (C >= 0x2066 && C <= 0x2069) || C == 0xFEFF;
}

void AppendEscaped(std::string& Out, std::string_view Text, bool KeepUtf8,
                   std::string_view AlsoEscaped) {
  static constexpr char Hex[] = "0123456789abcdef";
  for (std::size_t At = 0; At < Text.size();) {
    const std::size_t Start = At;
    const char32_t C = DecodeUtf8(Text, At);
    const bool Keep = C != InvalidUtf8 && !IsControl(C) && !IsInvisible(C) &&
                      (KeepUtf8 || C < 0x80) &&
                      (C >= 0x80 || AlsoEscaped.find(char(C)) == std::string_view::npos);
    if (Keep) {
      Out.append(Text, Start, At - Start);
      continue;
    }
    // Every byte of the character, or of the broken sequence, on its own.
    for (std::size_t I = Start; I < At; ++I) {
      const auto Byte = static_cast<unsigned char>(Text[I]);
      Out.append("\\x").push_back(Hex[Byte >> 4]);
      Out.push_back(Hex[Byte & 15]);
    }
  }
}

}  // namespace

std::string EscapedForTerminal(std::string_view Text) {
  std::string Result;
  Result.reserve(Text.size());
  AppendEscaped(Result, Text, true, "\\");
  return Result;
}

void AppendEscapedForLog(std::string& Line, std::string_view Text) {
  AppendEscaped(Line, Text, false, "\"\\");
}

}  // namespace quiltmark
