# The path from a value to a picture file and the C functions over it, for api/CMakeLists.txt
# and the web build (web/).
set(quiltmark_api_sources identicon_file.cpp quiltmark.cpp)
list(TRANSFORM quiltmark_api_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
