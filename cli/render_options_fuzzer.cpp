// Feeds arbitrary command lines (arguments split at NUL bytes) to the option reader:
// it must accept them or refuse them with EUsageError, and what it accepts must hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "render_options.h"

using namespace quiltmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::vector<std::string> Arguments(1);
  for (std::size_t I = 0; I < Size; ++I) {
    if (Data[I] == 0)
      Arguments.emplace_back();
    else
      Arguments.back() += char(Data[I]);
  }
  try {
    const TRenderOptions Options = ParseRenderOptions(Arguments);
    if (Options.Help || Options.Version)
      return 0;
    // Checked without assert: the fuzzing build has NDEBUG.
    if (Options.Size < 1 || Options.Size > MaxRenderSize || Options.Threads < 0 ||
        Options.Threads > MaxRenderThreads || Options.Pattern.empty() ||
        Options.FromStandardInput != Options.Pictures.empty())
      std::abort();
    for (const TPictureValue& Picture : Options.Pictures) {
      const std::string Name = OutputFileName(Options.Pattern, Picture);
      if (Name.empty() || FormatFromFileName(Name) != Options.Format)
        std::abort();
    }
    // The command checks no names for clashes when the pattern cannot give two values
    // one name: values of every length and sign must get names of their own.
    if (!DifferentValuesCanShareName(Options.Pattern)) {
      const std::int32_t Values[] = {0, 1, -1, 10, -10, 12, 123, INT32_MIN, INT32_MAX};
      for (const std::int32_t A : Values)
        for (const std::int32_t B : Values)
          if (A != B &&
              OutputFileName(Options.Pattern, {A, ""}) == OutputFileName(Options.Pattern, {B, ""}))
            std::abort();
    }
  } catch (const EUsageError&) {
  }
  return 0;
}
