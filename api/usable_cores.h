// How many cores the process may use: those of its affinity mask, and no more than its
// control group's CPU quota gives time for (rounded up), as nproc counts them.
#pragma once

#include <optional>
#include <string_view>

namespace quiltmark {

// The cores a CPU quota gives time for: QuotaMicroseconds of each PeriodMicroseconds,
// rounded up, at least one; nothing for no quota (a negative quota or period).
std::optional<int> CoresOfQuota(long long QuotaMicroseconds, long long PeriodMicroseconds);

// The quota of a cgroup v2 cpu.max file ("max 100000", "150000 100000"), in cores.
std::optional<int> CoresOfCpuMax(std::string_view Text);

// At least one.
int UsableCores();

}  // namespace quiltmark
