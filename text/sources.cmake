# The text floor's sources, for its CMakeLists.txt and the web build (web/).
set(quiltmark_text_sources integer_text.cpp value_from_text.cpp utf8_text.cpp escaped_text.cpp
  sha256.cpp)
list(TRANSFORM quiltmark_text_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
