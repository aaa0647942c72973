/*
 * Tests the path from a thrown exception to the box the user sees. The first tests call the text
 * functions directly, with tables of titles, full stops, German wordings and nested exceptions.
 * The last two go through RunHandler with a real message box, which a callback inspects and
 * closes, because the call does not return while the box is open. They need a running Qt
 * application, and the ownership test also needs a window system that activates windows.
 */
#include "exception_display.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <QWindow>

#include "file_errors.h"
#include "widget_test_support.h"

namespace quiltmark {

namespace {

TEST(ExceptionDisplay, TitleIsTheProgramNameWithTheRestInLowerCase) {
  struct Case {
    const char* Path;
    const char* Title;
  };
  const Case Cases[] = {
      {"/usr/bin/quiltmark", "quiltmark"},  // the first character stays as it is
      {"quiltmark", "quiltmark"},
      {"/opt/QUILTMARK.EXE", "Quiltmark"},
      {"C:/Program Files/QuiltMark.exe", "Quiltmark"},
      {"/srv/quilt.mark.bin", "quilt"},  // everything from the first "." goes
      {"/home/ärger/ÜBEL", "Übel"},
      {"/tmp/.hidden", ""},
  };
  // Both sides are decoded from UTF-8, so that "ÜBEL" is lowered by character and not by byte.
  for (const Case& C : Cases)
    EXPECT_EQ(ApplicationTitle(QString::fromUtf8(C.Path)), QString::fromUtf8(C.Title)) << C.Path;
}

TEST(ExceptionDisplay, TextGetsAFullStopAfterCharactersAboveIt) {
  struct Case {
    const char* Message;
    const char* Text;
  };
  const Case Cases[] = {
      {"Stream-Schreibfehler", "Stream-Schreibfehler."},
      {"already ends.", "already ends."},
      {"ends in a bracket (5)", "ends in a bracket (5)"},  // ")" is below "."
      {"ends in a dash -", "ends in a dash -"},            // so is "-"
      {"ends in a slash /", "ends in a slash /."},         // "/" is just above
      {"ends in 0", "ends in 0."},
      {"Größe ß", "Größe ß."},
      {"", ""},
  };
  for (const Case& C : Cases) {
    // make_exception_ptr wraps the exception with nothing nested in it, so ExceptionText makes a
    // single pass and the text comes from this message alone.
    const QString Text = ExceptionText(std::make_exception_ptr(std::runtime_error(C.Message)));
    EXPECT_EQ(Text, QString::fromUtf8(C.Text)) << C.Message;
  }
}

// The library's errors are English (file_errors_test); the window shows them in German,
// as its users know them. The system's description is in the user's language.
TEST(ExceptionDisplay, LibraryErrorsAreShownInGerman) {
  // A relative file name is expected to be shown as a full path, so "out/../p.bmp" becomes this
  // folder followed by "/p.bmp".
  const std::string Here = QDir::currentPath().toStdString();
  struct Case {
    // Held and copied as EStreamError, the type OwnMessage looks for; the wording depends on its
    // Kind and Facts, not on a more derived class.
    EStreamError Error;
    std::string Text;
  };
  // The expected texts are those of the box, after ExceptionText has added its full stop, so the
  // ones ending in ")" have none. The English remark about the pipe does not appear in the German
  // text.
  const Case Cases[] = {
      {FileCreateError("/avatars/7.png", ENOENT),
       "Datei \"/avatars/7.png\" kann nicht erstellt werden. " + SystemErrorMessage(ENOENT) + "."},
      {FileCreateError("out/../p.bmp", EACCES), "Datei \"" + Here +
                                                    "/p.bmp\" kann nicht erstellt werden. " +
                                                    SystemErrorMessage(EACCES) + "."},
      {FileCreateError("/tmp/pipe.png", ENXIO, "it is a pipe that nobody reads"),
       "Datei \"/tmp/pipe.png\" kann nicht erstellt werden. " + SystemErrorMessage(ENXIO) + "."},
      {FileWriteError("7.png", ENOSPC), "Stream-Schreibfehler."},
      {FileWriteError("p.png", 0), "Stream-Schreibfehler."},
      {EWriteError(), "Stream-Schreibfehler."},
      {PictureTooLargeError(1, 536870899, "BMP", 2147483647),
       "Bild mit 1 x 536870899 Pixeln ist zu groß für eine BMP-Datei (höchstens 2147483647 Bytes)"},
      {PictureSideTooLargeError(16384, 2, "WebP", 16383),
       "Bild mit 16384 x 2 Pixeln ist zu groß für eine WebP-Datei (höchstens 16383 Pixel je "
       "Seite)"},
      {PictureTooSmallError(0, 7, "PNG"),
       "Bild mit 0 x 7 Pixeln ist zu klein für eine PNG-Datei (mindestens 1 x 1)"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(ExceptionText(std::make_exception_ptr(C.Error)), QString::fromStdString(C.Text))
        << C.Error.what();
  }
  // Nested in another exception, the library's error is still the one shown.
  std::exception_ptr Wrapped;
  // throw_with_nested captures the exception being handled at that moment, so it has to be called
  // inside the catch block; outside one, nothing would be nested.
  try {
    try {
      throw FileWriteError("7.png", ENOSPC);
    } catch (...) {
      std::throw_with_nested(std::runtime_error("saving failed"));
    }
  } catch (...) {
    Wrapped = std::current_exception();
  }
  EXPECT_EQ(ExceptionText(Wrapped), "Stream-Schreibfehler.");
}

// Gives an exception with message Outer that carries another with message Inner. The inner handler
// always throws, so the return after the try block is never reached.
std::exception_ptr Nested(const char* Outer, const char* Inner) {
  try {
    try {
      throw std::runtime_error(Inner);
    } catch (...) {
      std::throw_with_nested(std::runtime_error(Outer));
    }
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// ExceptionText walks from the outside in and replaces its message only with a non-empty one, so
// an empty inner message leaves "outer" standing. The int is no std::exception and yields no text
// at all.
TEST(ExceptionDisplay, TextIsTheInnermostNonEmptyMessage) {
  EXPECT_EQ(ExceptionText(Nested("outer", "inner")), "inner.");
  EXPECT_EQ(ExceptionText(Nested("outer", "")), "outer.");
  EXPECT_EQ(ExceptionText(std::make_exception_ptr(42)), "");
}

TEST(ExceptionDisplay, AFailingHandlerShowsOneModalBoxAndReturns) {
  QString Title, Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  int Boxes = 0;
  // Set up before the handler runs, since RunHandler blocks in the box's event loop until OK is
  // clicked here. The properties are copied out because the box is a local of ShowException and is
  // gone once that returns.
  auto Reporting = WhenModal<QMessageBox>([&](QMessageBox* Box) {
    ++Boxes;
    Title = Box->windowTitle();
    Text = Box->text();
    Icon = Box->icon();
    EXPECT_EQ(Box->standardButtons(), QMessageBox::Ok);
    EXPECT_TRUE(Box->isModal());
    EXPECT_EQ(Box->textFormat(), Qt::PlainText) << "a message is no markup";
    Box->button(QMessageBox::Ok)->click();
  });
  bool After = false;
  // With no main window passed, the box may have no owner; it must appear all the same.
  RunHandler(nullptr, [] {
    throw std::runtime_error("Datei \"<b>x\" kann nicht erstellt werden. Zugriff verweigert");
  });
  After = true;

  // Reaching this point shows that the exception did not leave RunHandler.
  EXPECT_TRUE(After);
  EXPECT_EQ(Boxes, 1);
  EXPECT_EQ(Title, ApplicationTitle(QCoreApplication::applicationFilePath()));
  EXPECT_EQ(Text, "Datei \"<b>x\" kann nicht erstellt werden. Zugriff verweigert.");
  EXPECT_EQ(Icon, QMessageBox::Critical);
}

// The box belongs to the active window, so that the window system keeps it over that
// window and places it there. Right after a dialog has closed, no window is active
// until the window system has activated the next one; the main window takes the box
// then rather than leaving it to no window at all.
TEST(ExceptionDisplay, TheActiveWindowOwnsTheBoxOrElseTheMainWindow) {
  QWidget MainWindow;
  MainWindow.show();
  QWidget Dialog;
  Dialog.show();
  Dialog.activateWindow();
  // Activation is granted by the window system some time after the request, so the test waits for
  // it before relying on the active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog));

  // Triggers one failure and returns the box's parent widget. The native window's transient parent
  // is compared with it as well, because that is what the window system goes by in placing the
  // box. The pointer stays valid, since both windows outlive the calls.
  const auto OwnerOfTheBox = [&MainWindow] {
    const QWidget* Owner = nullptr;
    const QWindow* PlacedOver = nullptr;
    auto Reporting = WhenModal<QMessageBox>([&](QMessageBox* Box) {
      Owner = Box->parentWidget();
      PlacedOver = Box->windowHandle()->transientParent();
      Box->button(QMessageBox::Ok)->click();
    });
    RunHandler(&MainWindow, [] { throw std::runtime_error("failed"); });
    EXPECT_EQ(PlacedOver, Owner ? Owner->windowHandle() : nullptr);
    return Owner;
  };
  EXPECT_EQ(OwnerOfTheBox(), &Dialog);

  // The first box may have taken the activation, so the dialog is made active again to give the
  // second case a known start.
  Dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog));
  // No wait follows the hiding: Qt may still report the hidden dialog as active, and ShowException
  // must then pass over it by its visibility check and take the main window.
  Dialog.hide();
  EXPECT_EQ(OwnerOfTheBox(), &MainWindow) << "a closed dialog is active no more";
}

}  // namespace

}  // namespace quiltmark
