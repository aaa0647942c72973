/*
 * Keeps two counts under one mutex: what all pictures in hand take, and the part of it that
 * finished ones hold for their clients. A picture enters the first through TakeForMaking, shrinks
 * to its file in Made and leaves both in Taken, so each successful take needs its Made, and then a
 * Taken of the same amount. Both releases end in Released, which wakes those waiting for room and
 * sometimes trims the heap.
 */
#include "picture_memory.h"

#include <malloc.h>

#include "webp_encoder.h"

namespace quiltmark {

namespace {

// Blocks from this size up are mapped on their own and unmapped when freed.
constexpr int MappedBlock = 256 * 1024;
constexpr std::chrono::seconds GiveBackInterval{1};

bool IsSmall(std::size_t Memory) { return Memory <= SmallPictureMemory; }

void TrimTheHeap() { malloc_trim(0); }

}  // namespace

// A PNG of side 87 comes to 8 * 7569 + 87 + 4096 = 64735 bytes and still counts as small; side 88
// gives 66136 and counts as large.
std::size_t PictureMemory(const TPictureRequest& Picture, TDeflateLevel Compression) {
  if (Picture.Format == TOutputFormat::Svg)
    return 16 * 1024;  // the background and nine paths, whatever the size
  const std::size_t Side = std::size_t(Picture.Size);
  if (Picture.Format == TOutputFormat::Webp)
    return WebpMemoryRasters(Compression) * 4 * Side * Side + 4096;
  // PNG's worst case is the raw rows stored, with a filter byte a row and a little more.
  return 2 * 4 * Side * Side + Side + 4096;
}

bool PictureFitsInBudget(std::size_t Memory, const TPictureLoad& InUse, std::size_t Budget) {
  const std::size_t SmallShare = Budget / 8;
  if (InUse.Total() == 0)
    return true;
  // Each subtraction follows its own comparison, since the sizes are unsigned and a lone oversized
  // picture can push the total past the budget.
  if (IsSmall(Memory))
    return (InUse.Small <= SmallShare && Memory <= SmallShare - InUse.Small) ||
           (InUse.Total() <= Budget && Memory <= Budget - InUse.Total());
  // The small ones within their eighth take nothing from the large ones.
  const std::size_t Held = InUse.Large + (InUse.Small > SmallShare ? InUse.Small - SmallShare : 0);
  const std::size_t Limit = Budget - SmallShare;
  // With a budget of 1024 KiB and 192 KiB of small pictures, 64 KiB count here, so a large one of
  // up to 832 KiB fits.
  return Held == 0 || (Held <= Limit && Memory <= Limit - Held);
}

void MapLargeBlocksOnTheirOwn() { mallopt(M_MMAP_THRESHOLD, MappedBlock); }

TPictureMemory::TPictureMemory(std::size_t Budget, TGiveBack GiveBack)
    : FBudget(Budget), FGiveBack(GiveBack ? GiveBack : TrimTheHeap) {}

bool TPictureMemory::TakeForMaking(std::size_t Memory, TClock::time_point Deadline) {
  std::unique_lock Lock(FMutex);
  const auto Fits = [&] { return PictureFitsInBudget(Memory, FInHand, FBudget); };
  // The default deadline means no waiting. A stop also ends the wait, so the fit is tested once
  // more before anything is counted.
  if (!Fits() && (Deadline == TClock::time_point{} ||
                  !FRoom.wait_until(Lock, Deadline, [&] { return FStopped || Fits(); }) || !Fits()))
    return false;
  Add(FInHand, Memory);
  return true;
}

void TPictureMemory::Made(std::size_t Before, std::size_t After) noexcept {
  std::unique_lock Lock(FMutex);
  // The file is added before the making is removed, so the total does not touch zero in between
  // and set off a trim.
  Add(FWaiting, After);
  Add(FInHand, After);
  Released(Before, Lock);
}

void TPictureMemory::Taken(std::size_t Memory) noexcept {
  std::unique_lock Lock(FMutex);
  Remove(FWaiting, Memory);
  Released(Memory, Lock);
}

void TPictureMemory::StopWaiting() noexcept {
  {
    // Set under the lock, or a thread between its test and its sleep could miss the wake-up.
    const std::lock_guard Lock(FMutex);
    FStopped = true;
  }
  FRoom.notify_all();
}

std::size_t TPictureMemory::InHand() const {
  const std::lock_guard Lock(FMutex);
  return FInHand.Total();
}

TPictureLoad TPictureMemory::WaitingForClients() const {
  const std::lock_guard Lock(FMutex);
  return FWaiting;
}

void TPictureMemory::Add(TPictureLoad& Load, std::size_t Memory) noexcept {
  (IsSmall(Memory) ? Load.Small : Load.Large) += Memory;
}

void TPictureMemory::Remove(TPictureLoad& Load, std::size_t Memory) noexcept {
  (IsSmall(Memory) ? Load.Small : Load.Large) -= Memory;
}

void TPictureMemory::Released(std::size_t Memory, std::unique_lock<std::mutex>& Lock) noexcept {
  Remove(FInHand, Memory);
  if (Memory == 0)
    return;
  FLargeFreed = FLargeFreed || Memory > std::size_t(MappedBlock);
  bool GiveBack = false;
  if (FInHand.Total() == 0 && FLargeFreed) {
    const TClock::time_point Now = TClock::now();
    // When the last trim is too recent, FLargeFreed stays set, and a later moment with nothing in
    // hand makes up for it.
    GiveBack = FLastGiveBack == TClock::time_point{} || Now - FLastGiveBack >= GiveBackInterval;
    if (GiveBack) {
      FLastGiveBack = Now;
      FLargeFreed = false;
    }
  }
  Lock.unlock();
  // Wakes all, since the waiting pictures differ in size and the one woken alone might not fit.
  FRoom.notify_all();
  if (GiveBack)  // outside the lock: trimming the heap takes a while
    FGiveBack();
}

}  // namespace quiltmark
