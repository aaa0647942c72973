#include "batch_report.h"

#include <algorithm>
#include <cmath>

namespace quiltmark {

namespace {

constexpr const char* Program = "quiltmark-render: ";
constexpr auto RedrawInterval = std::chrono::milliseconds(100);

// The length of the well-formed UTF-8 sequence at Text[At], or 0 where none begins.
std::size_t SequenceLength(const std::string& Text, std::size_t At) {
  const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
  const unsigned char Lead = Byte(At);
  std::size_t Length;
  unsigned char Low = 0x80, High = 0xBF;  // the range of the second byte
  if (Lead < 0x80)
    return 1;
  if (Lead >= 0xC2 && Lead <= 0xDF)
    Length = 2;
  else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3;
    Low = Lead == 0xE0 ? 0xA0 : 0x80;
    High = Lead == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4;
    Low = Lead == 0xF0 ? 0x90 : 0x80;
    High = Lead == 0xF4 ? 0x8F : 0xBF;
  } else
    return 0;
  if (At + Length > Text.size() || Byte(At + 1) < Low || Byte(At + 1) > High)
    return 0;
  for (std::size_t I = At + 2; I < At + Length; ++I)
    if (Byte(I) < 0x80 || Byte(I) > 0xBF)
      return 0;
  return Length;
}


std::string TwoDigits(long long Number) {
  std::string Digits = std::to_string(Number);
  if (Digits.size() < 2)
    Digits.insert(Digits.begin(), '0');
  return Digits;
}

// Whole seconds, rounded up: "0 s" only when nothing is left.
std::string Duration(double Seconds) {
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
  const long long Tenths = std::llround(PerSecond * 10);
  return std::to_string(Tenths / 10) + "." + std::to_string(Tenths % 10);
}

}  // namespace

std::string EscapedForTerminal(const std::string& Text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Result;
  Result.reserve(Text.size());
  for (std::size_t At = 0; At < Text.size();) {
    const auto Lead = static_cast<unsigned char>(Text[At]);
    std::size_t Length = SequenceLength(Text, At);
    // C0 and DEL, and the C1 controls U+0080 to U+009F (0xC2 0x80 to 0xC2 0x9F), which a
    // terminal may take as commands.
    const bool Control = Length == 1 ? Lead < 0x20 || Lead == 0x7F
                                     : Length == 2 && Lead == 0xC2 &&
                                           static_cast<unsigned char>(Text[At + 1]) < 0xA0;
    if (Length != 0 && !Control) {
      Result.append(Text, At, Length);
      At += Length;
      continue;
    }
    // A byte that begins no well-formed sequence is escaped alone.
    if (Length == 0)
      Length = 1;
    for (std::size_t I = At; I < At + Length; ++I) {
      const auto Byte = static_cast<unsigned char>(Text[I]);
      Result.append("\\x").push_back(Hex[Byte >> 4]);
      Result.push_back(Hex[Byte & 15]);
    }
    At += Length;
  }
  return Result;
}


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
  if (Done == 0 || Seconds <= 0)
    return Text;
  const double PerSecond = double(Done) / Seconds;
  Text.append(", ").append(Rate(PerSecond)).append(" per second");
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
  FLastDrawn = TClock::now();
  const double Seconds = std::chrono::duration<double>(FLastDrawn - FStart).count();
  const std::string Text = ProgressText(FDone, FTotal, Seconds);
  // Spaces cover the end of a longer line drawn before.
  FErr << '\r' << Text << std::string(FShownWidth > Text.size() ? FShownWidth - Text.size() : 0, ' ');
  FErr.flush();
  FShownWidth = Text.size();
}

// Precondition: FLock is held.
void TBatchReport::ClearProgress() {
  if (FShownWidth == 0)
    return;
  FErr << '\r' << std::string(FShownWidth, ' ') << '\r';
  FShownWidth = 0;
}

}  // namespace quiltmark
