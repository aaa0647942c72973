# The graphics floor's sources, for its CMakeLists.txt and the web build (web/).
set(quiltmark_graphics_sources
  bitmap32.cpp
  affine_transformation.cpp
  coverage.cpp
  pixel_loops.cpp
  blend_table.cpp
  fill_edges.cpp
  scanline_fill.cpp
  polygon_fill.cpp
  layered_fill.cpp)
list(TRANSFORM quiltmark_graphics_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
