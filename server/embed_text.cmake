# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=Name [-DSCRIPT_HASH_NAME=Name] -P embed_text.cmake
# Writes a C++ source that defines quiltmark::NAME, a std::string_view of the input
# file's text, so that a program carries the file in itself. With SCRIPT_HASH_NAME it
# also defines that name as the Content-Security-Policy source of the file's one inline
# <script> ('sha256-' and the base64 of the SHA-256 of the script's text), so that the
# policy allows that script and nothing else.
file(READ "${INPUT}" text)
set(delimiter "EMBEDDED_TEXT")  # at most 16 characters
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the end of the raw string, )${delimiter}\"")
endif()

set(hash_definition "")
if(SCRIPT_HASH_NAME)
  string(FIND "${text}" "<script>" open)
  string(FIND "${text}" "</script>" close)
  string(FIND "${text}" "<script" other REVERSE)
  if(open EQUAL -1 OR close LESS open OR NOT other EQUAL open)
    message(FATAL_ERROR "${INPUT} must hold one <script> without attributes")
  endif()
  math(EXPR start "${open} + 8")
  math(EXPR length "${close} - ${start}")
  string(SUBSTRING "${text}" ${start} ${length} script)
  string(FIND "${script}" "{{" placeholder)
  if(NOT placeholder EQUAL -1)
    message(FATAL_ERROR "the <script> of ${INPUT} holds a {{placeholder}}: its hash is made here, "
                        "before the program fills it in")
  endif()
  string(SHA256 hex "${script}")
  # Base64 of the 32 bytes: ten groups of three bytes, then two bytes and one "=".
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(base64 "")
  foreach(at RANGE 0 60 6)
    if(at EQUAL 60)
      string(SUBSTRING "${hex}" 60 4 group)
      math(EXPR bits "0x${group} << 2")
      set(shifts 12 6 0)
    else()
      string(SUBSTRING "${hex}" ${at} 6 group)
      math(EXPR bits "0x${group}")
      set(shifts 18 12 6 0)
    endif()
    foreach(shift IN LISTS shifts)
      math(EXPR index "(${bits} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 digit)
      string(APPEND base64 "${digit}")
    endforeach()
  endforeach()
  string(CONCAT hash_definition
    "extern const std::string_view ${SCRIPT_HASH_NAME};\n"
    "const std::string_view ${SCRIPT_HASH_NAME} = \"'sha256-${base64}='\";\n")
endif()

file(WRITE "${OUTPUT}.new"
  "// Made by embed_text.cmake from ${INPUT}; do not edit.\n"
  "#include <string_view>\n"
  "namespace quiltmark {\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n"
  "${hash_definition}"
  "}  // namespace quiltmark\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
