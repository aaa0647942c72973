#include "render_options.h"

#include <cstddef>
#include <string_view>

#include "integer_text.h"

const char* const RenderUsage =
    "Usage: quiltmark-render [-s SIZE] [-o PATTERN] [--] VALUE...\n"
    "Renders the identicon of each VALUE as a SIZE x SIZE picture and saves it as a\n"
    "32-bit BMP file.\n"
    "\n"
    "  VALUE       a 32-bit integer: decimal (-2147483648 to 2147483647), or\n"
    "              hexadecimal after \"$\", \"x\" or \"0x\" (at most 8 digits); a value\n"
    "              beginning with \"-\" is a value, not an option\n"
    "  -s SIZE     side of the picture in pixels, 1 to 16384 (default 256)\n"
    "  -o PATTERN  name of the file to write; every \"{value}\" in it becomes the\n"
    "              value in decimal (default \"{value}.bmp\"); a PATTERN without\n"
    "              \"{value}\" allows only one VALUE\n"
    "  --          ends the options: every later argument is a VALUE\n"
    "  -h          prints this help\n"
    "\n"
    "Exit status: 0 when every picture was saved, 1 when a file could not be written\n"
    "(the pictures before it are saved), 2 for a usage error or an unreadable VALUE\n"
    "(then nothing is written).\n";

namespace {

constexpr std::string_view Placeholder = "{value}";

std::string Quoted(std::string_view Text) { return "\"" + std::string(Text) + "\""; }

int ReadSize(const std::string& Text) {
  std::int32_t Size = 0;
  if (!TryParseInteger(Text, Size) || Size < 1 || Size > MaxRenderSize)
    throw EUsageError("SIZE must be a whole number from 1 to " + std::to_string(MaxRenderSize) +
                      ", not " + Quoted(Text));
  return Size;
}

std::int32_t ReadValue(const std::string& Text) {
  std::int32_t Value = 0;
  if (!TryParseInteger(Text, Value))
    throw EUsageError("unreadable VALUE " + Quoted(Text) +
                      " (decimal, or hexadecimal after \"$\", \"x\" or \"0x\")");
  return Value;
}

// Reads a one-letter option that takes an argument, attached ("-s64") or as the next
// argument ("-s 64"). Precondition: Arguments[Index] begins with the option.
const std::string& OptionArgument(const std::vector<std::string>& Arguments, std::size_t& Index,
                                  std::string& Attached) {
  const std::string& Argument = Arguments[Index];
  if (Argument.size() > 2) {
    Attached = Argument.substr(2);
    return Attached;
  }
  if (Index + 1 == Arguments.size())
    throw EUsageError("option " + Argument + " needs an argument (see -h)");
  return Arguments[++Index];
}

// "-x1F" is the value -31, "-12ab" an unreadable value, "-q" an unknown option.
bool IsOption(const std::string& Argument) {
  std::int32_t Ignored;
  if (Argument.size() < 2 || Argument[0] != '-' || TryParseInteger(Argument, Ignored))
    return false;
  const char Second = Argument[1];
  return Second == '-' || (Second >= 'a' && Second <= 'z') || (Second >= 'A' && Second <= 'Z');
}

void CheckPattern(const TRenderOptions& Options) {
  if (Options.Pattern.empty())
    throw EUsageError("PATTERN is empty");
  if (Options.Values.size() > 1 && Options.Pattern.find(Placeholder) == std::string::npos)
    throw EUsageError("PATTERN " + Quoted(Options.Pattern) + " has no {value}, so " +
                      std::to_string(Options.Values.size()) + " values would overwrite one file");
}

}  // namespace

TRenderOptions ParseRenderOptions(const std::vector<std::string>& Arguments) {
  TRenderOptions Options;
  bool OptionsEnded = false;
  for (std::size_t Index = 0; Index < Arguments.size(); ++Index) {
    const std::string& Argument = Arguments[Index];
    if (OptionsEnded || !IsOption(Argument)) {
      Options.Values.push_back(ReadValue(Argument));
    } else if (Argument == "--") {
      OptionsEnded = true;
    } else if (Argument == "-h" || Argument == "--help") {
      Options.Help = true;
      return Options;
    } else if (Argument.starts_with("-s")) {
      std::string Attached;
      Options.Size = ReadSize(OptionArgument(Arguments, Index, Attached));
    } else if (Argument.starts_with("-o")) {
      std::string Attached;
      Options.Pattern = OptionArgument(Arguments, Index, Attached);
    } else {
      throw EUsageError("unknown option " + Quoted(Argument) + " (see -h)");
    }
  }
  if (Options.Values.empty())
    throw EUsageError("no VALUE given (see -h)");
  CheckPattern(Options);
  return Options;
}

std::string OutputFileName(const std::string& Pattern, std::int32_t Value) {
  const std::string Text = IntegerToText(Value);
  std::string Name;
  std::size_t Start = 0;
  for (std::size_t Found; (Found = Pattern.find(Placeholder, Start)) != std::string::npos;
       Start = Found + Placeholder.size())
    Name += Pattern.substr(Start, Found - Start) + Text;
  return Name + Pattern.substr(Start);
}
