/*
 * Checks the formatted line on its own, then drives a real log against a plain file, a full
 * device, a file at its size limit and a FIFO. A log has a thread that may write its buffer at any
 * moment, so file text and messages are compared after Flush or after the log's destructor, which
 * joins that thread; one test polls instead. Expected file contents are built with CommonLogLine,
 * so its exact text is pinned separately with literals.
 */
#include "access_log.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "test_folder.h"

namespace quiltmark {

namespace {

// 2024-10-10 13:55:36 UTC
constexpr std::time_t Time = 1728568536;

// The entry's views point at string literals, so they outlive this function. With no body and a
// three-digit status each line is 72 bytes long, whatever the status.
TAccessEntry Entry(unsigned Status) {
  TAccessEntry Result;
  Result.ClientAddress = "127.0.0.1";
  Result.Time = Time;
  Result.Method = "GET";
  Result.Target = "/42.png";
  Result.Status = Status;
  return Result;
}

// A file that does not exist reads as empty text, which lets a test poll for one not yet written.
std::string FileText(const std::string& Path) {
  std::stringstream Text;
  Text << std::ifstream(Path, std::ios::binary).rdbuf();
  return Text.str();
}

std::string Repeated(const std::string& Text, int Times) {
  std::string Result;
  for (int I = 0; I < Times; ++I)
    Result += Text;
  return Result;
}

}  // namespace

TEST(CommonLogLine, WritesTheFieldsOfTheCommonLogFormat) {
  TAccessEntry Entry;
  Entry.ClientAddress = "127.0.0.1";
  Entry.Time = Time;
  Entry.Method = "GET";
  Entry.Target = "/42.png?size=64";
  Entry.Status = 200;
  Entry.BodyBytes = 1234;
  EXPECT_EQ(
      CommonLogLine(Entry),
      "127.0.0.1 - - [10/Oct/2024:13:55:36 +0000] \"GET /42.png?size=64 HTTP/1.1\" 200 1234\n");

  Entry.ClientAddress = "::1";
  Entry.Method = "HEAD";
  Entry.Version = 10;
  Entry.Status = 304;
  Entry.BodyBytes = 0;
  EXPECT_EQ(CommonLogLine(Entry),
            "::1 - - [10/Oct/2024:13:55:36 +0000] \"HEAD /42.png?size=64 HTTP/1.0\" 304 -\n");

  // An empty Method alone puts "-" in place of the request line.
  TAccessEntry Unread;
  Unread.ClientAddress = "10.0.0.1";
  Unread.Time = Time;
  Unread.Status = 431;
  Unread.BodyBytes = 27;
  EXPECT_EQ(CommonLogLine(Unread), "10.0.0.1 - - [10/Oct/2024:13:55:36 +0000] - 431 27\n");
}

TEST(CommonLogLine, EscapesWhatCouldBreakOrForgeALine) {
  TAccessEntry Entry;
  Entry.ClientAddress = "127.0.0.1";
  Entry.Time = Time;
  Entry.Method = "GET";
  // The space before d stays as it is, being printable; it also ends the hex escape in this
  // literal, which would otherwise take d as another digit.
  Entry.Target = "/a\"b\\c\r\n\x7f\xc3\xbc d";
  Entry.Status = 400;
  EXPECT_EQ(CommonLogLine(Entry),
            "127.0.0.1 - - [10/Oct/2024:13:55:36 +0000] "
            "\"GET /a\\x22b\\x5cc\\x0d\\x0a\\x7f\\xc3\\xbc d HTTP/1.1\" 400 -\n");
}

TEST(AccessLog, AppendsToTheFileAndOpensItAgainWhenMovedAside) {
  TTestFolder Folder;
  const std::string Path = Folder / "access.log";
  { std::ofstream(Path) << "earlier line\n"; }
  const std::string Line = CommonLogLine(Entry(400));
  std::ostringstream Messages;
  {
    TAccessLog Log(Path, Messages);
    Log.Write(Entry(400));
    Log.Write(Entry(400));
    Log.Flush();
    EXPECT_EQ(FileText(Path), "earlier line\n" + Line + Line);
    ASSERT_EQ(std::rename(Path.c_str(), (Path + ".1").c_str()), 0);
    Log.Write(Entry(404));
    // Reopen marks the buffer's length, so the 404 line before the mark goes through the
    // descriptor that still follows the renamed file, and the 200 line goes to the new one. This
    // holds whether the log's thread runs between the calls or only at the end.
    Log.Reopen();
    Log.Write(Entry(200));
  }
  EXPECT_EQ(FileText(Path + ".1"), "earlier line\n" + Line + Line + CommonLogLine(Entry(404)));
  EXPECT_EQ(FileText(Path), CommonLogLine(Entry(200)));
  EXPECT_EQ(Messages.str(), "");
  // O_CREAT makes no folders, so opening fails with something other than ENXIO and the constructor
  // throws before its thread starts.
  EXPECT_THROW(TAccessLog(Folder / "missing/access.log", Messages), std::runtime_error);
}

TEST(AccessLog, ALineReachesTheFileWithoutBeingFlushed) {
  TTestFolder Folder;
  std::ostringstream Messages;
  TAccessLog Log(Folder / "access.log", Messages);
  Log.Write(Entry(200));
  // Written within a second; the test waits longer only to be safe on a busy machine.
  for (int Tries = 0; Tries < 100 && FileText(Folder / "access.log").empty(); ++Tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(FileText(Folder / "access.log"), CommonLogLine(Entry(200)));
}

TEST(AccessLog, SaysOnceThatLinesAreLostOnAFullDevice) {
  std::ostringstream Messages;
  {
    // The device opens normally but each write fails with ENOSPC. The last, empty write on
    // destruction must not count as a recovery.
    TAccessLog Log("/dev/full", Messages);
    for (int I = 0; I < 3; ++I) {
      Log.Write(Entry(200));
      Log.Flush();
    }
  }
  EXPECT_EQ(Messages.str(),
            "quiltmark-serve: lines of the access log /dev/full are lost (No space left on "
            "device) until it can be written again\n");
}

// A file that reaches its size limit fails as a full disk does, after a write in part.
TEST(AccessLog, KeepsWholeLinesWhenTheFileCannotGrowAndSaysWhenItCanAgain) {
  TTestFolder Folder;
  const std::string Path = Folder / "access.log";
  const std::string Line = CommonLogLine(Entry(200));
  // Ten and a half lines: 756 bytes. The first flush writes 576; the second has room for 180, so
  // two lines stay, 36 bytes are cut off and six lines are lost. The single line after that is cut
  // off too, making seven.
  const std::size_t Limit = 10 * Line.size() + Line.size() / 2;
  rlimit Saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Saved), 0);
  // By default this signal ends the process; ignored, it lets write fail with EFBIG.
  const auto SavedHandler = std::signal(SIGXFSZ, SIG_IGN);
  std::ostringstream Messages;
  {
    TAccessLog Log(Path, Messages);
    rlimit Small = Saved;
    // Only the soft limit is lowered, so the test can raise it again without privileges.
    Small.rlim_cur = Limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
    for (int I = 0; I < 8; ++I)
      Log.Write(Entry(200));
    Log.Flush();
    for (int I = 0; I < 8; ++I)  // two fit, one is written in part
      Log.Write(Entry(200));
    Log.Flush();
    Log.Write(Entry(200));
    Log.Flush();
    EXPECT_EQ(FileText(Path), Repeated(Line, 10));
    EXPECT_EQ(Messages.str(), "quiltmark-serve: lines of the access log " + Path +
                                  " are lost (File too large) until it can be written again\n");

    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Saved), 0);
    Log.Write(Entry(404));
  }
  std::signal(SIGXFSZ, SavedHandler);
  EXPECT_EQ(FileText(Path), Repeated(Line, 10) + CommonLogLine(Entry(404)));
  EXPECT_EQ(Messages.str(), "quiltmark-serve: lines of the access log " + Path +
                                " are lost (File too large) until it can be written again\n"
                                "quiltmark-serve: the access log " +
                                Path + " is written again; 7 lines were lost\n");
}

// A FIFO's reader may come late or go: the log never waits for one, loses the lines while
// there is none, and says so.
TEST(AccessLog, NeverWaitsForTheReaderOfAFifo) {
  TTestFolder Folder;
  const std::string Path = Folder / "access.fifo";
  ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0);
  std::ostringstream Messages;
  {
    TAccessLog Log(Path, Messages);  // no reader yet
    EXPECT_NE(Messages.str().find("is a FIFO that nobody reads"), std::string::npos)
        << Messages.str();
    Log.Write(Entry(400));
    Log.Flush();
    const int Reader = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(Reader, 0);
    Log.Write(Entry(200));
    Log.Flush();
    char Bytes[4096];
    const ssize_t Read = ::read(Reader, Bytes, sizeof Bytes);
    EXPECT_EQ(std::string(Bytes, std::size_t(std::max<ssize_t>(Read, 0))),
              CommonLogLine(Entry(200)));
    EXPECT_NE(Messages.str().find("1 line was lost"), std::string::npos) << Messages.str();
    // Its reader gone, the path is opened again without waiting for another.
    ::close(Reader);
    // Called before the next line is written, so that nothing goes to the descriptor without a
    // reader, which would raise SIGPIPE.
    Log.Reopen();
    Log.Write(Entry(404));
    Log.Flush();
  }
}

}  // namespace quiltmark
