// The window program's one place for failures: every event handler runs inside
// RunHandler, and an exception that leaves it is shown in a modal message box (error
// icon, OK button) before the program goes on. Nothing is rethrown or logged.
//
// The library's errors are English; the window alone words them in German, as its
// users know them.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include <QString>

#include "stream_errors.h"

class QWidget;

namespace quiltmark {

// The title of the message box: the program file's name without its folder and from
// its first "." on, every character after the first in lower case ("/usr/bin/quiltmark"
// gives "quiltmark", "QUILTMARK.EXE" gives "Quiltmark").
QString ApplicationTitle(const QString& ProgramPath);

// The window's German text of a library error, by its kind:
//   Datei "<full path>" kann nicht erstellt werden. <system's description of the error>
//   Stream-Schreibfehler
//   Bild mit <w> x <h> Pixeln ist zu groß für eine BMP-Datei (höchstens 2147483647 Bytes)
//   Bild mit <w> x <h> Pixeln ist zu klein für eine PNG-Datei (mindestens 1 x 1)
// The full path is FullPathName's and the description SystemErrorMessage's, in the
// user's language, both of file_errors.h; the description may be empty.
std::string GermanMessage(const EStreamError& Error);

// The text of the message box: the innermost non-empty message of the exception and
// the exceptions nested in it, a library error's in German (GermanMessage), with "."
// appended when that message ends in a character above "." (so "... failed" gets its
// full stop, "... failed." and "(5)" keep theirs). An exception that is no
// std::exception has an empty text.
QString ExceptionText(std::exception_ptr Error);

// Shows the exception in a modal message box and returns when the user has closed it.
// The box is owned by the active window, or by MainWindow when no window is active.
void ShowException(std::exception_ptr Error, QWidget* MainWindow);

// Runs one event handler of MainWindow's to its end. Qt lets no exception pass through
// its signal and event machinery, so this is the boundary where a failure is shown.
template <class Handler>
void RunHandler(QWidget* MainWindow, Handler&& Body) {
  try {
    std::forward<Handler>(Body)();
  } catch (...) {
    ShowException(std::current_exception(), MainWindow);
  }
}

}  // namespace quiltmark
