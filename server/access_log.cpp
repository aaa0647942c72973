#include "access_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "escaped_text.h"

namespace quiltmark {

std::string CommonLogLine(const TAccessEntry& Entry) {
  std::tm Utc{};
  gmtime_r(&Entry.Time, &Utc);
  char Time[40];
  std::strftime(Time, sizeof Time, "[%d/%b/%Y:%H:%M:%S +0000]", &Utc);

  std::string Line;
  Line.reserve(96 + Entry.Target.size());
  AppendEscapedForLog(Line, Entry.ClientAddress.empty() ? "-" : Entry.ClientAddress);
  Line.append(" - - ").append(Time).append(" ");
  if (Entry.Method.empty()) {
    Line += '-';
  } else {
    Line += '"';
    AppendEscapedForLog(Line, Entry.Method);
    Line += ' ';
    AppendEscapedForLog(Line, Entry.Target);
    Line.append(Entry.Version == 10 ? " HTTP/1.0\"" : " HTTP/1.1\"");
  }
  Line.append(" ").append(std::to_string(Entry.Status)).append(" ");
  Line.append(Entry.BodyBytes == 0 ? "-" : std::to_string(Entry.BodyBytes));
  Line += '\n';
  return Line;
}

TAccessLog::TAccessLog(const std::string& Path)
    : FFile(Path == "-" ? stdout : std::fopen(Path.c_str(), "a")), FOwned(Path != "-") {
  if (FFile == nullptr)
    throw std::runtime_error("cannot open the access log " + Path + ": " + std::strerror(errno));
}

TAccessLog::~TAccessLog() {
  if (FOwned)
    std::fclose(FFile);
  else
    std::fflush(FFile);
}

void TAccessLog::Write(const TAccessEntry& Entry) {
  const std::string Line = CommonLogLine(Entry);
  const std::lock_guard Lock(FMutex);
  std::fwrite(Line.data(), 1, Line.size(), FFile);
  std::fflush(FFile);
}

}  // namespace quiltmark
