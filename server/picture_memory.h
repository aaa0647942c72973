// The memory that pictures take while they are made and until their clients have taken
// them: how much one picture takes, whether it fits beside those in hand, and the count
// of those in hand that the connections share.
//
// Pictures in hand may take a budget together. An eighth of it is kept for small
// pictures (at most SmallPictureMemory each): they fit within that eighth whatever the
// large ones hold, and beyond it while the whole budget has room. Large pictures share
// the other seven eighths, and count the small ones beyond their eighth too; one large
// picture alone is always made, however large, so that the service holds at most the
// budget or that one picture and the small ones' eighth. A picture that waits for a
// thread to make it holds nothing yet: it is counted from when it is made
// (TakeForMaking), and what it keeps once made is its file (Made), until the response is
// sent or dropped (Taken). Each amount is counted as small or large by its own size, so
// that a picture whose file is smaller than its making moves from one count to the other.
//
// A picture that does not fit may wait for room until a deadline: the pictures being
// made and those whose clients take them free theirs soon.
//
// Freed pictures go back to the system, not to the allocator's free lists: large blocks
// are mapped on their own (MapLargeBlocksOnTheirOwn), and once no picture is in hand
// after a large one has gone the allocator's free pages are given back, at most once a
// second.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "deflate_level.h"
#include "routes.h"

namespace quiltmark {

// Pictures of at most this memory have an eighth of the budget to themselves.
constexpr std::size_t SmallPictureMemory = 64 * 1024;

// The memory a picture takes while it is made and sent: its raster and at most as much
// again for its file; for WebP also libwebp's working memory, which grows with the
// compression (about one raster more at the fastest, five at the smallest).
std::size_t PictureMemory(const TPictureRequest& Picture,
                          TDeflateLevel Compression = TDeflateLevel::Fastest);

// Memory of pictures in hand, by the class of each amount.
struct TPictureLoad {
  std::size_t Large = 0;  // amounts over SmallPictureMemory
  std::size_t Small = 0;
  std::size_t Total() const { return Large + Small; }
};

// Whether a picture of Memory fits beside pictures in hand that take InUse, in Budget.
bool PictureFitsInBudget(std::size_t Memory, const TPictureLoad& InUse, std::size_t Budget);

// Makes the allocator map large blocks on their own, so that freeing them gives them
// back to the system: without a fixed threshold glibc raises its own after the first
// large free, and large pictures then stay in its heaps after the clients have gone.
void MapLargeBlocksOnTheirOwn();

// The pictures in hand of a running service. Any thread may call any member.
class TPictureMemory {
public:
  using TClock = std::chrono::steady_clock;
  // What gives the allocator's free pages back to the system (tests count the calls).
  using TGiveBack = void (*)();

  explicit TPictureMemory(std::size_t Budget, TGiveBack GiveBack = nullptr);
  TPictureMemory(const TPictureMemory&) = delete;
  TPictureMemory& operator=(const TPictureMemory&) = delete;

  // Counts a picture about to be made, of Memory, as in hand if it fits beside the
  // pictures in hand, waiting for room until Deadline; false, counting nothing, if it
  // does not fit by then, or once StopWaiting was called.
  bool TakeForMaking(std::size_t Memory, TClock::time_point Deadline = {});
  // The picture is made (or its making failed): Before was taken for it, After is what
  // its response keeps until Taken.
  void Made(std::size_t Before, std::size_t After) noexcept;
  // A made picture's response, of Memory, is sent or dropped.
  void Taken(std::size_t Memory) noexcept;
  // Ends every wait for room, now and from now on: the service stops.
  void StopWaiting() noexcept;

  // The memory of the pictures in hand: being made, and made waiting for their clients.
  std::size_t InHand() const;
  // The memory of the pictures made and waiting for their clients: what a new request is
  // weighed against, since those being made free theirs soon, by the service's own work.
  TPictureLoad WaitingForClients() const;

private:
  static void Add(TPictureLoad& Load, std::size_t Memory) noexcept;
  static void Remove(TPictureLoad& Load, std::size_t Memory) noexcept;
  // Memory has left the pictures in hand; Lock holds FMutex, and is let go.
  void Released(std::size_t Memory, std::unique_lock<std::mutex>& Lock) noexcept;

  const std::size_t FBudget;
  const TGiveBack FGiveBack;
  mutable std::mutex FMutex;
  std::condition_variable FRoom;
  TPictureLoad FInHand;
  TPictureLoad FWaiting;
  bool FStopped = false;
  bool FLargeFreed = false;  // since the free pages were last given back
  TClock::time_point FLastGiveBack{};
};

}  // namespace quiltmark
