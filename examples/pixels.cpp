// pixels TEXT SIZE: writes the SIZE x SIZE pixels of the identicon of a name to
// standard output, 0xAARRGGBB words in the machine's byte order, the top row first.
#include <quiltmark/quiltmark.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pixels TEXT SIZE\n";
    return 2;
  }
  try {
    const int size = std::stoi(argv[2]);
    std::vector<std::uint32_t> pixels(std::size_t(size) * std::size_t(size));
    quiltmark::render(quiltmark::value_from_text(argv[1]), pixels, size, size);
    std::fwrite(pixels.data(), sizeof pixels[0], pixels.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "pixels: " << e.what() << '\n';
    return 1;
  }
}
