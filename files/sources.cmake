# The files floor's sources, for its CMakeLists.txt and the web build (web/), which takes
# the output streams alone: the encoders write into them, and it has no files.
set(quiltmark_files_stream_sources stream.cpp)
set(quiltmark_files_sources
  ${quiltmark_files_stream_sources}
  handle_stream.cpp
  file_errors.cpp
  temporary_names.cpp
  replacing_file.cpp)
list(TRANSFORM quiltmark_files_stream_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM quiltmark_files_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
