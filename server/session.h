// One connection: reads a request, hands it to the service (responses.h), has its
// picture made if it has one, and writes the response, over and over while the client
// keeps the connection alive. Everything here runs on the connection's strand but the
// making of a large picture, on a render thread (render_pool.h); a small one is made on
// the connection's thread, whose render context it borrows (server_threads.h).
//
// The request is parsed here rather than by http::async_read, to see its header's raw
// bytes (the parser joins folded lines without a word) and to tell its limits apart:
// 414, 431, 413, 400 and 408 end the connection after the answer. After a response that
// ends the connection, what the client still sends is read and dropped for a moment, so
// that closing does not reset the connection before the client has read the response.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "responses.h"
#include "server_state.h"

namespace quiltmark {

// The Date header of this second, made again only once the second has changed.
class THttpDate {
public:
  std::string_view Now();

private:
  std::time_t FMade = -1;
  char FText[40] = {};
};

class TSession : public std::enable_shared_from_this<TSession> {
public:
  using tcp = boost::asio::ip::tcp;
  using error_code = boost::beast::error_code;
  using TParsedRequest = boost::beast::http::request<boost::beast::http::string_body>;

  TSession(TServerState& State, tcp::socket&& Socket);
  // Gives back the picture memory that a response still held, and leaves the state's list
  // if the connection was never closed (its handlers dropped as the service stops).
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // Id: the session's place in the state's list.
  void Start(std::uint64_t Id);

  // Since when the connection has waited for a request (the clock's count), or 0 while
  // it has one in hand.
  TServerClock::rep IdleSince() const { return FIdleSince; }

  // Closes the connection if it waits for a request and nothing of one has come yet:
  // closing with bytes unread would reset it.
  void CloseIfIdle();

private:
  void CloseNowIfIdle();

  // Reading the request.
  void WaitForRequest();
  void OnFirstBytes(error_code Error, std::size_t Bytes);
  void ReadRequest();
  void OnReadTimeout(error_code Error);
  void Parse();
  void OnMoreBytes(error_code Error, std::size_t Bytes);
  void OnContinueSent(error_code Error, std::size_t Bytes);
  void StopReading();
  void EndRead(error_code Error);
  // A request that could not be read whole: the client is told why when it sent
  // something wrong, and the connection ends either way.
  void RefuseRequest(error_code Error);
  void Refuse(boost::beast::http::status Status, std::string_view Reason);

  // Answering it.
  void Respond(const TParsedRequest& Request);
  // Waits for room for the picture's memory, Needed, until a deadline (a 503 then), and
  // makes it.
  void OnRenderThread(std::size_t Needed, TRenderContext& Context);
  // Makes the answer's picture through Context, once its memory, Needed, is counted in
  // hand; a 500 if it cannot be made.
  void MakePicture(TRenderContext& Context, std::size_t Needed);
  void Write();
  void OnWrite(error_code Error, std::size_t Bytes);
  void LogAccess();

  // Ending the connection.
  // Ends the sending side and drops what the client still sends for a moment.
  void Linger();
  void Drain(std::size_t Dropped);
  void OnDrain(std::size_t Dropped, error_code Error, std::size_t Bytes);
  void Close();

  TServerState& FState;
  std::uint64_t FId = 0;
  boost::beast::tcp_stream FStream;
  boost::beast::flat_buffer FBuffer;
  boost::asio::steady_timer FReadTimer;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> FParser;
  TAnswer FAnswer;
  THttpDate FDate;
  std::atomic<TServerClock::rep> FIdleSince{0};
  bool FAnswered = false;  // a request of this connection has been read whole
  bool FReading = false;
  bool FReadTimedOut = false;
  bool FKeepAlive = false;
  bool FClosed = false;        // and the state told
  bool FUnanswerable = false;  // not even a 500 could be made: the connection ends
  std::string FClient;
  // For the access log: the request's line, empty when it could not be read.
  std::string FMethod, FTarget;
  unsigned FVersion = 11;
};

}  // namespace quiltmark
