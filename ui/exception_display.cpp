#include "exception_display.h"

#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "file_errors.h"

namespace quiltmark {

namespace {

// The window's message of E.
std::string OwnMessage(const std::exception& E) {
  if (const auto* Library = dynamic_cast<const EStreamError*>(&E))
    return GermanMessage(*Library);
  return E.what();
}

// The message of Error itself, and the exception nested in it (or nullptr).
std::pair<std::string, std::exception_ptr> Unwrap(std::exception_ptr Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& E) {
    try {
      std::rethrow_if_nested(E);
    } catch (...) {
      return {OwnMessage(E), std::current_exception()};
    }
    return {OwnMessage(E), nullptr};
  } catch (...) {
    return {std::string(), nullptr};
  }
}

}  // namespace

std::string GermanMessage(const EStreamError& Error) {
  const TErrorFacts& Facts = Error.Facts();
  const std::string Picture =
      "Bild mit " + std::to_string(Facts.Width) + " x " + std::to_string(Facts.Height) + " Pixeln";
  switch (Error.Kind()) {
    case TErrorKind::CannotCreate:
      return "Datei \"" + FullPathName(Facts.FileName) + "\" kann nicht erstellt werden. " +
             SystemErrorMessage(Facts.ErrorCode);
    case TErrorKind::WriteFailed:
      break;
    case TErrorKind::TooLarge:
      if (Facts.LargestSide != 0)
        return Picture + " ist zu groß für eine " + Facts.Format + "-Datei (höchstens " +
               std::to_string(Facts.LargestSide) + " Pixel je Seite)";
      return Picture + " ist zu groß für eine " + Facts.Format + "-Datei (höchstens " +
             std::to_string(Facts.LargestFile) + " Bytes)";
    case TErrorKind::TooSmall:
      return Picture + " ist zu klein für eine " + Facts.Format + "-Datei (mindestens 1 x 1)";
  }
  return "Stream-Schreibfehler";
}

QString ApplicationTitle(const QString& ProgramPath) {
  QString Name = QFileInfo(ProgramPath).fileName();
  Name.truncate(Name.indexOf(u'.') < 0 ? Name.size() : Name.indexOf(u'.'));
  if (Name.isEmpty())
    return Name;
  return Name.left(1) + Name.mid(1).toLower();
}

QString ExceptionText(std::exception_ptr Error) {
  std::string Message;
  while (Error) {
    auto [Own, Inner] = Unwrap(Error);
    if (!Own.empty())
      Message = std::move(Own);
    Error = Inner;
  }
  QString Text = QString::fromStdString(Message);
  if (!Text.isEmpty() && Text.back().unicode() > u'.')
    Text += u'.';
  return Text;
}

void ShowException(std::exception_ptr Error, QWidget* MainWindow) {
  // A dialog that has just closed may still count as the active window, hidden, until
  // the window system activates the window below it; a box left without an owner would
  // be placed by the window system as it likes, anywhere on the screen.
  QWidget* Owner = QApplication::activeWindow();
  if (Owner == nullptr || !Owner->isVisible())
    Owner = MainWindow;
  QMessageBox Box(QMessageBox::Critical, ApplicationTitle(QCoreApplication::applicationFilePath()),
                  ExceptionText(Error), QMessageBox::Ok, Owner);
  // A message is shown as written: a file name with "<" in it is no markup.
  Box.setTextFormat(Qt::PlainText);
  Box.exec();
}

}  // namespace quiltmark
