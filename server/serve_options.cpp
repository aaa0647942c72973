/*
 * Turns the command line into a TServeOptions: it starts from the struct's defaults and overwrites
 * a field for each option it meets. ParseServeOptions walks the arguments once from left to right,
 * so an option given twice keeps its last value. ReadWholeNumber and ReadListen check the values
 * and throw EServeUsageError, which ends the walk before the caller gets any options. Nothing is
 * printed or opened here: help and version are flags for the caller, and a thread count left at 0
 * is for it to settle with DefaultThreads.
 */
#include "serve_options.h"

#include <algorithm>

#include <arpa/inet.h>

#include <string_view>

namespace quiltmark {

// The limits and defaults in this text are written by hand. A change to MaxServeThreads,
// MaxDefaultThreads, LargestMaxSize, a default in TServeOptions or a range in ParseServeOptions
// has to be repeated here.
const char* const ServeUsage =
    "Usage: quiltmark-serve [--listen ADDR:PORT] [--threads N] [--render-threads N]\n"
    "                       [--max-size N] [--picture-memory MIB] [--access-log FILE]\n"
    "                       [--max-connections N] [--read-timeout S] [--idle-timeout S]\n"
    "                       [--first-byte-timeout S] [--compression LEVEL]\n"
    "Serves identicons over HTTP/1.1: /42.png, /text/Ada.svg, /email/ada@example.com.bmp,\n"
    "/hash/<64 hex digits>.png, each with ?size=N (default 256); a page to try them at /\n"
    "and a health check at /healthz.\n"
    "\n"
    "  --listen ADDR:PORT   the address to serve on (default 127.0.0.1:8080); an IPv6\n"
    "                       address in brackets ([::1]:8080); port 0 takes a free one\n"
    "  --threads N          threads that read and write connections, 1 to 256\n"
    "                       (default: one per usable core, at most 8)\n"
    "  --render-threads N   threads that make pictures, 1 to 256 (default: one per\n"
    "                       usable core, at most 8); the connection threads make\n"
    "                       those of up to 128 px\n"
    "  --max-size N         the largest picture side, 1 to 4096 (default 1024)\n"
    "  --picture-memory MIB memory for the pictures being made and sent, 8 to 65536 MiB\n"
    "                       (default 64); a picture past it waits a moment for room,\n"
    "                       then is answered 503\n"
    "  --access-log FILE    append a line per request in the Common Log Format to FILE,\n"
    "                       \"-\" for standard output (default: no log)\n"
    "  --max-connections N  connections open at once, 1 to 65536 (default 1024); for\n"
    "                       more, the one idle longest is closed, or they wait\n"
    "  --read-timeout S     seconds a request may take to arrive once it has begun, and\n"
    "                       a response to be taken, 1 to 3600 (default 10)\n"
    "  --idle-timeout S     seconds a connection may wait for its next request, 1 to 3600\n"
    "                       (default 30)\n"
    "  --first-byte-timeout S  seconds a new connection may wait for its first byte,\n"
    "                       1 to 3600 (default 5)\n"
    "  --compression LEVEL  how PNG and WebP pictures are compressed: \"fastest\" (the\n"
    "                       default) or \"smallest\", fewer bytes (for PNG about a\n"
    "                       fifth) for far more encoding time; the pixels are the same,\n"
    "                       the ETags differ\n"
    "  -h, --help           prints this help\n"
    "  --version            prints the version\n"
    "\n"
    "SIGTERM or SIGINT: answers the connections already made, finishes the requests in\n"
    "hand and exits 0.\n"
    "Exit status: 1 when the address cannot be served, the log opened or no render\n"
    "thread started, 2 for a usage error.\n";

namespace {

// Takes decimal digits alone: an empty text, a sign, a space or a suffix is refused, while leading
// zeros pass ("007" is 7). Name opens the error message, so it can be an option or a phrase.
int ReadWholeNumber(std::string_view Text, std::string_view Name, int Least, int Largest) {
  long long Number = 0;
  bool Valid = !Text.empty();
  for (char C : Text) {
    // Comparing after each digit keeps Number from overflowing, however long the text: it is at
    // most Largest before it is multiplied by 10. With Largest 4096, "4097" goes 4, 40, 409, 4097
    // and stops there.
    if (C < '0' || C > '9' || (Number = Number * 10 + (C - '0')) > Largest) {
      Valid = false;
      break;
    }
  }
  // Least can be checked only once all digits are read, since a good number may begin below it:
  // "10" with Least 8 passes through 1.
  if (!Valid || Number < Least)
    throw EServeUsageError(std::string(Name) + " must be a whole number from " +
                           std::to_string(Least) + " to " + std::to_string(Largest) + ", not \"" +
                           std::string(Text) + "\"");
  return int(Number);
}

void ReadListen(std::string_view Text, TServeOptions& Options) {
  // The calls below count on this throwing: after the first one Colon is a real position, after
  // the second the address is valid.
  const auto Fail = [&] {
    throw EServeUsageError(
        "--listen needs ADDR:PORT with an IP address, such as 127.0.0.1:8080 "
        "or [::1]:8080, not \"" +
        std::string(Text) + "\"");
  };
  // The last colon separates the port, because an IPv6 address has colons of its own: "[::1]:8080"
  // gives "[::1]" and "8080".
  const std::size_t Colon = Text.rfind(':');
  if (Colon == std::string_view::npos)
    Fail();
  std::string_view Address = Text.substr(0, Colon);
  const std::string_view Port = Text.substr(Colon + 1);
  bool Bracketed = Address.starts_with('[') && Address.ends_with(']') && Address.size() >= 2;
  if (Bracketed)
    Address = Address.substr(1, Address.size() - 2);
  // inet_pton needs a terminating zero, which a view into the middle of Text does not have.
  const std::string AddressText(Address);
  // Room for the 16 bytes of an IPv6 address; an IPv4 one takes 4. They are dropped, as the check
  // matters here and the address is kept as text.
  unsigned char Bytes[16];
  const bool V4 = !Bracketed && inet_pton(AF_INET, AddressText.c_str(), Bytes) == 1;
  const bool V6 = Bracketed && inet_pton(AF_INET6, AddressText.c_str(), Bytes) == 1;
  if (!V4 && !V6)
    Fail();
  Options.Address = AddressText;
  Options.Port = std::uint16_t(ReadWholeNumber(Port, "the port of --listen", 0, 65535));
}

}  // namespace

// A core count of 0 or less still gives one thread.
int DefaultThreads(int Cores) { return std::clamp(Cores, 1, MaxDefaultThreads); }

TServeOptions ParseServeOptions(const std::vector<std::string>& Arguments) {
  TServeOptions Options;
  for (std::size_t Index = 0; Index < Arguments.size(); ++Index) {
    const std::string& Argument = Arguments[Index];
    // Parsing goes on after -h and --version, so a bad argument behind them still throws.
    if (Argument == "-h" || Argument == "--help") {
      Options.Help = true;
      continue;
    }
    if (Argument == "--version") {
      Options.Version = true;
      continue;
    }
    if (!Argument.starts_with("--"))
      throw EServeUsageError("unexpected argument \"" + Argument + "\" (see -h)");
    // The first "=" splits, so a value may hold more of them: "--access-log=a=b" names the file
    // "a=b".
    const std::size_t Equals = Argument.find('=');
    const std::string Name = Argument.substr(0, Equals);
    std::string Value;
    // Called once by the branch of a known option: a second call could swallow the next argument,
    // and a call before the name is known would report "--port" as lacking an argument instead of
    // as unknown.
    const auto TakeValue = [&] {
      if (Equals != std::string::npos) {
        Value = Argument.substr(Equals + 1);
      } else {
        if (Index + 1 == Arguments.size())
          throw EServeUsageError("option " + Name + " needs an argument (see -h)");
        // Takes the next argument whatever it looks like, even one that begins with "--", and
        // moves Index so that the loop does not read it again.
        Value = Arguments[++Index];
      }
    };
    if (Name == "--listen") {
      TakeValue();
      ReadListen(Value, Options);
    } else if (Name == "--threads") {
      TakeValue();
      Options.Threads = ReadWholeNumber(Value, "--threads", 1, MaxServeThreads);
    } else if (Name == "--render-threads") {
      TakeValue();
      Options.RenderThreads = ReadWholeNumber(Value, "--render-threads", 1, MaxServeThreads);
    } else if (Name == "--picture-memory") {
      TakeValue();
      Options.PictureMemoryMiB = ReadWholeNumber(Value, "--picture-memory", 8, 65536);
    } else if (Name == "--max-size") {
      TakeValue();
      Options.MaxSize = ReadWholeNumber(Value, "--max-size", 1, LargestMaxSize);
    } else if (Name == "--access-log") {
      TakeValue();
      // An empty AccessLog means no log, so "--access-log=" would otherwise turn logging off
      // without a word.
      if (Value.empty())
        throw EServeUsageError("--access-log needs a file name, or \"-\" for standard output");
      Options.AccessLog = Value;
    } else if (Name == "--max-connections") {
      TakeValue();
      Options.MaxConnections = ReadWholeNumber(Value, "--max-connections", 1, 65536);
    } else if (Name == "--read-timeout") {
      TakeValue();
      Options.ReadTimeoutSeconds = ReadWholeNumber(Value, "--read-timeout", 1, 3600);
    } else if (Name == "--idle-timeout") {
      TakeValue();
      Options.IdleTimeoutSeconds = ReadWholeNumber(Value, "--idle-timeout", 1, 3600);
    } else if (Name == "--first-byte-timeout") {
      TakeValue();
      Options.FirstByteTimeoutSeconds = ReadWholeNumber(Value, "--first-byte-timeout", 1, 3600);
    } else if (Name == "--compression") {
      TakeValue();
      const auto Compression = DeflateLevelFromName(Value);
      if (!Compression)
        throw EServeUsageError("--compression must be \"fastest\" or \"smallest\", not \"" + Value +
                               "\"");
      Options.Compression = *Compression;
    } else {
      throw EServeUsageError("unknown option " + Name + " (see -h)");
    }
  }
  return Options;
}

}  // namespace quiltmark
