/*
 * Runs posted jobs from one queue on a set of threads; FMutex guards the queue and the stop flag,
 * and Stop sets the flag, joins the threads and then empties the queue.
 */
#include "render_pool.h"

#include "server_threads.h"

namespace quiltmark {

std::optional<std::string> TRenderPool::Start(int Wanted) {
  return StartThreads(Wanted, FThreads, [this] { Run(); });
}

void TRenderPool::Post(TJob Job) {
  {
    const std::lock_guard Lock(FMutex);
    FJobs.push_back(std::move(Job));
  }
  FWork.notify_one();
}

void TRenderPool::Run() {
  TRenderContext Own;
  for (;;) {
    TJob Job;
    {
      std::unique_lock Lock(FMutex);
      FWork.wait(Lock, [this] { return FStopping || !FJobs.empty(); });
      if (FStopping)
        return;
      Job = std::move(FJobs.front());
      FJobs.pop_front();
    }
    Job(Own);
  }
}

void TRenderPool::Stop() noexcept {
  {
    const std::lock_guard Lock(FMutex);
    FStopping = true;
  }
  FWork.notify_all();
  // Joinable threads of this object, joined from another thread: join cannot fail.
  for (auto& Thread : FThreads)
    Thread.join();
  FThreads.clear();
  // Swapped out under the lock but destroyed after it, so that whatever the jobs hold is released
  // without FMutex held.
  std::deque<TJob> Dropped;
  {
    const std::lock_guard Lock(FMutex);
    Dropped.swap(FJobs);
  }
}

}  // namespace quiltmark
