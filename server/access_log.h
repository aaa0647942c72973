// The access log in the Common Log Format, one line a response:
//
//   127.0.0.1 - - [10/Oct/2024:13:55:36 +0000] "GET /42.png?size=64 HTTP/1.1" 200 1234
//
// host, two unknown identities, the time in UTC, the request line, the status and the
// bytes of the body ("-" for none). A request that could not be read has "-" for its
// line. Bytes of the request line outside printable ASCII, '"' and '\' are written as
// \xHH, so that a client cannot break the line or forge another.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

namespace quiltmark {

struct TAccessEntry {
  std::string_view ClientAddress;
  std::time_t Time = 0;
  std::string_view Method;  // empty when the request could not be read
  std::string_view Target;
  unsigned Version = 11;  // 10 or 11
  unsigned Status = 0;
  std::size_t BodyBytes = 0;
};

// The entry's line, with its end.
std::string CommonLogLine(const TAccessEntry& Entry);

// Lines appended to a file, or written to standard output for "-", by any thread: each
// line is written whole and flushed at once.
class TAccessLog {
public:
  // Throws std::runtime_error with the system's reason when the file cannot be opened.
  explicit TAccessLog(const std::string& Path);
  ~TAccessLog();
  TAccessLog(const TAccessLog&) = delete;
  TAccessLog& operator=(const TAccessLog&) = delete;

  void Write(const TAccessEntry& Entry);

private:
  std::mutex FMutex;
  std::FILE* FFile;
  bool FOwned;
};

}  // namespace quiltmark
