/*
 * Works out a core count from three sources: the affinity mask, the CPU quotas of the process's
 * cgroups and, if the mask can't be read, the hardware thread count. UsableCores starts from the
 * mask and lowers it to the least quota that CgroupCores finds. CgroupCores reads the quota files
 * and leaves the rounding to CoresOfCpuMax and CoresOfQuota. A missing or unparsable file counts
 * as no limit, not as an error.
 */
#include "usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace quiltmark {

namespace {

std::optional<std::string> FileText(const std::string& Path) {
  std::ifstream File(Path);
  if (!File)
    return std::nullopt;
  std::stringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

// Takes the text up to the first blank or newline, and all of it must be a number: "100000\n"
// gives 100000, while "max" or an empty text gives nothing.
std::optional<long long> NumberIn(std::string_view Text) {
  Text = Text.substr(0, Text.find_first_of(" \n"));
  long long Number = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Number);
  if (Error != std::errc() || End != Text.data() + Text.size())
    return std::nullopt;
  return Number;
}

void Lower(std::optional<int>& Least, std::optional<int> Cores) {
  if (Cores && (!Least || *Cores < *Least))
    Least = Cores;
}

// The least quota of the process's cgroup and of the groups above it (v2), or of its
// cpu controller's group (v1).
std::optional<int> CgroupCores() {
  std::istringstream Groups(FileText("/proc/self/cgroup").value_or(""));
  std::optional<int> Least;
  for (std::string Line; std::getline(Groups, Line);) {
    const std::size_t First = Line.find(':'), Second = Line.find(':', First + 1);
    if (First == std::string::npos || Second == std::string::npos)
      continue;
    const std::string Controllers = Line.substr(First + 1, Second - First - 1);
    std::string Path = Line.substr(Second + 1);
    if (Controllers.empty()) {
      // A parent's quota binds its children too, so "/a/b" is read first, then "/a", then the
      // root.
      for (;;) {
        if (const auto Text = FileText("/sys/fs/cgroup" + Path + "/cpu.max"))
          Lower(Least, CoresOfCpuMax(*Text));
        if (Path.empty() || Path == "/")
          break;
        Path.erase(Path.rfind('/'));
      }
    } else if (("," + Controllers + ",").find(",cpu,") != std::string::npos) {
      // The first folder holding both files settles it, even when its quota is -1 and so sets no
      // limit.
      for (const char* Folder : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
        const auto Quota = FileText(std::string(Folder) + Path + "/cpu.cfs_quota_us");
        const auto Period = FileText(std::string(Folder) + Path + "/cpu.cfs_period_us");
        if (Quota && Period) {
          const auto Q = NumberIn(*Quota), P = NumberIn(*Period);
          if (Q && P)
            Lower(Least, CoresOfQuota(*Q, *P));
          break;
        }
      }
    }
  }
  return Least;
}

}  // namespace

std::optional<int> CoresOfQuota(long long QuotaMicroseconds, long long PeriodMicroseconds) {
  if (QuotaMicroseconds <= 0 || PeriodMicroseconds <= 0)
    return std::nullopt;
  // 150000 of 100000 gives 249999 / 100000 = 2 cores. The clamp comes before the narrowing to int.
  const long long Cores = (QuotaMicroseconds + PeriodMicroseconds - 1) / PeriodMicroseconds;
  return int(std::clamp<long long>(Cores, 1, 1 << 20));
}

std::optional<int> CoresOfCpuMax(std::string_view Text) {
  const std::size_t Blank = Text.find(' ');
  if (Blank == std::string_view::npos || Text.starts_with("max"))
    return std::nullopt;
  const auto Quota = NumberIn(Text.substr(0, Blank)), Period = NumberIn(Text.substr(Blank + 1));
  if (!Quota || !Period)
    return std::nullopt;
  return CoresOfQuota(*Quota, *Period);
}

int UsableCores() {
  cpu_set_t Mask;
  int Cores = ::sched_getaffinity(0, sizeof Mask, &Mask) == 0
                  ? CPU_COUNT(&Mask)
                  : int(std::thread::hardware_concurrency());
  if (const std::optional<int> Quota = CgroupCores())
    Cores = std::min(Cores, *Quota);
  return std::max(1, Cores);
}

}  // namespace quiltmark
