// Accepts connections and starts a session for each, up to the limit of connections.
// When a client waits to be accepted beyond the limit, the connection that has waited
// longest for a request is closed to make room; with none waiting, the client waits in
// the system's queue. Everything here runs on the acceptor's strand.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <memory>
#include <optional>

#include "server_state.h"

namespace quiltmark {

class TListener : public std::enable_shared_from_this<TListener> {
public:
  using tcp = boost::asio::ip::tcp;

  // Listens on Endpoint at once; throws boost::system::system_error if it cannot.
  TListener(TServerState& State, const tcp::endpoint& Endpoint);

  tcp::endpoint LocalEndpoint() const { return FAcceptor.local_endpoint(); }

  void Start();
  // After a session ended: accepts again if the limit had stopped it.
  void Resume();
  // Accepts the connections that the system has queued, for a last answer, and closes:
  // closing with them still queued would reset them.
  void Stop();

private:
  void Accept();
  void OnAccept(boost::beast::error_code Error, tcp::socket Socket);
  void StartSession(tcp::socket Socket);
  void OnResume();
  void AcceptQueuedAndClose();
  // A client waits beyond the limit: room is made for it.
  void OnClientWaiting(boost::beast::error_code Error);
  void OnRoomMade(boost::beast::error_code Error);
  void OnRetry(boost::beast::error_code Error);

  TServerState& FState;
  tcp::acceptor FAcceptor;
  bool FPaused = false;
  bool FWaiting = false;  // for a client, to make room
  std::optional<boost::asio::steady_timer> FRetry;
};

}  // namespace quiltmark
