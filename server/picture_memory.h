// The memory that pictures take while they are made and until their clients have taken
// them: how much one picture takes, whether it fits beside those in hand, and the count
// of those in hand that the connections share.
//
// Pictures in hand may take a budget together; one that does not fit beside them is
// refused (the service answers 503), but for one alone, which is always made. An eighth
// of the budget is kept for pictures of at most SmallPictureMemory, so that large ones
// cannot crowd out small ones. A picture that waits for a thread to make it holds
// nothing yet: it is counted from when it is made (TakeForMaking), and what it keeps
// once made is its file (Made), until the response is sent or dropped (Taken).
//
// Freed pictures go back to the system, not to the allocator's free lists: large blocks
// are mapped on their own (MapLargeBlocksOnTheirOwn), and once no picture is in hand
// after a large one the allocator's free pages are given back, at most once a second.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>

#include "routes.h"

namespace quiltmark {

// Pictures of at most this memory have an eighth of the budget to themselves.
constexpr std::size_t SmallPictureMemory = 64 * 1024;

// The memory a picture takes while it is made and sent: its raster and at most as much
// again for its file.
std::size_t PictureMemory(const TPictureRequest& Picture);

// Whether a picture of Memory fits beside pictures in hand that take InUse, in Budget.
bool PictureFitsInBudget(std::size_t Memory, std::size_t InUse, std::size_t Budget);

// Makes the allocator map large blocks on their own, so that freeing them gives them
// back to the system: without a fixed threshold glibc raises its own after the first
// large free, and large pictures then stay in its heaps after the clients have gone.
void MapLargeBlocksOnTheirOwn();

// The pictures in hand of a running service. Any thread may call any member.
class TPictureMemory {
public:
  explicit TPictureMemory(std::size_t Budget) : FBudget(Budget) {}
  TPictureMemory(const TPictureMemory&) = delete;
  TPictureMemory& operator=(const TPictureMemory&) = delete;

  // Counts a picture about to be made, of Memory, as in hand if it fits beside the
  // pictures in hand; false, counting nothing, if it does not.
  bool TakeForMaking(std::size_t Memory);
  // The picture is made (or its making failed): Before was taken for it, After is what
  // its response keeps until Taken.
  void Made(std::size_t Before, std::size_t After) noexcept;
  // A made picture's response, of Memory, is sent or dropped.
  void Taken(std::size_t Memory) noexcept;

  // The memory of the pictures in hand: being made, and made waiting for their clients.
  std::size_t InHand() const noexcept { return FInHand; }
  // The memory of the pictures made and waiting for their clients: what a new request is
  // weighed against, since those being made free theirs soon, by the service's own work.
  // A count of its own, so that a request read while a picture is finished never sees
  // that picture's memory twice (a difference of two counts could).
  std::size_t WaitingForClients() const noexcept { return FWaiting; }

private:
  void InHandNowIs(std::size_t Before, std::size_t After) noexcept;
  void GiveBackFreePages() noexcept;

  using TClock = std::chrono::steady_clock;

  const std::size_t FBudget;
  std::atomic<std::size_t> FInHand{0};
  std::atomic<std::size_t> FWaiting{0};
  std::atomic<TClock::rep> FLastTrim{0};
};

}  // namespace quiltmark
