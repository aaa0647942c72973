// Runs the built quiltmark-render as a script would, in a folder of its own: values from
// the command line or from standard input, errors off a terminal, progress on one.
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "bitmap_file.h"
#include "identicon.h"
#include "identicon_file.h"
#include "identicon_svg.h"
#include "png_encoder.h"
#include "quiltmark/quiltmark.h"
#include "test_folder.h"
#include "value_from_text.h"

namespace quiltmark {

namespace {

using TNames = std::vector<std::string>;
using TArguments = std::vector<std::string>;

struct TRun {
  int Status;
  std::string Out, Err;
};

const std::string Unreadable =
    ": not a number from -2147483648 to 2147483647 (decimal, or hexadecimal after \"$\", "
    "\"x\" or \"0x\")";

std::string ReadText(const std::string& Path) {
  const TBytes Bytes = ReadFileBytes(Path);
  return std::string(Bytes.begin(), Bytes.end());
}

TBytes BytesOf(const std::string& Text) { return TBytes(Text.begin(), Text.end()); }

// What a test changes in the command's process before it starts: limits, the user.
using TSetup = std::function<void()>;

// Starts the command in Folder/work with Input as its standard input and its standard
// output in Folder/out.txt (or OutPath). Standard error goes to ErrFd.
pid_t Start(const TTestFolder& Folder, const TArguments& Arguments, const std::string& Input,
            int ErrFd, const TSetup& Setup = {}, const std::string& OutPath = "") {
  const std::string Work = Folder / "work";
  ::mkdir(Work.c_str(), 0777);
  WriteFileBytes(Folder / "in.txt", BytesOf(Input));
  std::vector<char*> Argv{const_cast<char*>(QUILTMARK_RENDER)};
  for (const std::string& Argument : Arguments)
    Argv.push_back(const_cast<char*>(Argument.c_str()));
  Argv.push_back(nullptr);

  const pid_t Child = ::fork();
  if (Child == 0) {
    const int In = ::open((Folder / "in.txt").c_str(), O_RDONLY);
    const int Out = ::open((OutPath.empty() ? Folder / "out.txt" : OutPath).c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (In < 0 || Out < 0 || ::dup2(In, 0) < 0 || ::dup2(Out, 1) < 0 || ::dup2(ErrFd, 2) < 0 ||
        ::chdir(Work.c_str()) != 0)
      ::_exit(127);
    if (Setup)
      Setup();
    ::execv(Argv[0], Argv.data());
    ::_exit(127);
  }
  return Child;
}

int ExitStatus(pid_t Child) {
  int Status = -1;
  EXPECT_EQ(::waitpid(Child, &Status, 0), Child);
  EXPECT_TRUE(WIFEXITED(Status));
  return WEXITSTATUS(Status);
}

TRun RunCommand(const TTestFolder& Folder, const TArguments& Arguments,
                const std::string& Input = "", const TSetup& Setup = {},
                const std::string& OutPath = "") {
  const int Err = ::open((Folder / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const int Status = ExitStatus(Start(Folder, Arguments, Input, Err, Setup, OutPath));
  ::close(Err);
  return {Status, ReadText(Folder / "out.txt"), ReadText(Folder / "err.txt")};
}

// The same with standard error on a terminal, as a user at the keyboard would run it.
// Precondition: Master and Slave are the two ends of a new pseudo-terminal, which the
// call closes.
TRun RunOnTerminal(const TTestFolder& Folder, const TArguments& Arguments, const std::string& Input,
                   int Master, int Slave) {
  const pid_t Child = Start(Folder, Arguments, Input, Slave);
  ::close(Slave);
  std::string Err;
  char Buffer[4096];
  for (ssize_t Count; (Count = ::read(Master, Buffer, sizeof Buffer)) > 0;)  // EIO at the end
    Err.append(Buffer, std::size_t(Count));
  ::close(Master);
  const int Status = ExitStatus(Child);
  return {Status, ReadText(Folder / "out.txt"), Err};
}

void Render(TBitmap32& Bitmap, std::int32_t Value, int Size) {
  Bitmap.SetSize(Size, Size);
  TIdentIcon32().GenerateIdenticon(Bitmap, Value);
}

// The files the renderer and the writers make for a value, made in this process.
TBytes ExpectedBmp(const TTestFolder& Folder, std::int32_t Value, int Size) {
  TBitmap32 Bitmap;
  Render(Bitmap, Value, Size);
  SaveToFile(Bitmap, Folder / "expected.bmp");
  return ReadFileBytes(Folder / "expected.bmp");
}

TBytes ExpectedPng(std::int32_t Value, int Size,
                   TDeflateLevel Compression = TDeflateLevel::Fastest) {
  TBitmap32 Bitmap;
  Render(Bitmap, Value, Size);
  return BytesOf(EncodePng(Bitmap, Compression));
}

std::string Lines(int First, int Last) {
  std::string Text;
  for (int Value = First; Value <= Last; ++Value)
    Text += std::to_string(Value) + "\n";
  return Text;
}

TEST(RenderCommand, WritesOneFilePerValueNamedByItsDecimalText) {
  TTestFolder Folder;
  const TRun Result = RunCommand(Folder, {"-s", "24", "5", "-7", "$FF", "--", "-2147483648"});
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Out + Result.Err, "");
  EXPECT_EQ(NamesIn(Folder / "work"), (TNames{"-2147483648.bmp", "-7.bmp", "255.bmp", "5.bmp"}));
  EXPECT_EQ(ReadFileBytes(Folder / "work/-7.bmp"), ExpectedBmp(Folder, -7, 24));
  EXPECT_EQ(ReadFileBytes(Folder / "work/255.bmp"), ExpectedBmp(Folder, 255, 24));
}

TEST(RenderCommand, DefaultSizeAndPattern) {
  TTestFolder Folder;
  EXPECT_EQ(RunCommand(Folder, {"1234"}).Status, 0);
  EXPECT_EQ(ReadFileBytes(Folder / "work/1234.bmp"), ExpectedBmp(Folder, 1234, 256));
}

TEST(RenderCommand, PatternNamesTheFile) {
  TTestFolder Folder;
  ASSERT_EQ(::mkdir((Folder / "work").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((Folder / "work/out").c_str(), 0777), 0);
  EXPECT_EQ(RunCommand(Folder, {"-s8", "-o", "out/id-{value}.bmp", "0x10", "3"}).Status, 0);
  EXPECT_EQ(NamesIn(Folder / "work/out"), (TNames{"id-16.bmp", "id-3.bmp"}));
  EXPECT_EQ(RunCommand(Folder, {"-s", "8", "-o", "../single.bmp", "9"}).Status, 0);
  EXPECT_EQ(ReadFileBytes(Folder / "single.bmp"), ExpectedBmp(Folder, 9, 8));
}

TEST(RenderCommand, TheExtensionChoosesTheFormat) {
  TTestFolder Folder;
  EXPECT_EQ(RunCommand(Folder, {"-s", "40", "-o", "{value}.PNG", "5", "-7"}).Status, 0);
  EXPECT_EQ(RunCommand(Folder, {"-s", "40", "-o", "{value}.svg", "5"}).Status, 0);
  EXPECT_EQ(RunCommand(Folder, {"-s", "40", "-o", "{value}.bmp", "5"}).Status, 0);
  EXPECT_EQ(NamesIn(Folder / "work"), (TNames{"-7.PNG", "5.PNG", "5.bmp", "5.svg"}));
  EXPECT_EQ(ReadFileBytes(Folder / "work/5.PNG"), ExpectedPng(5, 40));
  EXPECT_EQ(ReadFileBytes(Folder / "work/-7.PNG"), ExpectedPng(-7, 40));
  EXPECT_EQ(ReadFileBytes(Folder / "work/5.svg"), BytesOf(IdenticonSvg(5, 40)));
  EXPECT_EQ(ReadFileBytes(Folder / "work/5.bmp"), ExpectedBmp(Folder, 5, 40));
}

TEST(RenderCommand, CompressionReachesThePngFiles) {
  TTestFolder Folder;
  EXPECT_EQ(
      RunCommand(Folder, {"-s64", "-o", "{value}.png", "--compression=smallest", "-939469233"})
          .Status,
      0);
  EXPECT_EQ(
      RunCommand(Folder, {"-s64", "-o", "f{value}.png", "--compression", "fastest", "-939469233"})
          .Status,
      0);
  const TBytes Smallest = ReadFileBytes(Folder / "work/-939469233.png");
  EXPECT_EQ(Smallest, ExpectedPng(-939469233, 64, TDeflateLevel::Smallest));
  EXPECT_EQ(ReadFileBytes(Folder / "work/f-939469233.png"), ExpectedPng(-939469233, 64));
  EXPECT_LT(Smallest.size(), ExpectedPng(-939469233, 64).size());
}

// The command's file, the library's bytes and the C interface's are one WebP, at each level.
TEST(RenderCommand, WebpFilesAreTheLibrarysBytes) {
  const struct {
    TArguments Value;
    int Size;
    TDeflateLevel Level;
  } Cases[] = {
      {{"--text", "alice"}, 64, TDeflateLevel::Fastest},
      {{"--text", "alice"}, 64, TDeflateLevel::Smallest},
      {{"--", "-939469233"}, 1, TDeflateLevel::Fastest},
      {{"0x7fffffff"}, 256, TDeflateLevel::Smallest},
      {{"123456789"}, 97, TDeflateLevel::Fastest},
  };
  for (const auto& Case : Cases) {
    TTestFolder Folder;
    TArguments Arguments = {"-s",     std::to_string(Case.Size), "-o",
                            "p.WebP", "--compression",           std::string(NameOf(Case.Level))};
    Arguments.insert(Arguments.end(), Case.Value.begin(), Case.Value.end());
    const TRun Run = RunCommand(Folder, Arguments);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    const std::string& Text = Case.Value.back();
    const std::int32_t Value = Case.Value.front() == "--text"
                                   ? ValueFromText(Text)
                                   : std::int32_t(std::stoll(Text, nullptr, 0));
    const std::string Library = EncodeIdenticon(Value, Case.Size, TOutputFormat::Webp, Case.Level);
    unsigned char* Data = nullptr;
    std::size_t Length = 0;
    ASSERT_EQ(
        quiltmark_encode(Value, Case.Size,
                         Case.Level == TDeflateLevel::Fastest ? QUILTMARK_FORMAT_WEBP
                                                              : QUILTMARK_FORMAT_WEBP_SMALLEST,
                         &Data, &Length, nullptr),
        QUILTMARK_OK);
    const std::string C(reinterpret_cast<const char*>(Data), Length);
    quiltmark_free(Data);
    EXPECT_EQ(ReadFileBytes(Folder / "work/p.WebP"), BytesOf(Library)) << Text << " " << Case.Size;
    EXPECT_EQ(C, Library) << Text << " " << Case.Size;
    EXPECT_EQ(Library.substr(0, 4), "RIFF");
  }
  // A side WebP cannot hold: one line, and no file.
  TTestFolder Folder;
  const TRun Run = RunCommand(Folder, {"-s", "16384", "-o", "big.webp", "5"});
  EXPECT_EQ(Run.Status, 1);
  EXPECT_EQ(Run.Err,
            "quiltmark-render: a 16384 x 16384 picture is too large for a WebP file (at most 16383 "
            "pixels a side)\n");
  EXPECT_EQ(NamesIn(Folder / "work"), TNames{});
}

TEST(RenderCommand, UsageErrorsWriteNothing) {
  const struct {
    TArguments Arguments;
    std::string Input;
  } Cases[] = {
      {{"-s", "0", "5"}, ""},
      {{"-q", "5"}, ""},
      {{"-j", "0", "5"}, ""},
      {{"5", "six", "7"}, ""},
      {{"-o", "one.bmp", "5", "6"}, ""},
      {{"-o", "one.png"}, "5\n6\n"},  // a batch with one name for all
      {{"-o", "{value}.gif", "5"}, ""},
      {{"--text", "a", "5"}, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.Arguments));
    TTestFolder Folder;
    const TRun Result = RunCommand(Folder, Case.Arguments, Case.Input);
    EXPECT_EQ(Result.Status, 2);
    EXPECT_EQ(Result.Out, "");
    EXPECT_TRUE(Result.Err.starts_with("quiltmark-render: ")) << Result.Err;
    EXPECT_EQ(Result.Err.find('\n'), Result.Err.size() - 1) << "not one line: " << Result.Err;
    EXPECT_EQ(NamesIn(Folder / "work"), TNames{});
  }
  TTestFolder Folder;
  EXPECT_EQ(RunCommand(Folder, {"-o", "{value}.gif", "5"}).Err,
            "quiltmark-render: PATTERN \"{value}.gif\" does not end in a picture extension "
            "(.bmp, .png, .svg, .webp)\n");
}

TEST(RenderCommand, HelpPrintsTheUsage) {
  TTestFolder Folder;
  const TRun Result = RunCommand(Folder, {"-h", "5"});
  EXPECT_EQ(Result.Status, 0);
  EXPECT_TRUE(Result.Out.starts_with("Usage: quiltmark-render [-s SIZE] [-o PATTERN]"))
      << Result.Out;
  EXPECT_EQ(Result.Err, "");
  EXPECT_EQ(NamesIn(Folder / "work"), TNames{});

  // Help that never arrived is no success.
  const TRun Full = RunCommand(Folder, {"-h"}, "", {}, "/dev/full");
  EXPECT_EQ(Full.Status, 1);
  EXPECT_EQ(Full.Err, "quiltmark-render: cannot write the help to standard output\n");
}

TEST(RenderCommand, VersionPrintsTheLibrarysVersion) {
  TTestFolder Folder;
  const TRun Result = RunCommand(Folder, {"--version", "5"});
  EXPECT_EQ(Result.Status, 0);
  EXPECT_EQ(Result.Out, "quiltmark-render " QUILTMARK_VERSION_STRING "\n");
  EXPECT_EQ(Result.Err, "");
  EXPECT_EQ(NamesIn(Folder / "work"), TNames{});

  const TRun Full = RunCommand(Folder, {"--version"}, "", {}, "/dev/full");
  EXPECT_EQ(Full.Status, 1);
  EXPECT_EQ(Full.Err, "quiltmark-render: cannot write the version to standard output\n");
}

TEST(RenderCommand, BatchSkipsTheLinesThatDoNotReadAndSavesTheRest) {
  TTestFolder Folder;
  const TRun Result =
      RunCommand(Folder, {"-s", "16", "-o", "{value}.bmp"}, "5\nfive\r\n-7\n\n0x10\r\n12 ");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Err, "quiltmark-render: line 2: VALUE \"five\"" + Unreadable +
                            "\nquiltmark-render: line 4: VALUE \"\"" + Unreadable +
                            "\nquiltmark-render: line 6: VALUE \"12 \"" + Unreadable + "\n");
  EXPECT_EQ(NamesIn(Folder / "work"), (TNames{"-7.bmp", "16.bmp", "5.bmp"}));
  EXPECT_EQ(ReadFileBytes(Folder / "work/16.bmp"), ExpectedBmp(Folder, 16, 16));
  EXPECT_EQ(RunCommand(Folder, {}, "").Status, 0) << "an empty batch is no failure";
}

// "abc" is a published SHA-256 example: its digest begins ba 78 16 bf, and
// "foo@example.com" has one beginning 32 1b a1 97.
TEST(RenderCommand, TextsGiveTheirDigestsValueAndASafeName) {
  TTestFolder Folder;
  EXPECT_EQ(RunCommand(Folder, {"-s", "8", "--text", "abc", "-o", "{text}.bmp"}).Status, 0);
  EXPECT_EQ(
      RunCommand(Folder, {"-s", "8", "--email", " Foo@Example.COM ", "-o", "{text}={value}.bmp"})
          .Status,
      0);
  EXPECT_EQ(NamesIn(Folder / "work"), (TNames{"abc.bmp", "foo@example.com=840671639.bmp"}));
  EXPECT_EQ(ReadFileBytes(Folder / "work/abc.bmp"),
            ExpectedBmp(Folder, std::int32_t(0xba7816bf), 8));
  EXPECT_EQ(ReadFileBytes(Folder / "work/foo@example.com=840671639.bmp"),
            ExpectedBmp(Folder, 0x321ba197, 8));
}

TEST(RenderCommand, TextBatchKeepsNamesInTheFolderAndTwoPicturesFromOneFile) {
  TTestFolder Folder;
  ASSERT_EQ(::mkdir((Folder / "work").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((Folder / "work/out").c_str(), 0777), 0);
  const TRun Result = RunCommand(Folder, {"-s", "8", "--text", "-", "-o", "out/{text}.bmp"},
                                 "abc\n../../x/.hidden\n.\na b\nabc\na_b\n");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Err,
            "quiltmark-render: line 6: \"out/a_b.bmp\" is already the file of line 4, which "
            "has another value; skipped\n");
  EXPECT_EQ(NamesIn(Folder / "work"), TNames{"out"});
  EXPECT_EQ(NamesIn(Folder / "work/out"),
            (TNames{"_._.._x_.hidden.bmp", "_.bmp", "a_b.bmp", "abc.bmp"}));
  EXPECT_EQ(ReadFileBytes(Folder / "work/out/abc.bmp"),
            ExpectedBmp(Folder, std::int32_t(0xba7816bf), 8));
}

// A file saved by an editor on Windows may begin with a byte-order mark: it is no part of
// the first line, and where it stands later the message shows it, as it shows a
// backslash that might read as an escape.
TEST(RenderCommand, ByteOrderMarkBeginsTheInputAndIsShownElsewhere) {
  TTestFolder Numbers, Texts;
  const TRun Numbered = RunCommand(Numbers, {"-s", "8"},
                                   "\xef\xbb\xbf"
                                   "42\r\n\xef\xbb\xbf"
                                   "7\r\nx\\x1b\n");
  EXPECT_EQ(Numbered.Status, 1);
  EXPECT_EQ(Numbered.Err, "quiltmark-render: line 2: VALUE \"\\xef\\xbb\\xbf7\"" + Unreadable +
                              "\nquiltmark-render: line 3: VALUE \"x\\x5cx1b\"" + Unreadable +
                              "\n");
  EXPECT_EQ(NamesIn(Numbers / "work"), TNames{"42.bmp"});
  EXPECT_EQ(ReadFileBytes(Numbers / "work/42.bmp"), ExpectedBmp(Numbers, 42, 8));

  const TRun Named = RunCommand(Texts, {"-s", "8", "--text", "-", "-o", "{text}.bmp"},
                                "\xef\xbb\xbf"
                                "alice\r\nbob\r\n");
  EXPECT_EQ(Named.Status, 0) << Named.Err;
  EXPECT_EQ(NamesIn(Texts / "work"), (TNames{"alice.bmp", "bob.bmp"}));
  std::int32_t Alice = 0;
  ASSERT_EQ(quiltmark_value_from_text("alice", 5, &Alice, nullptr), QUILTMARK_OK);
  EXPECT_EQ(ReadFileBytes(Texts / "work/alice.bmp"), ExpectedBmp(Texts, Alice, 8));
}

// Under "{text}{value}" the digits that a text ends in run into the value: "yuvxuev" has
// the value 1411037203 and "yuvxuev141" (found by a search) the value 1037203, so both
// name "yuvxuev1411037203.bmp". The first keeps it, however many threads there are.
TEST(RenderCommand, TextRunningIntoTheValueTakesNoOtherValuesFile) {
  TTestFolder Folder;
  const TRun Result =
      RunCommand(Folder, {"-s", "8", "-j", "2", "--text", "-", "-o", "{text}{value}.bmp"},
                 "yuvxuev\nyuvxuev141\n");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Err,
            "quiltmark-render: line 2: \"yuvxuev1411037203.bmp\" is already the file of line 1, "
            "which has another value; skipped\n");
  EXPECT_EQ(NamesIn(Folder / "work"), TNames{"yuvxuev1411037203.bmp"});
  EXPECT_EQ(ReadFileBytes(Folder / "work/yuvxuev1411037203.bmp"),
            ExpectedBmp(Folder, 1411037203, 8));
}

TEST(RenderCommand, ThreadsDoNotChangeTheFilesOrTheMessages) {
  std::string Input = Lines(-20, 40) + "bad\n7\n" + Lines(41, 60);
  TTestFolder One, Four;
  ASSERT_EQ(::mkdir((One / "work").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((Four / "work").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((One / "work/30.png").c_str(), 0777), 0);  // unwritable
  ASSERT_EQ(::mkdir((Four / "work/30.png").c_str(), 0777), 0);
  const TRun ResultOne = RunCommand(One, {"-j", "1", "-s", "48", "-o", "{value}.png"}, Input);
  const TRun ResultFour = RunCommand(Four, {"-j4", "-s", "48", "-o", "{value}.png"}, Input);
  EXPECT_EQ(ResultOne.Status, 1);
  EXPECT_EQ(ResultFour.Status, 1);
  // In the order of the lines, although the reader finds line 62 before line 51 is saved.
  const std::string Messages =
      "quiltmark-render: line 51: cannot write 30.png: Is a directory\n"
      "quiltmark-render: line 62: VALUE \"bad\"" +
      Unreadable + "\n";
  EXPECT_EQ(ResultOne.Err, Messages);
  EXPECT_EQ(ResultFour.Err, Messages);
  const TNames Names = NamesIn(One / "work");
  EXPECT_EQ(Names.size(), 81u);
  ASSERT_EQ(NamesIn(Four / "work"), Names);
  for (const std::string& Name : Names)
    if (Name != "30.png") {
      EXPECT_EQ(ReadFileBytes(Four / ("work/" + Name)), ReadFileBytes(One / ("work/" + Name)))
          << Name;
    }
}

TEST(RenderCommand, UnwritableFileInABatchIsReportedAndTheOthersAreWritten) {
  TTestFolder Folder;
  ASSERT_EQ(::mkdir((Folder / "work").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((Folder / "work/6.png").c_str(), 0777), 0);
  const TRun Result = RunCommand(Folder, {"-s", "8", "-o", "{value}.png"}, "5\n6\n7\n");
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Err, "quiltmark-render: line 2: cannot write 6.png: Is a directory\n");
  EXPECT_EQ(NamesIn(Folder / "work"), (TNames{"5.png", "6.png", "7.png"}));
  EXPECT_EQ(ReadFileBytes(Folder / "work/7.png"), ExpectedPng(7, 8));

  // Values of the command line go on past a failure as well, and the message names the
  // file, so that one can tell which value failed.
  const TRun Values = RunCommand(Folder, {"-s", "8", "-o", "{value}.png", "5", "6", "7"});
  EXPECT_EQ(Values.Status, 1);
  EXPECT_EQ(Values.Err, "quiltmark-render: cannot write 6.png: Is a directory\n");
}

// Every picture would fail alike: the folder is named once, and nothing is rendered.
TEST(RenderCommand, MissingOutputFolderIsReportedOnceBeforeAnyWork) {
  TTestFolder Folder;
  const TRun Batch = RunCommand(Folder, {"-s", "8", "-o", "missing/{value}.bmp"}, Lines(1, 3000));
  EXPECT_EQ(Batch.Status, 1);
  EXPECT_EQ(Batch.Err,
            "quiltmark-render: cannot write into the folder missing/: No such file or "
            "directory\n");
  WriteFileBytes(Folder / "work/file", {});
  const TRun Values = RunCommand(Folder, {"-o", "file/sub/{value}.svg", "5", "6"});
  EXPECT_EQ(Values.Status, 1);
  EXPECT_EQ(Values.Err,
            "quiltmark-render: cannot write into the folder file/sub/: Not a "
            "directory\n");
  EXPECT_EQ(NamesIn(Folder / "work"), TNames{"file"});
}

TEST(RenderCommand, MessageStaysOneLineForANameWithALineBreak) {
  TTestFolder Folder;
  const TRun Result = RunCommand(Folder, {"-s", "8", "-o", "no\nfolder/{value}.bmp", "5"});
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Err,
            "quiltmark-render: cannot write into the folder no\\x0afolder/: No such "
            "file or directory\n");
}

// A NUL cut the message short, and a C1 control (CSI, 0xC2 0x9B in UTF-8) or an escape
// reached the terminal as a command.
TEST(RenderCommand, InputRepeatedInAMessageIsEscaped) {
  TTestFolder Folder;
  using namespace std::string_literals;
  const TRun Result = RunCommand(Folder, {"-s", "8", "-o", "{value}.svg"},
                                 "1\0 and more\n\xc2\x9b"
                                 "2J\x1b[0m\n"s);
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Err, "quiltmark-render: line 1: VALUE \"1\\x00 and more\"" + Unreadable +
                            "\nquiltmark-render: line 2: VALUE \"\\xc2\\x9b2J\\x1b[0m\"" +
                            Unreadable + "\n");
}

// The limit made the system end the command with SIGXFSZ, leaving the temporary behind
// and the rest of the batch undone.
TEST(RenderCommand, FileSizeLimitIsAReportedWriteErrorAndTheBatchGoesOn) {
  TTestFolder Folder;
  ASSERT_EQ(::mkdir((Folder / "work").c_str(), 0777), 0);
  WriteFileBytes(Folder / "work/4.bmp", BytesOf("old picture"));
  const TRun Result = RunCommand(Folder, {"-s", "8", "-o", "{value}.bmp", "4", "5"}, "", [] {
    // A 8 x 8 BMP has 310 bytes; the messages fit.
    const rlimit Small{250, 250};
    if (::setrlimit(RLIMIT_FSIZE, &Small) != 0)
      ::_exit(126);
  });
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Err,
            "quiltmark-render: cannot write 4.bmp: File too large\n"
            "quiltmark-render: cannot write 5.bmp: File too large\n");
  EXPECT_EQ(NamesIn(Folder / "work"), TNames{"4.bmp"});
  EXPECT_EQ(ReadText(Folder / "work/4.bmp"), "old picture");
}

// Opening a pipe for writing waited for a reader for ever.
TEST(RenderCommand, PipeWithoutAReaderIsReportedAndTheOthersAreWritten) {
  TTestFolder Folder;
  ASSERT_EQ(::mkdir((Folder / "work").c_str(), 0777), 0);
  ASSERT_EQ(::mkfifo((Folder / "work/1.png").c_str(), 0666), 0);
  const TRun Result = RunCommand(Folder, {"-s", "8", "-o", "{value}.png", "1", "2", "3"});
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Err,
            "quiltmark-render: cannot write 1.png: it is a pipe that nobody reads "
            "(No such device or address)\n");
  EXPECT_EQ(NamesIn(Folder / "work"), (TNames{"1.png", "2.png", "3.png"}));
  EXPECT_EQ(ReadFileBytes(Folder / "work/3.png"), ExpectedPng(3, 8));
}

// The tasks (processes and threads) of a user, as the system's limit on them counts.
int TasksOfUser(uid_t User) {
  namespace fs = std::filesystem;
  int Count = 0;
  std::error_code Error;
  for (const auto& Process : fs::directory_iterator("/proc", Error)) {
    // Only the numbered folders: "self" is one of them again.
    const std::string Name = Process.path().filename().string();
    if (Name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    for (const auto& Task : fs::directory_iterator(Process.path() / "task", Error)) {
      std::ifstream Status(Task.path() / "status");
      for (std::string Line; std::getline(Status, Line);)
        if (Line.starts_with("Uid:")) {
          Count += std::stoul(Line.substr(4)) == User;
          break;
        }
    }
  }
  return Count;
}

// Runs the command as the user nobody, allowed Extra tasks besides those nobody has.
TSetup AsNobodyWithTasks(int Extra) {
  return [Extra] {
    constexpr uid_t Nobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
      ::_exit(126);
    // In a sanitizer build the leak check at the end needs a task of its own.
    const char* Options = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(Options ? Options : "") + ":detect_leaks=0").c_str(), 1);
    const rlim_t Tasks = rlim_t(TasksOfUser(Nobody) + Extra);
    const rlimit Limit{Tasks, Tasks};
    if (::setrlimit(RLIMIT_NPROC, &Limit) != 0)
      ::_exit(126);
  };
}

// Not one worker can start under the first limit; under the second one worker does all.
TEST(RenderCommand, LowLimitOnThreadsStillRendersOrSaysWhy) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "the limit binds only an ordinary user; making one needs root";
  if (!AnybodyCanRun(QUILTMARK_RENDER))
    GTEST_SKIP() << "another user cannot reach " << QUILTMARK_RENDER
                 << " (a folder above it is closed)";
  TTestFolder Folder;
  OpenToAnybody(Folder.Path());
  ASSERT_EQ(::mkdir((Folder / "work").c_str(), 0777), 0);
  OpenToAnybody(Folder / "work");
  const TRun None =
      RunCommand(Folder, {"-s", "8", "-o", "{value}.png", "1", "2"}, "", AsNobodyWithTasks(0));
  EXPECT_EQ(None.Status, 1);
  EXPECT_EQ(None.Err, "quiltmark-render: cannot start threads: Resource temporarily unavailable\n");
  EXPECT_EQ(NamesIn(Folder / "work"), TNames{});

  const TRun One =
      RunCommand(Folder, {"-s", "8", "-o", "{value}.png"}, Lines(1, 40), AsNobodyWithTasks(1));
  EXPECT_EQ(One.Status, 0) << One.Err;
  EXPECT_EQ(NamesIn(Folder / "work").size(), 40u);
  EXPECT_EQ(ReadFileBytes(Folder / "work/40.png"), ExpectedPng(40, 8));
}

// Starts a long batch, waits until some pictures are saved and then sends Signal to the
// command, which is then in the midst of saving. Returns how it ended (waitpid's status).
int InterruptBatch(const TTestFolder& Folder, int Signal, const TSetup& Setup = {}) {
  const int Err = ::open((Folder / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const pid_t Child = Start(Folder, {"-s", "64", "-o", "{value}.png"}, Lines(1, 3000), Err, Setup);
  ::close(Err);
  int Status = 0;
  const auto Saved = [&] {
    const TNames Names = NamesIn(Folder / "work");
    return std::count_if(Names.begin(), Names.end(),
                         [](const std::string& Name) { return !Name.starts_with("."); });
  };
  while (Saved() < 50) {
    if (::waitpid(Child, &Status, WNOHANG) == Child) {
      ADD_FAILURE() << "the batch ended before it was interrupted: "
                    << ReadText(Folder / "err.txt");
      return Status;
    }
    ::usleep(1000);
  }
  ::kill(Child, Signal);
  EXPECT_EQ(::waitpid(Child, &Status, 0), Child);
  return Status;
}

// What an interrupted batch leaves: pictures that are complete, and nothing else.
void ExpectOnlyWholePictures(const TTestFolder& Folder) {
  const TNames Names = NamesIn(Folder / "work");
  EXPECT_GE(Names.size(), 50u);
  for (const std::string& Name : Names) {
    ASSERT_FALSE(Name.starts_with(".")) << "a temporary stayed: " << Name;
    ASSERT_TRUE(Name.ends_with(".png")) << Name;
    const std::int32_t Value = std::stoi(Name);
    ASSERT_EQ(ReadFileBytes(Folder / ("work/" + Name)), ExpectedPng(Value, 64)) << Name;
  }
}

// Nothing can run when SIGKILL comes: the temporaries must have no names to leave.
TEST(RenderCommand, KilledBatchLeavesOnlyWholePictures) {
  TTestFolder Folder;
  const int Status = InterruptBatch(Folder, SIGKILL);
  EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL);
  ExpectOnlyWholePictures(Folder);
}

// Where the file system makes no files without a name, the temporaries have names; the
// command removes them when a signal ends it. SIGPIPE (a reader of standard error gone)
// is no reason to end: the batch is finished.
TEST(RenderCommand, SignalledBatchWithNamedTemporariesLeavesOnlyWholePictures) {
  const TSetup WithoutUnnamedFiles = [] {
    if (!RefuseUnnamedFiles())
      ::_exit(125);
  };
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(strsignal(Signal));
    TTestFolder Folder;
    const int Status = InterruptBatch(Folder, Signal, WithoutUnnamedFiles);
    if (WIFEXITED(Status) && WEXITSTATUS(Status) == 125)
      GTEST_SKIP() << "cannot refuse files without a name to a process here";
    if (Signal == SIGPIPE) {
      EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << ReadText(Folder / "err.txt");
      EXPECT_EQ(NamesIn(Folder / "work").size(), 3000u);
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Signal);
    ExpectOnlyWholePictures(Folder);
  }
}

TEST(RenderCommand, ProgressOnlyOnATerminalAndNotWhenQuiet) {
  int Master[2], Slave[2];
  for (int I = 0; I < 2; ++I)
    if (::openpty(&Master[I], &Slave[I], nullptr, nullptr, nullptr) != 0)
      GTEST_SKIP() << "no pseudo-terminal to be had here (/dev/ptmx)";
  TTestFolder Folder;
  const TRun Shown =
      RunOnTerminal(Folder, {"-s", "8", "-o", "{value}.svg"}, Lines(1, 50), Master[0], Slave[0]);
  EXPECT_EQ(Shown.Status, 0);
  EXPECT_TRUE(Shown.Err.starts_with("\r")) << Shown.Err;
  EXPECT_NE(Shown.Err.find("/50 pictures"), std::string::npos) << "no total: " << Shown.Err;
  EXPECT_NE(Shown.Err.find("\r50/50 pictures, "), std::string::npos) << Shown.Err;
  EXPECT_TRUE(Shown.Err.ends_with("\r\n")) << Shown.Err;  // the terminal turns "\n" into "\r\n"
  EXPECT_EQ(Shown.Err.find('\n'), Shown.Err.size() - 1) << "more than the one line";
  EXPECT_EQ(NamesIn(Folder / "work").size(), 50u);

  const TRun Quiet = RunOnTerminal(Folder, {"--quiet", "-s", "8", "-o", "{value}.svg"}, "1\nx\n",
                                   Master[1], Slave[1]);
  EXPECT_EQ(Quiet.Status, 1);
  EXPECT_EQ(Quiet.Err, "quiltmark-render: line 2: VALUE \"x\"" + Unreadable + "\r\n");
}

}  // namespace

}  // namespace quiltmark
