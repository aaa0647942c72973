#include "escaped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quiltmark {

// A line of the input may hold anything; repeated in a message it must neither break the
// line nor reach the terminal as a command (ESC, or the C1 control CSI, 0x9B), and must
// show what it holds.
TEST(EscapedForTerminal, ControlsAndBrokenUtf8BecomeHexAndTheRestStays) {
  using namespace std::string_literals;
  const struct {
    std::string Text, Shown;
  } Cases[] = {
      {"plain 7.png", "plain 7.png"},
      {"a\0b"s, "a\\x00b"},
      {"line\r\nbreak\ttab", "line\\x0d\\x0abreak\\x09tab"},
      {"\x1b[2Jclear\x7f", "\\x1b[2Jclear\\x7f"},
      {"c1 \xc2\x9b"
       "2J \xc2\x85",
       "c1 \\xc2\\x9b2J \\xc2\\x85"},
      {"raw \x9b"
       "2J",
       "raw \\x9b2J"},
      {"Größe € \xf0\x9f\x98\x80 \xc2\xa0", "Größe € \xf0\x9f\x98\x80 \xc2\xa0"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},
      {"overlong \xc0\xaf surrogate \xed\xa0\x80", "overlong \\xc0\\xaf surrogate \\xed\\xa0\\x80"},
      {"replacement \xef\xbf\xbd stays", "replacement \xef\xbf\xbd stays"},
      // What shows nothing, or shows the text reversed, would hide what is named.
      {"\xef\xbb\xbf"
       "42",
       "\\xef\\xbb\\xbf42"},
      {"zero\xe2\x80\x8bwidth", "zero\\xe2\\x80\\x8bwidth"},
      {"photo\xe2\x80\xae"
       "gpj.exe",
       "photo\\xe2\\x80\\xaegpj.exe"},
      // Four characters that read as an escaped ESC must not show as one.
      {"name\\x1b.png", "name\\x5cx1b.png"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(EscapedForTerminal(Case.Text), Case.Shown) << Case.Shown;
}

}  // namespace quiltmark
