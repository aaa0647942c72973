// The command line of quiltmark-render, read into options without touching any file.
//
//   quiltmark-render [-s SIZE] [-o PATTERN] [--] VALUE...
//
// Options may come before, between or after the values; "--" ends them. An argument
// that reads as an integer is a value even when it begins with "-", so negative values
// need no "--". Every value is read here, before anything is rendered, so an
// unreadable one stops the command before it writes any file.
//
// Failures: ParseRenderOptions throws EUsageError with a one-line message for an
// unknown option, an option without its argument, a SIZE outside 1..MaxRenderSize, an
// empty PATTERN, no VALUE, an unreadable VALUE, or several values with a PATTERN that
// has no "{value}" (they would all overwrite one file).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The largest side: its picture takes 1 GiB of memory and its file stays below the
// 2 GiB that a BMP file can hold.
constexpr int MaxRenderSize = 16384;

struct TRenderOptions {
  bool Help = false;  // -h: print the usage and render nothing
  int Size = 256;
  std::string Pattern = "{value}.bmp";
  std::vector<std::int32_t> Values;
};

class EUsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Arguments without the program name.
TRenderOptions ParseRenderOptions(const std::vector<std::string>& Arguments);

// Pattern with every "{value}" replaced by the value in plain decimal.
std::string OutputFileName(const std::string& Pattern, std::int32_t Value);

// The text that -h prints.
extern const char* const RenderUsage;
