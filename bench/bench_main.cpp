// Runs every measurement, then prints a closing table of ratios per side, all from
// this one run: Render/Clear, Render/CairoFill, Render/Blend2DFill (where Blend2D was
// built in), EncodePng/Render and, where the writer's cases ran, SaveToFile/RawWrite.
//
// Times are per value: a case that draws several values per iteration says how many
// in its "values" counter. Each case is measured as it asks to be: wall-clock time
// when it uses real time (file writes), else processor time, which other programs
// running on the machine disturb less. With repetitions the median is used.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Shows every run as usual and keeps the time per value of each case.
class TCollectingReporter : public benchmark::ConsoleReporter {
public:
  // Colours only on a terminal, so that a saved report stays plain text.
  TCollectingReporter()
      : ConsoleReporter(::isatty(::fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs) {
      if (R.error_occurred)
        continue;
      // Function and argument only: options such as UseRealTime add to the full name.
      const std::string Name = R.run_name.function_name + '/' + R.run_name.args;
      if (R.run_type == Run::RT_Aggregate) {
        if (R.aggregate_name == "median")
          FMedians[Name] = SecondsPerValue(R);
      } else {
        FSamples[Name].push_back(SecondsPerValue(R));
      }
    }
  }

  // The median over repetitions if there was one, else the mean of the runs; 0 when
  // the case did not run.
  double Seconds(const std::string& Name) const {
    if (auto M = FMedians.find(Name); M != FMedians.end())
      return M->second;
    auto S = FSamples.find(Name);
    if (S == FSamples.end() || S->second.empty())
      return 0;
    double Sum = 0;
    for (double V : S->second)
      Sum += V;
    return Sum / double(S->second.size());
  }

private:
  static double SecondsPerValue(const Run& R) {
    const auto Values = R.counters.find("values");
    const double PerIteration =
        Values != R.counters.end() && Values->second.value > 0 ? Values->second.value : 1;
    const double Time =
        R.run_name.time_type.empty() ? R.GetAdjustedCPUTime() : R.GetAdjustedRealTime();
    return Time / benchmark::GetTimeUnitMultiplier(R.time_unit) / PerIteration;
  }

  std::map<std::string, double> FMedians;
  std::map<std::string, std::vector<double>> FSamples;
};

// Top/Side over Bottom/Side; "-" when either case is missing from this run.
std::string Ratio(const TCollectingReporter& Results, const char* Top, const char* Bottom,
                  int Side) {
  const std::string Argument = std::to_string(Side);
  const double A = Results.Seconds(Top + ('/' + Argument));
  const double B = Results.Seconds(Bottom + ('/' + Argument));
  if (A <= 0 || B <= 0)
    return "-";
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.3f", A / B);
  return Text;
}

void PrintRatios(const TCollectingReporter& Results) {
  std::printf("\nRatios of time per value, from this run:\n");
  std::printf("%6s  %14s  %18s  %20s  %16s  %21s\n", "side", "Render/Clear", "Render/CairoFill",
              "Render/Blend2DFill", "EncodePng/Render", "SaveToFile/RawWrite");
  for (int Side : {64, 256, 1024, 4096}) {
    std::printf("%6d  %14s  %18s  %20s  %16s  %21s\n", Side,
                Ratio(Results, "Render", "Clear", Side).c_str(),
                Ratio(Results, "Render", "CairoFill", Side).c_str(),
                Ratio(Results, "Render", "Blend2DFill", Side).c_str(),
                Ratio(Results, "EncodePng", "Render", Side).c_str(),
                Ratio(Results, "SaveToFile", "RawWrite", Side).c_str());
  }
  std::printf(
      "Targets: Render/Blend2DFill <= 1 at every side; Render/Clear <= 2.5 at 1024 and "
      "<= 2 at 4096; EncodePng/Render <= 0.5 at 64 and 256.\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  TCollectingReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  PrintRatios(Reporter);
  benchmark::Shutdown();
  return 0;
}
