# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=Name -P embed_text.cmake
# Writes a C++ source that defines quiltmark::NAME, a std::string_view of the input
# file's text, so that a program carries the file in itself.
file(READ "${INPUT}" text)
set(delimiter "EMBEDDED_TEXT")  # at most 16 characters
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the end of the raw string, )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}.new"
  "// Made by embed_text.cmake from ${INPUT}; do not edit.\n"
  "#include <string_view>\n"
  "namespace quiltmark {\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n"
  "}  // namespace quiltmark\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
