/*
 * Translates between file names, extensions and output formats, with one table serving both
 * directions: a name is cut down to its extension, which is then looked up without regard to ASCII
 * case.
 */
#include "output_format.h"

#include <array>
#include <utility>

namespace quiltmark {

namespace {

// A new format needs a row here and its own mention in AcceptedExtensionsText, which is not built
// from this table.
constexpr std::array<std::pair<std::string_view, TOutputFormat>, 3> Extensions = {{
    {"bmp", TOutputFormat::Bmp},
    {"png", TOutputFormat::Png},
    {"svg", TOutputFormat::Svg},
}};

char AsciiLower(char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; }

bool EqualIgnoringAsciiCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size())
    return false;
  for (std::size_t I = 0; I < A.size(); ++I)
    if (AsciiLower(A[I]) != AsciiLower(B[I]))
      return false;
  return true;
}

}  // namespace

std::optional<TOutputFormat> FormatFromFileName(std::string_view FileName) {
  // Cutting at the last slash first keeps a folder's dot from counting: "out.png/picture" has no
  // extension.
  const std::size_t Slash = FileName.rfind('/');
  const std::string_view LastComponent =
      Slash == std::string_view::npos ? FileName : FileName.substr(Slash + 1);
  const std::size_t Dot = LastComponent.rfind('.');
  if (Dot == std::string_view::npos)
    return std::nullopt;
  // "a.b.PNG" passes on "PNG" and matches; "picture." passes on an empty text, which matches no
  // row.
  return FormatFromExtension(LastComponent.substr(Dot + 1));
}

std::optional<TOutputFormat> FormatFromExtension(std::string_view Extension) {
  for (const auto& [Text, Format] : Extensions)
    if (EqualIgnoringAsciiCase(Extension, Text))
      return Format;
  return std::nullopt;
}

std::string_view ExtensionOf(TOutputFormat Format) {
  for (const auto& [Text, Known] : Extensions)
    if (Known == Format)
      return Text;
  return {};
}

std::string_view AcceptedExtensionsText() { return ".bmp, .png, .svg"; }

}  // namespace quiltmark
