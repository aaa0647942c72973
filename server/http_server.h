// The connection layer of the service: a listener that accepts connections and one
// session per connection that reads a request, hands it to the service (responses.h)
// and writes the response, over and over while the client keeps the connection alive.
//
// Limits, so that no client holds a worker or memory for long:
// - a connection waits at most IdleTimeout for the first byte of its next request, and
//   a request that has begun must arrive whole within ReadTimeout; a response must be
//   taken by the client within ReadTimeout. Reading and writing never block a thread:
//   a slow client costs a connection, not a worker.
// - the request line and the headers at most 16 KiB together (414 when the request line
//   alone does not fit, 431 otherwise), a body at most 4 KiB (413); a request that does
//   not parse gets 400. After these the connection is closed. A target over 8 KiB that
//   fits gets 414 on a connection that stays open.
// - at most MaxConnections connections; more wait in the system's queue to be accepted.
// - at most 256 MiB of response bodies being written at once; a large picture past that
//   is answered 503 with Retry-After.
//
// SIGTERM and SIGINT stop the listener, close the connections that wait for a request,
// let the others finish the request in hand (and close them after it), and return once
// they are done, or after five seconds whatever is left; a second signal returns at once.
// SIGHUP opens the access log again (TAccessLog::Reopen) and changes nothing else.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "access_log.h"
#include "responses.h"

namespace quiltmark {

struct TServerSettings {
  std::string Address = "127.0.0.1";
  std::uint16_t Port = 8080;  // 0: any free port
  int Threads = 1;
  int MaxConnections = 1024;
  std::chrono::seconds ReadTimeout{10};
  std::chrono::seconds IdleTimeout{30};
  TAccessLog* AccessLog = nullptr;  // none: no log
};

// Serves until a signal stops it; Listening is called once with the URL of the address
// that is served ("http://127.0.0.1:8080/"), from the calling thread, before any request
// is handled. Throws std::runtime_error when the address cannot be served. The settings
// are trusted (serve_options.h checks the user's).
void RunHttpServer(const TAvatarService& Service, const TServerSettings& Settings,
                   const std::function<void(const std::string& Url)>& Listening);

}  // namespace quiltmark
