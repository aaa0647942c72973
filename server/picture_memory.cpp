#include "picture_memory.h"

#include <malloc.h>

namespace quiltmark {

namespace {

// Blocks from this size up are mapped on their own and unmapped when freed.
constexpr int MappedBlock = 256 * 1024;
constexpr std::chrono::seconds TrimInterval{1};

}  // namespace

std::size_t PictureMemory(const TPictureRequest& Picture) {
  if (Picture.Format == TOutputFormat::Svg)
    return 16 * 1024;  // the background and nine paths, whatever the size
  const std::size_t Side = std::size_t(Picture.Size);
  // PNG's worst case is the raw rows stored, with a filter byte a row and a little more.
  return 2 * 4 * Side * Side + Side + 4096;
}

bool PictureFitsInBudget(std::size_t Memory, std::size_t InUse, std::size_t Budget) {
  if (InUse == 0)
    return true;
  const std::size_t Limit = Memory <= SmallPictureMemory ? Budget : Budget - Budget / 8;
  return InUse <= Limit && Memory <= Limit - InUse;
}

void MapLargeBlocksOnTheirOwn() { mallopt(M_MMAP_THRESHOLD, MappedBlock); }

bool TPictureMemory::TakeForMaking(std::size_t Memory) {
  std::size_t InUse = FInHand;
  do {
    if (!PictureFitsInBudget(Memory, InUse, FBudget))
      return false;
  } while (!FInHand.compare_exchange_weak(InUse, InUse + Memory));
  return true;
}

void TPictureMemory::Made(std::size_t Before, std::size_t After) noexcept {
  FWaiting += After;
  InHandNowIs(Before, After);
}

void TPictureMemory::Taken(std::size_t Memory) noexcept {
  FWaiting -= Memory;
  InHandNowIs(Memory, 0);
}

void TPictureMemory::InHandNowIs(std::size_t Before, std::size_t After) noexcept {
  if (After >= Before) {
    FInHand += After - Before;
    return;
  }
  const std::size_t Left = FInHand -= Before - After;
  if (Left == 0 && Before > std::size_t(MappedBlock))
    GiveBackFreePages();
}

void TPictureMemory::GiveBackFreePages() noexcept {
  const TClock::rep Now = TClock::now().time_since_epoch().count();
  TClock::rep Last = FLastTrim;
  if (Now - Last < TClock::duration(TrimInterval).count() ||
      !FLastTrim.compare_exchange_strong(Last, Now))
    return;
  malloc_trim(0);
}

}  // namespace quiltmark
