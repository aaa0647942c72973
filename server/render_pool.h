// The threads that make pictures, so that a connection's thread is never held by a
// large one. Each thread owns a render context, which keeps its drawing memory from one
// picture to the next and goes with the thread, and hands it to every job it runs.
// Jobs run in the order they came, each on whichever thread is free first.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "identicon_file.h"

namespace quiltmark {

class TRenderPool {
public:
  using TJob = std::function<void(TRenderContext&)>;

  TRenderPool() = default;
  ~TRenderPool() { Stop(); }
  TRenderPool(const TRenderPool&) = delete;
  TRenderPool& operator=(const TRenderPool&) = delete;

  // Starts threads until there are Wanted; the reason the system gave for the first it
  // would not start, if any.
  std::optional<std::string> Start(int Wanted);
  int Threads() const { return int(FThreads.size()); }

  // Job runs on a render thread, with that thread's context. A job that throws ends the
  // program, as an exception from any handler of the service would.
  void Post(TJob Job);

  // Finishes the pictures in hand and drops the jobs that wait (and what they hold)
  // once the threads have returned.
  void Stop() noexcept;

private:
  void Run();  // the body of a render thread

  std::mutex FMutex;
  std::condition_variable FWork;
  std::deque<TJob> FJobs;
  bool FStopping = false;
  std::vector<std::thread> FThreads;
};

}  // namespace quiltmark
