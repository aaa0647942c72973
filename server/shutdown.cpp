/*
 * Turns signals into the steps of a shutdown through one-shot waits, which the signal handlers
 * start again themselves. The first stop signal runs Stop, which arms the deadline; after that
 * Finish, a second signal or the deadline ends the wait.
 */
#include "shutdown.h"

#include <csignal>

#include "access_log.h"
#include "listener.h"
#include "session.h"

namespace quiltmark {

using boost::beast::error_code;

// State.StopStrand must be set by now: the timer and both signal sets are built on it, so their
// handlers never overlap.
TShutdown::TShutdown(TServerState& State, boost::asio::io_context& Context)
    : FState(State),
      FContext(Context),
      FDeadline(*State.StopStrand),
      FSignals(*State.StopStrand, SIGTERM, SIGINT),
      FHangUps(*State.StopStrand, SIGHUP) {}

void TShutdown::WaitForSignals() {
  FSignals.async_wait([this](error_code Error, int Signal) { OnSignal(Error, Signal); });
}

void TShutdown::OnSignal(error_code Error, int) {
  if (Error)
    return;
  WaitForSignals();     // before the stop, which may end the wait at once
  if (FState.Stopping)  // a second signal: no more waiting
    FContext.stop();
  else
    Stop();
}

void TShutdown::WaitForHangUps() {
  FHangUps.async_wait([this](error_code Error, int Signal) { OnHangUp(Error, Signal); });
}

void TShutdown::OnHangUp(error_code Error, int) {
  if (Error)
    return;
  if (FState.Settings.AccessLog != nullptr)
    FState.Settings.AccessLog->Reopen();
  WaitForHangUps();
}

void TShutdown::Stop() {
  FState.Stopping = true;
  FState.Listener->Stop();
  for (const auto& Session : FState.OpenSessionList())
    Session->CloseIfIdle();
  FDeadline.expires_after(StopGrace);
  FDeadline.async_wait([this](error_code Error) { OnDeadline(Error); });
}

// Finish's cancel arrives here as an error, so only a deadline that really expired stops the
// context.
void TShutdown::OnDeadline(error_code Error) {
  if (!Error)
    FContext.stop();
}

// Cancelled waits complete with an error, on which the handlers return without waiting again,
// leaving the context no work from here.
void TShutdown::Finish() {
  FDeadline.cancel();
  error_code Ignored;
  FSignals.cancel(Ignored);
  FHangUps.cancel(Ignored);
}

}  // namespace quiltmark
