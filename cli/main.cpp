// quiltmark-render: renders identicons to picture files without a display (see -h).
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "render_command.h"

using namespace quiltmark;

int main(int argc, char** argv) {
  // Only the C++ streams are used; unsynchronised, std::cin reads in blocks.
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> Arguments(argv + 1, argv + argc);
  return RunRenderCommand(Arguments, {std::cin, std::cout, std::cerr, ::isatty(2) == 1, 0});
}
