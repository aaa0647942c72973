/*
 * Compares the exact text that TBatchReport writes to a string stream, and checks ProgressText
 * against a table of cases. The first two tests turn progress off, so the stream holds messages
 * alone and can be compared whole, with items completed out of order on one thread and then on
 * four. The third turns progress on and searches for pieces of the text instead, since the rates
 * shown depend on the clock.
 */
#include "batch_report.h"

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quiltmark {

namespace {

TEST(BatchReport, PrintsMessagesInTheOrderOfTheItemsNotOfTheirCompletion) {
  std::ostringstream Err;
  TBatchReport Report(Err, false);
  Report.SetTotal(5);
  Report.Complete(3, "line 4", "fourth");
  Report.Complete(1, "line 2", "second");
  EXPECT_EQ(Err.str(), "") << "printed before the first item was done";
  // A success prints nothing but still frees its successors: item 0 releases item 1, while item 3
  // keeps waiting for item 2.
  Report.Complete(0, "line 1", "");
  EXPECT_EQ(Err.str(), "quiltmark-render: line 2: second\n");
  Report.Complete(4, "", "fifth\nwith a line break");
  Report.Complete(2, "line 3", "");
  Report.Finish();
  EXPECT_EQ(Err.str(),
            "quiltmark-render: line 2: second\n"
            "quiltmark-render: line 4: fourth\n"
            "quiltmark-render: fifth\\x0awith a line break\n");
  EXPECT_TRUE(Report.AnyFailed());
}

TEST(BatchReport, ThreadsCompletingAtOnceStillGiveTheOrder) {
  std::ostringstream Err;
  TBatchReport Report(Err, false);
  constexpr std::size_t Count = 2000;
  std::vector<std::thread> Threads;
  for (std::size_t T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      // The index is unsigned, so a step below 0 wraps to a huge value and ends the loop: T = 3
      // runs 1996, 1992, ..., 0. Index 0 is the last of its thread, so no message can be printed
      // before then.
      for (std::size_t I = Count - 1 - T; I < Count; I -= 4)
        Report.Complete(I, "line " + std::to_string(I + 1), I % 7 == 0 ? "bad" : "");
    });
  for (std::thread& Thread : Threads)
    Thread.join();
  Report.Finish();
  std::string Expected;
  for (std::size_t I = 0; I < Count; I += 7)
    Expected += "quiltmark-render: line " + std::to_string(I + 1) + ": bad\n";
  EXPECT_EQ(Err.str(), Expected);
}

TEST(BatchReport, ProgressLineIsRewrittenInPlaceAndEndedWithALineBreak) {
  std::ostringstream Err;
  TBatchReport Report(Err, true);
  Report.Complete(0, "", "");
  Report.Complete(1, "line 2", "cannot write");
  Report.SetTotal(2);
  Report.Finish();
  const std::string Text = Err.str();
  EXPECT_TRUE(Text.starts_with("\r1 pictures")) << Text;
  // The message stands on a line of its own, the progress line blanked out before it.
  EXPECT_NE(Text.find("\r          "), std::string::npos) << Text;
  EXPECT_NE(Text.find("\rquiltmark-render: line 2: cannot write\n"), std::string::npos) << Text;
  EXPECT_TRUE(Text.ends_with("\n")) << Text;
  EXPECT_NE(Text.rfind("\r2/2 pictures"), std::string::npos) << Text;
  // "cannot write" has 12 characters, so the first line break of the whole output must be the one
  // that ends the message.
  EXPECT_EQ(Text.find('\n'), Text.find("cannot write\n") + 12) << "a line break too early";
}

TEST(ProgressText, DoneTotalRateAndTimeLeft) {
  // The time left is the remaining count over the rate: 97 pictures at 1.5 per second take 64.7 s,
  // shown as 1 min 05 s.
  const struct {
    std::size_t Done;
    std::optional<std::size_t> Total;
    double Seconds;
    const char* Text;
  } Cases[] = {
      {0, std::nullopt, 0, "0 pictures"},
      {0, 2000, 0.5, "0/2000 pictures"},
      {1200, std::nullopt, 1.5, "1200 pictures, 800 per second"},
      {1200, 2000, 1.5, "1200/2000 pictures, 800 per second, 1 s left"},
      {3, 100, 2, "3/100 pictures, 1.5 per second, 1 min 05 s left"},
      {1, 10000, 2, "1/10000 pictures, 0.5 per second, 5 h 33 min left"},
      {2000, 2000, 2.5, "2000/2000 pictures, 800 per second"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ProgressText(Case.Done, Case.Total, Case.Seconds), Case.Text) << Case.Text;
}

}  // namespace

}  // namespace quiltmark
