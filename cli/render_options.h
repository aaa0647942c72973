// The command line of quiltmark-render, read into options without touching any file.
//
//   quiltmark-render [-s SIZE] [-o PATTERN] [-j N] [--compression LEVEL] [--quiet] [--] VALUE...
//   (long forms: --size SIZE, --output PATTERN, --jobs N, and --size=SIZE and so on)
//   quiltmark-render [options] --text TEXT | --email ADDRESS
//   quiltmark-render [options] [--text - | --email -]      (values from standard input)
//
// Options may come before, between or after the values; "--" ends them. An argument
// that reads as an integer is a value even when it begins with "-", so negative values
// need no "--". Every value given on the command line is read here, before anything is
// rendered, so an unreadable one stops the command before it writes any file. Without a
// VALUE and without a TEXT or ADDRESS the values come from standard input, one a line.
//
// The picture format is the one the PATTERN's extension names (output_format.h),
// decided before anything is put into it.
//
// Failures: ParseRenderOptions throws EUsageError with a one-line message for an
// unknown option, an option without its argument, a LEVEL other than fastest or
// smallest, a SIZE outside 1..MaxRenderSize, an N outside 1..MaxRenderThreads, an empty
// PATTERN or one without an accepted extension, an unreadable VALUE or a blank ADDRESS,
// VALUEs together with --text or --email, more than one --text or --email, "{text}" in a
// PATTERN for numbers, and several pictures (several values, or any batch from standard
// input) with a PATTERN that has neither "{value}" nor "{text}" (they would all
// overwrite one file).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "deflate_level.h"
#include "output_format.h"
#include "picture_value.h"

namespace quiltmark {

// The largest side: its picture takes 1 GiB of memory and its file stays below the
// 2 GiB that a BMP file can hold.
constexpr int MaxRenderSize = 16384;
constexpr int MaxRenderThreads = 256;

struct TRenderOptions {
  bool Help = false;     // -h: print the usage and render nothing
  bool Version = false;  // --version: print the version and render nothing
  bool Quiet = false;    // --quiet: no progress line
  int Size = 256;
  int Threads = 0;  // -j N; 0 when not given
  std::string Pattern = "{value}.bmp";
  TOutputFormat Format = TOutputFormat::Bmp;
  TDeflateLevel Compression = TDeflateLevel::Fastest;  // of PNG files
  TValueKind Kind = TValueKind::Number;
  bool FromStandardInput = false;
  std::vector<TPictureValue> Pictures;  // from the command line, in their order
};

class EUsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Arguments without the program name.
TRenderOptions ParseRenderOptions(const std::vector<std::string>& Arguments);

// Pattern with every "{value}" replaced by the value in plain decimal and every
// "{text}" by Picture.NamePart. What is put in is not searched again.
std::string OutputFileName(const std::string& Pattern, const TPictureValue& Picture);

// Whether Pattern can give two different values one file name: when it has "{text}",
// as two texts may be made safe alike and the digits a text ends in may run into a
// "{value}" (under "{text}{value}" the text "a1" of value 2 and the text "a" of value
// 12 would both name "a12"), or when it has neither placeholder. Otherwise a name is
// the pattern's fixed parts with the value's decimal text in each "{value}", all of one
// length, so a name holds one decimal text and so one value.
bool DifferentValuesCanShareName(const std::string& Pattern);

// The text that -h prints.
extern const char* const RenderUsage;

}  // namespace quiltmark
