/*
 * Maps file names and bare extensions to picture formats and back through one table, which also
 * supplies the text of accepted extensions, so the three cannot disagree. A file name is first cut
 * down to its extension, then looked up like a bare one.
 */
#include "output_format.h"

#include <array>
#include <string>
#include <utility>

#include "ascii_text.h"

namespace quiltmark {

namespace {

// The order of the rows is the order in the message text, and the spelling here is what
// ExtensionOf returns.
constexpr std::array<std::pair<std::string_view, TOutputFormat>, 4> Extensions = {{
    {"bmp", TOutputFormat::Bmp},
    {"png", TOutputFormat::Png},
    {"svg", TOutputFormat::Svg},
    {"webp", TOutputFormat::Webp},
}};

}  // namespace

std::optional<TOutputFormat> FormatFromFileName(std::string_view FileName) {
  const std::size_t Slash = FileName.rfind('/');
  const std::string_view LastComponent =
      Slash == std::string_view::npos ? FileName : FileName.substr(Slash + 1);
  const std::size_t Dot = LastComponent.rfind('.');
  if (Dot == std::string_view::npos)
    return std::nullopt;
  // For "picture." this passes an empty view, which matches no row.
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

std::string_view AcceptedExtensionsText() {
  // Built on the first call and kept until the program ends, so the returned view stays valid.
  static const std::string Text = [] {
    std::string List;
    for (const auto& [Extension, Format] : Extensions)
      List.append(List.empty() ? "." : ", .").append(Extension);
    return List;
  }();
  return Text;
}

}  // namespace quiltmark
