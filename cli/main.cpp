// quiltmark-render: renders identicons to BMP files without a display (see -h).
#include <iostream>
#include <string>
#include <vector>

#include "render_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> Arguments(argv + 1, argv + argc);
  return RunRenderCommand(Arguments, std::cout, std::cerr);
}
