// quiltmark-render as a function: reads the arguments, takes the values from them or,
// for a batch, from In one a line, renders each picture and saves it in the format that
// the output pattern's extension names, on as many threads as asked for.
//
// Exit status:
//   0  every picture was saved
//   1  a line of the input did not read, or a file could not be written: one line on
//      Err for each ("line 7: " first for a line of the input), in the order of the
//      values; all the other pictures are saved
//   2  a usage error or an unreadable value on the command line (see render_options.h):
//      one line on Err, nothing written
// -h prints the usage on Out and returns 0.
//
// Different values that name one file (which only a PATTERN with "{text}" allows) are
// saved once, with a message for each later one, as whichever thread came last would
// otherwise decide which picture stays. The same value twice is the same picture: with
// "{text}" it is saved once, silently, otherwise it is saved again to the same bytes.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace quiltmark {

struct TConsole {
  std::istream& In;
  std::ostream& Out;
  std::ostream& Err;
  bool ErrIsTerminal;  // the progress line is shown only there
  int InDescriptor;    // the file that In reads, for counting its lines ahead; or -1
};

// Arguments without the program name.
int RunRenderCommand(const std::vector<std::string>& Arguments, const TConsole& Console);

}  // namespace quiltmark
