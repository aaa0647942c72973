#include "http_server.h"

#include <sys/resource.h>

// Boost 1.74's Asio uses std::exchange without including <utility> itself.
#include <utility>

#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quiltmark {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using beast::error_code;

constexpr std::uint32_t HeaderLimit = 16 * 1024;  // the request line and the headers
constexpr std::size_t TargetLimit = 8 * 1024;
constexpr std::uint64_t BodyLimit = 4 * 1024;
// The read buffer holds at most a header and what a client sent behind it.
constexpr std::size_t BufferLimit = 2 * HeaderLimit;
constexpr std::size_t FirstReadBytes = 4096;
// Response bodies being written at once, and the size of a body that never counts
// against them (so that small pictures, errors and the page always go out).
constexpr std::size_t ResponseBudget = std::size_t(256) << 20;
constexpr std::size_t SmallBody = 64 * 1024;
constexpr std::chrono::seconds StopGrace{5};
// After a response that ends the connection, what the client still sends is read and
// dropped for a moment, so that closing does not reset the connection before the client
// has read the response.
constexpr std::chrono::milliseconds LingerTime{500};
constexpr std::size_t LingerBytes = 64 * 1024;
// Descriptors beside those of the connections: the listener, the log, the signals.
constexpr int SpareDescriptors = 64;

// The Date header of this second, made once a second per thread.
std::string_view HttpDate() {
  thread_local std::time_t Made = -1;
  thread_local char Text[40];
  const std::time_t Now = std::time(nullptr);
  if (Now != Made) {
    std::tm Utc{};
    gmtime_r(&Now, &Utc);
    std::strftime(Text, sizeof Text, "%a, %d %b %Y %H:%M:%S GMT", &Utc);
    Made = Now;
  }
  return Text;
}

class TSession;
class TListener;
class TStopper;

// What the listener, the sessions and the signal handler share. It outlives the context,
// whose handlers may still hold sessions when it goes.
struct TServerState {
  TServerState(const TAvatarService& Service, const TServerSettings& Settings)
      : Service(Service), Settings(Settings) {}

  const TAvatarService& Service;
  const TServerSettings& Settings;
  net::io_context* Context = nullptr;
  // While the threads run: the listener, and the strand of the stop's timer and signals.
  std::shared_ptr<TListener> Listener;
  std::optional<net::strand<net::io_context::executor_type>> StopStrand;
  TStopper* Stopper = nullptr;
  std::atomic<bool> Running{false};

  std::atomic<bool> Stopping{false};
  std::atomic<std::size_t> ResponseBytes{0};

  // The open sessions, to close the idle ones on a stop.
  std::mutex Mutex;
  std::unordered_map<std::uint64_t, std::weak_ptr<TSession>> Sessions;
  std::uint64_t NextSessionId = 1;  // 0: a session not registered

  std::uint64_t Register(const std::shared_ptr<TSession>& Session) {
    const std::lock_guard Lock(Mutex);
    Sessions.emplace(NextSessionId, Session);
    return NextSessionId++;
  }
  std::size_t OpenSessions() {
    const std::lock_guard Lock(Mutex);
    return Sessions.size();
  }
  void SessionEnded(std::uint64_t Id);
};

// The end of the service on a signal; everything here runs on one strand.
class TStopper {
public:
  TStopper(TServerState& State, net::io_context& Context)
      : FState(State),
        FContext(Context),
        FDeadline(*State.StopStrand),
        FSignals(*State.StopStrand, SIGTERM, SIGINT),
        FHangUps(*State.StopStrand, SIGHUP) {}

  void WaitForSignals() {
    FSignals.async_wait([this](error_code Error, int) {
      if (Error)
        return;
      if (FState.Stopping) {  // a second signal: no more waiting
        FContext.stop();
        return;
      }
      WaitForSignals();  // before Begin, which may end the wait at once
      Begin();
    });
  }

  // SIGHUP, which logrotate sends once it has moved the log aside, opens the log again.
  void WaitForHangUps() {
    FHangUps.async_wait([this](error_code Error, int) {
      if (Error)
        return;
      if (FState.Settings.AccessLog != nullptr)
        FState.Settings.AccessLog->Reopen();
      WaitForHangUps();
    });
  }

  // Nothing is left but the timer and the signals: without them the threads return.
  void Finish() {
    FDeadline.cancel();
    error_code Ignored;
    FSignals.cancel(Ignored);
    FHangUps.cancel(Ignored);
  }

private:
  void Begin();

  TServerState& FState;
  net::io_context& FContext;
  net::steady_timer FDeadline;
  net::signal_set FSignals;
  net::signal_set FHangUps;
};

class TListener : public std::enable_shared_from_this<TListener> {
public:
  TListener(TServerState& State, const tcp::endpoint& Endpoint)
      : FState(State), FAcceptor(net::make_strand(*State.Context)) {
    FAcceptor.open(Endpoint.protocol());
    FAcceptor.set_option(net::socket_base::reuse_address(true));
    FAcceptor.bind(Endpoint);
    FAcceptor.listen(net::socket_base::max_listen_connections);
  }

  tcp::endpoint LocalEndpoint() const { return FAcceptor.local_endpoint(); }

  void Start() {
    net::dispatch(FAcceptor.get_executor(), [Self = shared_from_this()] { Self->Accept(); });
  }

  // After a session ended: accepts again if the limit had stopped it.
  void Resume() {
    net::post(FAcceptor.get_executor(), [Self = shared_from_this()] {
      if (Self->FPaused) {
        Self->FPaused = false;
        Self->Accept();
      }
    });
  }

  void Stop() {
    net::post(FAcceptor.get_executor(), [Self = shared_from_this()] {
      error_code Ignored;
      Self->FAcceptor.close(Ignored);
      Self->FRetry.reset();
    });
  }

private:
  void Accept() {
    if (FState.Stopping || !FAcceptor.is_open())
      return;
    if (FState.OpenSessions() >= std::size_t(FState.Settings.MaxConnections)) {
      FPaused = true;
      return;
    }
    FAcceptor.async_accept(net::make_strand(*FState.Context),
                           beast::bind_front_handler(&TListener::OnAccept, shared_from_this()));
  }

  void OnAccept(error_code Error, tcp::socket Socket);

  TServerState& FState;
  tcp::acceptor FAcceptor;
  bool FPaused = false;
  std::optional<net::steady_timer> FRetry;
};

class TSession : public std::enable_shared_from_this<TSession> {
public:
  TSession(TServerState& State, tcp::socket&& Socket)
      : FState(State), FStream(std::move(Socket)), FBuffer(BufferLimit) {
    error_code Error;
    FStream.socket().set_option(tcp::no_delay(true), Error);
    const tcp::endpoint Peer = FStream.socket().remote_endpoint(Error);
    if (!Error)
      FClient = Peer.address().to_string();
  }
  ~TSession() { FState.SessionEnded(FId); }
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  void Start(std::uint64_t Id) {
    FId = Id;
    net::dispatch(FStream.get_executor(),
                  beast::bind_front_handler(&TSession::WaitForRequest, shared_from_this()));
  }

  // On a stop: a connection that waits for a request is closed now, one in the middle of
  // a request after its response.
  void Stop() {
    net::post(FStream.get_executor(), [Self = shared_from_this()] {
      if (Self->FIdle)
        Self->FStream.cancel();
    });
  }

private:
  void WaitForRequest() {
    if (FState.Stopping)
      return Close();
    if (FBuffer.size() > 0)  // the next request has begun already
      return ReadRequest();
    FIdle = true;
    FStream.expires_after(FState.Settings.IdleTimeout);
    FStream.async_read_some(FBuffer.prepare(FirstReadBytes),
                            beast::bind_front_handler(&TSession::OnFirstBytes, shared_from_this()));
  }

  void OnFirstBytes(error_code Error, std::size_t Bytes) {
    FIdle = false;
    if (Error)  // the client left, went silent, or the server stops
      return Close();
    FBuffer.commit(Bytes);
    ReadRequest();
  }

  void ReadRequest() {
    FParser.emplace();
    FParser->header_limit(HeaderLimit);
    FParser->body_limit(BodyLimit);
    FStream.expires_after(FState.Settings.ReadTimeout);
    http::async_read(FStream, FBuffer, *FParser,
                     beast::bind_front_handler(&TSession::OnRead, shared_from_this()));
  }

  void OnRead(error_code Error, std::size_t) {
    if (Error)
      return RefuseRequest(Error);
    const auto& Request = FParser->get();
    if (Request.target().size() > TargetLimit) {
      FResponse = ErrorResponse(http::status::uri_too_long, "the request target is too long");
      FResponse.version(Request.version());
    } else {
      try {
        FResponse = FState.Service.Handle(Request);
      } catch (const std::exception&) {
        FResponse =
            ErrorResponse(http::status::internal_server_error, "the request could not be served");
        FResponse.version(Request.version());
      }
    }
    if (FState.Settings.AccessLog != nullptr) {
      FMethod = Request.method_string();
      FTarget = Request.target();
      FVersion = Request.version();
    }
    Write(Request.keep_alive() && !FState.Stopping);
  }

  // A request that could not be read whole: the client is told why when it sent
  // something wrong, and the connection ends either way.
  void RefuseRequest(error_code Error) {
    if (Error.category() != http::make_error_code(http::error::end_of_stream).category() ||
        Error == http::error::end_of_stream || Error == http::error::partial_message)
      return Close();  // gone, silent, or a socket failure: nobody to answer
    if (Error == http::error::header_limit || Error == http::error::buffer_overflow) {
      // The parser takes the request line from the buffer once the line is whole, and
      // the rest of the header only once all of it is there: a request line that was
      // neither taken nor ended in the buffer is too long by itself.
      const std::string_view Received(static_cast<const char*>(FBuffer.data().data()),
                                      FBuffer.size());
      if (FParser->get().target().empty() && Received.find("\r\n") == std::string_view::npos)
        FResponse = ErrorResponse(http::status::uri_too_long, "the request line is too long");
      else
        FResponse = ErrorResponse(http::status::request_header_fields_too_large,
                                  "the headers are too large");
    } else if (Error == http::error::body_limit) {
      FResponse = ErrorResponse(http::status::payload_too_large, "the request body is too large");
    } else {
      FResponse = ErrorResponse(http::status::bad_request, "malformed request");
    }
    FMethod = {};
    FTarget = {};
    FVersion = 11;
    Write(false);
  }

  void Write(bool KeepAlive) {
    FKeepAlive = KeepAlive;
    FBodyBytes = FResponse.body().size();
    if (FBodyBytes > SmallBody &&
        FState.ResponseBytes.fetch_add(FBodyBytes) + FBodyBytes > ResponseBudget) {
      FState.ResponseBytes -= FBodyBytes;
      const unsigned Version = FResponse.version();
      FResponse = ErrorResponse(http::status::service_unavailable, "busy: try again in a moment");
      FResponse.set(http::field::retry_after, "1");
      FResponse.version(Version);
      FBodyBytes = 0;
    } else if (FBodyBytes <= SmallBody) {
      FBodyBytes = 0;  // not counted
    }
    FResponse.keep_alive(FKeepAlive);
    FResponse.set(http::field::date, HttpDate());
    FStream.expires_after(FState.Settings.ReadTimeout);
    http::async_write(FStream, FResponse,
                      beast::bind_front_handler(&TSession::OnWrite, shared_from_this()));
  }

  void OnWrite(error_code Error, std::size_t) {
    FState.ResponseBytes -= FBodyBytes;
    if (FState.Settings.AccessLog != nullptr) {
      TAccessEntry Entry;
      Entry.ClientAddress = FClient;
      Entry.Time = std::time(nullptr);
      Entry.Method = FMethod;
      Entry.Target = FTarget;
      Entry.Version = FVersion;
      Entry.Status = FResponse.result_int();
      Entry.BodyBytes = FResponse.body().size();
      FState.Settings.AccessLog->Write(Entry);
    }
    FResponse = {};  // its body may be large: not kept while the connection waits
    if (Error)
      return Close();
    if (!FKeepAlive)
      return Linger();
    WaitForRequest();
  }

  // Ends the sending side and drops what the client still sends for a moment.
  void Linger() {
    error_code Ignored;
    FStream.socket().shutdown(tcp::socket::shutdown_send, Ignored);
    FBuffer.clear();
    FStream.expires_after(LingerTime);
    Drain(0);
  }

  void Drain(std::size_t Dropped) {
    FStream.async_read_some(
        FBuffer.prepare(FirstReadBytes),
        [Self = shared_from_this(), Dropped](error_code Error, std::size_t Bytes) {
          if (Error || Dropped + Bytes >= LingerBytes)
            return Self->Close();
          Self->Drain(Dropped + Bytes);
        });
  }

  void Close() {
    error_code Ignored;
    FStream.socket().shutdown(tcp::socket::shutdown_both, Ignored);
    FStream.socket().close(Ignored);
  }

  TServerState& FState;
  std::uint64_t FId = 0;
  beast::tcp_stream FStream;
  beast::flat_buffer FBuffer;
  std::optional<http::request_parser<http::string_body>> FParser;
  THttpResponse FResponse;
  bool FIdle = false;
  bool FKeepAlive = false;
  std::size_t FBodyBytes = 0;  // counted against the budget
  std::string FClient;
  // For the access log: the request's line, empty when it could not be read.
  std::string FMethod, FTarget;
  unsigned FVersion = 11;
};

void TListener::OnAccept(error_code Error, tcp::socket Socket) {
  if (Error == net::error::operation_aborted || !FAcceptor.is_open())
    return;
  if (Error) {
    // Out of descriptors or memory for the moment: try again a little later rather
    // than spin.
    FRetry.emplace(FAcceptor.get_executor(), std::chrono::milliseconds(100));
    FRetry->async_wait([Self = shared_from_this()](error_code WaitError) {
      if (!WaitError)
        Self->Accept();
    });
    return;
  }
  const auto Session = std::make_shared<TSession>(FState, std::move(Socket));
  Session->Start(FState.Register(Session));
  Accept();
}

void TServerState::SessionEnded(std::uint64_t Id) {
  bool Last;
  {
    const std::lock_guard Lock(Mutex);
    Sessions.erase(Id);
    Last = Sessions.empty();
  }
  if (!Running)  // the context is going, and everything with it
    return;
  if (Stopping) {
    if (Last)
      net::post(*StopStrand, [this] { Stopper->Finish(); });
  } else {
    Listener->Resume();
  }
}

void TStopper::Begin() {
  FState.Stopping = true;
  FState.Listener->Stop();
  std::vector<std::shared_ptr<TSession>> Open;
  {
    const std::lock_guard Lock(FState.Mutex);
    for (const auto& [Id, Session] : FState.Sessions)
      if (auto Alive = Session.lock())
        Open.push_back(std::move(Alive));
  }
  for (const auto& Session : Open)
    Session->Stop();
  if (Open.empty())
    return Finish();
  FDeadline.expires_after(StopGrace);
  FDeadline.async_wait([this](error_code Error) {
    if (!Error)
      FContext.stop();
  });
}

// Lets the process hold a descriptor for every connection, or lowers the limit of
// connections to what the system allows.
int ConnectionsTheSystemAllows(int Wanted) {
  rlimit Limit{};
  if (getrlimit(RLIMIT_NOFILE, &Limit) != 0)
    return Wanted;
  const rlim_t Needed = rlim_t(Wanted) + SpareDescriptors;
  if (Limit.rlim_cur == RLIM_INFINITY || Limit.rlim_cur >= Needed)
    return Wanted;
  Limit.rlim_cur = Limit.rlim_max == RLIM_INFINITY ? Needed : std::min(Needed, Limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &Limit);
  getrlimit(RLIMIT_NOFILE, &Limit);
  if (Limit.rlim_cur >= Needed)
    return Wanted;
  const int Allowed = std::max(1, int(Limit.rlim_cur) - SpareDescriptors);
  std::cerr << "quiltmark-serve: the system allows " << Limit.rlim_cur << " open files: at most "
            << Allowed << " connections\n";
  return Allowed;
}

std::string UrlOf(const tcp::endpoint& Endpoint) {
  const std::string Address = Endpoint.address().to_string();
  return "http://" + (Endpoint.address().is_v6() ? "[" + Address + "]" : Address) + ":" +
         std::to_string(Endpoint.port()) + "/";
}

}  // namespace

void RunHttpServer(const TAvatarService& Service, const TServerSettings& Given,
                   const std::function<void(const std::string& Url)>& Listening) {
  TServerSettings Settings = Given;
  Settings.MaxConnections = ConnectionsTheSystemAllows(Settings.MaxConnections);
  TServerState State(Service, Settings);
  {
    net::io_context Context(Settings.Threads);
    State.Context = &Context;
    State.StopStrand.emplace(net::make_strand(Context));
    tcp::endpoint Endpoint;
    try {
      Endpoint = tcp::endpoint(net::ip::make_address(Settings.Address), Settings.Port);
      State.Listener = std::make_shared<TListener>(State, Endpoint);
    } catch (const boost::system::system_error& E) {
      throw std::runtime_error("cannot serve on " + UrlOf(Endpoint) + ": " + E.code().message());
    }
    TStopper Stopper(State, Context);
    State.Stopper = &Stopper;
    Stopper.WaitForSignals();
    Stopper.WaitForHangUps();
    State.Running = true;
    Listening(UrlOf(State.Listener->LocalEndpoint()));
    State.Listener->Start();

    std::vector<std::thread> Threads;
    for (int I = 1; I < Settings.Threads; ++I)
      Threads.emplace_back([&Context] { Context.run(); });
    Context.run();
    for (auto& Thread : Threads)
      Thread.join();
    State.Running = false;
    State.Stopper = nullptr;
    State.Listener.reset();
    State.StopStrand.reset();  // a strand must not outlive its context
    // Sessions that the deadline cut off are still held by the context's handlers: they
    // go with it, and find the state still there.
  }
}

}  // namespace quiltmark
