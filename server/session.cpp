#include "session.h"

#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <functional>
#include <iostream>
#include <new>

#include "access_log.h"
#include "escaped_text.h"
#include "render_pool.h"
#include "server_threads.h"

namespace quiltmark {

namespace net = boost::asio;
namespace http = boost::beast::http;
using boost::beast::bind_front_handler;

namespace {

constexpr std::uint32_t HeaderLimit = 16 * 1024;  // the request line and the headers
constexpr std::uint64_t BodyLimit = 4 * 1024;
// The read buffer holds at most a header and what a client sent behind it.
constexpr std::size_t BufferLimit = 2 * HeaderLimit;
constexpr std::size_t ReadBytes = 4096;
// How long and how much of what a client sends after the last response is dropped.
constexpr std::chrono::milliseconds LingerTime{500};
constexpr std::size_t LingerBytes = 64 * 1024;
// The largest picture (pixels a side) that a connection's thread makes itself.
constexpr int QuickPictureSide = 128;
// How long a picture waits for room among the pictures in hand before it is refused.
constexpr std::chrono::seconds MemoryWaitLimit{2};

// Whether header bytes hold an obsolete line folding (a line that begins with a blank).
bool HasFoldedLine(std::string_view Header) {
  Header = Header.substr(0, Header.find("\r\n\r\n"));
  return Header.find("\r\n ") != std::string_view::npos ||
         Header.find("\r\n\t") != std::string_view::npos;
}

constexpr std::string_view ContinueLine = "HTTP/1.1 100 Continue\r\n\r\n";

// Whether an HTTP/1.1 client waits for a 100 before it sends the body.
bool WantsContinue(const TSession::TParsedRequest& Request) {
  return Request.version() >= 11 &&
         boost::beast::iequals(Request[http::field::expect], "100-continue");
}

// Whether the answer's picture is made on the connection's own thread: a small one at
// the fastest compression takes not much more than handing it to a render thread and
// back would (bench/serve_bench.sh, 64 px). Larger ones, PNGs at the smallest compression
// and every WebP (libwebp's effort is many times our PNG's) go to the render threads, so
// that no connection's thread is held for long.
bool Quick(const TAnswer& Answer) {
  return Answer.Picture->Size <= QuickPictureSide &&
         Answer.Picture->Format != TOutputFormat::Webp &&
         (Answer.Picture->Format != TOutputFormat::Png ||
          Answer.Compression == TDeflateLevel::Fastest);
}

}  // namespace

std::string_view THttpDate::Now() {
  const std::time_t Now = std::time(nullptr);
  if (Now != FMade) {
    std::tm Utc{};
    gmtime_r(&Now, &Utc);
    std::strftime(FText, sizeof FText, "%a, %d %b %Y %H:%M:%S GMT", &Utc);
    FMade = Now;
  }
  return FText;
}

TSession::TSession(TServerState& State, tcp::socket&& Socket)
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

TSession::~TSession() {
  FState.Pictures.Taken(FAnswer.Memory);
  if (!FClosed)
    FState.Forget(FId);
}

void TSession::Start(std::uint64_t Id) {
  FId = Id;
  net::dispatch(FStream.get_executor(),
                bind_front_handler(&TSession::WaitForRequest, shared_from_this()));
}

void TSession::CloseIfIdle() {
  net::post(FStream.get_executor(),
            bind_front_handler(&TSession::CloseNowIfIdle, shared_from_this()));
}

void TSession::CloseNowIfIdle() {
  error_code Error;
  if (FIdleSince != 0 && FStream.socket().available(Error) == 0)
    FStream.cancel();
}

void TSession::WaitForRequest() {
  if (FState.Stopping && FAnswered)
    return Close();
  if (FBuffer.size() > 0)  // the next request has begun already
    return ReadRequest();
  FIdleSince = std::max<TServerClock::rep>(1, TServerClock::now().time_since_epoch().count());
  const TServerSettings& Settings = FState.Settings;
  FStream.expires_after(FAnswered ? Settings.IdleTimeout
                                  : std::min(Settings.IdleTimeout, Settings.FirstByteTimeout));
  FStream.async_read_some(FBuffer.prepare(ReadBytes),
                          bind_front_handler(&TSession::OnFirstBytes, shared_from_this()));
}

void TSession::OnFirstBytes(error_code Error, std::size_t Bytes) {
  FIdleSince = 0;
  if (Error)  // the client left, went silent, or the server stops
    return Close();
  FBuffer.commit(Bytes);
  ReadRequest();
}

void TSession::ReadRequest() {
  FParser.emplace();
  FParser->header_limit(HeaderLimit);
  FParser->body_limit(BodyLimit);
  FStream.expires_never();
  FReading = true;
  FReadTimedOut = false;
  FReadTimer.expires_after(FState.Settings.ReadTimeout);
  FReadTimer.async_wait(bind_front_handler(&TSession::OnReadTimeout, shared_from_this()));
  Parse();
}

void TSession::OnReadTimeout(error_code Error) {
  if (Error || !FReading)
    return;
  FReadTimedOut = true;
  FStream.socket().cancel(Error);
}

void TSession::Parse() {
  error_code Error;
  while (!FParser->is_done()) {
    if (!FParser->got_some()) {
      // Empty lines before a request line are dropped (RFC 9112, section 2.2).
      const std::string_view Bytes(static_cast<const char*>(FBuffer.data().data()), FBuffer.size());
      FBuffer.consume(std::min(Bytes.find_first_not_of("\r\n"), Bytes.size()));
    }
    const bool HadHeader = FParser->is_header_done();
    const std::size_t Used = FBuffer.size() == 0 ? 0 : FParser->put(FBuffer.data(), Error);
    if (!HadHeader && FParser->is_header_done() && !Error &&
        HasFoldedLine({static_cast<const char*>(FBuffer.data().data()), Used})) {
      StopReading();
      return Refuse(http::status::bad_request, "folded header lines are not accepted");
    }
    FBuffer.consume(Used);
    if (!HadHeader && FParser->is_header_done() && !FParser->is_done() &&
        (!Error || Error == http::error::need_more) && WantsContinue(FParser->get())) {
      // The client waits for this before it sends the body (RFC 9110, section 10.1.1).
      return net::async_write(FStream, net::buffer(ContinueLine),
                              bind_front_handler(&TSession::OnContinueSent, shared_from_this()));
    }
    if (Error == http::error::need_more || (!Error && Used == 0)) {
      if (FBuffer.size() == FBuffer.max_size())
        return EndRead(http::error::buffer_overflow);
      const std::size_t Room = std::min(ReadBytes, FBuffer.max_size() - FBuffer.size());
      return FStream.async_read_some(
          FBuffer.prepare(Room), bind_front_handler(&TSession::OnMoreBytes, shared_from_this()));
    }
    if (Error)
      return EndRead(Error);
  }
  EndRead(error_code());
}

void TSession::OnContinueSent(error_code Error, std::size_t) {
  if (Error) {
    StopReading();
    return Close();
  }
  Parse();
}

void TSession::OnMoreBytes(error_code Error, std::size_t Bytes) {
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

void TSession::StopReading() {
  FReading = false;
  FReadTimer.cancel();
}

void TSession::EndRead(error_code Error) {
  StopReading();
  if (Error)
    return RefuseRequest(Error);
  Respond(FParser->get());
}

void TSession::RefuseRequest(error_code Error) {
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

void TSession::Refuse(http::status Status, std::string_view Reason) {
  FAnswer = {};
  FAnswer.Response = ErrorResponse(Status, Reason);
  FMethod = {};
  FTarget = {};
  FVersion = 11;
  FKeepAlive = false;
  Write();
}

void TSession::Respond(const TParsedRequest& Request) {
  FAnswered = true;
  if (FState.Settings.AccessLog != nullptr) {
    FMethod = Request.method_string();
    FTarget = Request.target();
    FVersion = Request.version();
  }
  try {
    FAnswer = FState.Service.Answer(Request, {FState.Pictures.WaitingForClients()});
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
  // Counted from when it is made: waiting for a render thread, it holds nothing. A small
  // one that finds no room at once waits for it on a render thread, not on this one.
  const std::size_t Needed = std::exchange(FAnswer.Memory, 0);
  if (TRenderContext* Own = TConnectionRenderContext::ThreadContext();
      Own && Quick(FAnswer) && FState.Pictures.TakeForMaking(Needed)) {
    MakePicture(*Own, Needed);
    return Write();
  }
  FState.Pool->Post(std::bind_front(&TSession::OnRenderThread, shared_from_this(), Needed));
}

void TSession::OnRenderThread(std::size_t Needed, TRenderContext& Context) {
  if (FState.Pictures.TakeForMaking(Needed, TServerClock::now() + MemoryWaitLimit))
    MakePicture(Context, Needed);
  else
    TAvatarService::RefuseAsBusy(FAnswer);
  net::post(FStream.get_executor(), bind_front_handler(&TSession::Write, shared_from_this()));
}

void TSession::MakePicture(TRenderContext& Context, std::size_t Needed) {
  FAnswer.Memory = Needed;
  try {
    TAvatarService::MakePicture(FAnswer, Context);
  } catch (const std::exception& E) {
    // Given back before the 500 is made, which may fail too when memory is short.
    FState.Pictures.Made(Needed, 0);
    FAnswer.Memory = 0;
    std::cerr << "quiltmark-serve: a picture of " << FAnswer.Picture->Size
              << " px could not be made: " << E.what() << std::endl;
    const unsigned Version = FAnswer.Response.version();
    FAnswer.Picture.reset();
    try {
      FAnswer.Response =
          ErrorResponse(http::status::internal_server_error, "the picture could not be made");
      FAnswer.Response.version(Version);
    } catch (const std::bad_alloc&) {
      FUnanswerable = true;
    }
    return;
  }
  FState.Pictures.Made(Needed, FAnswer.Memory);
}

void TSession::Write() {
  if (std::exchange(FUnanswerable, false))
    return Close();
  THttpResponse& Response = FAnswer.Response;
  // A stop that began while the picture was made ends the connection after it too.
  FKeepAlive = FKeepAlive && !FState.Stopping;
  Response.keep_alive(FKeepAlive);
  Response.set(http::field::date, FDate.Now());
  FStream.expires_after(FState.Settings.ReadTimeout);
  http::async_write(FStream, Response, bind_front_handler(&TSession::OnWrite, shared_from_this()));
}

void TSession::OnWrite(error_code Error, std::size_t) {
  if (FState.Settings.AccessLog != nullptr)
    LogAccess();
  // Its body may be large: not kept while the connection waits.
  const std::size_t Memory = FAnswer.Memory;
  FAnswer = {};
  FState.Pictures.Taken(Memory);
  if (Error)
    return Close();
  if (!FKeepAlive)
    return Linger();
  WaitForRequest();
}

void TSession::LogAccess() {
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

void TSession::Linger() {
  error_code Ignored;
  FStream.socket().shutdown(tcp::socket::shutdown_send, Ignored);
  FBuffer.clear();
  FStream.expires_after(LingerTime);
  Drain(0);
}

void TSession::Drain(std::size_t Dropped) {
  FStream.async_read_some(FBuffer.prepare(ReadBytes),
                          bind_front_handler(&TSession::OnDrain, shared_from_this(), Dropped));
}

void TSession::OnDrain(std::size_t Dropped, error_code Error, std::size_t Bytes) {
  if (Error || Dropped + Bytes >= LingerBytes)
    return Close();
  Drain(Dropped + Bytes);
}

void TSession::Close() {
  error_code Ignored;
  FStream.socket().shutdown(tcp::socket::shutdown_both, Ignored);
  FStream.socket().close(Ignored);
  if (!std::exchange(FClosed, true))
    FState.SessionEnded(FId);
}

}  // namespace quiltmark
