// What the listener, the sessions and the shutdown share while the service runs: its
// settings, the count of the picture memory, the flags of a stop, and the open sessions,
// which the listener counts against the limit of connections and the shutdown closes.
#pragma once

// Boost 1.74's Asio uses std::exchange without including <utility> itself.
#include <utility>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "http_server.h"
#include "picture_memory.h"

namespace quiltmark {

class TListener;
class TRenderPool;
class TSession;
class TShutdown;

using TServerClock = std::chrono::steady_clock;

// It outlives the connections' context, whose handlers may still hold sessions when it
// goes.
struct TServerState {
  TServerState(const TAvatarService& Service, const TServerSettings& Settings)
      : Service(Service), Settings(Settings), Pictures(Service.PictureBudget()) {}

  const TAvatarService& Service;
  const TServerSettings& Settings;
  boost::asio::io_context* Context = nullptr;
  TRenderPool* Pool = nullptr;
  // While the threads run: the listener, and the strand of the shutdown's timer and
  // signals.
  std::shared_ptr<TListener> Listener;
  std::optional<boost::asio::strand<boost::asio::io_context::executor_type>> StopStrand;
  TShutdown* Shutdown = nullptr;
  std::atomic<bool> Running{false};

  std::atomic<bool> Stopping{false};
  std::atomic<bool> ListenerClosed{false};
  TPictureMemory Pictures;

  std::uint64_t Register(const std::shared_ptr<TSession>& Session);
  std::size_t OpenSessions();
  std::vector<std::shared_ptr<TSession>> OpenSessionList();
  // A session's connection is closed: the listener may accept again, or a stop may end.
  void SessionEnded(std::uint64_t Id);
  // A session that goes without having ended (its handlers dropped as the service
  // stops) leaves the list, and nothing else.
  void Forget(std::uint64_t Id) noexcept;
  // Ends the stop once the listener is closed and no session is left.
  void FinishIfDone();
  // Closes the connection that has waited longest for a request, to make room for a
  // client that waits to be accepted.
  void MakeRoom();

private:
  // The open sessions, to close the idle ones on a stop or to make room.
  std::mutex FMutex;
  std::unordered_map<std::uint64_t, std::weak_ptr<TSession>> FSessions;
  std::uint64_t FNextSessionId = 1;  // 0: a session not registered
};

}  // namespace quiltmark
