#include "figures.h"

namespace quiltmark {

// Every coordinate is a multiple of 1/4, so all are exact in single precision. Figures
// 3, 6 and 9 cross or touch themselves; the even-odd rule gives an hourglass (3), a
// triangle with a triangular hole (6) and two triangles meeting at a point (9).
const std::array<TArrayOfFloatPoint, 16> Figures = {{
    {{0, 0}, {1, 0}, {1, 1}, {0, 1}},                                          // whole cell
    {{0, 0}, {1, 0}, {0, 1}},                                                  // top-left half
    {{0.5, 0}, {1, 1}, {0, 1}},                                                // triangle
    {{0, 0}, {0.5, 0}, {0, 1}, {0.5, 1}},                                      // hourglass
    {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}},                                  // diamond
    {{0, 0}, {1, 0.5}, {1, 1}, {0.5, 1}},                                      // kite
    {{0.5, 0}, {1, 1}, {0.5, 1}, {0.75, 0.5}, {0.25, 0.5}, {0.5, 1}, {0, 1}},  // triangle, hole
    {{0, 0}, {1, 0.5}, {0.5, 1}},                                              // slim triangle
    {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}},                  // centred square
    {{1, 0}, {0, 1}, {0, 0.5}, {0.5, 0.5}, {0.5, 0}},                          // two triangles
    {{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}},                                  // quarter square
    {{0, 0.5}, {1, 0.5}, {0.5, 1}},                                            // lower triangle
    {{0, 1}, {0.5, 0.5}, {1, 1}},                                              // bottom triangle
    {{0, 0.5}, {0.5, 0}, {0.5, 0.5}},                                          // small triangle
    {{0, 0}, {0.5, 0}, {0, 0.5}},                                              // corner triangle
    {{0.5, 0.25}, {0.75, 0.5}, {0.5, 0.75}, {0.25, 0.5}},                      // small diamond
}};

}  // namespace quiltmark
