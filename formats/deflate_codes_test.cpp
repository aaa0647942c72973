#include "deflate_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quiltmark {

namespace {

using TFrequencies = std::vector<std::uint32_t>;

std::vector<std::uint8_t> LengthsOf(const TFrequencies& Frequencies, unsigned MaxBits) {
  std::vector<std::uint8_t> Lengths(Frequencies.size(), 99);
  CodeLengths(Frequencies.data(), Frequencies.size(), MaxBits, Lengths.data());
  return Lengths;
}

// Kraft's sum of the lengths in units of 2^-15: 2^15 for a complete prefix code.
std::uint32_t KraftSum(const std::vector<std::uint8_t>& Lengths) {
  std::uint32_t Sum = 0;
  for (const std::uint8_t L : Lengths)
    if (L != 0)
      Sum += 1u << (15 - L);
  return Sum;
}

std::uint64_t CodedBits(const TFrequencies& Frequencies, const std::vector<std::uint8_t>& Lengths) {
  std::uint64_t Bits = 0;
  for (std::size_t S = 0; S < Frequencies.size(); ++S)
    Bits += std::uint64_t(Frequencies[S]) * Lengths[S];
  return Bits;
}

// The bits of an unlimited Huffman code for the frequencies (two or more in use), by the
// textbook merging of the two rarest, and its depth (the least of such codes', as ties
// go to the shallower).
struct THuffman {
  std::uint64_t Bits = 0;
  unsigned Depth = 0;
};
THuffman Huffman(const TFrequencies& Frequencies) {
  using TNode = std::pair<std::uint64_t, unsigned>;  // weight, depth
  std::priority_queue<TNode, std::vector<TNode>, std::greater<>> Queue;
  for (const std::uint32_t F : Frequencies)
    if (F != 0)
      Queue.push({F, 0});
  THuffman Code;
  while (Queue.size() > 1) {
    const TNode A = Queue.top();
    Queue.pop();
    const TNode B = Queue.top();
    Queue.pop();
    Code.Bits += A.first + B.first;  // each merge adds a bit to every symbol under it
    Queue.push({A.first + B.first, std::max(A.second, B.second) + 1});
  }
  Code.Depth = Queue.top().second;
  return Code;
}

// Frequencies that grow as Fibonacci's numbers, whose Huffman code is as deep as it can
// be: Count - 1 bits for the rarest two.
TFrequencies Fibonacci(std::size_t Count) {
  TFrequencies Frequencies(Count, 1);
  for (std::size_t I = 2; I < Count; ++I)
    Frequencies[I] = Frequencies[I - 1] + Frequencies[I - 2];
  return Frequencies;
}

}  // namespace

// The lengths make a complete prefix code within the limit, for every alphabet: none or
// one symbol in use (which gets a partner, since a code of one length-1 symbol is
// incomplete), two, frequencies deep enough to pass the 15-bit limit of the literals and
// distances and the 7-bit one of the code lengths' own alphabet; and where no limit
// binds, the code is as short as Huffman's.
TEST(CodeLengths, CompleteCodesWithinTheLimits) {
  std::mt19937 Random(27);
  TFrequencies Skewed(LiteralSymbols);
  for (std::uint32_t& F : Skewed)
    F = Random() % 3 == 0 ? 0 : 1 + Random() % 2000;
  TFrequencies FewRare(LiteralSymbols, 0);
  FewRare[0] = 1000000, FewRare[100] = 1, FewRare[285] = 1;
  TFrequencies FibonacciAmongRare = Fibonacci(30);
  FibonacciAmongRare.resize(LiteralSymbols, 1);
  struct TCase {
    const char* Name;
    TFrequencies Frequencies;
    unsigned MaxBits;
    bool LimitBinds;
  } Cases[] = {
      {"nothing in use", TFrequencies(30, 0), 15, false},
      {"only symbol 0", {7, 0, 0, 0}, 15, false},
      {"only symbol 3", {0, 0, 0, 7}, 15, false},
      {"two symbols", {0, 5, 0, 0, 900}, 15, false},
      {"three symbols, one common", FewRare, 15, false},
      {"every literal alike", TFrequencies(LiteralSymbols, 3), 15, false},
      {"skewed literals", Skewed, 15, false},
      {"Fibonacci, 15 bits deep", Fibonacci(16), 15, false},
      {"Fibonacci, 16 bits deep", Fibonacci(17), 15, true},
      {"Fibonacci, 29 bits deep", Fibonacci(30), 15, true},
      {"Fibonacci among 256 rare ones", FibonacciAmongRare, 15, true},
      {"code lengths' alphabet past 7 bits", Fibonacci(19), 7, true},
      {"code lengths' alphabet at 7 bits", Fibonacci(8), 7, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TFrequencies& Frequencies = Case.Frequencies;
    const std::vector<std::uint8_t> Lengths = LengthsOf(Frequencies, Case.MaxBits);
    const std::size_t Used = std::size_t(
        std::count_if(Frequencies.begin(), Frequencies.end(), [](std::uint32_t F) { return F; }));
    EXPECT_EQ(KraftSum(Lengths), 1u << 15);
    EXPECT_LE(*std::max_element(Lengths.begin(), Lengths.end()), Case.MaxBits);
    for (std::size_t S = 0; S < Frequencies.size(); ++S) {
      if (Frequencies[S] == 0)
        continue;
      EXPECT_NE(Lengths[S], 0) << "symbol " << S;
      for (std::size_t T = 0; T < Frequencies.size(); ++T) {
        if (Frequencies[S] > Frequencies[T] && Frequencies[T] != 0) {
          EXPECT_LE(Lengths[S], Lengths[T]) << "symbols " << S << " and " << T;
        }
      }
    }
    if (Used < 2) {
      // One or no symbol: two codes of one bit, the used one's (or 0) and another.
      EXPECT_EQ(std::count(Lengths.begin(), Lengths.end(), 1), 2);
      EXPECT_EQ(std::count(Lengths.begin(), Lengths.end(), 0), std::ptrdiff_t(Lengths.size()) - 2);
      continue;
    }
    const THuffman Optimal = Huffman(Frequencies);
    EXPECT_EQ(Optimal.Depth > Case.MaxBits, Case.LimitBinds);
    if (Case.LimitBinds) {
      EXPECT_GT(CodedBits(Frequencies, Lengths), Optimal.Bits);
    } else {
      EXPECT_EQ(CodedBits(Frequencies, Lengths), Optimal.Bits);
    }
  }
}

// Runs of zeros and of another length, each side of the limits of the run symbols: 16
// repeats the length before 3 to 6 times, 17 sends 3 to 10 zeros, 18 11 to 138.
TEST(RunLengthItems, RunsAtTheLimitsOfEachRunSymbol) {
  using TItems = std::vector<std::vector<int>>;  // symbol, and the extra bits' value
  struct TCase {
    int Value;
    std::size_t Run;
    TItems Expected;
  } Cases[] = {
      {0, 2, {{0}, {0}}},
      {0, 3, {{17, 0}}},
      {0, 4, {{17, 1}}},
      {0, 10, {{17, 7}}},
      {0, 11, {{18, 0}}},
      {0, 138, {{18, 127}}},
      {0, 139, {{18, 127}, {0}}},
      {0, 141, {{18, 127}, {17, 0}}},
      {0, 149, {{18, 127}, {18, 0}}},
      {5, 3, {{5}, {5}, {5}}},
      {5, 4, {{5}, {16, 0}}},
      {5, 7, {{5}, {16, 3}}},
      {5, 8, {{5}, {16, 3}, {5}}},
      {5, 10, {{5}, {16, 3}, {16, 0}}},
      {5, 11, {{5}, {16, 3}, {16, 1}}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Run) + " times " + std::to_string(Case.Value));
    // The run between two other lengths, which stay as they are.
    std::vector<std::uint8_t> Lengths(Case.Run + 2, std::uint8_t(Case.Value));
    Lengths.front() = Lengths.back() = 9;
    std::vector<TLengthItem> Items(Lengths.size());
    Items.resize(RunLengthItems(Lengths.data(), Lengths.size(), Items.data()));
    TItems Got;
    for (const TLengthItem& Item : Items) {
      const unsigned ExtraBits = Item.Symbol == 16   ? 2
                                 : Item.Symbol == 17 ? 3
                                 : Item.Symbol == 18 ? 7
                                                     : 0;
      EXPECT_EQ(Item.ExtraBits, ExtraBits);
      Got.push_back(ExtraBits ? std::vector<int>{Item.Symbol, Item.Extra}
                              : std::vector<int>{Item.Symbol});
    }
    TItems Expected = Case.Expected;
    Expected.insert(Expected.begin(), std::vector<int>{9});
    Expected.push_back(std::vector<int>{9});
    EXPECT_EQ(Got, Expected);
  }
}

}  // namespace quiltmark
