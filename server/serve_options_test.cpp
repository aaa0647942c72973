/*
 * Checks the parsing of the command line and the arithmetic that turns cores or a CPU quota into a
 * number of threads. The functions are called directly, without starting the server. Accepted
 * arguments are checked field by field, refused ones by the beginning of the exception's message.
 * What depends on the machine, UsableCores, is held to a lower bound alone.
 */
#include "serve_options.h"

#include "usable_cores.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quiltmark {

// No arguments must leave the defaults of TServeOptions as they are. A changed default has to be
// changed here and in the text of ServeUsage too.
TEST(ParseServeOptions, DefaultsServeTheLoopbackOnPort8080) {
  const TServeOptions Options = ParseServeOptions({});
  EXPECT_EQ(Options.Address, "127.0.0.1");
  EXPECT_EQ(Options.Port, 8080);
  // 0 comes through as it is: the parser does not look at the cores.
  EXPECT_EQ(Options.Threads, 0);
  EXPECT_EQ(Options.RenderThreads, 0);
  EXPECT_EQ(Options.PictureMemoryMiB, 64);
  EXPECT_EQ(Options.FirstByteTimeoutSeconds, 5);
  EXPECT_EQ(Options.Compression, TDeflateLevel::Fastest);
  EXPECT_EQ(Options.MaxSize, 1024);
  EXPECT_EQ(Options.AccessLog, "");
  EXPECT_FALSE(Options.Help);
}

TEST(ParseServeOptions, ReadsEveryOptionInBothSpellings) {
  // Mixing both spellings in one list also shows that a separate value is consumed: if it were
  // not, "[::1]:0" would be read as the next argument and refused.
  const TServeOptions Options = ParseServeOptions(
      {"--listen", "[::1]:0", "--threads=3", "--max-size", "4096", "--access-log=-",
       "--max-connections", "10", "--read-timeout=2", "--idle-timeout", "3", "--render-threads=5",
       "--picture-memory", "100", "--first-byte-timeout", "4", "--compression", "smallest"});
  EXPECT_EQ(Options.Address, "::1");
  EXPECT_EQ(Options.Port, 0);
  EXPECT_EQ(Options.Threads, 3);
  EXPECT_EQ(Options.MaxSize, 4096);
  EXPECT_EQ(Options.AccessLog, "-");
  EXPECT_EQ(Options.MaxConnections, 10);
  EXPECT_EQ(Options.ReadTimeoutSeconds, 2);
  EXPECT_EQ(Options.IdleTimeoutSeconds, 3);
  EXPECT_EQ(Options.RenderThreads, 5);
  EXPECT_EQ(Options.PictureMemoryMiB, 100);
  EXPECT_EQ(Options.FirstByteTimeoutSeconds, 4);
  EXPECT_EQ(Options.Compression, TDeflateLevel::Smallest);
  EXPECT_EQ(ParseServeOptions({"--compression=fastest"}).Compression, TDeflateLevel::Fastest);
  // The flag is set although another option and its value come before it.
  EXPECT_TRUE(ParseServeOptions({"--threads", "1", "-h"}).Help);
  EXPECT_TRUE(ParseServeOptions({"--help"}).Help);
  EXPECT_TRUE(ParseServeOptions({"--threads", "1", "--version"}).Version);
  EXPECT_FALSE(ParseServeOptions({"--help"}).Version);
  // 65535 is the largest value that the 16-bit Port holds.
  const TServeOptions Any = ParseServeOptions({"--listen=0.0.0.0:65535"});
  EXPECT_EQ(Any.Address, "0.0.0.0");
  EXPECT_EQ(Any.Port, 65535);
}

TEST(ParseServeOptions, RefusesWhatIsOutOfRangeOrUnknown) {
  // Many of the numbers lie one step outside their range, such as 257, 4097, 3601, 7 and 65536, so
  // a bound that slips by one is noticed.
  const struct {
    std::vector<std::string> Arguments;
    std::string Message;
  } Cases[] = {
      {{"--threads", "0"}, "--threads must be a whole number from 1 to 256, not \"0\""},
      {{"--threads=257"}, "--threads must be"},
      {{"--threads=2x"}, "--threads must be"},
      {{"--threads="}, "--threads must be"},
      {{"--max-size", "4097"}, "--max-size must be a whole number from 1 to 4096"},
      {{"--max-size", "-1"}, "--max-size must be"},
      {{"--max-connections=0"}, "--max-connections must be"},
      {{"--read-timeout=0"}, "--read-timeout must be"},
      {{"--idle-timeout=3601"}, "--idle-timeout must be"},
      {{"--render-threads", "0"}, "--render-threads must be a whole number from 1 to 256"},
      {{"--picture-memory", "7"}, "--picture-memory must be a whole number from 8 to 65536"},
      {{"--first-byte-timeout=0"}, "--first-byte-timeout must be"},
      {{"--listen", "localhost:80"}, "--listen needs ADDR:PORT"},
      {{"--listen", "127.0.0.1"}, "--listen needs ADDR:PORT"},
      {{"--listen", "::1:80"}, "--listen needs ADDR:PORT"},  // IPv6 needs its brackets
      {{"--listen", "[127.0.0.1]:80"}, "--listen needs ADDR:PORT"},
      {{"--listen", "127.0.0.1:65536"}, "the port of --listen must be"},
      {{"--listen", "127.0.0.1:"}, "the port of --listen must be"},
      {{"--access-log="}, "--access-log needs a file name"},
      {{"--compression", "best"},
       "--compression must be \"fastest\" or \"smallest\", not \"best\""},
      {{"--compression=Smallest"}, "--compression must be"},
      {{"--threads"}, "option --threads needs an argument"},
      {{"--port", "80"}, "unknown option --port"},
      {{"-t", "2"}, "unexpected argument \"-t\""},
      {{"serve"}, "unexpected argument \"serve\""},
  };
  for (const auto& Case : Cases) {
    try {
      ParseServeOptions(Case.Arguments);
      // Without this line a case that parses would pass unnoticed, since the checks are in the
      // catch block.
      ADD_FAILURE() << Case.Arguments[0] << " was taken";
    } catch (const EServeUsageError& E) {
      // Comparing the beginning lets a case give as much of the message as matters to it.
      EXPECT_TRUE(std::string(E.what()).starts_with(Case.Message)) << E.what();
    }
  }
}

// One thread of each kind per usable core, but never so many that the picture memory and
// what each thread keeps outgrow the unit's MemoryMax on a large host.
TEST(ServeThreads, DefaultsFollowTheUsableCoresUpToACap) {
  // 8 and 15 stand on either side of the cap; 0 cores must still give one thread.
  const struct {
    int Cores, Threads;
  } Cases[] = {{1, 1}, {2, 2}, {7, 7}, {8, 8}, {15, 8}, {128, 8}, {0, 1}};
  for (const auto& Case : Cases)
    EXPECT_EQ(DefaultThreads(Case.Cores), Case.Threads) << Case.Cores << " cores";
  EXPECT_GE(UsableCores(), 1);
}

TEST(ServeThreads, ACgroupQuotaCountsTheCoresItGivesTimeFor) {
  // The text is a quota and a period in microseconds. Their quotient is rounded up, so 150000 of
  // 100000 counts as 2 cores and 50000 as 1. "max", an empty or unreadable text and a period of 0
  // give no count.
  const struct {
    std::string_view CpuMax;
    std::optional<int> Cores;
  } Cases[] = {
      {"max 100000\n", std::nullopt}, {"200000 100000\n", 2},       {"150000 100000\n", 2},
      {"50000 100000\n", 1},          {"100000 100000", 1},         {"", std::nullopt},
      {"abc 100000\n", std::nullopt}, {"100000 0\n", std::nullopt},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(CoresOfCpuMax(Case.CpuMax), Case.Cores) << Case.CpuMax;
  // cgroup v1: a quota of -1 is none.
  EXPECT_EQ(CoresOfQuota(-1, 100000), std::nullopt);
  // 2.5 cores are rounded up to 3.
  EXPECT_EQ(CoresOfQuota(250000, 100000), 3);
}

}  // namespace quiltmark
