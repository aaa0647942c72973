#include "access_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_folder.h"

namespace quiltmark {

namespace {

// 2024-10-10 13:55:36 UTC
constexpr std::time_t Time = 1728568536;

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
  Entry.Target = "/a\"b\\c\r\n\x7f\xc3\xbc d";
  Entry.Status = 400;
  EXPECT_EQ(CommonLogLine(Entry),
            "127.0.0.1 - - [10/Oct/2024:13:55:36 +0000] "
            "\"GET /a\\x22b\\x5cc\\x0d\\x0a\\x7f\\xc3\\xbc d HTTP/1.1\" 400 -\n");
}

TEST(AccessLog, AppendsToTheFile) {
  TTestFolder Folder;
  const std::string Path = Folder / "access.log";
  { std::ofstream(Path) << "earlier line\n"; }
  TAccessEntry Entry;
  Entry.ClientAddress = "127.0.0.1";
  Entry.Time = Time;
  Entry.Status = 400;
  {
    TAccessLog Log(Path);
    Log.Write(Entry);
    Log.Write(Entry);
  }
  std::stringstream Text;
  Text << std::ifstream(Path).rdbuf();
  EXPECT_EQ(Text.str(), "earlier line\n" + CommonLogLine(Entry) + CommonLogLine(Entry));
  EXPECT_THROW(TAccessLog(Folder / "missing/access.log"), std::runtime_error);
}

}  // namespace quiltmark
