#include "render_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <exception>
#include <optional>
#include <unordered_map>

#include "batch_report.h"
#include "file_errors.h"
#include "input_lines.h"
#include "quiltmark/quiltmark.h"
#include "render_batch.h"
#include "render_options.h"
#include "sha256.h"
#include "usable_cores.h"
#include "webp_encoder.h"

namespace quiltmark {

namespace {

// Hands the pictures to the batch in their order, each under the next report index.
// Where the pattern lets two values share a file name, it keeps the later one from
// writing the earlier one's file, and for that remembers every name, not as its text
// but as 128 bits of its SHA-256 digest with the value and the line: a fixed few dozen
// bytes a line however long the names. Two names of one digest are taken as never
// met (for a billion names the odds are below 10^-20); the one case where it would
// matter is made harmless: a name seen with the same value is saved again, to the same
// bytes, rather than skipped. Otherwise a shared name means one value, the same bytes,
// which the writer's temporary file and rename save safely twice: nothing is
// remembered, so a batch of any length takes little memory.
class TBatchFeeder {
public:
  TBatchFeeder(const std::string& Pattern, TRenderBatch& Batch, TBatchReport& Report)
      : FPattern(Pattern),
        FNamesCanClash(DifferentValuesCanShareName(Pattern)),
        FBatch(Batch),
        FReport(Report) {}

  std::size_t Count() const { return FCount; }

  // Line: the picture's line of the input, or 0 for one of the command line.
  void Add(const TPictureValue& Picture, std::size_t Line) {
    const std::size_t Index = FCount++;
    const std::string Where = WhereOf(Line);
    std::string FileName = OutputFileName(FPattern, Picture);
    if (FNamesCanClash) {
      const auto [Earlier, IsNew] =
          FNamed.try_emplace(KeyOf(FileName), TFirst{Picture.Value, Line});
      if (!IsNew && Earlier->second.Value != Picture.Value) {
        FReport.Complete(Index, Where, ClashMessage(FileName, Earlier->second));
        return;
      }
    }
    FBatch.Add({Index, Picture.Value, std::move(FileName), Where});
  }

  void Refuse(std::size_t Line, const std::string& Message) {
    FReport.Complete(FCount++, WhereOf(Line), Message);
  }

private:
  struct TKey {
    std::uint64_t High, Low;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    std::size_t operator()(const TKey& Key) const { return std::size_t(Key.Low); }
  };
  struct TFirst {
    std::int32_t Value;
    std::size_t Line;
  };

  static std::string WhereOf(std::size_t Line) {
    return Line == 0 ? std::string() : "line " + std::to_string(Line);
  }

  static TKey KeyOf(const std::string& FileName) {
    const TSha256Digest Digest = Sha256(FileName);
    TKey Key{0, 0};
    for (int I = 0; I < 8; ++I) {
      Key.High = Key.High << 8 | Digest[std::size_t(I)];
      Key.Low = Key.Low << 8 | Digest[std::size_t(I) + 8];
    }
    return Key;
  }

  // The message for a picture of another value whose file an earlier one has.
  // Precondition: that earlier picture is a line of the batch (a pattern that lets
  // values clash allows one picture on the command line at most).
  static std::string ClashMessage(const std::string& FileName, const TFirst& Earlier) {
    assert(Earlier.Line > 0);
    return "\"" + FileName + "\" is already the file of " + WhereOf(Earlier.Line) +
           ", which has another value; skipped";
  }

  const std::string& FPattern;
  const bool FNamesCanClash;
  TRenderBatch& FBatch;
  TBatchReport& FReport;
  std::size_t FCount = 0;
  std::unordered_map<TKey, TFirst, TKeyHash> FNamed;
};

void FeedLines(std::istream& In, TValueKind Kind, TBatchFeeder& Feeder) {
  TInputLines Lines(In);
  std::string Line;
  while (Lines.Next(Line)) {
    if (Lines.TooLong()) {
      Feeder.Refuse(Lines.Number(), "longer than " + std::to_string(MaxInputLineLength) + " bytes");
      continue;
    }
    try {
      Feeder.Add(ReadPictureValue(Kind, Line), Lines.Number());
    } catch (const EUnreadableValue& E) {
      Feeder.Refuse(Lines.Number(), E.Message());
    }
  }
}

// How many pictures are drawn at once: one per core unless told otherwise, but no more
// than there are pictures, and for BMP, PNG and WebP only as many as keep the pictures in
// hand within 1 GiB: each holds a raster and the file's bytes (for BMP as large again),
// and the system would rather end the process than refuse the memory.
// An SVG picture is drawn as text of a few kilobytes at any size, with no raster.
int RenderCount(const TRenderOptions& Options) {
  int Threads = Options.Threads > 0 ? Options.Threads : UsableCores();
  if (!Options.FromStandardInput)
    Threads = std::min(Threads, std::max(1, int(Options.Pictures.size())));
  if (Options.Format == TOutputFormat::Svg)
    return Threads;
  const long long RasterBytes = 4LL * Options.Size * Options.Size;
  const long long HeldBytes = Options.Format == TOutputFormat::Bmp ? 2 * RasterBytes
                              : Options.Format == TOutputFormat::Webp
                                  ? WebpMemoryRasters(Options.Compression) * RasterBytes
                                  : RasterBytes;
  return int(std::clamp((1LL << 30) / HeldBytes, 1LL, (long long)Threads));
}

// The workers beyond those drawing wait for the disk meanwhile, each holding one file's
// bytes: enough of them to keep the disk's queue full (they cost a thread's stack each,
// not a core), as many as keep those bytes within 64 MiB, and none without a picture.
// A PNG file is counted as large as its raster, which its deflater never passes by much.
int WorkerCount(const TRenderOptions& Options, int Renders) {
  constexpr long long SavingBytes = 64LL << 20;
  constexpr long long MostSaving = 16;
  const long long FileBytes =
      Options.Format == TOutputFormat::Svg ? 64LL << 10 : 4LL * Options.Size * Options.Size + 1024;
  int Workers = Renders + int(std::min(MostSaving, SavingBytes / FileBytes));
  if (!Options.FromStandardInput)
    Workers = std::min(Workers, std::max(Renders, int(Options.Pictures.size())));
  return Workers;
}

// The folder that every file of the pattern goes to, when the values do not choose it;
// "" when they do or when it is the current folder.
std::string FixedOutputFolder(const std::string& Pattern) {
  const std::size_t Slash = Pattern.rfind('/');
  if (Slash == std::string::npos)
    return {};
  const std::string Folder = Pattern.substr(0, Slash + 1);
  if (Folder.find("{value}") != std::string::npos || Folder.find("{text}") != std::string::npos)
    return {};
  return Folder;
}

// A missing folder would fail every picture alike: it is told once, before any work.
// Returns the message, or "".
std::string CheckOutputFolder(const std::string& Pattern) {
  const std::string Folder = FixedOutputFolder(Pattern);
  if (Folder.empty())
    return {};
  struct stat Info;
  if (::stat(Folder.c_str(), &Info) != 0)
    return "cannot write into the folder " + Folder + ": " + EnglishErrorText(errno);
  if (!S_ISDIR(Info.st_mode))
    return "cannot write into the folder " + Folder + ": " + EnglishErrorText(ENOTDIR);
  return {};
}

void Render(const TRenderOptions& Options, const TConsole& Console, bool ShowProgress,
            TBatchReport& Report) {
  const int Renders = RenderCount(Options);
  TRenderBatch Batch(Options.Size, Options.Format, Options.Compression, Renders,
                     WorkerCount(Options, Renders), Report);
  TBatchFeeder Feeder(Options.Pattern, Batch, Report);
  if (Options.FromStandardInput) {
    // Only the progress line needs the count, and it costs a reading of the input.
    if (const auto Lines = ShowProgress ? LinesAhead(Console.InDescriptor) : std::nullopt)
      Report.SetTotal(*Lines);
    FeedLines(Console.In, Options.Kind, Feeder);
  } else {
    Report.SetTotal(Options.Pictures.size());
    for (const TPictureValue& Picture : Options.Pictures)
      Feeder.Add(Picture, 0);
  }
  Report.SetTotal(Feeder.Count());
  Batch.Finish();
}

}  // namespace

int RunRenderCommand(const std::vector<std::string>& Arguments, const TConsole& Console) {
  TRenderOptions Options;
  try {
    Options = ParseRenderOptions(Arguments);
  } catch (const EUsageError& E) {
    PrintCommandMessage(Console.Err, "", E.what());
    return 2;
  }
  if (Options.Help || Options.Version) {
    if (Options.Help)
      Console.Out << RenderUsage;
    else
      Console.Out << "quiltmark-render " << quiltmark_version() << '\n';
    if (Console.Out.flush().fail()) {
      PrintCommandMessage(Console.Err, "",
                          Options.Help ? "cannot write the help to standard output"
                                       : "cannot write the version to standard output");
      return 1;
    }
    return 0;
  }
  if (const std::string Message = CheckOutputFolder(Options.Pattern); !Message.empty()) {
    PrintCommandMessage(Console.Err, "", Message);
    return 1;
  }
  const bool ShowProgress = Console.ErrIsTerminal && !Options.Quiet;
  TBatchReport Report(Console.Err, ShowProgress);
  int Status = 0;
  try {
    Render(Options, Console, ShowProgress, Report);
  } catch (const std::exception& E) {
    // Threads that cannot start, or no memory left for reading the input.
    Report.Finish();
    PrintCommandMessage(Console.Err, "", E.what());
    return 1;
  }
  Report.Finish();
  if (Report.AnyFailed())
    Status = 1;
  // Messages or progress that did not reach the user leave them without the account
  // of the run, which is a failure of its own.
  if (Console.Err.fail())
    Status = 1;
  return Status;
}

}  // namespace quiltmark
