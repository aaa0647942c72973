/*
 * Reports on a batch whose items may complete in any order, yet writes their messages in index
 * order. Complete holds each message under its index, and PrintReadyMessages releases those whose
 * turn has come. An optional progress line is redrawn in place and cleared around each message.
 * Finish comes last: it prints what is still held and ends the progress line. The public methods
 * take FLock, and the private ones rely on it being held.
 */
#include "batch_report.h"

#include <algorithm>
#include <cmath>

#include "escaped_text.h"

namespace quiltmark {

namespace {

constexpr const char* Program = "quiltmark-render: ";
constexpr auto RedrawInterval = std::chrono::milliseconds(100);

std::string TwoDigits(long long Number) {
  std::string Digits = std::to_string(Number);
  if (Digits.size() < 2)
    Digits.insert(Digits.begin(), '0');
  return Digits;
}

// Whole seconds, rounded up: "0 s" only when nothing is left.
std::string Duration(double Seconds) {
  // The cap keeps llround in range when the rate is tiny. 59.2 becomes 60, shown as "1 min 00 s";
  // 3725 becomes "1 h 02 min".
  const long long Whole = std::llround(std::ceil(std::min(Seconds, 1e9)));
  if (Whole < 60)
    return std::to_string(Whole) + " s";
  if (Whole < 3600)
    return std::to_string(Whole / 60) + " min " + TwoDigits(Whole % 60) + " s";
  return std::to_string(Whole / 3600) + " h " + TwoDigits(Whole % 3600 / 60) + " min";
}

std::string Rate(double PerSecond) {
  if (PerSecond >= 10)
    return std::to_string(std::llround(std::min(PerSecond, 1e15)));
  // Rounded to tenths first, so that a carry comes out right: 9.96 gives 100 tenths, "10.0".
  const long long Tenths = std::llround(PerSecond * 10);
  return std::to_string(Tenths / 10) + "." + std::to_string(Tenths % 10);
}

}  // namespace

void PrintCommandMessage(std::ostream& Err, const std::string& Where, const std::string& Message) {
  Err << Program << EscapedForTerminal(Where.empty() ? Message : Where + ": " + Message) << '\n';
  Err.flush();
}

std::string ProgressText(std::size_t Done, std::optional<std::size_t> Total, double Seconds) {
  // Appended piece by piece: GCC 12 warns wrongly about "literal" + std::string here.
  std::string Text = std::to_string(Done);
  if (Total)
    Text.append("/").append(std::to_string(*Total));
  Text.append(" pictures");
  // Without a finished picture or elapsed time there is no rate, and the divisions below need one.
  if (Done == 0 || Seconds <= 0)
    return Text;
  const double PerSecond = double(Done) / Seconds;
  Text.append(", ").append(Rate(PerSecond)).append(" per second");
  // 20 of 50 done in 4 seconds is 5 per second, so the other 30 need "6 s".
  if (Total && *Total > Done)
    Text.append(", ").append(Duration(double(*Total - Done) / PerSecond)).append(" left");
  return Text;
}

TBatchReport::TBatchReport(std::ostream& Err, bool ShowProgress)
    : FErr(Err), FShowProgress(ShowProgress) {}

void TBatchReport::SetTotal(std::size_t Total) {
  std::lock_guard Lock(FLock);
  FTotal = Total;
}

void TBatchReport::Complete(std::size_t Index, const std::string& Where,
                            const std::string& Message) {
  std::lock_guard Lock(FLock);
  ++FDone;
  FAnyFailed = FAnyFailed || !Message.empty();
  // Successes are stored too, as empty messages: a gap in the indexes would hold back all later
  // messages until Finish.
  FHeldBack.emplace(Index, Message.empty() || Where.empty() ? Message : Where + ": " + Message);
  PrintReadyMessages();
  if (FShowProgress && TClock::now() - FLastDrawn >= RedrawInterval)
    DrawProgress();
}

void TBatchReport::Finish() {
  std::lock_guard Lock(FLock);
  for (const auto& [Index, Message] : FHeldBack)  // only after a run that broke off
    if (!Message.empty())
      Print(Message);
  FHeldBack.clear();
  if (FShowProgress) {
    DrawProgress();
    FErr << '\n';
    FErr.flush();
  }
}

bool TBatchReport::AnyFailed() const {
  std::lock_guard Lock(FLock);
  return FAnyFailed;
}

// Precondition: FLock is held.
void TBatchReport::PrintReadyMessages() {
  while (!FHeldBack.empty() && FHeldBack.begin()->first == FNextToPrint) {
    if (!FHeldBack.begin()->second.empty())
      Print(FHeldBack.begin()->second);
    FHeldBack.erase(FHeldBack.begin());
    ++FNextToPrint;
  }
}

// Precondition: FLock is held.
void TBatchReport::Print(const std::string& Message) {
  ClearProgress();
  PrintCommandMessage(FErr, "", Message);
  if (FShowProgress)
    DrawProgress();
}

// Precondition: FLock is held.
void TBatchReport::DrawProgress() {
  // Redraws caused by a message also restart the interval that Complete checks.
  FLastDrawn = TClock::now();
  const double Seconds = std::chrono::duration<double>(FLastDrawn - FStart).count();
  const std::string Text = ProgressText(FDone, FTotal, Seconds);
  // Spaces cover the end of a longer line drawn before.
  FErr << '\r' << Text
       << std::string(FShownWidth > Text.size() ? FShownWidth - Text.size() : 0, ' ');
  FErr.flush();
  FShownWidth = Text.size();
}

// Precondition: FLock is held.
void TBatchReport::ClearProgress() {
  // Zero means no progress line is on show, so without progress no carriage returns reach the
  // stream.
  if (FShownWidth == 0)
    return;
  FErr << '\r' << std::string(FShownWidth, ' ') << '\r';
  FShownWidth = 0;
}

}  // namespace quiltmark
