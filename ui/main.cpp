// quiltmark: the window program. Seeds the random source before anything can draw,
// then shows the main window until it is closed.
#include <QApplication>

#include "main_window.h"
#include "random_source.h"

using namespace quiltmark;

int main(int argc, char* argv[]) {
  SeedRandom();
  QApplication Application(argc, argv);
  TfrmQuiltmark frmQuiltmark;
  frmQuiltmark.show();
  return Application.exec();
}
