/*
 * Gives tests a real server process and a blocking socket client. Spawn forks and executes a
 * program; the TServeProcess constructor polls its captured standard error until the line with the
 * port appears, and a test connects THttpConnection to that port. WaitForExit, Signal and the
 * destructor share FPid, which becomes -1 once WaitForExit has reaped the child. On the client
 * side, Receive parses out of FPending and goes back to the socket only when those bytes do not
 * complete a response.
 */
#include "serve_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/beast/http/parser.hpp>
#include <cerrno>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace quiltmark {

namespace http = boost::beast::http;

namespace {

using TClock = std::chrono::steady_clock;

// Without root's privileges, as a user that nothing else runs as.
void BecomeAUserWithThreads(int MaxThreads) {
  const rlimit Limit{rlim_t(MaxThreads), rlim_t(MaxThreads)};
  ::setrlimit(RLIMIT_NPROC, &Limit);
  // The groups change first, because setuid gives up the right to change them. Process 12345 takes
  // the id 62345 (60000 + 12345 % 5000).
  if (::geteuid() == 0) {
    const gid_t Id = 60000 + ::getpid() % 5000;
    if (::setgroups(0, nullptr) != 0 || ::setgid(Id) != 0 || ::setuid(Id) != 0)
      ::_exit(126);
  }
  // The leak check at exit starts a thread of its own.
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
}

int Spawn(const std::vector<std::string>& Arguments, const std::string& ErrorFile,
          int MaxThreads = 0) {
  // Filled before the fork, so the child need not allocate for it. The pointers borrow from
  // Arguments, which must hold at least the program's path.
  std::vector<char*> Argv;
  for (const std::string& Argument : Arguments)
    Argv.push_back(const_cast<char*>(Argument.c_str()));
  Argv.push_back(nullptr);
  const pid_t Child = ::fork();
  if (Child == 0) {
    const int Null = ::open("/dev/null", O_RDWR);
    ::dup2(Null, 0);
    ::dup2(Null, 1);
    // Opened before the user changes, while the parent's rights to the folder still hold.
    if (!ErrorFile.empty()) {
      const int Errors = ::open(ErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(Errors, 2);
    }
    if (MaxThreads > 0)
      BecomeAUserWithThreads(MaxThreads);
    ::execv(Argv[0], Argv.data());
    ::_exit(127);
  }
  return Child;
}

// A file that the child has not created yet reads as an empty string.
std::string FileText(const std::string& Path) {
  std::stringstream Text;
  Text << std::ifstream(Path).rdbuf();
  return Text.str();
}

// Waits for the socket to be readable; false at the deadline.
bool Readable(int Socket, TClock::time_point Deadline) {
  // The cast truncates, so less than a millisecond left already counts as the deadline.
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now());
  if (Left.count() <= 0)
    return false;
  pollfd Poll{Socket, POLLIN, 0};
  return ::poll(&Poll, 1, int(Left.count())) > 0;
}

}  // namespace

TServeProcess::TServeProcess(const std::vector<std::string>& Arguments)
    : TServeProcess(Arguments, 0) {}

TServeProcess::TServeProcess(const std::vector<std::string>& Arguments, int MaxThreads) {
  std::vector<std::string> Command = {QUILTMARK_SERVE, "--listen", "127.0.0.1:0"};
  Command.insert(Command.end(), Arguments.begin(), Arguments.end());
  FPid = Spawn(Command, FFolder / "stderr.txt", MaxThreads);
  // The slash after the digits shows that the port was written whole: a read that catches only
  // ":431" of ":43125/" does not match yet.
  const std::regex Serving("serving on http://127\\.0\\.0\\.1:([0-9]+)/");
  const auto Deadline = TClock::now() + 20s;
  while (TClock::now() < Deadline) {
    std::smatch Match;
    const std::string Text = Errors();
    if (std::regex_search(Text, Match, Serving)) {
      FPort = std::uint16_t(std::stoi(Match[1]));
      return;
    }
    // Status 0 counts as an exit too, since the optional then holds a value.
    if (WaitForExit(0ms)) {
      if (MaxThreads > 0)
        return;
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "quiltmark-serve did not start: " << Errors();
}

TServeProcess::~TServeProcess() {
  if (FPid > 0) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
}

void TServeProcess::Signal(int Number) const {
  if (FPid > 0)
    ::kill(FPid, Number);
}

std::optional<int> TServeProcess::WaitForExit(std::chrono::milliseconds Timeout) {
  const auto Deadline = TClock::now() + Timeout;
  while (FPid > 0) {
    int Status;
    if (::waitpid(FPid, &Status, WNOHANG) == FPid) {
      // The system may give a reaped pid to another process; -1 keeps Signal and the destructor
      // off it, and later calls return the stored status.
      FPid = -1;
      // Death by SIGKILL (9) gives 137.
      FExitStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
      break;
    }
    if (TClock::now() > Deadline)
      return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  return FExitStatus;
}

std::string TServeProcess::Errors() const { return FileText(FFolder / "stderr.txt"); }

int RunProgram(const std::vector<std::string>& Arguments) {
  const int Child = Spawn(Arguments, "");
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

THttpConnection::THttpConnection(std::uint16_t Port) {
  FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(Port);
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0)
    ADD_FAILURE() << "cannot connect to port " << Port << ": " << std::strerror(errno);
}

THttpConnection::~THttpConnection() { ::close(FSocket); }

bool THttpConnection::Send(std::string_view Bytes) {
  while (!Bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the test
    // program.
    const ssize_t Sent = ::send(FSocket, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
    if (Sent <= 0)
      return false;
    Bytes.remove_prefix(std::size_t(Sent));
  }
  return true;
}

std::optional<TReply> THttpConnection::Receive(bool ForHead, std::chrono::milliseconds Timeout) {
  http::response_parser<http::string_body> Parser;
  Parser.eager(true);
  // A HEAD response may announce a Content-Length that no body follows; the parser would wait for
  // it.
  Parser.skip(ForHead);
  Parser.body_limit(64 << 20);
  const auto Deadline = TClock::now() + Timeout;
  for (;;) {
    boost::beast::error_code Error;
    if (!FPending.empty()) {
      const std::size_t Used = Parser.put(boost::asio::buffer(FPending), Error);
      // Bytes behind a complete response stay for the next Receive. Those of an incomplete one go
      // with the parser when this call gives up.
      FPending.erase(0, Used);
      if (Parser.is_done())
        return Parser.release();
      if (Error && Error != http::error::need_more) {
        ADD_FAILURE() << "unreadable response: " << Error.message();
        return std::nullopt;
      }
      if (Used > 0)
        continue;
    }
    if (!Readable(FSocket, Deadline))
      return std::nullopt;
    char Buffer[65536];
    const ssize_t Received = ::recv(FSocket, Buffer, sizeof Buffer, 0);
    if (Received <= 0) {
      FReset = FReset || (Received < 0 && errno == ECONNRESET);
      // A body without a stated length ends where the connection does, so the end of the stream
      // can complete the response; one cut short gives nothing.
      if (Parser.got_some()) {
        Parser.put_eof(Error);
        if (!Error && Parser.is_done())
          return Parser.release();
      }
      return std::nullopt;
    }
    FPending.append(Buffer, std::size_t(Received));
  }
}

std::optional<TReply> THttpConnection::Request(std::string_view Method, std::string_view Target,
                                               std::string_view ExtraHeaders) {
  std::string Text(Method);
  Text.append(" ").append(Target).append(" HTTP/1.1\r\nHost: quiltmark.test\r\n");
  // Each extra header line must bring its own CRLF, as in "Accept: text/html\r\n"; the one added
  // here is the empty line that ends the header.
  Text.append(ExtraHeaders).append("\r\n");
  if (!Send(Text))
    return std::nullopt;
  return Receive(Method == "HEAD");
}

bool THttpConnection::ClosedWithin(std::chrono::milliseconds Timeout) {
  const auto Deadline = TClock::now() + Timeout;
  for (;;) {
    if (!Readable(FSocket, Deadline))
      return false;
    char Buffer[65536];
    const ssize_t Received = ::recv(FSocket, Buffer, sizeof Buffer, 0);
    // A reset counts as closed as well, and FReset tells the two apart.
    if (Received <= 0) {
      FReset = FReset || (Received < 0 && errno == ECONNRESET);
      return true;
    }
  }
}

}  // namespace quiltmark
