// The picture format that an output file name asks for, read from its extension.
//
// The extension is the text after the last "." of the name's last component, compared
// without regard to ASCII case: "a.PNG" is PNG, "out.d/picture" has none. A name
// without an accepted extension gives no format; the caller reports it as a usage
// error with AcceptedExtensionsText(). Never fails otherwise.
#pragma once

#include <optional>
#include <string_view>

namespace quiltmark {

enum class TOutputFormat { Bmp, Png, Svg, Webp };

std::optional<TOutputFormat> FormatFromFileName(std::string_view FileName);

// The format of an extension given without its dot ("png", "SVG"), or none.
std::optional<TOutputFormat> FormatFromExtension(std::string_view Extension);

// The format's extension without its dot, in small letters: "png".
std::string_view ExtensionOf(TOutputFormat Format);

// The accepted extensions for a message: ".bmp, .png, .svg, .webp".
std::string_view AcceptedExtensionsText();

}  // namespace quiltmark
