#include "listener.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <chrono>

#include "session.h"

namespace quiltmark {

namespace net = boost::asio;
using boost::beast::bind_front_handler;
using boost::beast::error_code;

namespace {

// After a failed accept, or after room was made for a client that waits.
constexpr std::chrono::milliseconds RetryTime{100};

}  // namespace

TListener::TListener(TServerState& State, const tcp::endpoint& Endpoint)
    : FState(State), FAcceptor(net::make_strand(*State.Context)) {
  FAcceptor.open(Endpoint.protocol());
  FAcceptor.set_option(net::socket_base::reuse_address(true));
  FAcceptor.bind(Endpoint);
  FAcceptor.listen(net::socket_base::max_listen_connections);
}

void TListener::Start() {
  net::dispatch(FAcceptor.get_executor(),
                bind_front_handler(&TListener::Accept, shared_from_this()));
}

void TListener::Resume() {
  net::post(FAcceptor.get_executor(), bind_front_handler(&TListener::OnResume, shared_from_this()));
}

void TListener::OnResume() {
  if (FPaused) {
    FPaused = false;
    Accept();
  }
}

void TListener::Stop() {
  net::post(FAcceptor.get_executor(),
            bind_front_handler(&TListener::AcceptQueuedAndClose, shared_from_this()));
}

void TListener::AcceptQueuedAndClose() {
  error_code Error;
  FAcceptor.non_blocking(true, Error);
  while (!Error) {
    tcp::socket Socket(net::make_strand(*FState.Context));
    FAcceptor.accept(Socket, Error);
    if (!Error)
      StartSession(std::move(Socket));
  }
  FAcceptor.close(Error);
  FRetry.reset();
  FState.ListenerClosed = true;
  FState.FinishIfDone();
}

void TListener::Accept() {
  if (FState.Stopping || !FAcceptor.is_open())
    return;
  if (FState.OpenSessions() >= std::size_t(FState.Settings.MaxConnections)) {
    FPaused = true;
    // Room is made only for a client that waits.
    if (!FWaiting) {
      FWaiting = true;
      FAcceptor.async_wait(tcp::acceptor::wait_read,
                           bind_front_handler(&TListener::OnClientWaiting, shared_from_this()));
    }
    return;
  }
  FAcceptor.async_accept(net::make_strand(*FState.Context),
                         bind_front_handler(&TListener::OnAccept, shared_from_this()));
}

void TListener::OnClientWaiting(error_code Error) {
  FWaiting = false;
  if (Error || !FPaused)
    return;
  FState.MakeRoom();
  // Should the idlest have had a request coming after all, look again in a moment.
  FRetry.emplace(FAcceptor.get_executor(), RetryTime);
  FRetry->async_wait(bind_front_handler(&TListener::OnRoomMade, shared_from_this()));
}

void TListener::OnRoomMade(error_code Error) {
  if (!Error && FPaused) {
    FPaused = false;
    Accept();
  }
}

void TListener::OnAccept(error_code Error, tcp::socket Socket) {
  if (!Error)  // even on a stop, which would otherwise reset it
    StartSession(std::move(Socket));
  if (Error == net::error::operation_aborted || !FAcceptor.is_open())
    return;
  if (Error) {
    // Out of descriptors or memory for the moment: try again a little later rather
    // than spin.
    FRetry.emplace(FAcceptor.get_executor(), RetryTime);
    FRetry->async_wait(bind_front_handler(&TListener::OnRetry, shared_from_this()));
    return;
  }
  Accept();
}

void TListener::OnRetry(error_code Error) {
  if (!Error)
    Accept();
}

void TListener::StartSession(tcp::socket Socket) {
  const auto Session = std::make_shared<TSession>(FState, std::move(Socket));
  Session->Start(FState.Register(Session));
}

}  // namespace quiltmark
