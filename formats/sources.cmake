# The formats floor's sources, for its CMakeLists.txt and the web build (web/), which takes
# the encoders alone: it names no format by a name or an extension.
set(quiltmark_formats_encoder_sources
  bitmap_file.cpp
  crc32.cpp
  deflate_level.cpp
  deflate.cpp
  deflate_codes.cpp
  deflate_block.cpp
  row_deflate.cpp
  png_encoder.cpp
  png_palette.cpp
  png_filters.cpp
  identicon_svg.cpp)
# Native builds alone: the npm package has no WebP (libwebp's encoder is too large a download).
set(quiltmark_formats_native_sources webp_encoder.cpp)
set(quiltmark_formats_sources ${quiltmark_formats_encoder_sources} ${quiltmark_formats_native_sources}
    output_format.cpp)
list(TRANSFORM quiltmark_formats_encoder_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM quiltmark_formats_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
