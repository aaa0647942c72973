// The end of the service on a signal. SIGTERM or SIGINT stops the listener (which
// answers the connections already queued once), closes the connections that wait for a
// request and lets the others finish theirs; once none is left, the timer and the
// signals are let go and the connections' threads return. After StopGrace they return
// whatever is left, and a second signal returns at once. SIGHUP opens the access log
// again. Everything here runs on the state's stop strand.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <chrono>

#include "server_state.h"

namespace quiltmark {

constexpr std::chrono::seconds StopGrace{5};

class TShutdown {
public:
  TShutdown(TServerState& State, boost::asio::io_context& Context);
  TShutdown(const TShutdown&) = delete;
  TShutdown& operator=(const TShutdown&) = delete;

  void WaitForSignals();
  // SIGHUP, which logrotate sends once it has moved the log aside.
  void WaitForHangUps();
  // Nothing is left but the timer and the signals: without them the threads return.
  void Finish();

private:
  void OnSignal(boost::beast::error_code Error, int Signal);
  void OnHangUp(boost::beast::error_code Error, int Signal);
  void Stop();
  void OnDeadline(boost::beast::error_code Error);

  TServerState& FState;
  boost::asio::io_context& FContext;
  boost::asio::steady_timer FDeadline;
  boost::asio::signal_set FSignals;
  boost::asio::signal_set FHangUps;
};

}  // namespace quiltmark
