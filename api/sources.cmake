# The path from a value to a picture file and the C functions over it, for api/CMakeLists.txt
# and the web build (web/).
set(quiltmark_api_sources identicon_file.cpp quiltmark.cpp)
# What only the native programs use: how many cores they may spread their work over.
set(quiltmark_api_native_sources usable_cores.cpp)
list(TRANSFORM quiltmark_api_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM quiltmark_api_native_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
