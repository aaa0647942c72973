#include "exception_display.h"

#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace quiltmark {

namespace {

// The message of Error itself, and the exception nested in it (or nullptr).
std::pair<std::string, std::exception_ptr> Unwrap(std::exception_ptr Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& E) {
    try {
      std::rethrow_if_nested(E);
    } catch (...) {
      return {E.what(), std::current_exception()};
    }
    return {E.what(), nullptr};
  } catch (...) {
    return {std::string(), nullptr};
  }
}

}  // namespace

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
