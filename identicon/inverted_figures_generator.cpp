// Writes the C++ source of InvertedFigures (figures.h): each figure taken out of the unit
// square by the polygon difference. Run by the build; the library links its output, and
// so needs no clipping library of its own.
// Usage: quiltmark_inverted_figures OUTPUT.cpp
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "figures.h"
#include "polygon_difference.h"

namespace {

// Appends the shortest text that reads back as the same float: every coordinate is on
// the difference's grid of 1/1024, so the table is exact.
void AppendFloat(std::string& Out, float V) {
  char Text[32];
  const std::string_view Digits(Text, std::to_chars(Text, Text + sizeof Text, V).ptr);
  Out += Digits;
  if (Digits.find_first_of(".e") != std::string_view::npos)
    Out += 'f';
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quiltmark;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  const TArrayOfFloatPoint UnitSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::string Out =
      "// Written by quiltmark_inverted_figures from figures.cpp: do not edit.\n"
      "#include \"figures.h\"\n\n"
      "namespace quiltmark {\n\n"
      "const std::array<TArrayOfArrayOfFloatPoint, 16> InvertedFigures = {{\n";
  for (std::size_t I = 0; I < Figures.size(); ++I) {
    Out.append("    {  // ").append(std::to_string(I)).append("\n");
    for (const TArrayOfFloatPoint& Polygon : PolygonDifference({Figures[I], UnitSquare}, {})) {
      Out += "        {";
      for (const TFloatPoint& P : Polygon) {
        Out += &P == &Polygon.front() ? "{" : ", {";
        AppendFloat(Out, P.X);
        Out += ", ";
        AppendFloat(Out, P.Y);
        Out += '}';
      }
      Out += "},\n";
    }
    Out += "    },\n";
  }
  Out += "}};\n\n}  // namespace quiltmark\n";

  std::FILE* File = std::fopen(argv[1], "wb");
  const bool Written = File && std::fwrite(Out.data(), 1, Out.size(), File) == Out.size();
  if (!File || std::fclose(File) != 0 || !Written) {
    std::perror(argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
