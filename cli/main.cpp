// quiltmark-render: renders identicons to picture files without a display (see -h).
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "render_command.h"
#include "temporary_names.h"

using namespace quiltmark;

namespace {

// A temporary that has a name (on a file system without unnamed files) would outlive
// the program; only SIGKILL leaves it.
extern "C" void RemoveTemporariesAndEnd(int Signal) {
  RemoveTemporaryNames();
  ::signal(Signal, SIG_DFL);
  ::raise(Signal);  // delivered when the handler returns, so the caller sees the signal
}

void HandleSignals() {
  ListTemporaryNames();
  // A file-size limit or a pipe whose reader has gone is a failed write, reported like
  // any other, not the end of the batch.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction Action {};
  Action.sa_handler = RemoveTemporariesAndEnd;
  ::sigfillset(&Action.sa_mask);
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal that the caller ignores (nohup) stays ignored.
    struct sigaction Old {};
    if (::sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler != SIG_IGN)
      ::sigaction(Signal, &Action, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  HandleSignals();
  // Only the C++ streams are used; unsynchronised, std::cin reads in blocks.
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> Arguments(argv + 1, argv + argc);
  return RunRenderCommand(Arguments, {std::cin, std::cout, std::cerr, ::isatty(2) == 1, 0});
}
