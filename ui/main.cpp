// quiltmark: the window program. Seeds the random source before anything can draw,
// then shows the main window until it is closed.
#include <csignal>

#include <QApplication>

#include "main_window.h"
#include "random_source.h"

using namespace quiltmark;

int main(int argc, char* argv[]) {
  // A file-size limit, or a pipe whose reader has gone, would end the program in the
  // middle of a save; ignored, they are a failed write that the window reports.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  SeedRandom();
  QApplication Application(argc, argv);
  TfrmQuiltmark frmQuiltmark;
  frmQuiltmark.show();
  return Application.exec();
}
