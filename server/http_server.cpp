#include "http_server.h"

#include <sys/resource.h>

// Boost 1.74's Asio uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "listener.h"
#include "picture_memory.h"
#include "render_pool.h"
#include "server_state.h"
#include "server_threads.h"
#include "shutdown.h"

namespace quiltmark {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Descriptors beside those of the connections: the listener, the log, the signals.
constexpr int SpareDescriptors = 64;

// Lets the process hold a descriptor for every connection, or lowers the limit of
// connections to what the system allows.
int ConnectionsTheSystemAllows(int Wanted) {
  rlimit Limit{};
  if (getrlimit(RLIMIT_NOFILE, &Limit) != 0)
    return Wanted;
  const rlim_t Needed = rlim_t(Wanted) + SpareDescriptors;
  if (Limit.rlim_cur == RLIM_INFINITY || Limit.rlim_cur >= Needed)
    return Wanted;
  Limit.rlim_cur = Limit.rlim_max == RLIM_INFINITY ? Needed : std::min(Needed, Limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &Limit);
  getrlimit(RLIMIT_NOFILE, &Limit);
  if (Limit.rlim_cur >= Needed)
    return Wanted;
  const int Allowed = std::max(1, int(Limit.rlim_cur) - SpareDescriptors);
  std::cerr << "quiltmark-serve: the system allows " << Limit.rlim_cur << " open files: at most "
            << Allowed << " connections\n";
  return Allowed;
}

std::string UrlOf(const tcp::endpoint& Endpoint) {
  const std::string Address = Endpoint.address().to_string();
  return "http://" + (Endpoint.address().is_v6() ? "[" + Address + "]" : Address) + ":" +
         std::to_string(Endpoint.port()) + "/";
}

// However RunHttpServer's scope is left, what lives on the connections' context goes
// before it.
struct TLetGo {
  TServerState& State;
  ~TLetGo() {
    State.Running = false;
    State.Shutdown = nullptr;
    State.Listener.reset();
    State.StopStrand.reset();
  }
};

}  // namespace

void RunHttpServer(const TAvatarService& Service, const TServerSettings& Given,
                   const std::function<void(const TListening&)>& Listening) {
  TServerSettings Settings = Given;
  Settings.MaxConnections = ConnectionsTheSystemAllows(Settings.MaxConnections);
  MapLargeBlocksOnTheirOwn();
  TServerState State(Service, Settings);
  {
    net::io_context Context(Settings.Threads);
    // Declared after the connections' context, it goes first: the sessions that its
    // waiting jobs hold go with it.
    TRenderPool Pool;
    const TLetGo LetGo{State};
    State.Context = &Context;
    State.Pool = &Pool;
    State.StopStrand.emplace(net::make_strand(Context));
    tcp::endpoint Endpoint;
    try {
      Endpoint = tcp::endpoint(net::ip::make_address(Settings.Address), Settings.Port);
      State.Listener = std::make_shared<TListener>(State, Endpoint);
    } catch (const boost::system::system_error& E) {
      throw std::runtime_error("cannot serve on " + UrlOf(Endpoint) + ": " + E.code().message());
    }
    TShutdown Shutdown(State, Context);
    State.Shutdown = &Shutdown;
    Shutdown.WaitForSignals();
    Shutdown.WaitForHangUps();

    // As many threads as the system gives (a limit on a user's processes counts them).
    std::optional<std::string> Refused = Pool.Start(Settings.RenderThreads);
    if (Pool.Threads() == 0)
      throw std::runtime_error("cannot start a render thread: " + *Refused);
    std::vector<std::thread> Threads;
    const auto JoinThreads = [&] {
      Context.stop();
      for (auto& Thread : Threads)
        Thread.join();
      Threads.clear();
    };
    if (!Refused)
      Refused = StartThreads(Settings.Threads - 1, Threads, [&Context] {
        const TConnectionRenderContext Own;  // for the small pictures
        Context.run();
      });
    const TListening Serving{UrlOf(State.Listener->LocalEndpoint()), 1 + int(Threads.size()),
                             Pool.Threads()};
    if (Refused)
      std::cerr << "quiltmark-serve: the system gave " << Serving.Threads << " of "
                << Settings.Threads << " connection threads and " << Serving.RenderThreads << " of "
                << Settings.RenderThreads << " render threads (" << *Refused
                << "): serving with those\n";
    State.Running = true;
    const TConnectionRenderContext Own;
    try {
      Listening(Serving);
      State.Listener->Start();
      Context.run();
    } catch (...) {
      State.Running = false;
      JoinThreads();
      State.Pictures.StopWaiting();
      throw;
    }
    JoinThreads();
    State.Running = false;
    State.Pictures.StopWaiting();
    Pool.Stop();
    // Sessions that the deadline cut off are still held by the context's handlers: they
    // go with them, and find the state still there.
  }
}

}  // namespace quiltmark
