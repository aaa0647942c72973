#include "http_server.h"

#include <malloc.h>
#include <sys/resource.h>

// Boost 1.74's Asio uses std::exchange without including <utility> itself.
#include <utility>

#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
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
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "escaped_text.h"
#include "identicon_file.h"

namespace quiltmark {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using beast::error_code;

constexpr std::uint32_t HeaderLimit = 16 * 1024;  // the request line and the headers
constexpr std::uint64_t BodyLimit = 4 * 1024;
// The read buffer holds at most a header and what a client sent behind it.
constexpr std::size_t BufferLimit = 2 * HeaderLimit;
constexpr std::size_t ReadBytes = 4096;
constexpr std::chrono::seconds StopGrace{5};
// After a response that ends the connection, what the client still sends is read and
// dropped for a moment, so that closing does not reset the connection before the client
// has read the response.
constexpr std::chrono::milliseconds LingerTime{500};
constexpr std::size_t LingerBytes = 64 * 1024;
// Descriptors beside those of the connections: the listener, the log, the signals.
constexpr int SpareDescriptors = 64;
// Blocks from this size up are mapped on their own and unmapped when freed. Without a
// fixed threshold glibc raises its own after the first large free, and large pictures
// then stay in its heaps after the clients have gone.
constexpr int MappedBlock = 256 * 1024;
// Once no picture is in hand after a large one, the allocator gives its free pages back,
// at most once in this time.
constexpr std::chrono::seconds TrimInterval{1};
// The largest picture (pixels a side) that a connection's thread makes itself.
constexpr int QuickPictureSide = 128;

using TClock = std::chrono::steady_clock;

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

// Starts threads that run Body until there are Wanted; the reason the system gave for
// the first it would not start, if any.
template <class TBody>
std::optional<std::string> StartThreads(int Wanted, std::vector<std::thread>& Threads,
                                        const TBody& Body) {
  while (int(Threads.size()) < Wanted) {
    try {
      Threads.emplace_back(Body);
    } catch (const std::system_error& E) {
      return E.code().message();
    }
  }
  return std::nullopt;
}

// The render context of a thread that makes pictures, which the thread owns for as long
// as it runs (it goes with the thread). Asio hands work to whichever thread is free, so
// the work finds that thread's context through ThreadContext().
class TThreadRenderContext {
public:
  TThreadRenderContext() { Current = &FContext; }
  ~TThreadRenderContext() { Current = nullptr; }
  TThreadRenderContext(const TThreadRenderContext&) = delete;
  TThreadRenderContext& operator=(const TThreadRenderContext&) = delete;

  // The calling thread's context, or null on a thread that has none.
  static TRenderContext* ThreadContext() { return Current; }

private:
  TRenderContext FContext;
  static thread_local TRenderContext* Current;
};

thread_local TRenderContext* TThreadRenderContext::Current = nullptr;

// The threads that make pictures, each through a render context of its own that keeps
// its drawing memory from one picture to the next and goes with the thread. Declared
// after the connections' context, it goes first: the sessions that its waiting work
// holds go with it.
class TRenderPool {
public:
  explicit TRenderPool(int Wanted) : FContext(Wanted), FWork(FContext.get_executor()) {}
  ~TRenderPool() { Stop(); }
  TRenderPool(const TRenderPool&) = delete;
  TRenderPool& operator=(const TRenderPool&) = delete;

  std::optional<std::string> Start(int Wanted) {
    return StartThreads(Wanted, FThreads, [this] {
      const TThreadRenderContext Own;
      FContext.run();
    });
  }
  int Threads() const { return int(FThreads.size()); }

  // Job(TRenderContext&) runs on a render thread, with that thread's context.
  template <class TJob>
  void Post(TJob&& Job) {
    net::post(FContext, [Job = std::forward<TJob>(Job)]() mutable {
      Job(*TThreadRenderContext::ThreadContext());
    });
  }

  // Finishes the pictures in hand and drops those that wait.
  void Stop() {
    FWork.reset();
    FContext.stop();
    for (auto& Thread : FThreads)
      Thread.join();
    FThreads.clear();
  }

private:
  net::io_context FContext;
  net::executor_work_guard<net::io_context::executor_type> FWork;
  std::vector<std::thread> FThreads;
};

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
  TRenderPool* Pool = nullptr;
  // While the threads run: the listener, and the strand of the stop's timer and signals.
  std::shared_ptr<TListener> Listener;
  std::optional<net::strand<net::io_context::executor_type>> StopStrand;
  TStopper* Stopper = nullptr;
  std::atomic<bool> Running{false};

  std::atomic<bool> Stopping{false};
  std::atomic<bool> ListenerClosed{false};
  std::atomic<std::size_t> PictureMemory{0};  // of the pictures in hand
  std::atomic<std::size_t> WaitingMemory{0};  // of those of them made, waiting for clients
  std::atomic<TClock::rep> LastTrim{0};

  // The open sessions, to close the idle ones on a stop or to make room.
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
  std::vector<std::shared_ptr<TSession>> OpenSessionList() {
    std::vector<std::shared_ptr<TSession>> Open;
    const std::lock_guard Lock(Mutex);
    for (const auto& [Id, Session] : Sessions)
      if (auto Alive = Session.lock())
        Open.push_back(std::move(Alive));
    return Open;
  }
  void SessionEnded(std::uint64_t Id);
  void FinishIfDone();
  void MakeRoom();

  // The memory of the pictures made and waiting for their clients to take them: what a
  // new request is weighed against. Those being made free theirs soon, by our own work.
  // One counter of its own, so that a request read while a picture is finished never
  // sees that picture's memory twice (a difference of two counters could).
  std::size_t MemoryWaitingForClients() const { return WaitingMemory; }
  // Counts the memory of a picture about to be made as in use, if it fits beside the
  // pictures in hand.
  bool TakeMakingMemory(std::size_t Memory) {
    std::size_t InUse = PictureMemory;
    do {
      if (!Service.PictureFits(Memory, {InUse}))
        return false;
    } while (!PictureMemory.compare_exchange_weak(InUse, InUse + Memory));
    return true;
  }
  // The picture is made: Before was taken for it, After is what its response keeps until
  // PictureTaken.
  void PictureMade(std::size_t Before, std::size_t After) {
    WaitingMemory += After;
    PictureMemoryNowIs(Before, After);
  }
  // A made picture's response, of Memory, is sent or dropped.
  void PictureTaken(std::size_t Memory) {
    WaitingMemory -= Memory;
    PictureMemoryNowIs(Memory, 0);
  }
  void PictureMemoryNowIs(std::size_t Before, std::size_t After) {
    if (After >= Before) {
      PictureMemory += After - Before;
      return;
    }
    const std::size_t Left = PictureMemory -= Before - After;
    if (Left == 0 && Before > std::size_t(MappedBlock))
      GiveBackFreePages();
  }
  void GiveBackFreePages() {
    const TClock::rep Now = TClock::now().time_since_epoch().count();
    TClock::rep Last = LastTrim;
    if (Now - Last < TClock::duration(TrimInterval).count() ||
        !LastTrim.compare_exchange_strong(Last, Now))
      return;
    malloc_trim(0);
  }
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
      WaitForSignals();     // before the stop, which may end the wait at once
      if (FState.Stopping)  // a second signal: no more waiting
        FContext.stop();
      else
        Stop();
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
  void Stop();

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

  // Accepts the connections that the system has queued, for a last answer, and closes:
  // closing with them still queued would reset them.
  void Stop() {
    net::post(FAcceptor.get_executor(), [Self = shared_from_this()] {
      error_code Error;
      Self->FAcceptor.non_blocking(true, Error);
      while (!Error) {
        tcp::socket Socket(net::make_strand(*Self->FState.Context));
        Self->FAcceptor.accept(Socket, Error);
        if (!Error)
          Self->StartSession(std::move(Socket));
      }
      Self->FAcceptor.close(Error);
      Self->FRetry.reset();
      Self->FState.ListenerClosed = true;
      Self->FState.FinishIfDone();
    });
  }

private:
  void Accept() {
    if (FState.Stopping || !FAcceptor.is_open())
      return;
    if (FState.OpenSessions() >= std::size_t(FState.Settings.MaxConnections)) {
      FPaused = true;
      // Room is made only for a client that waits.
      if (!FWaiting) {
        FWaiting = true;
        FAcceptor.async_wait(tcp::acceptor::wait_read, [Self = shared_from_this()](error_code E) {
          Self->FWaiting = false;
          if (E || !Self->FPaused)
            return;
          Self->FState.MakeRoom();
          // Should the idlest have had a request coming after all, look again in a moment.
          Self->FRetry.emplace(Self->FAcceptor.get_executor(), std::chrono::milliseconds(100));
          Self->FRetry->async_wait([Self](error_code WaitError) {
            if (!WaitError && Self->FPaused) {
              Self->FPaused = false;
              Self->Accept();
            }
          });
        });
      }
      return;
    }
    FAcceptor.async_accept(net::make_strand(*FState.Context),
                           beast::bind_front_handler(&TListener::OnAccept, shared_from_this()));
  }

  void OnAccept(error_code Error, tcp::socket Socket);
  void StartSession(tcp::socket Socket);

  TServerState& FState;
  tcp::acceptor FAcceptor;
  bool FPaused = false;
  bool FWaiting = false;  // for a client, to make room
  std::optional<net::steady_timer> FRetry;
};

class TSession : public std::enable_shared_from_this<TSession> {
public:
  TSession(TServerState& State, tcp::socket&& Socket)
      : FState(State),
        FStream(std::move(Socket)),
        FBuffer(BufferLimit),
        FReadTimer(FStream.get_executor()) {
    error_code Error;
    FStream.socket().set_option(tcp::no_delay(true), Error);
    const tcp::endpoint Peer = FStream.socket().remote_endpoint(Error);
    if (!Error)
      FClient = Peer.address().to_string();
  }
  ~TSession() {
    FState.PictureTaken(FAnswer.Memory);
    FState.SessionEnded(FId);
  }
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  void Start(std::uint64_t Id) {
    FId = Id;
    net::dispatch(FStream.get_executor(),
                  beast::bind_front_handler(&TSession::WaitForRequest, shared_from_this()));
  }

  // Since when the connection has waited for a request (the clock's count), or 0 while
  // it has one in hand.
  TClock::rep IdleSince() const { return FIdleSince; }

  // Closes the connection if it waits for a request and nothing of one has come yet:
  // closing with bytes unread would reset it.
  void CloseIfIdle() {
    net::post(FStream.get_executor(), [Self = shared_from_this()] {
      error_code Error;
      if (Self->FIdleSince != 0 && Self->FStream.socket().available(Error) == 0)
        Self->FStream.cancel();
    });
  }

private:
  void WaitForRequest() {
    if (FState.Stopping && FAnswered)
      return Close();
    if (FBuffer.size() > 0)  // the next request has begun already
      return ReadRequest();
    FIdleSince = std::max<TClock::rep>(1, TClock::now().time_since_epoch().count());
    const TServerSettings& Settings = FState.Settings;
    FStream.expires_after(FAnswered ? Settings.IdleTimeout
                                    : std::min(Settings.IdleTimeout, Settings.FirstByteTimeout));
    FStream.async_read_some(FBuffer.prepare(ReadBytes),
                            beast::bind_front_handler(&TSession::OnFirstBytes, shared_from_this()));
  }

  void OnFirstBytes(error_code Error, std::size_t Bytes) {
    FIdleSince = 0;
    if (Error)  // the client left, went silent, or the server stops
      return Close();
    FBuffer.commit(Bytes);
    ReadRequest();
  }

  // The request is parsed here rather than by http::async_read, to see its header's raw
  // bytes: the parser joins folded lines without a word.
  void ReadRequest() {
    FParser.emplace();
    FParser->header_limit(HeaderLimit);
    FParser->body_limit(BodyLimit);
    FStream.expires_never();
    FReading = true;
    FReadTimedOut = false;
    FReadTimer.expires_after(FState.Settings.ReadTimeout);
    FReadTimer.async_wait([Self = shared_from_this()](error_code Error) {
      if (Error || !Self->FReading)
        return;
      Self->FReadTimedOut = true;
      Self->FStream.socket().cancel(Error);
    });
    Parse();
  }

  void Parse() {
    error_code Error;
    while (!FParser->is_done()) {
      const bool HadHeader = FParser->is_header_done();
      const std::size_t Used = FParser->put(FBuffer.data(), Error);
      if (!HadHeader && FParser->is_header_done() && !Error &&
          HasFoldedLine({static_cast<const char*>(FBuffer.data().data()), Used})) {
        StopReading();
        return Refuse(http::status::bad_request, "folded header lines are not accepted");
      }
      FBuffer.consume(Used);
      if (Error == http::error::need_more || (!Error && Used == 0)) {
        if (FBuffer.size() == FBuffer.max_size())
          return EndRead(http::error::buffer_overflow);
        const std::size_t Room = std::min(ReadBytes, FBuffer.max_size() - FBuffer.size());
        return FStream.async_read_some(
            FBuffer.prepare(Room),
            beast::bind_front_handler(&TSession::OnMoreBytes, shared_from_this()));
      }
      if (Error)
        return EndRead(Error);
    }
    EndRead(error_code());
  }

  // Whether header bytes hold an obsolete line folding (a line that begins with a blank).
  static bool HasFoldedLine(std::string_view Header) {
    Header = Header.substr(0, Header.find("\r\n\r\n"));
    return Header.find("\r\n ") != std::string_view::npos ||
           Header.find("\r\n\t") != std::string_view::npos;
  }

  void OnMoreBytes(error_code Error, std::size_t Bytes) {
    FBuffer.commit(Bytes);
    if (FReadTimedOut) {
      StopReading();
      return Refuse(http::status::request_timeout, "the request took too long");
    }
    if (Error == net::error::eof)
      Error = FParser->got_some() ? http::error::partial_message : http::error::end_of_stream;
    if (Error)
      return EndRead(Error);
    Parse();
  }

  void StopReading() {
    FReading = false;
    FReadTimer.cancel();
  }

  void EndRead(error_code Error) {
    StopReading();
    if (Error)
      return RefuseRequest(Error);
    const auto& Request = FParser->get();
    FAnswered = true;
    if (FState.Settings.AccessLog != nullptr) {
      FMethod = Request.method_string();
      FTarget = Request.target();
      FVersion = Request.version();
    }
    try {
      FAnswer = FState.Service.Answer(Request, {FState.MemoryWaitingForClients()});
    } catch (const std::exception& E) {
      std::cerr << "quiltmark-serve: " << EscapedForTerminal(Request.target())
                << " could not be answered: " << E.what() << std::endl;
      FAnswer = {};
      FAnswer.Response =
          ErrorResponse(http::status::internal_server_error, "the request could not be served");
      FAnswer.Response.version(Request.version());
    }
    FKeepAlive = Request.keep_alive() && !FAnswer.Close && !FState.Stopping;
    if (!FAnswer.Picture)
      return Write();
    // Counted from when it is made: waiting for a render thread, it holds nothing.
    const std::size_t Needed = std::exchange(FAnswer.Memory, 0);
    if (TRenderContext* Own = TThreadRenderContext::ThreadContext(); Own && Quick(FAnswer)) {
      MakePicture(*Own, Needed);
      return Write();
    }
    FState.Pool->Post([Self = shared_from_this(), Needed](TRenderContext& Context) {
      Self->MakePicture(Context, Needed);
      net::post(Self->FStream.get_executor(), [Self] { Self->Write(); });
    });
  }

  // Whether the answer's picture is made on the connection's own thread: a small one at
  // the fastest compression takes some tens of microseconds, not much more than handing
  // it to a render thread and back (made here, 64 px pictures were served at 0.50 of
  // nginx's rate instead of 0.47, and their 99th percentile fell from 6.4 to 5.3 ms).
  // Larger ones, and PNGs at the smallest compression (milliseconds each), go to the
  // render threads, so that no connection's thread is held for long.
  static bool Quick(const TAnswer& Answer) {
    return Answer.Picture->Size <= QuickPictureSide &&
           (Answer.Picture->Format != TOutputFormat::Png ||
            Answer.Compression == TDeflateLevel::Fastest);
  }

  // Makes the answer's picture through Context, if its memory, Needed, fits beside the
  // pictures in hand; a 503 otherwise, a 500 if it cannot be made.
  void MakePicture(TRenderContext& Context, std::size_t Needed) {
    if (!FState.TakeMakingMemory(Needed))
      return TAvatarService::RefuseAsBusy(FAnswer);
    FAnswer.Memory = Needed;
    try {
      TAvatarService::MakePicture(FAnswer, Context);
    } catch (const std::exception& E) {
      std::cerr << "quiltmark-serve: a picture of " << FAnswer.Picture->Size
                << " px could not be made: " << E.what() << std::endl;
      const unsigned Version = FAnswer.Response.version();
      FAnswer.Response =
          ErrorResponse(http::status::internal_server_error, "the picture could not be made");
      FAnswer.Response.version(Version);
      FAnswer.Picture.reset();
      FAnswer.Memory = FAnswer.Response.body().size();
    }
    FState.PictureMade(Needed, FAnswer.Memory);
  }

  // A request that could not be read whole: the client is told why when it sent
  // something wrong, and the connection ends either way.
  void RefuseRequest(error_code Error) {
    if (Error.category() != http::make_error_code(http::error::end_of_stream).category() ||
        Error == http::error::end_of_stream || Error == http::error::partial_message)
      return Close();  // gone, or a socket failure: nobody to answer
    if (Error == http::error::header_limit || Error == http::error::buffer_overflow) {
      // The parser takes the request line from the buffer once the line is whole, and
      // the rest of the header only once all of it is there: a request line that was
      // neither taken nor ended in the buffer is too long by itself.
      const std::string_view Received(static_cast<const char*>(FBuffer.data().data()),
                                      FBuffer.size());
      if (FParser->get().target().empty() && Received.find("\r\n") == std::string_view::npos)
        Refuse(http::status::uri_too_long, "the request line is too long");
      else
        Refuse(http::status::request_header_fields_too_large, "the headers are too large");
    } else if (Error == http::error::body_limit) {
      Refuse(http::status::payload_too_large, "the request body is too large");
    } else {
      Refuse(http::status::bad_request, "malformed request");
    }
  }

  void Refuse(http::status Status, std::string_view Reason) {
    FAnswer = {};
    FAnswer.Response = ErrorResponse(Status, Reason);
    FMethod = {};
    FTarget = {};
    FVersion = 11;
    FKeepAlive = false;
    Write();
  }

  void Write() {
    THttpResponse& Response = FAnswer.Response;
    // A stop that began while the picture was made ends the connection after it too.
    FKeepAlive = FKeepAlive && !FState.Stopping;
    Response.keep_alive(FKeepAlive);
    Response.set(http::field::date, HttpDate());
    FStream.expires_after(FState.Settings.ReadTimeout);
    http::async_write(FStream, Response,
                      beast::bind_front_handler(&TSession::OnWrite, shared_from_this()));
  }

  void OnWrite(error_code Error, std::size_t) {
    if (FState.Settings.AccessLog != nullptr) {
      TAccessEntry Entry;
      Entry.ClientAddress = FClient;
      Entry.Time = std::time(nullptr);
      Entry.Method = FMethod;
      Entry.Target = FTarget;
      Entry.Version = FVersion;
      Entry.Status = FAnswer.Response.result_int();
      Entry.BodyBytes = FAnswer.Response.body().size();
      FState.Settings.AccessLog->Write(Entry);
    }
    // Its body may be large: not kept while the connection waits.
    const std::size_t Memory = FAnswer.Memory;
    FAnswer = {};
    FState.PictureTaken(Memory);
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
    FStream.async_read_some(FBuffer.prepare(ReadBytes), [Self = shared_from_this(), Dropped](
                                                            error_code Error, std::size_t Bytes) {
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
  net::steady_timer FReadTimer;
  std::optional<http::request_parser<http::string_body>> FParser;
  TAnswer FAnswer;
  std::atomic<TClock::rep> FIdleSince{0};
  bool FAnswered = false;  // a request of this connection has been read whole
  bool FReading = false;
  bool FReadTimedOut = false;
  bool FKeepAlive = false;
  std::string FClient;
  // For the access log: the request's line, empty when it could not be read.
  std::string FMethod, FTarget;
  unsigned FVersion = 11;
};

void TListener::OnAccept(error_code Error, tcp::socket Socket) {
  if (!Error)  // even on a stop, which would otherwise reset it
    StartSession(std::move(Socket));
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
  Accept();
}

void TListener::StartSession(tcp::socket Socket) {
  const auto Session = std::make_shared<TSession>(FState, std::move(Socket));
  Session->Start(FState.Register(Session));
}

void TServerState::SessionEnded(std::uint64_t Id) {
  {
    const std::lock_guard Lock(Mutex);
    Sessions.erase(Id);
  }
  if (!Running)  // the context is going, and everything with it
    return;
  if (Stopping)
    FinishIfDone();
  else
    Listener->Resume();
}

void TServerState::FinishIfDone() {
  if (ListenerClosed && OpenSessions() == 0)
    net::post(*StopStrand, [this] { Stopper->Finish(); });
}

void TServerState::MakeRoom() {
  std::shared_ptr<TSession> Idlest;
  TClock::rep Since = 0;
  {
    const std::lock_guard Lock(Mutex);
    for (const auto& [Id, Weak] : Sessions) {
      auto Session = Weak.lock();
      const TClock::rep Idle = Session ? Session->IdleSince() : 0;
      if (Idle != 0 && (Since == 0 || Idle < Since)) {
        Since = Idle;
        Idlest = std::move(Session);
      }
    }
  }
  if (Idlest)
    Idlest->CloseIfIdle();
}

void TStopper::Stop() {
  FState.Stopping = true;
  FState.Listener->Stop();
  for (const auto& Session : FState.OpenSessionList())
    Session->CloseIfIdle();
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
                   const std::function<void(const TListening&)>& Listening) {
  TServerSettings Settings = Given;
  Settings.MaxConnections = ConnectionsTheSystemAllows(Settings.MaxConnections);
  mallopt(M_MMAP_THRESHOLD, MappedBlock);
  TServerState State(Service, Settings);
  {
    net::io_context Context(Settings.Threads);
    TRenderPool Pool(Settings.RenderThreads);
    // However the scope is left, what lives on the context goes before it.
    struct TLetGo {
      TServerState& State;
      ~TLetGo() {
        State.Running = false;
        State.Stopper = nullptr;
        State.Listener.reset();
        State.StopStrand.reset();
      }
    } LetGo{State};
    State.Context = &Context;
    State.Pool = &Pool;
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

    // As many threads as the system gives (a limit on a user's processes counts them).
    std::optional<std::string> Refused = Pool.Start(Settings.RenderThreads);
    if (Pool.Threads() == 0)
      throw std::runtime_error("cannot start a render thread: " + *Refused);
    std::vector<std::thread> Threads;
    const auto JoinThreads = [&] {
      Context.stop();
      for (auto& Thread : Threads)
        Thread.join();
      Threads.clear();
    };
    if (!Refused)
      Refused = StartThreads(Settings.Threads - 1, Threads, [&Context] {
        const TThreadRenderContext Own;  // for the small pictures
        Context.run();
      });
    const TListening Serving{UrlOf(State.Listener->LocalEndpoint()), 1 + int(Threads.size()),
                             Pool.Threads()};
    if (Refused)
      std::cerr << "quiltmark-serve: the system gave " << Serving.Threads << " of "
                << Settings.Threads << " connection threads and " << Serving.RenderThreads << " of "
                << Settings.RenderThreads << " render threads (" << *Refused
                << "): serving with those\n";
    State.Running = true;
    const TThreadRenderContext Own;
    try {
      Listening(Serving);
      State.Listener->Start();
      Context.run();
    } catch (...) {
      State.Running = false;
      JoinThreads();
      throw;
    }
    JoinThreads();
    State.Running = false;
    Pool.Stop();
    // Sessions that the deadline cut off are still held by the contexts' handlers: they
    // go with them, and find the state still there.
  }
}

}  // namespace quiltmark
