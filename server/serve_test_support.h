// Test helpers that talk to the real quiltmark-serve: the program started on a free
// loopback port, and a plain client connection that sends any bytes and reads responses
// with Beast's parser, never waiting longer than it is told.
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_folder.h"

namespace quiltmark {

using namespace std::chrono_literals;
using TReply = boost::beast::http::response<boost::beast::http::string_body>;

// quiltmark-serve --listen 127.0.0.1:0 with more arguments; it is killed with the object
// when it still runs.
class TServeProcess {
public:
  explicit TServeProcess(const std::vector<std::string>& Arguments = {});
  // Started as a user of its own that may have at most MaxThreads threads (root is not
  // held to such a limit); a program that exits at once is no failure here.
  TServeProcess(const std::vector<std::string>& Arguments, int MaxThreads);
  ~TServeProcess();
  TServeProcess(const TServeProcess&) = delete;
  TServeProcess& operator=(const TServeProcess&) = delete;

  std::uint16_t Port() const { return FPort; }
  int Pid() const { return FPid; }
  void Signal(int Number) const;
  // The exit status, or nothing when the process still runs after Timeout (or never ran).
  std::optional<int> WaitForExit(std::chrono::milliseconds Timeout);
  // What the program wrote to standard error so far.
  std::string Errors() const;

private:
  TTestFolder FFolder;
  int FPid = -1;
  std::optional<int> FExitStatus;
  std::uint16_t FPort = 0;
};

// The exit status of a program run to its end (Arguments[0] is its path).
int RunProgram(const std::vector<std::string>& Arguments);

class THttpConnection {
public:
  // Fails the test when nothing listens on the port.
  explicit THttpConnection(std::uint16_t Port);
  ~THttpConnection();
  THttpConnection(const THttpConnection&) = delete;
  THttpConnection& operator=(const THttpConnection&) = delete;

  // Sends all of the bytes; false when the server has closed the connection.
  bool Send(std::string_view Bytes);
  // The next response (the body skipped for a HEAD request's), or nothing when the
  // server closed the connection or did not answer whole within Timeout.
  std::optional<TReply> Receive(bool ForHead = false, std::chrono::milliseconds Timeout = 10s);
  // GET or another method with the Host header and the extra header lines given.
  std::optional<TReply> Request(std::string_view Method, std::string_view Target,
                                std::string_view ExtraHeaders = "");
  // Whether the server closes the connection within Timeout; what it sends is dropped.
  bool ClosedWithin(std::chrono::milliseconds Timeout);
  // Whether the server reset the connection rather than closing it.
  bool WasReset() const { return FReset; }

private:
  int FSocket = -1;
  bool FReset = false;
  std::string FPending;  // received, not yet parsed
};

}  // namespace quiltmark
