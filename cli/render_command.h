// quiltmark-render as a function: reads the arguments, renders each value and saves it
// through the BMP writer, and returns the exit status.
//
//   0  every picture was saved
//   1  a picture could not be rendered or saved: one line on Err with the writer's
//      message; the values after it are not rendered
//   2  a usage error or an unreadable value (see render_options.h): one line on Err,
//      nothing written
// -h prints the usage on Out and returns 0.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Arguments without the program name.
int RunRenderCommand(const std::vector<std::string>& Arguments, std::ostream& Out,
                     std::ostream& Err);
