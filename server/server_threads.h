// The service's threads: starting as many as the system gives, and the render context
// that a connection's thread owns for the small pictures it makes itself.
#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "identicon_file.h"

namespace quiltmark {

// Starts threads that run Body until there are Wanted; the reason the system gave for
// the first it would not start, if any.
template <class TBody>
std::optional<std::string> StartThreads(int Wanted, std::vector<std::thread>& Threads,
                                        const TBody& Body) {
  while (int(Threads.size()) < Wanted) {
    try {
      Threads.emplace_back(Body);
    } catch (const std::system_error& E) {
      return E.code().message();
    }
  }
  return std::nullopt;
}

// The render context of a thread that runs connections, which the thread owns for as
// long as it runs (an object of its body). Asio hands a connection's work to whichever
// of those threads is free, so the work finds that thread's context through
// ThreadContext(); a render thread instead hands its own to each job (render_pool.h).
class TConnectionRenderContext {
public:
  TConnectionRenderContext() { Current = &FContext; }
  ~TConnectionRenderContext() { Current = nullptr; }
  TConnectionRenderContext(const TConnectionRenderContext&) = delete;
  TConnectionRenderContext& operator=(const TConnectionRenderContext&) = delete;

  // The calling thread's context, or null on a thread that has none.
  static TRenderContext* ThreadContext() noexcept { return Current; }

private:
  TRenderContext FContext;
  static thread_local TRenderContext* Current;
};

}  // namespace quiltmark
