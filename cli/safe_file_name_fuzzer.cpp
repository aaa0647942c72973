// Any bytes at all: the safe part is one non-empty name component, not hidden, that
// stays as it is when made safe again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "safe_file_name.h"

using namespace quiltmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Safe = SafeFileNamePart({reinterpret_cast<const char*>(Data), Size});
  if (Safe.empty() || Safe.front() == '.' || Safe.find('/') != std::string::npos ||
      Safe.find('\\') != std::string::npos || Safe.find('\0') != std::string::npos)
    std::abort();
  if (SafeFileNamePart(Safe) != Safe)
    std::abort();
  return 0;
}
