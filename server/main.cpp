// quiltmark-serve: serves identicons over HTTP (see -h).
#include <signal.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "access_log.h"
#include "http_server.h"
#include "quiltmark/quiltmark.h"
#include "responses.h"
#include "serve_options.h"
#include "usable_cores.h"

using namespace quiltmark;

// Exits with 2 when the arguments are refused, 1 when the help text cannot be written or the
// service throws, and 0 otherwise. A stop by signal is among the last, since RunHttpServer then
// returns normally.
int main(int argc, char** argv) {
  TServeOptions Options;
  try {
    Options = ParseServeOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const EServeUsageError& E) {
    std::cerr << "quiltmark-serve: " << E.what() << "\n";
    return 2;
  }
  if (Options.Help || Options.Version) {
    if (Options.Help)
      std::cout << ServeUsage;
    else
      std::cout << "quiltmark-serve " << quiltmark_version() << '\n';
    // Flushed here so that a failed write, to a full disk for example, shows in the stream's state
    // while the exit code can still tell of it.
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "quiltmark-serve: cannot write to standard output\n";
      return 1;
    }
    return 0;
  }
  // A reader of the access log on standard output that goes away, or a log past the size
  // limit of files, must not end the service.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  try {
    // Declared outside the call that serves because the settings carry only a plain pointer to it.
    // It stays null when no log was asked for, which means no logging.
    std::unique_ptr<TAccessLog> Log;
    if (!Options.AccessLog.empty())
      Log = std::make_unique<TAccessLog>(Options.AccessLog, std::cerr);
    // The shift turns MiB into bytes, so 64 becomes 67108864. The cast comes first because 2048
    // shifted as an int would overflow.
    const TAvatarService Service(
        {Options.MaxSize, std::size_t(Options.PictureMemoryMiB) << 20, Options.Compression});
    TServerSettings Settings;
    Settings.Address = Options.Address;
    Settings.Port = Options.Port;
    const int Threads = DefaultThreads(UsableCores());
    // Zero or less counts as not given, here and for the render threads, and both then get the
    // same number derived from the usable cores.
    Settings.Threads = Options.Threads > 0 ? Options.Threads : Threads;
    Settings.RenderThreads = Options.RenderThreads > 0 ? Options.RenderThreads : Threads;
    Settings.MaxConnections = Options.MaxConnections;
    Settings.ReadTimeout = std::chrono::seconds(Options.ReadTimeoutSeconds);
    Settings.IdleTimeout = std::chrono::seconds(Options.IdleTimeoutSeconds);
    Settings.FirstByteTimeout = std::chrono::seconds(Options.FirstByteTimeoutSeconds);
    Settings.AccessLog = Log.get();
    RunHttpServer(Service, Settings, [](const TListening& Serving) {
      std::cerr << "quiltmark-serve: serving on " << Serving.Url << " with " << Serving.Threads
                << " connection and " << Serving.RenderThreads << " render "
                << (Serving.RenderThreads == 1 ? "thread" : "threads") << std::endl;
    });
  } catch (const std::exception& E) {
    std::cerr << "quiltmark-serve: " << E.what() << "\n";
    return 1;
  }
  return 0;
}
