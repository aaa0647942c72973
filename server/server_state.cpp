#include "server_state.h"

#include <boost/asio/post.hpp>

#include "listener.h"
#include "session.h"
#include "shutdown.h"

namespace quiltmark {

std::uint64_t TServerState::Register(const std::shared_ptr<TSession>& Session) {
  const std::lock_guard Lock(FMutex);
  FSessions.emplace(FNextSessionId, Session);
  return FNextSessionId++;
}

std::size_t TServerState::OpenSessions() {
  const std::lock_guard Lock(FMutex);
  return FSessions.size();
}

std::vector<std::shared_ptr<TSession>> TServerState::OpenSessionList() {
  std::vector<std::shared_ptr<TSession>> Open;
  const std::lock_guard Lock(FMutex);
  for (const auto& [Id, Session] : FSessions)
    if (auto Alive = Session.lock())
      Open.push_back(std::move(Alive));
  return Open;
}

void TServerState::Forget(std::uint64_t Id) noexcept {
  const std::lock_guard Lock(FMutex);
  FSessions.erase(Id);
}

void TServerState::SessionEnded(std::uint64_t Id) {
  Forget(Id);
  if (!Running)  // the context is going, and everything with it
    return;
  if (Stopping)
    FinishIfDone();
  else
    Listener->Resume();
}

void TServerState::FinishIfDone() {
  if (ListenerClosed && OpenSessions() == 0)
    boost::asio::post(*StopStrand, [this] { Shutdown->Finish(); });
}

void TServerState::MakeRoom() {
  // Taken out of the list first: a session whose last holder lets go here goes outside
  // the lock, which its destructor may take.
  const std::vector<std::shared_ptr<TSession>> Open = OpenSessionList();
  TSession* Idlest = nullptr;
  TServerClock::rep Since = 0;
  for (const auto& Session : Open) {
    const TServerClock::rep Idle = Session->IdleSince();
    if (Idle != 0 && (Since == 0 || Idle < Since)) {
      Since = Idle;
      Idlest = Session.get();
    }
  }
  if (Idlest)
    Idlest->CloseIfIdle();
}

}  // namespace quiltmark
