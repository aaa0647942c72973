// quiltmark-render as a function: reads the arguments, takes the values from them or,
// for a batch, from In one a line, renders each picture and saves it in the format that
// the output pattern's extension names, on as many threads as asked for.
//
// Exit status:
//   0  every picture was saved, and every message reached Err
//   1  a line of the input did not read, a file could not be written, or its name was
//      another value's: one line on Err for each ("line 7: " first for a line of the
//      input; a file's message names it and the cause, "cannot write 7.png: ..."), in
//      the order of the values; all the other pictures are saved.
//      Or, in one line and with nothing written: the output folder (when the values do
//      not choose it) is missing, or not one render thread can start.
//      Or Out or Err could not be written (the help, the messages, the progress).
//   2  a usage error or an unreadable value on the command line (see render_options.h):
//      one line on Err, nothing written
// -h prints the usage on Out, --version "quiltmark-render " and the library's version,
// and returns 0 (1 when it cannot be written). Text of the input that a message repeats
// is escaped (EscapedForTerminal in escaped_text.h).
//
// Different values that name one file (which only a PATTERN with "{text}" allows) are
// saved once, with a message for each later one, as whichever thread came last would
// otherwise decide which picture stays. The same value twice is the same picture, saved
// again to the same bytes. For that a batch under "{text}" remembers each name it saved,
// by a digest of a fixed size (some 50 bytes a line, whatever the names' length).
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
