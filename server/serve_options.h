// The command line of quiltmark-serve.
//
//   quiltmark-serve [--listen ADDR:PORT] [--threads N] [--render-threads N] [--max-size N]
//                   [--picture-memory MIB] [--access-log FILE] [--max-connections N]
//                   [--read-timeout S] [--idle-timeout S] [--first-byte-timeout S]
//                   [--compression fastest|smallest]
//
// An option's argument follows it ("--threads 4") or is attached with "=" ("--threads=4").
// ADDR is an IPv4 or IPv6 address (IPv6 in brackets: [::1]:8080), not a name; PORT 0
// takes any free port, which the program prints when it starts.
//
// Failures: ParseServeOptions throws EServeUsageError with a one-line message for an
// unknown option or argument, a compression other than fastest or smallest, an option without its
// argument, and a value out of range.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "deflate_level.h"

namespace quiltmark {

constexpr int MaxServeThreads = 256;
// The most threads of each kind started by default, whatever the cores: each keeps memory
// of its own (its allocator's arena, a render context), and the systemd unit's MemoryMax
// holds the picture memory beside that many of each. Larger hosts run more copies.
constexpr int MaxDefaultThreads = 8;
// The largest --max-size: a picture of 4096 x 4096 takes 64 MiB while it is made.
constexpr int LargestMaxSize = 4096;

struct TServeOptions {
  bool Help = false;                  // -h: print the usage and serve nothing
  bool Version = false;               // --version: print the version and serve nothing
  std::string Address = "127.0.0.1";  // without brackets
  std::uint16_t Port = 8080;
  int Threads = 0;        // 0: DefaultThreads
  int RenderThreads = 0;  // 0: DefaultThreads
  int MaxSize = 1024;
  int PictureMemoryMiB = 64;
  std::string AccessLog;  // empty: no log; "-": standard output
  int MaxConnections = 1024;
  int ReadTimeoutSeconds = 10;
  int IdleTimeoutSeconds = 30;
  int FirstByteTimeoutSeconds = 5;
  TDeflateLevel Compression = TDeflateLevel::Fastest;  // of PNG pictures
};

class EServeUsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The threads of a kind when none are asked for: one per usable core, at most
// MaxDefaultThreads.
int DefaultThreads(int Cores);

// Arguments without the program name.
TServeOptions ParseServeOptions(const std::vector<std::string>& Arguments);

// The text that -h prints.
extern const char* const ServeUsage;

}  // namespace quiltmark
