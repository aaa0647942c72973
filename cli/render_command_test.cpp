// Runs the built quiltmark-render as a script would, in a folder of its own.
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap_file.h"
#include "identicon.h"
#include "test_folder.h"

namespace {

using TNames = std::vector<std::string>;

struct TRun {
  int Status;
  std::string Out, Err;
};

std::string ReadText(const std::string& Path) {
  const TBytes Bytes = ReadFileBytes(Path);
  return std::string(Bytes.begin(), Bytes.end());
}

// Runs the command in Folder/work, with its output caught in Folder.
TRun RunCommand(const TTestFolder& Folder, const std::vector<std::string>& Arguments) {
  const std::string Work = Folder / "work";
  ::mkdir(Work.c_str(), 0777);
  std::vector<char*> Argv{const_cast<char*>(QUILTMARK_RENDER)};
  for (const std::string& Argument : Arguments)
    Argv.push_back(const_cast<char*>(Argument.c_str()));
  Argv.push_back(nullptr);

  const pid_t Child = ::fork();
  if (Child == 0) {
    const int Out = ::open((Folder / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int Err = ::open((Folder / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (Out < 0 || Err < 0 || ::dup2(Out, 1) < 0 || ::dup2(Err, 2) < 0 || ::chdir(Work.c_str()) != 0)
      ::_exit(127);
    ::execv(Argv[0], Argv.data());
    ::_exit(127);
  }
  int Status = -1;
  EXPECT_EQ(::waitpid(Child, &Status, 0), Child);
  EXPECT_TRUE(WIFEXITED(Status));
  return {WEXITSTATUS(Status), ReadText(Folder / "out.txt"), ReadText(Folder / "err.txt")};
}

// The file the renderer and the writer make for a value, made in this process.
TBytes Expected(const TTestFolder& Folder, std::int32_t Value, int Size) {
  TBitmap32 Bitmap;
  Bitmap.SetSize(Size, Size);
  TIdentIcon32().GenerateIdenticon(Bitmap, Value);
  SaveToFile(Bitmap, Folder / "expected.bmp");
  return ReadFileBytes(Folder / "expected.bmp");
}

TEST(RenderCommand, WritesOneFilePerValueNamedByItsDecimalText) {
  TTestFolder Folder;
  const TRun Result = RunCommand(Folder, {"-s", "24", "5", "-7", "$FF", "--", "-2147483648"});
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Out + Result.Err, "");
  EXPECT_EQ(NamesIn(Folder / "work"),
            (TNames{"-2147483648.bmp", "-7.bmp", "255.bmp", "5.bmp"}));
  EXPECT_EQ(ReadFileBytes(Folder / "work/-7.bmp"), Expected(Folder, -7, 24));
  EXPECT_EQ(ReadFileBytes(Folder / "work/255.bmp"), Expected(Folder, 255, 24));
}

TEST(RenderCommand, DefaultSizeAndPattern) {
  TTestFolder Folder;
  EXPECT_EQ(RunCommand(Folder, {"1234"}).Status, 0);
  EXPECT_EQ(ReadFileBytes(Folder / "work/1234.bmp"), Expected(Folder, 1234, 256));
}

TEST(RenderCommand, PatternNamesTheFile) {
  TTestFolder Folder;
  ASSERT_EQ(::mkdir((Folder / "work").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((Folder / "work/out").c_str(), 0777), 0);
  EXPECT_EQ(RunCommand(Folder, {"-s8", "-o", "out/id-{value}.bmp", "0x10", "3"}).Status, 0);
  EXPECT_EQ(NamesIn(Folder / "work/out"), (TNames{"id-16.bmp", "id-3.bmp"}));
  EXPECT_EQ(RunCommand(Folder, {"-s", "8", "-o", "../single.bmp", "9"}).Status, 0);
  EXPECT_EQ(ReadFileBytes(Folder / "single.bmp"), Expected(Folder, 9, 8));
}

TEST(RenderCommand, UsageErrorsWriteNothing) {
  const std::vector<std::string> Cases[] = {
      {},
      {"-s", "0", "5"},
      {"-q", "5"},
      {"5", "six", "7"},
      {"-o", "one.bmp", "5", "6"},
  };
  for (const auto& Arguments : Cases) {
    SCOPED_TRACE(testing::PrintToString(Arguments));
    TTestFolder Folder;
    const TRun Result = RunCommand(Folder, Arguments);
    EXPECT_EQ(Result.Status, 2);
    EXPECT_EQ(Result.Out, "");
    EXPECT_TRUE(Result.Err.starts_with("quiltmark-render: ")) << Result.Err;
    EXPECT_EQ(Result.Err.find('\n'), Result.Err.size() - 1) << "not one line: " << Result.Err;
    EXPECT_EQ(NamesIn(Folder / "work"), TNames{});
  }
}

TEST(RenderCommand, HelpPrintsTheUsage) {
  TTestFolder Folder;
  const TRun Result = RunCommand(Folder, {"-h", "5"});
  EXPECT_EQ(Result.Status, 0);
  EXPECT_TRUE(Result.Out.starts_with("Usage: quiltmark-render [-s SIZE] [-o PATTERN]"))
      << Result.Out;
  EXPECT_EQ(Result.Err, "");
  EXPECT_EQ(NamesIn(Folder / "work"), TNames{});
}

TEST(RenderCommand, UnwritableFileStopsWithTheWritersMessage) {
  TTestFolder Folder;
  const TRun Result = RunCommand(Folder, {"-s", "8", "-o", "missing/{value}.bmp", "5", "6"});
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Err, "quiltmark-render: Datei \"" + (Folder / "work/missing/5.bmp") +
                            "\" kann nicht erstellt werden. No such file or directory\n");
  EXPECT_EQ(NamesIn(Folder / "work"), TNames{});
}

TEST(RenderCommand, MessageStaysOneLineForANameWithALineBreak) {
  TTestFolder Folder;
  const TRun Result = RunCommand(Folder, {"-s", "8", "-o", "no\nfolder/{value}.bmp", "5"});
  EXPECT_EQ(Result.Status, 1);
  EXPECT_NE(Result.Err.find("/work/no?folder/5.bmp"), std::string::npos) << Result.Err;
  EXPECT_EQ(Result.Err.find('\n'), Result.Err.size() - 1) << Result.Err;
}

}  // namespace
