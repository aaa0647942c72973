#include "stream.h"

#include <algorithm>

namespace quiltmark {

void TStream::WriteBuffer(const void* Buffer, std::size_t Count) {
  const auto* Bytes = static_cast<const unsigned char*>(Buffer);
  // A stream that claims more than it was asked for has still taken only the block.
  std::size_t Written = std::min(Write(Bytes, Count), Count);
  while (Written < Count) {
    const std::size_t More = Write(Bytes + Written, Count - Written);
    if (More == 0)
      throw WriteError();
    Written += std::min(More, Count - Written);
  }
}

}  // namespace quiltmark
