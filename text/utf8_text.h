// Reading UTF-8 one character at a time, for everything that looks at the characters of
// a text given from outside (messages that repeat it, names made from it).
//
// Only well-formed UTF-8 reads: no overlong forms, no surrogates, nothing above
// U+10FFFF. A malformed sequence reads as InvalidUtf8 and is passed over as far as it
// could still have begun a character (Unicode's "maximal subpart"), so that each broken
// sequence counts once, as in the usual decoders.
#pragma once

#include <cstddef>
#include <string_view>

namespace quiltmark {

// Outside Unicode, so that a U+FFFD that the text holds stays apart from a broken byte.
constexpr char32_t InvalidUtf8 = 0xFFFFFFFF;

// The character at Text[At]; moves At past it. Precondition: At < Text.size().
char32_t DecodeUtf8(std::string_view Text, std::size_t& At);

}  // namespace quiltmark
