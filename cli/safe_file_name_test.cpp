#include "safe_file_name.h"

#include <gtest/gtest.h>

namespace quiltmark {

TEST(SafeFileNamePart, KeepsOnlyWhatCannotReachAnotherFolder) {
  const struct {
    std::string_view Text;
    const char* Safe;
  } Cases[] = {
      {"jane.doe@example.com", "jane.doe@example.com"},
      {"A-Z_0-9", "A-Z_0-9"},
      {"../../etc/passwd", "_._.._etc_passwd"},
      {"..", "_."},
      {".", "_"},
      {".hidden", "_hidden"},
      {"a/b\\c", "a_b_c"},
      {"/", "_"},
      {"", "_"},
      {"two words\ttab\nline", "two_words_tab_line"},
      {"a:b*c?d\"e<f>g|h~i$j%k", "a_b_c_d_e_f_g_h_i_j_k"},
      {{"nul\0byte", 8}, "nul_byte"},
      {"a..b.", "a..b."},  // ".." inside one component is just a name
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(SafeFileNamePart(Case.Text), Case.Safe) << Case.Text;
}

TEST(SafeFileNamePart, KeepsLettersAndDigitsOfEveryScriptInComposedForm) {
  const struct {
    const char* Text;
    const char* Safe;
  } Cases[] = {
      {"J\xc3\xbcrgen", "J\xc3\xbcrgen"},                        // "Jürgen" composed
      {"Ju\xcc\x88rgen", "J\xc3\xbcrgen"},                       // decomposed "u" + U+0308 -> "ü"
      {"\xe5\xb1\xb1\xe7\x94\xb0", "\xe5\xb1\xb1\xe7\x94\xb0"},  // "山田"
      {"\xd9\xa3\xd9\xa4", "\xd9\xa3\xd9\xa4"},                  // Arabic-Indic digits 3 4
      {"\xe0\xa4\xb9\xe0\xa4\xbf",
       "\xe0\xa4\xb9\xe0\xa4\xbf"},  // Devanagari "हि", a letter and its vowel sign
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(SafeFileNamePart(Case.Text), Case.Safe) << Case.Text;
}

TEST(SafeFileNamePart, ReplacesSymbolsLookalikesAndBrokenUtf8) {
  const struct {
    std::string_view Text;
    const char* Safe;
  } Cases[] = {
      {"a\xe2\x88\x95"
       "b",
       "a_b"},  // U+2215 division slash
      {"a\xef\xbc\x8f"
       "b",
       "a_b"},                              // U+FF0F fullwidth solidus
      {"\xe2\x80\xaetxt.exe", "_txt.exe"},  // U+202E right-to-left override
      {"a\xc2\xa0"
       "b",
       "a_b"},                             // no-break space
      {"\xe2\x80\xa4\xe2\x80\xa4", "__"},  // U+2024 one dot leader, twice
      {"\xf0\x9f\x98\x80", "_"},           // an emoji
      {"a\xff"
       "b",
       "a_b"},        // not UTF-8
      {"\xc3", "_"},  // a sequence cut short
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(SafeFileNamePart(Case.Text), Case.Safe) << Case.Text;
}

}  // namespace quiltmark
