// TWorkQueue: hands items from the thread that makes them to the threads that use
// them, and holds the maker back while too many are under way, so that a batch of any
// length takes little memory.
//
// An item is under way from Push until a thread that popped it calls Done. Push waits
// while MaxItems items are under way. After Close, Pop hands out the items still
// waiting and then returns nothing.
//
// Failures: none of its own; std::bad_alloc when the queue cannot grow.
#pragma once

#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace quiltmark {

template <class T>
class TWorkQueue {
public:
  // Precondition: MaxItems >= 1.
  explicit TWorkQueue(std::size_t MaxItems) : FMaxItems(MaxItems) { assert(MaxItems >= 1); }

  // Precondition: Close has not been called.
  void Push(T Item) {
    std::unique_lock Lock(FLock);
    assert(!FClosed);
    FRoom.wait(Lock, [&] { return FUnderWay < FMaxItems; });
    FWaiting.push_back(std::move(Item));
    ++FUnderWay;
    Lock.unlock();
    FItemWaiting.notify_one();
  }

  std::optional<T> Pop() {
    std::unique_lock Lock(FLock);
    FItemWaiting.wait(Lock, [this] { return FClosed || !FWaiting.empty(); });
    if (FWaiting.empty())
      return std::nullopt;
    T Item = std::move(FWaiting.front());
    FWaiting.pop_front();
    return Item;
  }

  // Precondition: an item popped earlier.
  void Done() {
    {
      std::lock_guard Lock(FLock);
      assert(FUnderWay >= 1);
      --FUnderWay;
    }
    FRoom.notify_one();
  }

  void Close() {
    {
      std::lock_guard Lock(FLock);
      FClosed = true;
    }
    FItemWaiting.notify_all();
  }

private:
  const std::size_t FMaxItems;
  std::mutex FLock;
  std::condition_variable FItemWaiting, FRoom;
  std::deque<T> FWaiting;
  std::size_t FUnderWay = 0;
  bool FClosed = false;
};

}  // namespace quiltmark
