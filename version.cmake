# Quiltmark's version, for the top-level project and the web build (web/). Run as a script,
# `cmake -P version.cmake` prints it, for the npm package's version.
set(QUILTMARK_VERSION 0.2.0)
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${QUILTMARK_VERSION})
endif()
