// TWorkQueue: hands items from the threads that make them to the threads that use
// them, and holds the makers back while too much is under way, so that a batch of any
// length takes little memory.
//
// An item is under way from Push until the thread that popped it calls Done with the
// bytes the item held. Push waits while MaxItems items are under way, or while their
// bytes and the new item's would pass MaxBytes; an item is admitted whenever nothing
// else is under way, so one larger than MaxBytes still passes, alone. After Close, Pop
// hands out the items still waiting and then returns nothing.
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
  TWorkQueue(std::size_t MaxItems, std::size_t MaxBytes)
      : FMaxItems(MaxItems), FMaxBytes(MaxBytes) {
    assert(MaxItems >= 1);
  }

  // Precondition: Close has not been called.
  void Push(T Item, std::size_t Bytes) {
    std::unique_lock Lock(FLock);
    assert(!FClosed);
    FRoom.wait(Lock, [&] {
      return FUnderWay == 0 ||
             (FUnderWay < FMaxItems && Bytes <= FMaxBytes && FBytes <= FMaxBytes - Bytes);
    });
    FWaiting.push_back(std::move(Item));
    ++FUnderWay;
    FBytes += Bytes;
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

  // Precondition: an item popped earlier, with the Bytes it was pushed with.
  void Done(std::size_t Bytes) {
    {
      std::lock_guard Lock(FLock);
      assert(FUnderWay >= 1 && FBytes >= Bytes);
      --FUnderWay;
      FBytes -= Bytes;
    }
    // Every waiting maker rechecks: the bytes freed may admit any of them.
    FRoom.notify_all();
  }

  void Close() {
    {
      std::lock_guard Lock(FLock);
      FClosed = true;
    }
    FItemWaiting.notify_all();
  }

private:
  const std::size_t FMaxItems, FMaxBytes;
  std::mutex FLock;
  std::condition_variable FItemWaiting, FRoom;
  std::deque<T> FWaiting;
  std::size_t FUnderWay = 0, FBytes = 0;
  bool FClosed = false;
};

}  // namespace quiltmark
