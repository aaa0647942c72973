// Runs the built quiltmark-serve on a loopback port and talks HTTP to it: every route and
// error, conditional and HEAD requests, the limits, the access log and the stop on a
// signal. Pictures are compared byte for byte with quiltmark-render's files.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "serve_test_support.h"

namespace quiltmark {

namespace {

namespace http = boost::beast::http;

// A file that cannot be opened reads as an empty string, so LogHolding can be called before the
// log exists. Reading as a stream also suits files under /proc, which do not tell their size.
std::string FileText(const std::string& Path) {
  std::stringstream Text;
  Text << std::ifstream(Path, std::ios::binary).rdbuf();
  return Text.str();
}

// The log's text once it holds Wanted: it is written within a second.
std::string LogHolding(const std::string& Path, std::string_view Wanted) {
  std::string Text = FileText(Path);
  // Up to 50 waits of 100 ms, 5 seconds in all. When Wanted never appears the last text is
  // returned all the same, so callers search it again themselves.
  for (int Tries = 0; Tries < 50 && Text.find(Wanted) == std::string::npos; ++Tries) {
    std::this_thread::sleep_for(100ms);
    Text = FileText(Path);
  }
  return Text;
}

// A field that the reply does not have gives an empty string; the check of Allow below counts on
// that.
std::string Header(const TReply& Reply, http::field Field) { return std::string(Reply[Field]); }

// One server process is shared by the tests of this suite. They must leave it running, and its log
// holds the lines of the other tests too. Tests that signal the server or need other options start
// one of their own.
class Service : public testing::Test {
protected:
  // The folder comes first, since the server is given a path inside it. The limit of 512 px is
  // what the cases with size=512 and size=513 are written for.
  static void SetUpTestSuite() {
    LogFolder = std::make_unique<TTestFolder>();
    Server = std::make_unique<TServeProcess>(std::vector<std::string>{
        "--max-size", "512", "--threads", "2", "--access-log", *LogFolder / "access.log"});
  }
  // The reverse of the order of making, so that the folder outlives the server that logs into it.
  static void TearDownTestSuite() {
    Server.reset();
    LogFolder.reset();
  }

  static std::unique_ptr<TTestFolder> LogFolder;
  static std::unique_ptr<TServeProcess> Server;
};

std::unique_ptr<TTestFolder> Service::LogFolder;
std::unique_ptr<TServeProcess> Service::Server;

}  // namespace

TEST_F(Service, PicturesAreTheBytesOfQuiltmarkRendersFiles) {
  // The SHA-256 digest of "abc": the /hash/ case below must give the same picture as
  // quiltmark-render does for the text itself.
  const std::string AbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  // Each target is paired with the arguments that should give the same file. "/-42.svg" names no
  // size and so compares the defaults of both programs, "/text/a.b.svg" has a dot inside the text,
  // "v=2" is a parameter to be ignored, and -2147483648 is the lowest 32-bit number. %C3%BC are
  // the two UTF-8 bytes of one letter.
  const struct {
    std::string Target;
    std::vector<std::string> RenderArguments;  // without -o
    std::string Extension;
    std::string Type;
  } Cases[] = {
      {"/42.png?size=64", {"-s", "64", "42"}, "png", "image/png"},
      {"/-42.svg", {"--", "-42"}, "svg", "image/svg+xml"},
      {"/0x1F.bmp?size=17", {"-s", "17", "0x1F"}, "bmp", "image/bmp"},
      {"/-2147483648.png?size=1", {"-s", "1", "-2147483648"}, "png", "image/png"},
      {"/text/J%C3%BCrgen%20M.png?size=40",
       {"-s", "40", "--text", "J\xc3\xbcrgen M"},
       "png",
       "image/png"},
      {"/text/a.b.svg?size=12&v=2", {"-s", "12", "--text", "a.b"}, "svg", "image/svg+xml"},
      {"/email/%20Jane.Doe@Example.com.png?size=30",
       {"-s", "30", "--email", " Jane.Doe@Example.com"},
       "png",
       "image/png"},
      {"/hash/" + AbcDigest + ".bmp?size=20", {"-s", "20", "--text", "abc"}, "bmp", "image/bmp"},
      {"/7.png?size=512", {"-s", "512", "7"}, "png", "image/png"},
      {"/42.webp?size=64", {"-s", "64", "42"}, "webp", "image/webp"},
      {"/text/alice.webp?size=1", {"-s", "1", "--text", "alice"}, "webp", "image/webp"},
      {"/-7.webp?size=256", {"-s", "256", "--", "-7"}, "webp", "image/webp"},
  };
  TTestFolder Folder;
  // One connection carries all the cases, so a picture sent with a wrong length would also spoil
  // the reply after it.
  THttpConnection Connection(Server->Port());
  int Index = 0;
  for (const auto& Case : Cases) {
    // Several cases share an extension; the number gives each its own file.
    const std::string File = Folder / ("picture" + std::to_string(Index++) + "." + Case.Extension);
    std::vector<std::string> Command = {QUILTMARK_RENDER, "-o", File};
    Command.insert(Command.end(), Case.RenderArguments.begin(), Case.RenderArguments.end());
    ASSERT_EQ(RunProgram(Command), 0) << Case.Target;

    const std::optional<TReply> Reply = Connection.Request("GET", Case.Target);
    ASSERT_TRUE(Reply) << Case.Target;
    EXPECT_EQ(Reply->result(), http::status::ok) << Case.Target;
    EXPECT_EQ(Header(*Reply, http::field::content_type), Case.Type) << Case.Target;
    // A plain comparison inside EXPECT_TRUE keeps the binary bodies out of the failure message,
    // which EXPECT_EQ would print.
    EXPECT_TRUE(Reply->body() == FileText(File))
        << Case.Target << " differs from quiltmark-render's file";
  }
}

TEST_F(Service, AnswersEveryRouteAndErrorOnOneConnection) {
  // 513 is one more than the suite's --max-size, and "%E2%8" breaks off in the middle of an
  // escape. BREW is no registered method, yet it gets the same 405 as DELETE.
  const struct {
    std::string Method, Target;
    http::status Status;
    std::string Type, Body;  // the body's beginning
  } Cases[] = {
      {"GET", "/", http::status::ok, "text/html; charset=utf-8", "<!doctype html>"},
      {"GET", "/healthz", http::status::ok, "text/plain; charset=utf-8", "ok\n"},
      {"GET", "/1.svg?size=8&utm_source=x", http::status::ok, "image/svg+xml", "<"},
      {"GET", "/nope/1.png", http::status::not_found, "text/plain; charset=utf-8", "not found\n"},
      {"GET", "/x1g.png", http::status::bad_request, "text/plain; charset=utf-8", "not a number"},
      {"GET", "/1.png?size=513", http::status::bad_request, "text/plain; charset=utf-8",
       "size must be a whole number from 1 to 512\n"},
      {"GET", "/1.jpg", http::status::bad_request, "text/plain; charset=utf-8",
       "unknown extension"},
      {"GET", "/text/%E2%8.png", http::status::bad_request, "text/plain; charset=utf-8",
       "bad percent-encoding"},
      {"GET", "/hash/xyz.png", http::status::bad_request, "text/plain; charset=utf-8",
       "a SHA-256 digest is 64"},
      {"DELETE", "/1.png", http::status::method_not_allowed, "text/plain; charset=utf-8",
       "method not allowed"},
      {"BREW", "/", http::status::method_not_allowed, "text/plain; charset=utf-8",
       "method not allowed"},
  };
  // The errors share the connection with the good requests: none of them may close it or leave
  // bytes behind that the next reply would begin with.
  THttpConnection Connection(Server->Port());
  for (const auto& Case : Cases) {
    const std::optional<TReply> Reply = Connection.Request(Case.Method, Case.Target);
    ASSERT_TRUE(Reply) << Case.Target;
    EXPECT_EQ(Reply->result(), Case.Status) << Case.Target;
    EXPECT_EQ(Header(*Reply, http::field::content_type), Case.Type) << Case.Target;
    EXPECT_TRUE(Reply->body().starts_with(Case.Body))
        << Case.Target << ": " << Reply->body().substr(0, 80);
    EXPECT_TRUE(Reply->keep_alive()) << Case.Target;
    EXPECT_FALSE(Header(*Reply, http::field::date).empty());
    // Allow belongs to the 405 replies; elsewhere it must be absent, which Header turns into "".
    EXPECT_EQ(Header(*Reply, http::field::allow),
              Case.Status == http::status::method_not_allowed ? "GET, HEAD" : "");
  }
}

TEST_F(Service, AnswersConditionalAndHeadRequestsWithoutBodies) {
  THttpConnection Connection(Server->Port());
  const std::optional<TReply> Full = Connection.Request("GET", "/text/etag.png?size=32");
  ASSERT_TRUE(Full);
  const std::string Tag = Header(*Full, http::field::etag);
  ASSERT_FALSE(Tag.empty());
  // 31536000 seconds are 365 days. With "immutable" a cache need not ask again in that time, so
  // the picture of a target has to stay the same.
  EXPECT_EQ(Header(*Full, http::field::cache_control), "public, max-age=31536000, immutable");

  for (const char* Method : {"GET", "HEAD"}) {
    // The matching tag is the second of the list, so comparing the whole field, or just its first
    // tag, would not find it.
    const std::optional<TReply> Unchanged = Connection.Request(
        Method, "/text/etag.png?size=32", "If-None-Match: \"x\", " + Tag + "\r\n");
    ASSERT_TRUE(Unchanged);
    EXPECT_EQ(Unchanged->result(), http::status::not_modified) << Method;
    EXPECT_EQ(Header(*Unchanged, http::field::etag), Tag);
    EXPECT_TRUE(Unchanged->body().empty());
  }
  // The same text one pixel larger: the tag of the 32 px picture must not match, or a client would
  // keep the wrong size.
  const std::optional<TReply> Other =
      Connection.Request("GET", "/text/etag.png?size=33", "If-None-Match: " + Tag + "\r\n");
  ASSERT_TRUE(Other);
  EXPECT_EQ(Other->result(), http::status::ok);

  const std::optional<TReply> Head = Connection.Request("HEAD", "/text/etag.png?size=32");
  ASSERT_TRUE(Head);
  EXPECT_EQ(Head->result(), http::status::ok);
  // HEAD must announce the length that GET sends, though no body follows.
  EXPECT_EQ(Header(*Head, http::field::content_length), std::to_string(Full->body().size()));
  EXPECT_EQ(Header(*Head, http::field::etag), Tag);
  // Had HEAD sent a body, it would be read here as the next response.
  const std::optional<TReply> After = Connection.Request("GET", "/healthz");
  ASSERT_TRUE(After);
  EXPECT_EQ(After->body(), "ok\n");
}

TEST_F(Service, AnswersPipelinedRequestsInTheirOrder) {
  THttpConnection Connection(Server->Port());
  // Four requests leave in one write. The third has a body of 3 bytes that must be skipped
  // although it is a GET: otherwise "abcGET" would be read as the method of the fourth.
  ASSERT_TRUE(
      Connection.Send("GET /1.svg HTTP/1.1\r\nHost: a\r\n\r\n"
                      "GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n"
                      "GET /2.svg?size=5 HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\nabc"
                      "GET /nope HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
  // Each initializer is finished before the next begins, so the four calls receive the replies in
  // the order written.
  const std::optional<TReply> First = Connection.Receive(), Second = Connection.Receive(),
                              Third = Connection.Receive(), Fourth = Connection.Receive();
  ASSERT_TRUE(First && Second && Third && Fourth);
  EXPECT_EQ(Header(*First, http::field::content_type), "image/svg+xml");
  EXPECT_EQ(Second->body(), "ok\n");
  // The width ties this reply to "/2.svg?size=5"; the content type alone could not tell it from
  // the first one.
  EXPECT_NE(Third->body().find("width=\"5\""), std::string::npos) << Third->body();
  EXPECT_EQ(Fourth->result(), http::status::not_found);
  EXPECT_FALSE(Fourth->keep_alive());
  // The last request asked for the close, so it must come after the fourth reply and not before.
  EXPECT_TRUE(Connection.ClosedWithin(5s));
}

TEST_F(Service, HttpOneZeroClosesUnlessKeptAlive) {
  THttpConnection Kept(Server->Port());
  ASSERT_TRUE(Kept.Send("GET /healthz HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
  std::optional<TReply> Reply = Kept.Receive();
  ASSERT_TRUE(Reply);
  // Beast writes the version as major times 10 plus minor, so HTTP/1.0 is 10.
  EXPECT_EQ(Reply->version(), 10u);
  EXPECT_TRUE(Reply->keep_alive());
  // That a connection stays open can be seen only by waiting a while; 200 ms keeps the test short.
  EXPECT_FALSE(Kept.ClosedWithin(200ms));

  // Without the keep-alive field an HTTP/1.0 connection ends after its one reply.
  THttpConnection Closed(Server->Port());
  ASSERT_TRUE(Closed.Send("GET /healthz HTTP/1.0\r\n\r\n"));
  Reply = Closed.Receive();
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), "ok\n");
  EXPECT_TRUE(Closed.ClosedWithin(5s));
}

TEST_F(Service, ReadsRequestsAsHttpOneOneFramesThem) {
  // Bytes are sent in a single write and Statuses are all the replies expected to it. Closed tells
  // whether the server must then close the connection or keep it.
  const struct {
    std::string Name, Bytes;
    std::vector<http::status> Statuses;  // the responses, in order
    bool Closed;
  } Cases[] = {
      {"empty lines before the request line",
       "\r\n\r\nGET /healthz HTTP/1.1\r\nHost: a\r\n\r\n\r\nGET /healthz HTTP/1.1\r\nHost: "
       "a\r\n\r\n",
       {http::status::ok, http::status::ok},
       false},
      // HTTP/1.0 has no chunked framing: what follows is not read as a request.
      {"chunked in HTTP/1.0",
       "GET /healthz HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n"
       "0\r\n\r\nGET /healthz HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
       {http::status::bad_request},
       true},
  };
  for (const auto& Case : Cases) {
    THttpConnection Connection(Server->Port());
    ASSERT_TRUE(Connection.Send(Case.Bytes)) << Case.Name;
    for (const http::status Status : Case.Statuses) {
      const std::optional<TReply> Reply = Connection.Receive();
      ASSERT_TRUE(Reply) << Case.Name;
      EXPECT_EQ(Reply->result(), Status) << Case.Name;
    }
    // One call serves both outcomes: an expected close gets up to 5 seconds to arrive, while one
    // that must not happen is watched for just 200 ms.
    EXPECT_EQ(Connection.ClosedWithin(Case.Closed ? 5s : 200ms), Case.Closed) << Case.Name;
  }
  // A client that waits for a 100 before its body gets it at once, then the answer.
  THttpConnection Waiting(Server->Port());
  ASSERT_TRUE(
      Waiting.Send("GET /healthz HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\n"
                   "Content-Length: 3\r\n\r\n"));
  // The body is still unsent here, so the 100 has to come from the header alone. A server that
  // waited for the 3 bytes first would run into the 2 seconds.
  const std::optional<TReply> Continue = Waiting.Receive(false, 2s);
  ASSERT_TRUE(Continue);
  EXPECT_EQ(Continue->result(), http::status::continue_);
  ASSERT_TRUE(Waiting.Send("abc"));
  const std::optional<TReply> Final = Waiting.Receive();
  ASSERT_TRUE(Final);
  EXPECT_EQ(Final->body(), "ok\n");
  // If-None-Match over two field lines is one list.
  THttpConnection Connection(Server->Port());
  const std::optional<TReply> Full = Connection.Request("GET", "/7.svg?size=20");
  ASSERT_TRUE(Full);
  const std::optional<TReply> Unchanged = Connection.Request(
      "GET", "/7.svg?size=20",
      "If-None-Match: \"x\"\r\nIf-None-Match: " + Header(*Full, http::field::etag) + "\r\n");
  ASSERT_TRUE(Unchanged);
  EXPECT_EQ(Unchanged->result(), http::status::not_modified);
}

TEST_F(Service, RefusesRequestsPastItsLimitsAndCloses) {
  const std::string Host = "Host: a\r\n";
  // "large body" announces 100000 bytes and sends 1000, so the refusal must rest on the announced
  // length and not wait for the rest. "large chunked body" announces none: its chunk size is
  // hexadecimal, 2000 being 8192 bytes, and the limit has to be noticed while reading.
  const struct {
    std::string Name, Request;
    http::status Status;
  } Cases[] = {
      {"longer line than the header may be",
       "GET /" + std::string(20000, '1') + ".png HTTP/1.1\r\n" + Host + "\r\n",
       http::status::uri_too_long},
      {"large headers",
       "GET /1.png HTTP/1.1\r\n" + Host + "X-Filler: " + std::string(20000, 'x') + "\r\n\r\n",
       http::status::request_header_fields_too_large},
      {"many headers",
       "GET /1.png HTTP/1.1\r\n" +
           [] {
             // 2000 short lines come to 20890 bytes: 7 for each line beside its number, and 10 +
             // 180 + 2700 + 4000 digits. That is about the size of the X-Filler case, spread over
             // many fields.
             std::string Lines;
             for (int I = 0; I < 2000; ++I)
               Lines += "X-" + std::to_string(I) + ": y\r\n";
             return Lines;
           }() +
           "\r\n",
       http::status::request_header_fields_too_large},
      {"large body",
       "GET /1.png HTTP/1.1\r\n" + Host + "Content-Length: 100000\r\n\r\n" + std::string(1000, 'b'),
       http::status::payload_too_large},
      {"large chunked body",
       "POST /1.png HTTP/1.1\r\n" + Host + "Transfer-Encoding: chunked\r\n\r\n2000\r\n" +
           std::string(0x2000, 'c') + "\r\n0\r\n\r\n",
       http::status::payload_too_large},
      {"no HTTP", "HELLO\r\n\r\n", http::status::bad_request},
      {"bad version", "GET / HTTP/2.5\r\n\r\n", http::status::bad_request},
      {"bad header", "GET / HTTP/1.1\r\nNo colon here\r\n\r\n", http::status::bad_request},
      {"bad length", "GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", http::status::bad_request},
      // What a proxy could take otherwise: the gzip body would be read as a request here.
      {"body to the close",
       "GET /1.png HTTP/1.1\r\n" + Host + "Transfer-Encoding: gzip\r\n\r\nGET /2.png HTTP/1.1\r\n" +
           Host + "\r\n",
       http::status::bad_request},
      {"no host", "GET /1.png HTTP/1.1\r\n\r\n", http::status::bad_request},
      {"two hosts", "GET /1.png HTTP/1.1\r\n" + Host + Host + "\r\n", http::status::bad_request},
      {"folded line", "GET /1.png HTTP/1.1\r\n" + Host + "X-Folded: a\r\n b\r\n\r\n",
       http::status::bad_request},
      {"folded line, tab", "GET /1.png HTTP/1.1\r\n" + Host + "X-Folded: a\r\n\tb\r\n\r\n",
       http::status::bad_request},
  };
  for (const auto& Case : Cases) {
    // A new connection for each case, since a refusal ends the one it came on.
    THttpConnection Connection(Server->Port());
    // The result is not checked: the server may refuse and close while the rest of a large request
    // is still being written, and the write may then fail. What counts is the reply.
    Connection.Send(Case.Request);
    const std::optional<TReply> Reply = Connection.Receive();
    ASSERT_TRUE(Reply) << Case.Name;
    EXPECT_EQ(Reply->result(), Case.Status) << Case.Name;
    EXPECT_EQ(Header(*Reply, http::field::content_type), "text/plain; charset=utf-8");
    // The reply must announce the close, so that the client does not send another request on this
    // connection.
    EXPECT_FALSE(Reply->keep_alive()) << Case.Name;
    EXPECT_TRUE(Connection.ClosedWithin(5s)) << Case.Name;
  }
  // A target too long that still fits in the header is read whole: the connection stays.
  THttpConnection After(Server->Port());
  std::optional<TReply> Reply = After.Request("GET", "/text/" + std::string(9000, 'a') + ".png");
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->result(), http::status::uri_too_long);
  // A second answer on the same connection shows that the refused request was read to its end.
  Reply = After.Request("GET", "/healthz");
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), "ok\n");
}

TEST_F(Service, LogsEachResponseInTheCommonLogFormat) {
  THttpConnection Connection(Server->Port());
  ASSERT_TRUE(Connection.Request("GET", "/12345.svg?size=10&log=yes"));
  // The quotes in the target are logged as \x22, so a target cannot end the quoted field of its
  // log line early. The 404 to a HEAD has no body, which the log shows as "-" in place of a size.
  ASSERT_TRUE(Connection.Request("HEAD", "/log/\"quoted\""));
  // Refused for its announced length. Its log line has "-" where the request line would stand,
  // which is why the search below is for "] - 413 ".
  ASSERT_TRUE(Connection.Send("GET /x HTTP/1.1\r\nContent-Length: 99999\r\n\r\n"));
  ASSERT_TRUE(Connection.Receive());
  ASSERT_TRUE(Connection.ClosedWithin(5s));
  // The limits' test logs a 413 too: this one's HEAD is what shows its lines are out.
  const std::string Log =
      LogHolding(*LogFolder / "access.log", "\"HEAD /log/\\x22quoted\\x22 HTTP/1.1\" 404 -\n");
  // The query is logged as part of the target, and the time is in UTC, with the offset +0000.
  EXPECT_TRUE(std::regex_search(
      Log,
      std::regex("\n?127\\.0\\.0\\.1 - - \\[[0-9]{2}/[A-Z][a-z]{2}/[0-9]{4}:[0-9:]{8} \\+0000\\] "
                 "\"GET /12345\\.svg\\?size=10&log=yes HTTP/1\\.1\" 200 [0-9]+\n")))
      << Log;
  EXPECT_NE(Log.find("\"HEAD /log/\\x22quoted\\x22 HTTP/1.1\" 404 -\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find("] - 413 "), std::string::npos) << Log;
}

TEST(ServiceLog, OpensTheLogAgainOnSighupAndSaysWhenLinesAreLost) {
  TTestFolder Folder;
  const std::string Path = Folder / "access.log";
  TServeProcess Server({"--access-log", Path});
  // The connection stays open across the change of files, so the line in the new file also shows
  // that a connection made earlier logs there.
  THttpConnection Connection(Server.Port());
  // The query marks the line of this request. The searches end in a space because " HTTP/1.1"
  // follows the target in the log.
  ASSERT_TRUE(Connection.Request("GET", "/healthz?before"));
  ASSERT_NE(LogHolding(Path, "/healthz?before ").find("/healthz?before "), std::string::npos);
  // Renames the file as a log rotation does. An open file keeps its identity, so the server goes
  // on writing to "access.log.1" until it opens the path again.
  ASSERT_EQ(std::rename(Path.c_str(), (Path + ".1").c_str()), 0);
  Server.Signal(SIGHUP);
  // The signal is handled at some later moment; without the pause the next line could still go to
  // the old file.
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(Connection.Request("GET", "/healthz?after"));
  EXPECT_NE(LogHolding(Path, "/healthz?after ").find("/healthz?after "), std::string::npos);
  EXPECT_EQ(FileText(Path + ".1").find("/healthz?after "), std::string::npos);
  // No exit status means that the process still runs. By default SIGHUP would have ended it.
  EXPECT_EQ(Server.WaitForExit(0ms), std::nullopt);

  // A server without a log has nothing to open again, but must survive the signal as well.
  TServeProcess Unlogged;
  Unlogged.Signal(SIGHUP);
  EXPECT_EQ(Unlogged.WaitForExit(500ms), std::nullopt) << Unlogged.Errors();

  // Writing to /dev/full fails as if the disk were full, while opening it succeeds, so the server
  // starts and loses its lines later.
  TServeProcess Full({"--access-log", "/dev/full"});
  THttpConnection ToFull(Full.Port());
  for (int I = 0; I < 3; ++I) {
    ASSERT_TRUE(ToFull.Request("GET", "/healthz"));
    // Three pauses make 1.8 seconds. The log is written at least once a second, so more than one
    // write fails.
    std::this_thread::sleep_for(600ms);
  }
  const std::string Lost = "quiltmark-serve: lines of the access log /dev/full are lost";
  const std::string Errors = Full.Errors();
  EXPECT_NE(Errors.find(Lost), std::string::npos) << Errors;
  // The first and the last occurrence are the same: the loss is reported once, not at every failed
  // write.
  EXPECT_EQ(Errors.find(Lost), Errors.rfind(Lost)) << Errors;
}

TEST(ServiceLog, ServesWhateverTheReaderOfAFifoLogDoes) {
  TTestFolder Folder;
  const std::string Path = Folder / "access.fifo";
  // An ordinary open of a FIFO for writing blocks until somebody reads it, and a non-blocking one
  // fails. Neither may keep the server from starting or answering.
  ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0);
  TServeProcess Server({"--access-log", Path});  // nobody reads it yet
  ASSERT_NE(Server.Port(), 0) << Server.Errors();
  THttpConnection Connection(Server.Port());
  ASSERT_TRUE(Connection.Request("GET", "/healthz"));
  // O_NONBLOCK lets this open return at once even if the server does not have the FIFO open at
  // that moment.
  const int Reader = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(Reader, 0);
  ASSERT_TRUE(Connection.Request("GET", "/healthz?read"));
  std::this_thread::sleep_for(1500ms);  // the log's thread writes at least once a second
  ::close(Reader);
  // Opening the log again finds no reader, and waits for none.
  Server.Signal(SIGHUP);
  // Time for the server to act on the signal, so that the request below meets it after its attempt
  // to open the log.
  std::this_thread::sleep_for(200ms);
  const std::optional<TReply> Reply = Connection.Request("GET", "/healthz?after");
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), "ok\n");
  EXPECT_NE(Server.Errors().find("is a FIFO that nobody reads"), std::string::npos)
      << Server.Errors();
}

// The sanitizers' shadow memory needs more address space than this test leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILTMARK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang tells of its sanitizers through __has_feature, GCC through the macros above. The call
// stands in an #if of its own, because a preprocessor that lacks __has_feature cannot parse it,
// even behind &&.
#define QUILTMARK_SANITIZED 1
#endif
#endif

// Starts the server normally, then limits its address space from outside to a little more than it
// already uses. The large picture must fail with a 500, and the process must go on to make a small
// one.
TEST(ServiceErrors, TellsTheCauseOfA500OnStandardErrorAndGoesOn) {
#ifdef QUILTMARK_SANITIZED
  GTEST_SKIP() << "not under a sanitizer that shadows memory";
#endif
  TServeProcess Server({"--threads", "1", "--max-size", "4096"});
  // Room for small pictures, none for a picture of 4096 x 4096 (64 MiB while it is made).
  std::istringstream Status(FileText("/proc/" + std::to_string(Server.Pid()) + "/status"));
  // The line reads like "VmSize:   12345 kB". Dropping its first 7 characters leaves the number,
  // stoull skips the spaces before it and stops at the unit, and the factor 1024 gives bytes.
  std::string Line;
  rlim_t Size = 0;
  while (std::getline(Status, Line))
    if (Line.starts_with("VmSize:"))
      Size = rlim_t(std::stoull(Line.substr(7))) * 1024;
  ASSERT_GT(Size, 0u);
  // The soft and the hard limit are both 48 MiB above the present size: less than the 64 MiB of
  // the large picture (4096 x 4096 pixels of 4 bytes), enough for one of 64 px.
  const rlimit Limit{Size + (rlim_t(48) << 20), Size + (rlim_t(48) << 20)};
  ASSERT_EQ(prlimit(Server.Pid(), RLIMIT_AS, &Limit, nullptr), 0);

  THttpConnection Connection(Server.Port());
  const std::optional<TReply> Failed = Connection.Request("GET", "/1.bmp?size=4096");
  ASSERT_TRUE(Failed);
  EXPECT_EQ(Failed->result(), http::status::internal_server_error);
  // Pictures may be cached for a year, but this failure may be gone at the next request, so no
  // cache may keep it.
  EXPECT_EQ(Header(*Failed, http::field::cache_control), "no-store");
  const std::optional<TReply> Small = Connection.Request("GET", "/1.png?size=64");
  ASSERT_TRUE(Small);
  EXPECT_EQ(Small->result(), http::status::ok);
  EXPECT_NE(Server.Errors().find("quiltmark-serve: a picture of 4096 px could not be made: "),
            std::string::npos)
      << Server.Errors();
}

TEST(ServiceStop, FinishesTheRequestsInHandAndExitsOnSigterm) {
  TServeProcess Server;
  // This connection has had its answer and waits for another request, unlike Busy below, which has
  // begun one.
  THttpConnection Idle(Server.Port());
  ASSERT_TRUE(Idle.Request("GET", "/healthz"));
  THttpConnection Busy(Server.Port());
  ASSERT_TRUE(Busy.Send("GET /text/stop.png?size=128 HTTP/1.1\r\nHost: a\r\n"));  // half a request
  // Gives the server time to read the half request. Otherwise the signal could find Busy without
  // one begun, just like Idle.
  std::this_thread::sleep_for(100ms);

  Server.Signal(SIGTERM);
  // The idle connection is closed, the half request still answered, then closed too.
  EXPECT_TRUE(Idle.ClosedWithin(3s));
  // The empty line completes the header that was begun before the signal.
  ASSERT_TRUE(Busy.Send("\r\n"));
  const std::optional<TReply> Reply = Busy.Receive();
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->result(), http::status::ok);
  EXPECT_EQ(Header(*Reply, http::field::content_type), "image/png");
  // The server is stopping, so the reply must tell the client not to expect another on this
  // connection.
  EXPECT_FALSE(Reply->keep_alive());
  EXPECT_TRUE(Busy.ClosedWithin(3s));
  EXPECT_EQ(Server.WaitForExit(5s), std::optional<int>(0)) << Server.Errors();
}

TEST(ServiceStop, AnswersTheConnectionsStillQueuedOnSigterm) {
  TServeProcess Server({"--max-connections", "1"});
  THttpConnection Busy(Server.Port());  // in the middle of a request: the one slot taken
  ASSERT_TRUE(Busy.Send("GET /healthz HTTP/1.1\r\nHost: a\r\n"));
  std::vector<std::unique_ptr<THttpConnection>> Queued;
  for (int I = 0; I < 20; ++I) {
    // The system completes connections and takes their first bytes while they wait in the
    // listening socket's queue, so connecting and sending succeed although the server has not
    // accepted them.
    Queued.push_back(std::make_unique<THttpConnection>(Server.Port()));
    ASSERT_TRUE(
        Queued.back()->Send("GET /" + std::to_string(I) + ".svg HTTP/1.1\r\nHost: a\r\n\r\n"));
  }
  std::this_thread::sleep_for(200ms);
  // With no time to wait this looks at what is there already: a reply would mean that the server
  // went past its one connection.
  EXPECT_FALSE(Queued.front()->Receive(false, 0ms));  // not yet accepted
  Server.Signal(SIGTERM);
  // The signal reaches the service's threads a moment later (longer under a sanitizer);
  // until then a connection let in may still be kept alive.
  std::this_thread::sleep_for(200ms);
  // Completing the request lets Busy end and frees the only slot, through which the queued
  // connections then pass.
  ASSERT_TRUE(Busy.Send("\r\n"));
  EXPECT_TRUE(Busy.Receive());
  int Index = 0;
  for (const auto& Connection : Queued) {
    const std::optional<TReply> Reply = Connection->Receive();
    ASSERT_TRUE(Reply) << "connection " << Index << (Connection->WasReset() ? " was reset" : "");
    EXPECT_EQ(Reply->result(), http::status::ok);
    EXPECT_FALSE(Reply->keep_alive());
    EXPECT_TRUE(Connection->ClosedWithin(3s));
    // Closing a socket that has unread input resets the connection, and the client may then lose a
    // reply already sent. A queued connection must end with an ordinary close.
    EXPECT_FALSE(Connection->WasReset()) << "connection " << Index;
    ++Index;
  }
  EXPECT_EQ(Server.WaitForExit(5s), std::optional<int>(0)) << Server.Errors();
}

// With no connection open there is nothing to finish, so 2 seconds are ample.
TEST(ServiceStop, AnIdleServiceExitsAtOnceOnSigint) {
  TServeProcess Server;
  Server.Signal(SIGINT);
  EXPECT_EQ(Server.WaitForExit(2s), std::optional<int>(0)) << Server.Errors();
}

TEST(ServiceStop, GivesUpOnAStalledRequestAfterAFewSeconds) {
  // A read timeout of 60 seconds cannot end the stalled request within the 8 seconds allowed
  // below, so the exit must come from a limit that belongs to the stop itself.
  TServeProcess Server({"--read-timeout", "60"});
  THttpConnection Stalled(Server.Port());
  ASSERT_TRUE(Stalled.Send("GET / HTTP/1.1\r\n"));
  // Lets the server read the request line, so that the signal finds a request begun.
  std::this_thread::sleep_for(100ms);
  Server.Signal(SIGTERM);
  EXPECT_EQ(Server.WaitForExit(8s), std::optional<int>(0)) << Server.Errors();
}

TEST(RenderThreads, AnswerHealthChecksNotModifiedSmallPicturesAndErrorsWhileEveryOneIsBusy) {
  // One thread of each kind makes any waiting visible. The memory must not be what holds the
  // pictures up: one of 2048 x 2048 takes 16 MiB at 4 bytes a pixel, 20 of them 320 of the 512
  // MiB.
  TServeProcess Server(
      {"--threads", "1", "--render-threads", "1", "--max-size", "2048", "--picture-memory", "512"});
  // Connected and used before the large requests, so that its tag is known and the quick requests
  // need no new connection.
  THttpConnection Quick(Server.Port());
  const std::optional<TReply> Small = Quick.Request("GET", "/5.png?size=8");
  ASSERT_TRUE(Small);
  const std::string Tag = Header(*Small, http::field::etag);
  // Work for the only render thread: pictures of 2048 px, some tens of milliseconds each.
  const auto Start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<THttpConnection>> Large;
  for (int I = 0; I < 20; ++I) {
    Large.push_back(std::make_unique<THttpConnection>(Server.Port()));
    ASSERT_TRUE(Large.back()->Send("GET /text/large" + std::to_string(I) +
                                   ".png?size=2048 HTTP/1.1\r\nHost: a\r\n\r\n"));
  }
  // Time for the connection thread to read the large requests and hand them on, far less than
  // making all of them takes.
  std::this_thread::sleep_for(20ms);
  const std::optional<TReply> Health = Quick.Request("GET", "/healthz");
  const std::optional<TReply> Cached =
      Quick.Request("GET", "/5.png?size=8", "If-None-Match: " + Tag + "\r\n");
  const std::optional<TReply> Missing = Quick.Request("GET", "/nope");
  // 4096 is over this server's limit of 2048, so it is refused without making a picture. The 128
  // px of the next request is the largest side that the connection threads make themselves.
  const std::optional<TReply> Wrong = Quick.Request("GET", "/5.png?size=4096");
  // The connection's thread makes small pictures itself.
  const std::optional<TReply> SmallPng = Quick.Request("GET", "/6.png?size=128");
  const std::optional<TReply> SmallSvg = Quick.Request("GET", "/6.svg?size=64");
  const auto Answered = std::chrono::steady_clock::now();
  // The last large picture asked for must still be outstanding. If it were there, the quick
  // answers would have proved nothing.
  EXPECT_FALSE(Large.back()->Receive(false, 0ms)) << "the pictures were made first";
  ASSERT_TRUE(Health && Cached && Missing && Wrong && SmallPng && SmallSvg);
  EXPECT_EQ(Health->body(), "ok\n");
  EXPECT_EQ(Cached->result(), http::status::not_modified);
  EXPECT_EQ(Missing->result(), http::status::not_found);
  EXPECT_EQ(Wrong->result(), http::status::bad_request);
  EXPECT_EQ(SmallPng->result(), http::status::ok);
  // A PNG file begins with the byte 0x89 and then the letters "PNG", hence the offset of 1.
  EXPECT_EQ(SmallPng->body().substr(1, 3), "PNG");
  EXPECT_EQ(SmallSvg->result(), http::status::ok);
  for (const auto& Connection : Large) {
    // The pictures are made one after another, so the last waits for all the others; 60 seconds
    // leave room for a slow machine.
    const std::optional<TReply> Picture = Connection->Receive(false, 60s);
    ASSERT_TRUE(Picture);
    EXPECT_EQ(Picture->result(), http::status::ok);
  }
  const auto Made = std::chrono::steady_clock::now();
  // A share of the whole time, not a fixed number of milliseconds, so that slow machines pass too:
  // if the large pictures take 600 ms in all, the quick answers must be there within 300.
  EXPECT_LT(Answered - Start, (Made - Start) / 2)
      << "the quick answers waited for the large pictures";
}

TEST(RenderThreads, PicturesWaitForAThreadAndForRoomInsteadOfBeingRefused) {
  // Room for one large picture at a time; each waits its turn instead of being refused:
  // for a render thread, and with more render threads than room, for the memory.
  for (const char* RenderThreads : {"1", "4"}) {
    TServeProcess Server({"--render-threads", RenderThreads, "--picture-memory", "10"});
    // The connections are kept here so that all six requests are sent before the first reply is
    // read and have to compete.
    std::vector<std::unique_ptr<THttpConnection>> Clients;
    for (int I = 0; I < 6; ++I) {
      Clients.push_back(std::make_unique<THttpConnection>(Server.Port()));
      ASSERT_TRUE(Clients.back()->Send("GET /text/wait" + std::to_string(I) +
                                       ".png?size=1024 HTTP/1.1\r\nHost: a\r\n\r\n"));
    }
    for (const auto& Client : Clients) {
      const std::optional<TReply> Picture = Client->Receive(false, 60s);
      ASSERT_TRUE(Picture);
      // A picture refused for want of room would be a 503 here instead of a 200.
      EXPECT_EQ(Picture->result(), http::status::ok) << RenderThreads << " render threads";
    }
  }
}

TEST(ServiceStart, ServesWithTheThreadsTheSystemGivesOrSaysWhyNot) {
  // As root the limited server has to run as another user, and that user must be able to reach the
  // program; where a folder above it is closed the test cannot be done.
  if (::geteuid() == 0 && !AnybodyCanRun(QUILTMARK_SERVE))
    GTEST_SKIP() << "another user cannot reach " << QUILTMARK_SERVE
                 << " (a folder above it is closed)";
  // At most three threads: the first and two more.
  TServeProcess Limited({"--threads", "4", "--render-threads", "4"}, 3);
  // Too few threads do not keep the service from starting. Of the three it may have, one serves
  // connections and the others make pictures, and it reports the shortfall.
  ASSERT_NE(Limited.Port(), 0) << Limited.Errors();
  // Two render threads, or one where a sanitizer's own thread takes the other's place.
  EXPECT_NE(Limited.Errors().find("the system gave 1 of 4 connection threads and "),
            std::string::npos)
      << Limited.Errors();
  EXPECT_NE(Limited.Errors().find(" of 4 render threads"), std::string::npos) << Limited.Errors();
  THttpConnection Connection(Limited.Port());
  // At 32 px this shows that the one connection thread works, without needing a render thread.
  const std::optional<TReply> Reply = Connection.Request("GET", "/77.png?size=32");
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->result(), http::status::ok);
  Limited.Signal(SIGTERM);
  EXPECT_EQ(Limited.WaitForExit(5s), std::optional<int>(0)) << Limited.Errors();

  // Not even one render thread: one line, and a failure to start.
  TServeProcess Alone({"--threads", "4", "--render-threads", "4"}, 1);
  EXPECT_EQ(Alone.WaitForExit(5s), std::optional<int>(1)) << Alone.Errors();
  // The whole output is compared, so nothing else may be printed. The reason is the system's text
  // for EAGAIN, the error for a thread over the limit.
  EXPECT_EQ(Alone.Errors(),
            "quiltmark-serve: cannot start a render thread: Resource "
            "temporarily unavailable\n");
}

TEST(ServiceStart, StartsAThreadOfEachKindPerCoreItMayUse) {
  // The program inherits this thread's affinity: one core of those the machine has.
  cpu_set_t Before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof Before, &Before), 0);
  // Looks for the first core that this process may use, since core 0 can be outside its set, as in
  // a container. The search ends because a running thread has at least one.
  int Core = 0;
  while (!CPU_ISSET(Core, &Before))
    ++Core;
  cpu_set_t One;
  CPU_ZERO(&One);
  CPU_SET(Core, &One);
  ASSERT_EQ(::sched_setaffinity(0, sizeof One, &One), 0);
  TServeProcess Pinned;
  // Put back as soon as the server is started and before any further check, so that a failure does
  // not leave the later tests on one core. The server keeps the affinity it started with.
  ASSERT_EQ(::sched_setaffinity(0, sizeof Before, &Before), 0);
  THttpConnection Connection(Pinned.Port());
  ASSERT_TRUE(Connection.Request("GET", "/healthz"));
  // No thread options were given, so both counts come from the single core the server may use.
  EXPECT_NE(Pinned.Errors().find(" with 1 connection and 1 render thread\n"), std::string::npos)
      << Pinned.Errors();
}

TEST(ServiceStart, ReportsAnAddressInUseAndUsageErrors) {
  TServeProcess First;
  TTestFolder Folder;
  // First holds the port for as long as the test runs, so this second server cannot serve there
  // and must exit with 1.
  EXPECT_EQ(RunProgram({QUILTMARK_SERVE, "--listen", "127.0.0.1:" + std::to_string(First.Port())}),
            1);
  // Usage errors exit with 2, to be told from failures to start: below, a log in a folder that
  // does not exist gives 1. Help and version end with 0 and serve nothing, or RunProgram would not
  // come back.
  EXPECT_EQ(RunProgram({QUILTMARK_SERVE, "--threads", "0"}), 2);
  EXPECT_EQ(RunProgram({QUILTMARK_SERVE, "--access-log", Folder / "no/such/folder.log"}), 1);
  EXPECT_EQ(RunProgram({QUILTMARK_SERVE, "-h"}), 0);
  EXPECT_EQ(RunProgram({QUILTMARK_SERVE, "--version"}), 0);
}

}  // namespace quiltmark
