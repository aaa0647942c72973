#include "render_command.h"

#include <exception>
#include <new>

#include "bitmap_file.h"
#include "identicon.h"
#include "render_options.h"

namespace {

constexpr const char* Program = "quiltmark-render: ";

// A file name may hold a line break; the message must stay one line for scripts that
// read it line by line.
std::string OneLine(std::string Text) {
  for (char& C : Text)
    if (static_cast<unsigned char>(C) < ' ' || C == 0x7F)
      C = '?';
  return Text;
}

void RenderAndSave(const TRenderOptions& Options, std::int32_t Value) {
  TBitmap32 Bitmap;
  Bitmap.SetSize(Options.Size, Options.Size);
  TIdentIcon32().GenerateIdenticon(Bitmap, Value);
  SaveToFile(Bitmap, OutputFileName(Options.Pattern, Value));
}

}  // namespace

int RunRenderCommand(const std::vector<std::string>& Arguments, std::ostream& Out,
                     std::ostream& Err) {
  TRenderOptions Options;
  try {
    Options = ParseRenderOptions(Arguments);
  } catch (const EUsageError& E) {
    Err << Program << OneLine(E.what()) << '\n';
    return 2;
  }
  if (Options.Help) {
    Out << RenderUsage;
    return 0;
  }
  for (const std::int32_t Value : Options.Values) {
    try {
      RenderAndSave(Options, Value);
    } catch (const std::bad_alloc&) {
      Err << Program << "not enough memory for a " << Options.Size << " x " << Options.Size
          << " picture\n";
      return 1;
    } catch (const std::exception& E) {
      Err << Program << OneLine(E.what()) << '\n';
      return 1;
    }
  }
  return 0;
}
