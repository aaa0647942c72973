/*
 * Drives the whole window as a user would, with keys, clicks, the clipboard and dialogs, and
 * compares the view's raster with a reference picture of the expected value. The random state is
 * one per process, so a test that depends on a draw sets it first; StateBefore finds the state
 * that leads to a chosen one. A change of the text renders before the call that made it returns,
 * so Shows needs no wait, while resizes and the popup menu are waited for. Saving blocks in modal
 * dialogs, so the WhenModal callbacks that answer them are set up before the action is triggered.
 */
#include "main_window.h"

#include <gtest/gtest.h>

#include <string>

#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include "bitmap_file.h"
#include "exception_display.h"
#include "file_save_as.h"
#include "image_view.h"
#include "integer_text.h"
#include "random_source.h"
#include "spin_edit.h"
#include "test_folder.h"
#include "widget_test_support.h"

namespace quiltmark {

namespace {

// The state whose next draw advances it to Wanted (see random_source_test.cpp).
std::uint32_t StateBefore(std::uint32_t Wanted) { return (Wanted - 1u) * 0xD94FA8CDu; }

// The whole file; fails the test when it cannot be read, so a lost file never passes
// for one with other contents.
TBytes ReadFile(const QString& Name) {
  return ReadFileBytes(QFile::encodeName(Name).toStdString());
}

// A window on screen, with the spin edit focused as after start-up.
class MainWindow : public ::testing::Test {
protected:
  // The state is set before the window exists because the constructor draws the start value. The
  // window must be active before tests send keys to the focused widget.
  void SetUp() override {
    SetRandomState(12345);
    Window = std::make_unique<TfrmQuiltmark>();
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
  }

  TBitmap32& Raster() { return Window->ImageQuiltmark->Bitmap(); }
  // The reference takes its side from the raster itself, so this checks the drawing but not the
  // size; tests about size compare Width too.
  bool Shows(std::int32_t Value) {
    return SamePixels(Raster(), *ReferenceRaster(Value, Raster().Width()));
  }

  // The view gets Width x Height when the window's client area is that plus the margins.
  void ResizeView(int Width, int Height) {
    // The margins are 8 + 8 across and 33 + 8 down: a view of 300 x 200 needs a window of 316 x
    // 241.
    Window->resize(Width + 16, Height + 41);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Window->ImageQuiltmark->size() == QSize(Width, Height); }));
  }

  std::unique_ptr<TfrmQuiltmark> Window;
};

TEST(MainWindowStart, FirstPictureIsTheStartValueAt256) {
  // The two extreme states and one between: they start the window at -2147483647, 506952120 and
  // 2147483646.
  for (std::uint32_t NextState : {0x00000000u, 0x9E3779B9u, 0xFFFFFFFFu}) {
    SetRandomState(StateBefore(NextState));
    const std::int32_t StartValue = RandomInRange(-2147483647, 2147483647);
    // The draw above moved the state on; setting it back makes the constructor draw the same
    // value.
    SetRandomState(StateBefore(NextState));

    TfrmQuiltmark Window;
    EXPECT_EQ(Window.SpinEditValue->text().toStdString(), IntegerToText(StartValue));
    EXPECT_TRUE(Window.ImageQuiltmark->Bitmap().Empty())
        << "nothing is drawn before the view has its size";
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));

    EXPECT_EQ(Window.windowTitle(), "Quiltmark Generator");
    EXPECT_EQ(Window.size(), QSize(272, 297));
    EXPECT_EQ(Window.ImageQuiltmark->geometry(), QRect(8, 33, 256, 256));
    EXPECT_TRUE(SamePixels(Window.ImageQuiltmark->Bitmap(), *ReferenceRaster(StartValue, 256)))
        << StartValue;
    EXPECT_EQ(QApplication::focusWidget(), Window.SpinEditValue);
    // With all the text selected, the first key typed replaces the start value; the typing test
    // relies on this.
    EXPECT_EQ(Window.SpinEditValue->selectedText(), Window.SpinEditValue->text());
  }
}

TEST_F(MainWindow, TabCyclesBetweenTheFieldAndTheButtonOnly) {
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Window->ButtonRandomize);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Window->SpinEditValue);
  EXPECT_EQ(Window->SpinEditValue->selectedText(), Window->SpinEditValue->text());
}

TEST_F(MainWindow, TypingRendersEveryReadableText) {
  QTest::keyClick(Window->SpinEditValue, '1');
  EXPECT_TRUE(Shows(1));
  QTest::keyClick(Window->SpinEditValue, '2');
  EXPECT_TRUE(Shows(12));
  QTest::keyClick(Window->SpinEditValue, '3');
  EXPECT_TRUE(Shows(123));
  QTest::keyClick(Window->SpinEditValue, Qt::Key_Up);
  EXPECT_EQ(Window->SpinEditValue->text(), "124");
  EXPECT_TRUE(Shows(124));
}

TEST_F(MainWindow, TextsThatDoNotReadKeepTheLastPicture) {
  // 2147483648 and -2147483649 are each one past the 32-bit range, and $100000000 needs 33 bits. A
  // blank after the digits is refused, though the next test has blanks before them that are read.
  for (const char* Text : {"", "-", "12 ", "1.5", "1e3", "--5", "$", "2147483648", "-2147483649",
                           "$100000000", "words"}) {
    // Each round draws 77 afresh, so a text that wrongly rendered cannot affect the next one.
    Window->SpinEditValue->setText("77");
    ASSERT_TRUE(Shows(77));
    Window->SpinEditValue->setText(Text);
    EXPECT_TRUE(Shows(77)) << '"' << Text << '"';
  }
}

TEST_F(MainWindow, TheTextIsReadNotTheStepValue) {
  struct Case {
    const char* Text;
    std::int32_t Value;
  };
  // $FFFFFFFF is read as a 32-bit pattern, hence -1. The lowest value is written as -2147483647 -
  // 1 because 2147483648 on its own is too large for an int.
  for (Case C : {Case{"  0012", 12}, Case{"-$10", -16}, Case{"$FFFFFFFF", -1},
                 Case{"-2147483648", -2147483647 - 1}}) {
    Window->SpinEditValue->setText(C.Text);
    EXPECT_TRUE(Shows(C.Value)) << C.Text;
  }
}

TEST_F(MainWindow, APastedHexValueRenders) {
  QGuiApplication::clipboard()->setText("$1F");
  Window->SpinEditValue->selectAll();
  QTest::keyClick(Window->SpinEditValue, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Window->SpinEditValue->text(), "$1F");
  EXPECT_TRUE(Shows(31));
  // The step reads $1F as 31 and writes its result in decimal.
  QTest::keyClick(Window->SpinEditValue, Qt::Key_Up);
  EXPECT_EQ(Window->SpinEditValue->text(), "32");
  EXPECT_TRUE(Shows(32));
}

TEST_F(MainWindow, APastedLineWithItsLineBreakRendersTheLine) {
  Window->SpinEditValue->setText("7");
  QGuiApplication::clipboard()->setText("12\n");
  Window->SpinEditValue->selectAll();
  QTest::keyClick(Window->SpinEditValue, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Window->SpinEditValue->text(), "12");
  EXPECT_TRUE(Shows(12));
}

TEST_F(MainWindow, SteppingWrapsAroundAndRenders) {
  struct Case {
    const char* Before;
    bool Up;
    std::int32_t After;
  };
  // Past either end of the 32-bit range a step goes on from the other end; an empty field steps as
  // if it held 0.
  const Case Cases[] = {
      {"2147483647", true, -2147483647 - 1},
      {"-2147483648", false, 2147483647},
      {"", true, 1},
      {"", false, -1},
  };
  for (const Case& C : Cases) {
    Window->SpinEditValue->setText(C.Before);
    QTest::mouseClick(
        C.Up ? Window->SpinEditValue->UpButton() : Window->SpinEditValue->DownButton(),
        Qt::LeftButton);
    EXPECT_EQ(Window->SpinEditValue->text().toStdString(), IntegerToText(C.After));
    EXPECT_TRUE(Shows(C.After)) << C.Before;
  }
}

TEST_F(MainWindow, TheButtonAndThePictureDrawNonNegativeValues) {
  struct Case {
    std::uint32_t NextState;
    const char* Drawn;
  };
  // The draw is 2147483647 * state / 2^32, rounded down: 0x80000000 is half of 2^32 and gives
  // 1073741823.5, cut to 1073741823, and the highest state gives 2147483646, one below the limit.
  const Case Cases[] = {
      {0x00000000u, "0"}, {0x80000000u, "1073741823"}, {0xFFFFFFFFu, "2147483646"}};
  for (const Case& C : Cases) {
    for (QWidget* Source : {static_cast<QWidget*>(Window->ButtonRandomize),
                            static_cast<QWidget*>(Window->ImageQuiltmark)}) {
      Window->SpinEditValue->setFocus();
      Window->SpinEditValue->setText("-5");
      SetRandomState(StateBefore(C.NextState));
      // The point has to lie in both widgets: the button is only 104 x 22, the view 256 x 256.
      QTest::mouseClick(Source, Qt::LeftButton, {}, QPoint(20, 10));
      EXPECT_EQ(Window->SpinEditValue->text(), C.Drawn) << Source->objectName().toStdString();
      EXPECT_TRUE(Shows(std::stoi(C.Drawn)));
    }
    // The picture is clicked last, after the focus went back to the field, so this checks its
    // click and not the button's.
    EXPECT_EQ(QApplication::focusWidget(), Window->SpinEditValue) << "the picture takes no focus";
  }
}

TEST_F(MainWindow, ADoubleClickOnThePictureDrawsOnce) {
  SetRandomState(99);
  // One step of the generator modulo 2^32, here 457903600; a second draw would move the state
  // further. The double click goes to the window, so the view's point (20, 20) is mapped to (28,
  // 53).
  const std::uint32_t OneDrawLater = 99u * 134775813u + 1u;
  // Through the window, as the platform delivers it: press, release, double click, release.
  QTest::mouseDClick(Window->windowHandle(), Qt::LeftButton, {},
                     Window->ImageQuiltmark->mapTo(Window.get(), QPoint(20, 20)));
  EXPECT_EQ(RandomState(), OneDrawLater);
}

TEST_F(MainWindow, ADrawOfTheShownTextRendersNothing) {
  SetRandomState(4242);
  // Finds out what the button will draw, using the same limit as ButtonRandomizeClick, and makes
  // that the shown text. The state is set back before the click so that the draw repeats.
  const std::string Next = IntegerToText(std::int32_t(RandomBelow(2147483647)));
  Window->SpinEditValue->setText(QString::fromStdString(Next));
  const TColor32 Marker = 0x12345678u;
  Raster().Clear(Marker);
  QSignalSpy Changes(Window->SpinEditValue, &TSpinEdit::Change);

  SetRandomState(4242);
  QTest::mouseClick(Window->ButtonRandomize, Qt::LeftButton);
  EXPECT_EQ(RandomState(), 4242u * 134775813u + 1u) << "a value was drawn";
  EXPECT_EQ(Changes.count(), 0);
  EXPECT_EQ(Raster().Pixel(100, 100), Marker) << "and nothing rendered";
}

TEST_F(MainWindow, TheRasterIsTheLargestSquareAtTheTopLeft) {
  Window->SpinEditValue->setText("-987654");
  ResizeView(300, 200);
  EXPECT_EQ(Raster().Width(), 200);
  EXPECT_EQ(Raster().Height(), 200);
  EXPECT_TRUE(Shows(-987654));
  const QImage Shown = Window->ImageQuiltmark->grab().toImage();
  const QRgb Face = Window->palette().color(QPalette::Button).rgb();
  EXPECT_EQ(Shown.pixel(10, 190), Raster().Pixel(10, 190) | 0xFF000000u);
  EXPECT_EQ(Shown.pixel(199, 0), Raster().Pixel(199, 0) | 0xFF000000u);
  EXPECT_EQ(Shown.pixel(200, 0), Face);
  EXPECT_EQ(Shown.pixel(299, 199), Face);

  // A change of only the longer side renders again at the same size.
  Raster().Clear(0);
  // The shorter side stays 200, so only a new rendering can bring back the picture just cleared.
  ResizeView(320, 200);
  EXPECT_EQ(Raster().Width(), 200);
  EXPECT_TRUE(Shows(-987654));
}

TEST_F(MainWindow, ANewSizeWithUnreadableTextIsLeftBlank) {
  Window->SpinEditValue->setText("not yet");
  // The new side is 100. UpdateIdenticon returns before drawing when the text does not read, so
  // the resized raster must hold zeros and nothing of the old picture.
  ResizeView(100, 120);
  ASSERT_EQ(Raster().Width(), 100);
  for (std::size_t I = 0; I < Raster().PixelCount(); ++I)
    ASSERT_EQ(Raster().Bits()[I], 0u);
  Window->SpinEditValue->setText("5");
  EXPECT_TRUE(Shows(5));
}

TEST_F(MainWindow, AViewWithNoWidthOrHeightHasAnEmptyRaster) {
  for (QSize Size : {QSize(0, 150), QSize(150, 0), QSize(0, 0)}) {
    // Starts each round from a raster that is not empty, so that the empty one is the work of the
    // next resize.
    ResizeView(150, 150);
    ASSERT_FALSE(Raster().Empty());
    ResizeView(Size.width(), Size.height());
    EXPECT_TRUE(Raster().Empty());
    EXPECT_EQ(Raster().Width(), 0);
    Window->SpinEditValue->setText("8");  // renders into nothing, and fails nothing
  }
}

TEST_F(MainWindow, ThePictureOffersSaveAs) {
  const QPoint Where(30, 40);
  QContextMenuEvent Request(QContextMenuEvent::Mouse, Where,
                            Window->ImageQuiltmark->mapToGlobal(Where));
  QApplication::sendEvent(Window->ImageQuiltmark, &Request);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window->PopupMenu->isVisible(); }));
  ASSERT_EQ(Window->PopupMenu->actions().size(), 1);
  EXPECT_EQ(Window->PopupMenu->actions().front(), Window->MenuItemSaveAs);
  EXPECT_EQ(Window->MenuItemSaveAs->text(), "Save &as...");
  EXPECT_EQ(Window->MenuItemSaveAs->toolTip(), "Save as");
  Window->PopupMenu->close();
}

TEST_F(MainWindow, SavingAddsTheExtensionReplacesFilesAndRemembersTheName) {
  QTemporaryDir Folder;
  ASSERT_TRUE(Folder.isValid());
  const QString Typed = Folder.filePath("picture");
  const QString Saved = Typed + ".bmp";
  Window->SpinEditValue->setText("31337");

  auto Accept = [](QFileDialog* Dialog, const QString& Name) {
    EXPECT_EQ(Dialog->nameFilters(), QStringList{"Bitmap (*.bmp)"});
    Dialog->selectFile(Name);
    // accept() is public in QDialog but protected in QFileDialog; the call through the base is
    // virtual and still runs the file dialog's own version.
    static_cast<QDialog*>(Dialog)->accept();  // as OK does, checks included
    if (Dialog->isVisible())                  // the dialog refused: end it, the test has failed
      Dialog->reject();
  };
  auto Saving = WhenModal<QFileDialog>([&](QFileDialog* Dialog) { Accept(Dialog, Typed); });
  Window->MenuItemSaveAs->trigger();
  // Writes the reference picture with the same SaveToFile and reads it back, so that whole files
  // are compared byte for byte. The side is 256 because this test leaves the window at its start
  // size.
  const auto PictureFile = [&](std::int32_t Value) {
    const QString Reference = Folder.filePath("reference.bmp");
    SaveToFile(*ReferenceRaster(Value, 256), QFile::encodeName(Reference).toStdString());
    return ReadFile(Reference);
  };
  const TBytes Wanted = PictureFile(31337);
  EXPECT_TRUE(ReadFile(Saved) == Wanted);
  EXPECT_FALSE(QFile::exists(Typed));

  // The next dialog offers the saved name again; Cancel writes nothing.
  Window->SpinEditValue->setText("1");
  QString Offered;
  auto Reopening = WhenModal<QFileDialog>([&](QFileDialog* Dialog) {
    Offered = Dialog->selectedFiles().value(0);
    Dialog->reject();
  });
  Window->MenuItemSaveAs->trigger();
  EXPECT_EQ(Offered, Saved);
  EXPECT_TRUE(ReadFile(Saved) == Wanted);

  // An existing file is replaced without a question.
  bool Asked = false;
  // Set up only to catch a question: should one come, it is recorded and closed, so the test fails
  // rather than waits.
  auto Question = WhenModal<QMessageBox>([&](QMessageBox* Box) {
    Asked = true;
    Box->reject();
  });
  auto Replacing = WhenModal<QFileDialog>([&](QFileDialog* Dialog) { Accept(Dialog, Saved); });
  Window->MenuItemSaveAs->trigger();
  EXPECT_FALSE(Asked);
  EXPECT_TRUE(ReadFile(Saved) != Wanted) << "replaced by the picture of 1";
  EXPECT_TRUE(ReadFile(Saved) == PictureFile(1));
}

TEST_F(MainWindow, AFailedSaveIsShownAndChangesNothing) {
  const QString Unwritable = "/nonexistent-quiltmark-folder/picture";
  // A direct save to the same name, extension included, gives the message to expect, so the test
  // need not spell out the system's own reason for the failure.
  std::string Message;
  try {
    SaveToFile(Raster(), QFile::encodeName(Unwritable + ".bmp").toStdString());
  } catch (const EStreamError& E) {
    Message = GermanMessage(E);
  }
  ASSERT_FALSE(Message.empty()) << "the writer must refuse this name";

  Window->SpinEditValue->setText("2024");
  QString Title, Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  const QWidget* Owner = nullptr;
  const QWindow* PlacedOver = nullptr;
  auto Naming = WhenModal<QFileDialog>([&](QFileDialog* Dialog) {
    // Typed into the name field: selectFile would stay inside an existing folder.
    Dialog->findChild<QLineEdit*>("fileNameEdit")->setText(Unwritable);
    static_cast<QDialog*>(Dialog)->accept();  // as OK does, checks included
  });
  // One trigger opens both in turn, the file dialog and then this box, so both answers must be
  // ready beforehand. The box's details are copied out while it is still open.
  auto Reporting = WhenModal<QMessageBox>([&](QMessageBox* Box) {
    Title = Box->windowTitle();
    Text = Box->text();
    Icon = Box->icon();
    Owner = Box->parentWidget();
    PlacedOver = Box->windowHandle()->transientParent();
    EXPECT_EQ(Box->standardButtons(), QMessageBox::Ok);
    Box->button(QMessageBox::Ok)->click();
  });
  Window->MenuItemSaveAs->trigger();

  EXPECT_EQ(Title, ApplicationTitle(QCoreApplication::applicationFilePath()));
  EXPECT_EQ(Text.toStdString(), Message + ".");
  EXPECT_TRUE(Text.startsWith(
      "Datei \"/nonexistent-quiltmark-folder/picture.bmp\" kann nicht erstellt werden."));
  EXPECT_EQ(Icon, QMessageBox::Critical);
  // The dialog is gone by then; the window owns the box and the window system keeps
  // the box over it.
  EXPECT_EQ(Owner, Window.get());
  EXPECT_EQ(PlacedOver, Window->windowHandle());

  // The program goes on: the picture stays, and the window still renders.
  EXPECT_TRUE(Shows(2024));
  // Down steps 2024 to 2023, which shows that the handlers still run after the failure.
  QTest::keyClick(Window->SpinEditValue, Qt::Key_Down);
  EXPECT_TRUE(Shows(2023));
}

}  // namespace

}  // namespace quiltmark
