/*
 * Turns the command line into a TRenderOptions and, later, a pattern and a picture into a file
 * name. ParseRenderOptions walks the arguments once, reading options and values as it meets them,
 * then settles what depends on their combination: the source of the values and whether the pattern
 * suits them. Whatever is wrong with the arguments leaves as an EUsageError, so a returned
 * TRenderOptions has passed the pattern check, unless help or version was asked for.
 * OutputFileName relies on that check for names that keep several pictures apart.
 */
#include "render_options.h"

#include <cstddef>
#include <string_view>

#include "integer_text.h"

namespace quiltmark {

// The limits, defaults and level names here are typed by hand; a change to MaxRenderSize,
// MaxRenderThreads or the defaults must be repeated in this text.
const char* const RenderUsage =
    "Usage: quiltmark-render [-s SIZE] [-o PATTERN] [-j N] [--compression LEVEL]\n"
    "                        [--quiet] [--] VALUE...\n"
    "       quiltmark-render [options] --text TEXT | --email ADDRESS\n"
    "       quiltmark-render [options] [--text - | --email -]  < LINES\n"
    "Renders the identicon of each value as a SIZE x SIZE picture and saves it as a\n"
    "BMP, PNG, SVG or lossless WebP file, as the extension of PATTERN says.\n"
    "\n"
    "  VALUE            a 32-bit integer: decimal (-2147483648 to 2147483647), or\n"
    "                   hexadecimal after \"$\", \"x\" or \"0x\" (at most 8 digits); a\n"
    "                   value beginning with \"-\" is a value, not an option\n"
    "  --text TEXT      the value of a text: the first 4 bytes of the SHA-256 digest\n"
    "                   of its UTF-8 bytes, big-endian, as a signed 32-bit number\n"
    "  --email ADDRESS  the value of an e-mail address, trimmed and in small letters\n"
    "  -s, --size SIZE  side of the picture in pixels, 1 to 16384 (default 256)\n"
    "  -o, --output PATTERN\n"
    "                   name of the file to write, ending in .bmp, .png, .svg or\n"
    "                   .webp (WebP pictures have at most 16383 pixels a side)\n"
    "                   (default \"{value}.bmp\"); every \"{value}\" in it becomes the\n"
    "                   value in decimal, every \"{text}\" the TEXT or ADDRESS made\n"
    "                   safe for a file name; several pictures need one of the two\n"
    "  -j, --jobs N     render on N threads, 1 to 256 (default: one per core); fewer\n"
    "                   for large BMP, PNG and WebP pictures, so that those in hand\n"
    "                   fit in 1 GiB\n"
    "  --compression LEVEL\n"
    "                   how PNG and WebP files are compressed: \"fastest\" (the\n"
    "                   default) or \"smallest\", fewer bytes (for PNG about a fifth)\n"
    "                   for far more encoding time; the pixels are the same\n"
    "  --quiet          no progress line (it is shown only when standard error is a\n"
    "                   terminal)\n"
    "  --               ends the options: every later argument is a VALUE\n"
    "  -h, --help       prints this help\n"
    "  --version        prints the version\n"
    "\n"
    "Without a VALUE, TEXT or ADDRESS the values are read from standard input, one a\n"
    "line: numbers, or texts with \"--text -\", or addresses with \"--email -\". A line\n"
    "that does not read is reported with its number and skipped.\n"
    "\n"
    "Exit status: 0 when every picture was saved; 1 when a line did not read, a file\n"
    "could not be written or its name was another value's (each is reported, the other\n"
    "pictures are saved), when the output folder is missing or no thread can start\n"
    "(nothing is written), or when this help or the messages could not be written; 2\n"
    "for a usage error or an unreadable VALUE on the command line (nothing is written).\n";

namespace {

// CheckPattern, OutputFileName and DifferentValuesCanShareName must agree on these two spellings,
// and the help and error messages repeat them literally.
constexpr std::string_view ValuePlaceholder = "{value}";
constexpr std::string_view TextPlaceholder = "{text}";

std::string Quoted(std::string_view Text) { return "\"" + std::string(Text) + "\""; }

// Decimal digits alone, as the help says: a value's hexadecimal, sign and leading
// spaces are no part of a size or a count.
int ReadWholeNumber(const std::string& Text, const char* Name, int Largest) {
  std::uint32_t Number = 0;
  // Number is tested only after a successful parse. The upper bound comes from an int, so the cast
  // on return cannot overflow: with Largest 256, "0" and "257" are both refused.
  if (!TryParseDecimal(Text, Number) || Number < 1 || Number > std::uint32_t(Largest))
    throw EUsageError(std::string(Name) + " must be a whole number from 1 to " +
                      std::to_string(Largest) + ", not " + Quoted(Text));
  return int(Number);
}

// Changes the exception type, so that one unreadable value ends the whole parse as a usage error.
TPictureValue ReadCommandLineValue(TValueKind Kind, const std::string& Text) {
  try {
    return ReadPictureValue(Kind, Text);
  } catch (const EUnreadableValue& E) {
    throw EUsageError(E.Message());
  }
}

// Reads the argument of an option: attached ("-s64", "--text=abc") or the next argument
// ("-s 64", "--text abc"). Precondition: Arguments[Index] is the option Name, or begins
// with it followed by its attached argument (for a long option after "=").
const std::string& OptionArgument(const std::vector<std::string>& Arguments, std::size_t& Index,
                                  std::string_view Name, std::string& Attached) {
  const std::string& Argument = Arguments[Index];
  if (Argument.size() > Name.size()) {
    // Skips the "=" of a long option too: "-s64" drops 2 characters and "--size=64" drops 6 + 1,
    // both leaving "64". "--text=" leaves an empty argument and does not take the next one.
    const std::size_t Skip = Name.size() + (Name.starts_with("--") ? 1 : 0);
    // The result is returned by reference, so the substring has to live in a string of the caller.
    Attached = Argument.substr(Skip);
    return Attached;
  }
  if (Index + 1 == Arguments.size())
    throw EUsageError("option " + Argument + " needs an argument (see -h)");
  // Moves the caller's loop index, so the argument is not read again as a value or an option. It
  // is taken whatever it looks like: "-o --quiet" makes "--quiet" the pattern.
  return Arguments[++Index];
}

bool IsLongOption(const std::string& Argument, std::string_view Name) {
  // The test for "=" keeps a longer word from matching: "--texts" is not "--text".
  return Argument.starts_with(Name) &&
         (Argument.size() == Name.size() || Argument[Name.size()] == '=');
}

// The name of the option that Argument is, short ("-s64", "-s") or long ("--size=64",
// "--size"), or "" when it is neither.
std::string_view OptionName(const std::string& Argument, std::string_view Short,
                            std::string_view Long) {
  // A prefix is enough for the short form, so "-size" is "-s" with the argument "ize". "--size"
  // does not match here, as its second character is "-".
  if (Argument.starts_with(Short))
    return Short;
  return IsLongOption(Argument, Long) ? Long : std::string_view();
}

// "-x1F" is the value -31, "-12ab" an unreadable value, "-q" an unknown option.
bool IsOption(const std::string& Argument) {
  std::int32_t Ignored;
  // Integers are tried before the letter test, otherwise "-x1F" would count as an option. A lone
  // "-" is no option either and goes on to be read as a number.
  if (Argument.size() < 2 || Argument[0] != '-' || TryParseInteger(Argument, Ignored))
    return false;
  const char Second = Argument[1];
  return Second == '-' || (Second >= 'a' && Second <= 'z') || (Second >= 'A' && Second <= 'Z');
}

// The argument of --text or --email: one picture, or "-" for a batch from standard input.
void TakeNamedValue(TRenderOptions& Options, bool& Taken, TValueKind Kind,
                    const std::string& Text) {
  // Both options share this flag, because Options holds a single Kind: "--text a --email b" is
  // refused just like a repeated "--text".
  if (Taken)
    throw EUsageError("--text or --email may be given only once (see -h)");
  Taken = true;
  Options.Kind = Kind;
  if (Text == "-")
    Options.FromStandardInput = true;
  else
    Options.Pictures.push_back(ReadCommandLineValue(Kind, Text));
}

// Needs the final Kind, Pictures and FromStandardInput, so it runs after the last argument; "-o"
// may come before the values it is checked against. It also stores the format that the extension
// selects.
void CheckPattern(TRenderOptions& Options) {
  const std::string& Pattern = Options.Pattern;
  if (Pattern.empty())
    throw EUsageError("PATTERN is empty");
  const auto Format = FormatFromFileName(Pattern);
  if (!Format)
    throw EUsageError("PATTERN " + Quoted(Pattern) + " does not end in a picture extension (" +
                      std::string(AcceptedExtensionsText()) + ")");
  Options.Format = *Format;
  const bool HasValue = Pattern.find(ValuePlaceholder) != std::string::npos;
  const bool HasText = Pattern.find(TextPlaceholder) != std::string::npos;
  const bool Numbers = Options.Kind == TValueKind::Number;
  if (HasText && Numbers)
    throw EUsageError("PATTERN " + Quoted(Pattern) + " has {text}, which needs --text or --email");
  if (HasValue || HasText)
    return;
  const std::string Lacks = Numbers ? " has no {value}" : " has neither {value} nor {text}";
  // The number of lines is not known yet, so a fixed name is refused even if only one value would
  // arrive.
  if (Options.FromStandardInput)
    throw EUsageError("PATTERN " + Quoted(Pattern) + Lacks +
                      ", so the values of standard input would overwrite one file");
  // A single picture may have a fixed name: "-o a.png 5" passes, "-o a.png 5 6" does not. Values
  // are counted, not compared, so "5 5" is refused too.
  if (Options.Pictures.size() > 1)
    throw EUsageError("PATTERN " + Quoted(Pattern) + Lacks + ", so " +
                      std::to_string(Options.Pictures.size()) + " values would overwrite one file");
}

}  // namespace

TRenderOptions ParseRenderOptions(const std::vector<std::string>& Arguments) {
  TRenderOptions Options;
  bool OptionsEnded = false, Named = false, Numbered = false;
  for (std::size_t Index = 0; Index < Arguments.size(); ++Index) {
    const std::string& Argument = Arguments[Index];
    // Lives for the whole turn of the loop, since OptionArgument may return a reference to it.
    std::string Attached;
    // Comes first so that after "--" even "--quiet" is read as a number, and fails as one.
    if (OptionsEnded || !IsOption(Argument)) {
      Options.Pictures.push_back(ReadCommandLineValue(TValueKind::Number, Argument));
      Numbered = true;
    } else if (Argument == "--") {
      OptionsEnded = true;
    } else if (Argument == "-h" || Argument == "--help") {
      Options.Help = true;
      // Returns at once: later arguments and the pattern go unchecked, though an error in an
      // earlier argument has already been thrown.
      return Options;
    } else if (Argument == "--version") {
      Options.Version = true;
      return Options;
    } else if (Argument == "--quiet") {
      Options.Quiet = true;
    } else if (IsLongOption(Argument, "--compression")) {
      const std::string Level = OptionArgument(Arguments, Index, "--compression", Attached);
      const auto Compression = DeflateLevelFromName(Level);
      if (!Compression)
        throw EUsageError("LEVEL must be \"fastest\" or \"smallest\", not " + Quoted(Level));
      // A repeated option replaces the earlier setting, here as for size, jobs and output.
      Options.Compression = *Compression;
    } else if (IsLongOption(Argument, "--text")) {
      TakeNamedValue(Options, Named, TValueKind::Text,
                     OptionArgument(Arguments, Index, "--text", Attached));
    } else if (IsLongOption(Argument, "--email")) {
      TakeNamedValue(Options, Named, TValueKind::Email,
                     OptionArgument(Arguments, Index, "--email", Attached));
    } else if (const auto Name = OptionName(Argument, "-s", "--size"); !Name.empty()) {
      Options.Size =
          ReadWholeNumber(OptionArgument(Arguments, Index, Name, Attached), "SIZE", MaxRenderSize);
    } else if (const auto Name = OptionName(Argument, "-j", "--jobs"); !Name.empty()) {
      Options.Threads =
          ReadWholeNumber(OptionArgument(Arguments, Index, Name, Attached), "N", MaxRenderThreads);
    } else if (const auto Name = OptionName(Argument, "-o", "--output"); !Name.empty()) {
      Options.Pattern = OptionArgument(Arguments, Index, Name, Attached);
    } else {
      // Also reached by an argument attached to an option that takes none, such as "--quiet=1".
      throw EUsageError("unknown option " + Quoted(Argument) + " (see -h)");
    }
  }
  // Tested after the loop, so the order of values and named options does not matter.
  if (Named && Numbered)
    throw EUsageError("VALUEs cannot be given together with --text or --email (see -h)");
  if (!Named && !Numbered)
    Options.FromStandardInput = true;
  CheckPattern(Options);
  return Options;
}

// Copies the pattern in one pass from left to right and never rescans what it inserted, so a
// NamePart containing "{value}" stays as it is. For "a{b}{value}.png" and -7, the brace at 1 is
// copied literally, the one at 4 becomes "-7" and Start moves to 11, giving "a{b}-7.png".
std::string OutputFileName(const std::string& Pattern, const TPictureValue& Picture) {
  const std::string Value = IntegerToText(Picture.Value);
  std::string Name;
  std::size_t Start = 0;
  for (std::size_t Brace; (Brace = Pattern.find('{', Start)) != std::string::npos;) {
    const std::string_view Rest = std::string_view(Pattern).substr(Brace);
    Name.append(Pattern, Start, Brace - Start);
    if (Rest.starts_with(ValuePlaceholder)) {
      Name += Value;
      Start = Brace + ValuePlaceholder.size();
    } else if (Rest.starts_with(TextPlaceholder)) {
      Name += Picture.NamePart;
      Start = Brace + TextPlaceholder.size();
    } else {
      Name += '{';
      // Steps over one character only, so that in "{{value}" the second brace can still begin a
      // placeholder.
      Start = Brace + 1;
    }
  }
  return Name + Pattern.substr(Start);
}

// True when a name does not prove which value it came from. "{text}" counts even beside "{value}":
// "{value}{text}.png" gives "123.png" for 1 with "23" and for 12 with "3". With "{value}" alone,
// different decimals give different names.
bool DifferentValuesCanShareName(const std::string& Pattern) {
  return Pattern.find(TextPlaceholder) != std::string::npos ||
         Pattern.find(ValuePlaceholder) == std::string::npos;
}

}  // namespace quiltmark
