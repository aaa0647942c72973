# The identicon floor's sources, for its CMakeLists.txt and the web build (web/). Each build
# adds the table of inverted figures, which it writes with quiltmark_inverted_figures.
set(quiltmark_identicon_sources identicon.cpp figures.cpp)
list(TRANSFORM quiltmark_identicon_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
