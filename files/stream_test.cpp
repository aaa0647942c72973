/*
 * Checks how WriteBuffer turns short writes into all or an error, and how the error classes
 * relate. A scripted stream plays out one table row's byte counts, logging the size of each
 * request and the bytes it took; the parameterised test then compares both with the row. A
 * separate test needs no stream: it builds two errors and looks at them through their base
 * classes.
 */
#include "stream.h"

#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream_errors.h"

namespace quiltmark {

namespace {

// Takes as many bytes per request as its script says (then everything), and remembers
// what each request asked for.
class TScriptedStream : public TStream {
public:
  explicit TScriptedStream(std::vector<std::size_t> Script) : FScript(std::move(Script)) {}

  std::size_t Write(const void* Buffer, std::size_t Count) override {
    Requests.push_back(Count);
    std::size_t Take = Count;
    // The current request is already in the list, hence the - 1 below. With the script {3, 3, 3} a
    // fourth request finds no entry and takes all it is asked for.
    if (Requests.size() <= FScript.size())
      Take = FScript[Requests.size() - 1];
    const auto* Bytes = static_cast<const unsigned char*>(Buffer);
    Taken.insert(Taken.end(), Bytes, Bytes + std::min(Take, Count));
    // Returned uncapped, so a script can claim 25 bytes of a 10-byte request while only 10 are
    // stored.
    return Take;
  }

  std::vector<std::size_t> Requests;
  std::vector<unsigned char> Taken;

private:
  std::vector<std::size_t> FScript;
};

struct TRetryCase {
  std::string Name;
  std::size_t BlockSize;
  std::vector<std::size_t> Script;    // bytes taken per request
  std::vector<std::size_t> Requests;  // bytes asked for per request
  bool Fails;
};

class RetryRule : public testing::TestWithParam<TRetryCase> {};

TEST_P(RetryRule, AsksForTheRestUntilARequestTakesNothing) {
  const TRetryCase& Case = GetParam();
  std::vector<unsigned char> Block(Case.BlockSize);
  // Bytes count up from 1, so a follow-up that starts at the wrong offset changes what is taken.
  std::iota(Block.begin(), Block.end(), 1);

  TScriptedStream Stream(Case.Script);
  if (Case.Fails) {
    try {
      Stream.WriteBuffer(Block.data(), Block.size());
      // FAIL also returns from the test, so the checks below run only after the expected throw.
      FAIL() << "no EWriteError";
    } catch (const EWriteError& E) {
      EXPECT_EQ(E.Kind(), TErrorKind::WriteFailed);
      EXPECT_STREQ(E.what(), "write error");
    }
  } else {
    Stream.WriteBuffer(Block.data(), Block.size());
  }
  EXPECT_EQ(Stream.Requests, Case.Requests);
  // Each follow-up starts right after the bytes already taken.
  const std::size_t Kept = std::min(Stream.Taken.size(), Block.size());
  // After a failure this is a proper prefix: the script {4, 0} leaves bytes 1 to 4.
  EXPECT_EQ(Stream.Taken, std::vector<unsigned char>(Block.begin(), Block.begin() + Kept));
  if (!Case.Fails) {
    EXPECT_EQ(Stream.Taken.size(), Block.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    WriteBuffer, RetryRule,
    testing::Values(TRetryCase{"WholeBlockAtOnce", 10, {}, {10}, false},
                    TRetryCase{"EmptyBlockIsStillAsked", 0, {0}, {0}, false},
                    TRetryCase{"ShortWritesContinue", 10, {3, 3, 3}, {10, 7, 4, 1}, false},
                    TRetryCase{"FirstNothingGetsOneMoreRequest", 10, {0}, {10, 10}, false},
                    TRetryCase{"NothingTwiceFails", 10, {0, 0}, {10, 10}, true},
                    TRetryCase{"NothingAfterShortFails", 10, {4, 0}, {10, 6}, true},
                    TRetryCase{
                        "NothingAfterFirstNothingAndShortFails", 10, {0, 4, 0}, {10, 10, 6}, true},
                    TRetryCase{"ClaimingTooMuchEndsTheBlock", 10, {25}, {10}, false}),
    [](const testing::TestParamInfo<TRetryCase>& Info) { return Info.param.Name; });

TEST(StreamErrors, KindsAndMessages) {
  const EWriteError Write;
  const EStreamError& AsStream = Write;
  const std::exception& AsStd = Write;
  // A dynamic_cast of a pointer yields null on a mismatch, so both branches of the hierarchy can
  // be tested without a throw.
  EXPECT_NE(dynamic_cast<const EFilerError*>(&AsStream), nullptr);
  EXPECT_EQ(dynamic_cast<const EFileStreamError*>(&AsStream), nullptr);
  EXPECT_STREQ(AsStd.what(), "write error");

  const EFCreateError Create({.FileName = "/x"}, "cannot write /x");
  const Exception& AsException = Create;
  EXPECT_NE(dynamic_cast<const EFileStreamError*>(&AsException), nullptr);
  EXPECT_EQ(dynamic_cast<const EFilerError*>(&AsException), nullptr);
  EXPECT_EQ(Create.Kind(), TErrorKind::CannotCreate);
  EXPECT_EQ(AsException.Message(), "cannot write /x");
}

}  // namespace

}  // namespace quiltmark
