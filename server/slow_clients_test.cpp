// Clients that are slow, silent or too many against the real quiltmark-serve: none of
// them may keep others from being served, and each is let go after its timeout.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "serve_test_support.h"

namespace quiltmark {

namespace {

using TClock = std::chrono::steady_clock;

// A picture fetched on a new connection, and how long that took from the connect on.
std::chrono::milliseconds TimeToServe(std::uint16_t Port) {
  const auto Start = TClock::now();
  THttpConnection Connection(Port);
  const std::optional<TReply> Reply = Connection.Request("GET", "/text/normal.png?size=64");
  EXPECT_TRUE(Reply && Reply->result() == boost::beast::http::status::ok);
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Start);
}

// A client with a small receive buffer that asks for a picture and reads none of it.
class TNonReader {
public:
  TNonReader(std::uint16_t Port, const std::string& Target) {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    const int Buffer = 4096;
    ::setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &Buffer, sizeof Buffer);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(Port);
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    const std::string Request = "GET " + Target + " HTTP/1.1\r\nHost: a\r\n\r\n";
    EXPECT_EQ(::send(FSocket, Request.data(), Request.size(), 0), ssize_t(Request.size()));
  }
  ~TNonReader() { ::close(FSocket); }
  TNonReader(const TNonReader&) = delete;
  TNonReader& operator=(const TNonReader&) = delete;

  // Whether the response has begun to come (its picture is made) within Timeout.
  bool Answered(std::chrono::milliseconds Timeout) const {
    pollfd Wanted{FSocket, POLLIN, 0};
    return ::poll(&Wanted, 1, int(Timeout.count())) == 1;
  }

private:
  int FSocket = -1;
};

}  // namespace

TEST(SlowClients, ALargePictureThatAClientDoesNotTakeLeavesSmallOnesTheirShare) {
  TServeProcess Server({"--max-size", "4096", "--threads", "2", "--render-threads", "2"});
  // Its making takes past the budget, its file all of it, until the read timeout.
  const TNonReader Hoarder(Server.Port(), "/7.bmp?size=4096");
  ASSERT_TRUE(Hoarder.Answered(20s));
  THttpConnection Other(Server.Port());
  for (const char* Target : {"/1.png?size=32", "/2.svg?size=32", "/3.bmp?size=16"}) {
    const std::optional<TReply> Reply = Other.Request("GET", Target);
    ASSERT_TRUE(Reply) << Target;
    EXPECT_EQ(Reply->result(), boost::beast::http::status::ok) << Target;
  }
}

TEST(SlowClients, ASlowLorisKeepsNobodyElseWaiting) {
  TServeProcess Server({"--threads", "2"});
  constexpr int Slow = 200;
  std::vector<std::unique_ptr<THttpConnection>> Lorises;
  for (int I = 0; I < Slow; ++I)
    Lorises.push_back(std::make_unique<THttpConnection>(Server.Port()));
  const std::string Request = "GET /1.png HTTP/1.1\r\nHost: a\r\nX-Slow: " + std::string(64, 's');
  std::chrono::milliseconds Slowest{0};
  // Every connection sends its request's next byte every second; between those rounds a
  // normal client asks for a picture five times.
  for (std::size_t Byte = 0; Byte < 4; ++Byte) {
    for (auto& Loris : Lorises)
      EXPECT_TRUE(Loris->Send(Request.substr(Byte, 1)));
    for (int I = 0; I < 5; ++I) {
      Slowest = std::max(Slowest, TimeToServe(Server.Port()));
      std::this_thread::sleep_for(200ms);
    }
  }
  // A thread held by a loris would keep the request waiting for its next byte, up to a second;
  // the bound leaves room for a sanitizer's build on a busy machine, far short of that.
  EXPECT_LT(Slowest.count(), 500) << "the slowest of the normal requests took " << Slowest.count()
                                  << " ms";
}

TEST(SlowClients, SilentAndSlowConnectionsAreClosedAfterTheirTimeouts) {
  TServeProcess Server({"--idle-timeout", "1", "--read-timeout", "2"});
  const auto Start = TClock::now();
  THttpConnection Silent(Server.Port());
  THttpConnection Dripping(Server.Port());
  THttpConnection Kept(Server.Port());
  ASSERT_TRUE(Kept.Request("GET", "/healthz"));
  // A request that never ends, a byte every 300 ms, is cut off by the read timeout.
  std::thread Drip([&] {
    const std::string Request = "GET /1.png HTTP/1.1\r\nX-Drip: " + std::string(100, 'd');
    for (char C : Request) {
      if (!Dripping.Send(std::string(1, C)))
        return;
      std::this_thread::sleep_for(300ms);
      if (TClock::now() - Start > 6s)
        return;
    }
  });
  EXPECT_TRUE(Silent.ClosedWithin(3s));
  EXPECT_GE(TClock::now() - Start, 900ms);
  EXPECT_TRUE(Kept.ClosedWithin(2s));  // idle after its request
  EXPECT_TRUE(Dripping.ClosedWithin(4s));
  EXPECT_LT(TClock::now() - Start, 5s);
  Drip.join();
  EXPECT_LT(TimeToServe(Server.Port()).count(), 1000);
}

TEST(SlowClients, ANewConnectionHasAShortTimeForItsFirstByte) {
  TServeProcess Server({"--first-byte-timeout", "1", "--idle-timeout", "30"});
  const auto Start = TClock::now();
  THttpConnection Silent(Server.Port());
  THttpConnection Answered(Server.Port());
  ASSERT_TRUE(Answered.Request("GET", "/healthz"));
  EXPECT_TRUE(Silent.ClosedWithin(3s));
  EXPECT_GE(TClock::now() - Start, 900ms);
  EXPECT_FALSE(Silent.WasReset());
  // One that has been answered waits the idle timeout.
  EXPECT_FALSE(Answered.ClosedWithin(1500ms));
  EXPECT_TRUE(Answered.Request("GET", "/healthz"));
}

TEST(SlowClients, ARequestCutOffByTheReadTimeoutIsAnswered408) {
  TServeProcess Server({"--read-timeout", "1"});
  THttpConnection Stalled(Server.Port());
  ASSERT_TRUE(Stalled.Send("GET /1.png HTTP/1.1\r\nHost: a\r\n"));
  const std::optional<TReply> Reply = Stalled.Receive(false, 5s);
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->result(), boost::beast::http::status::request_timeout);
  EXPECT_FALSE(Reply->keep_alive());
  EXPECT_TRUE(Stalled.ClosedWithin(3s));
}

TEST(SlowClients, AClientPastTheLimitTakesTheSlotOfTheConnectionIdleLongest) {
  TServeProcess Server({"--max-connections", "3"});
  std::vector<std::unique_ptr<THttpConnection>> Held;
  for (int I = 0; I < 3; ++I) {
    Held.push_back(std::make_unique<THttpConnection>(Server.Port()));
    ASSERT_TRUE(Held.back()->Request("GET", "/healthz"));
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(Held[0]->Request("GET", "/healthz"));  // now the second has waited longest
  std::this_thread::sleep_for(50ms);
  THttpConnection Newcomer(Server.Port());
  const std::optional<TReply> Reply = Newcomer.Request("GET", "/healthz");
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), "ok\n");
  EXPECT_TRUE(Held[1]->ClosedWithin(1s));
  EXPECT_TRUE(Held[0]->Request("GET", "/healthz"));
  EXPECT_TRUE(Held[2]->Request("GET", "/healthz"));
}

TEST(SlowClients, ConnectionsPastTheLimitWaitWhileEveryOneHasARequestInHand) {
  TServeProcess Server({"--max-connections", "3"});
  std::vector<std::unique_ptr<THttpConnection>> Held;
  for (int I = 0; I < 3; ++I) {
    Held.push_back(std::make_unique<THttpConnection>(Server.Port()));
    ASSERT_TRUE(Held.back()->Send("GET /healthz HTTP/1.1\r\nHost: a\r\n"));  // half a request
  }
  THttpConnection Waiting(Server.Port());  // taken by the system, not yet by the server
  ASSERT_TRUE(Waiting.Send("GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n"));
  EXPECT_FALSE(Waiting.Receive(false, 500ms));
  Held.front().reset();
  const std::optional<TReply> Reply = Waiting.Receive(false, 5s);
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->body(), "ok\n");
  for (std::size_t I = 1; I < Held.size(); ++I) {
    ASSERT_TRUE(Held[I]->Send("\r\n"));
    EXPECT_TRUE(Held[I]->Receive());
  }
}

}  // namespace quiltmark
