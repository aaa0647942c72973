// TBatchReport: what the render command tells its user on standard error while its
// pictures are saved on several threads.
//
// Every item of a run (a value of the command line, a line of the input) is completed
// once, with a message when it failed and without one when it did not. Messages are
// printed one a line, "quiltmark-render: line 7: <message>", in the order of the items
// however the threads finish, so that a run prints the same on any number of threads.
//
// With ShowProgress (standard error is a terminal and no --quiet) a progress line
// follows the messages: done / total (the total once known), rate and time left, written
// over itself with "\r" at most ten times a second and ended with a line break by
// Finish. Without it nothing but the messages is printed.
//
// Failures: none; a stream that cannot be written loses the text, as the command has no
// other place to report to, and is left failed for the caller to see.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace quiltmark {

class TBatchReport {
public:
  TBatchReport(std::ostream& Err, bool ShowProgress);
  TBatchReport(const TBatchReport&) = delete;
  TBatchReport& operator=(const TBatchReport&) = delete;

  void SetTotal(std::size_t Total);

  // Safe to call from any thread. Precondition: Index is one of 0, 1, 2, ..., each
  // completed once; an empty Message means the item succeeded. Where names the item in
  // the message ("line 7"), or is empty.
  void Complete(std::size_t Index, const std::string& Where, const std::string& Message);

  // Prints what is still held back and ends the progress line. Call once, at the end.
  void Finish();

  bool AnyFailed() const;

private:
  using TClock = std::chrono::steady_clock;

  void PrintReadyMessages();
  void Print(const std::string& Message);
  void DrawProgress();
  void ClearProgress();

  std::ostream& FErr;
  const bool FShowProgress;
  const TClock::time_point FStart = TClock::now();
  mutable std::mutex FLock;
  std::map<std::size_t, std::string> FHeldBack;  // completed, waiting for earlier items
  std::size_t FNextToPrint = 0;
  std::size_t FDone = 0;
  std::optional<std::size_t> FTotal;
  bool FAnyFailed = false;
  TClock::time_point FLastDrawn{};
  std::size_t FShownWidth = 0;  // of the progress line now on the screen
};

// Prints "quiltmark-render: [Where: ]Message" as one line, escaped by EscapedForTerminal
// (escaped_text.h), so that scripts can read the messages by line and a value's text
// cannot command the terminal.
void PrintCommandMessage(std::ostream& Err, const std::string& Where, const std::string& Message);

// The text of the progress line, for example
//   "1200/2000 pictures, 810 per second, 1 s left"   or   "1200 pictures, 810 per second"
std::string ProgressText(std::size_t Done, std::optional<std::size_t> Total, double Seconds);

}  // namespace quiltmark
