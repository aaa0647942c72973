// The connection layer of the service: a listener that accepts connections and one
// session per connection that reads a request, hands it to the service (responses.h)
// and writes the response, over and over while the client keeps the connection alive.
//
// Pictures are made on threads of their own (RenderThreads), and the response resumes
// on its connection's thread: a connection that waits for its picture keeps no other
// waiting, so that /healthz, 304s and errors are answered while every render thread is
// busy. Small pictures (up to 128 pixels a side, PNG at the fastest compression) are
// the exception: the connection's thread makes them itself, in not much more time than
// the hand-over to a render thread and back would take. A thread that the system will
// not give is done without (a line on standard error says so); without a single render
// thread, RunHttpServer throws.
//
// Limits, so that no client holds a worker or memory for long:
// - a new connection waits at most FirstByteTimeout for its first byte, one that has been
//   answered IdleTimeout for its next request (whichever is shorter), and a request that
//   has begun must arrive whole within ReadTimeout, or is answered 408; a response must
//   be taken by the client within ReadTimeout. Reading and writing never block a thread:
//   a slow client costs a connection, not a worker.
// - the request line and the headers at most 16 KiB together (414 when the request line
//   alone does not fit, 431 otherwise), a body at most 4 KiB (413); a request that does
//   not parse, or has a folded header line, gets 400. After these the connection is
//   closed. Whatever else is refused is the service's answer (responses.h).
// - at most MaxConnections connections; when a client waits to be accepted beyond them,
//   the connection that has waited longest for a request is closed to make room, and
//   with none waiting the client waits in the system's queue.
// - pictures being made and sent take at most the service's picture memory
//   (responses.h); a connection has one request in hand at a time. Freed pictures go
//   back to the system, not to the allocator's free lists.
//
// SIGTERM and SIGINT stop the listener after accepting the connections already queued
// (each answered once, then closed), close the connections that wait for a request,
// let the others finish the request in hand (and close them after it), and return once
// they are done, or after five seconds whatever is left; a second signal returns at once.
// SIGHUP opens the access log again (TAccessLog::Reopen) and changes nothing else.
//
// The parts: listener.h accepts, session.h serves a connection, render_pool.h makes the
// larger pictures, picture_memory.h counts what pictures take, shutdown.h ends on a
// signal; server_state.h is what they share. This file starts and joins them.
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
  int Threads = 1;            // that read and write connections
  int RenderThreads = 1;
  int MaxConnections = 1024;
  std::chrono::seconds ReadTimeout{10};
  std::chrono::seconds IdleTimeout{30};
  std::chrono::seconds FirstByteTimeout{5};
  TAccessLog* AccessLog = nullptr;  // none: no log
};

struct TListening {
  std::string Url;                     // of the address served: "http://127.0.0.1:8080/"
  int Threads = 0, RenderThreads = 0;  // those started
};

// Serves until a signal stops it; Listening is called once from the calling thread,
// before any request is handled. Throws std::runtime_error when the address cannot be
// served or no render thread started. The settings are trusted (serve_options.h checks
// the user's).
void RunHttpServer(const TAvatarService& Service, const TServerSettings& Settings,
                   const std::function<void(const TListening&)>& Listening);

}  // namespace quiltmark
