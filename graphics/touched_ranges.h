// TTouchedRanges: the cells of a row that pieces of edges added to, so that phase 2 of
// the fill (scanline_fill.cpp) visits only those and paints the stretches between them
// as spans of one coverage.
//
// A piece that adds to cells First .. Last records that range. Its last cell gets only
// the rest of the piece's height, which carries into every pixel to the right: from
// Last on, the running sum stays the same up to the next touched cell. Phase 2 then
// costs in proportion to the edges rather than to the area of the fill's bounding box,
// which keeps large pictures cheap (Render/<side> measures it).
#pragma once

#include <algorithm>
#include <cstdint>

namespace quiltmark {

class TTouchedRanges {
public:
  // Records into Storage, which has room for every piece of the row.
  explicit TTouchedRanges(std::uint64_t* Storage) : FBegin(Storage), FEnd(Storage) {}

  // A range as Add takes it: ranges sort by First, then Last.
  static std::uint64_t Range(std::uint64_t First, std::uint64_t Last) { return First << 32 | Last; }
  void Add(std::uint64_t Range) { *FEnd++ = Range; }

  // Calls Visit(First, Last) for the ranges from left to right, with First moved past
  // the cells visited before and ranges within them left out: each cell comes once.
  template <class TVisit>
  [[gnu::always_inline]] void Walk(TVisit&& Visit) {
    // Insertion sort: a row holds a handful of ranges, mostly in order already.
    for (std::uint64_t* I = FBegin + 1; I < FEnd; ++I) {
      const std::uint64_t R = *I;
      std::uint64_t* J = I;
      for (; J > FBegin && R < J[-1]; --J)
        *J = J[-1];
      *J = R;
    }
    int Next = 0;  // cells below Next are visited
    for (const std::uint64_t* I = FBegin; I < FEnd; ++I) {
      const int First = int(*I >> 32), Last = int(std::uint32_t(*I));
      if (Last < Next)
        continue;
      Visit(std::max(First, Next), Last);
      Next = Last + 1;
    }
  }

private:
  std::uint64_t* FBegin;
  std::uint64_t* FEnd;
};

}  // namespace quiltmark
