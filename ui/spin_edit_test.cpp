#include "spin_edit.h"

#include <gtest/gtest.h>

#include <string>

#include <QClipboard>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QToolButton>

#include "widget_test_support.h"

namespace quiltmark {

namespace {

struct Key {
  Qt::Key Code;
  const char* Text;  // what the key types, as the platform reports it
  Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
};

// A press and a release with exactly the text given: QTest makes up its own text,
// and none for a key held with Ctrl.
void Press(TSpinEdit& Edit, Key K) {
  QKeyEvent Down(QEvent::KeyPress, K.Code, K.Modifiers, QString::fromUtf8(K.Text));
  QKeyEvent Up(QEvent::KeyRelease, K.Code, K.Modifiers, QString::fromUtf8(K.Text));
  QApplication::sendEvent(&Edit, &Down);
  QApplication::sendEvent(&Edit, &Up);
}

TEST(SpinEdit, StartsAtZeroAndReportsOnlyRealChanges) {
  TSpinEdit Edit;
  EXPECT_EQ(Edit.text(), "0");
  QSignalSpy Changes(&Edit, &TSpinEdit::Change);

  Edit.SetValue(0);
  Edit.setText("0");
  EXPECT_EQ(Changes.count(), 0) << "the text shown again is no change";

  Edit.SetValue(-12);
  EXPECT_EQ(Edit.text(), "-12");
  EXPECT_EQ(Changes.count(), 1);

  Edit.setFocus();
  Edit.end(false);
  QTest::keyClick(&Edit, Qt::Key_Backspace);
  EXPECT_EQ(Edit.text(), "-1");
  QTest::keyClick(&Edit, '7');
  EXPECT_EQ(Edit.text(), "-17");
  Edit.selectAll();
  Edit.cut();
  EXPECT_EQ(Edit.text(), "");
  EXPECT_EQ(Changes.count(), 4) << "delete, type and cut each report once";
}

TEST(SpinEdit, TypingTakesOnlyNumberCharacters) {
  struct Case {
    Key Typed;
    const char* After;  // the text after the key, typed into "12"
    bool Refused;
  };
  const Case Cases[] = {
      {{Qt::Key_5, "5"}, "125", false},
      {{Qt::Key_0, "0"}, "120", false},
      {{Qt::Key_Plus, "+"}, "12+", false},
      {{Qt::Key_Minus, "-"}, "12-", false},
      {{Qt::Key_Period, "."}, "12.", false},  // the decimal separator of the C locale
      {{Qt::Key_A, "a"}, "12", true},
      {{Qt::Key_X, "X"}, "12", true},
      {{Qt::Key_Dollar, "$"}, "12", true},
      {{Qt::Key_Space, " "}, "12", true},
      {{Qt::Key_Comma, ","}, "12", true},
      {{Qt::Key_Adiaeresis, "\u00e4"}, "12", true},
      // Enter's character refuses the key, whichever key types it.
      {{Qt::Key_Return, "\r"}, "12", true},
      {{Qt::Key_Return, "\r", Qt::ShiftModifier}, "12", true},
      {{Qt::Key_Enter, "\r", Qt::KeypadModifier}, "12", true},
      {{Qt::Key_M, "\r", Qt::ControlModifier}, "12", true},
      // The other control characters belong to editing keys, which pass.
      {{Qt::Key_J, "\n", Qt::ControlModifier}, "12", false},
      {{Qt::Key_Backspace, "\b"}, "1", false},
  };
  for (const Case& C : Cases) {
    TSpinEdit Edit;
    Edit.setLocale(QLocale::c());
    Edit.setText("12");
    QSignalSpy Refusals(&Edit, &TSpinEdit::KeyRefused);
    Press(Edit, C.Typed);
    EXPECT_EQ(Edit.text(), C.After) << "key " << C.Typed.Code << " with " << C.Typed.Modifiers;
    EXPECT_EQ(Refusals.count(), C.Refused ? 1 : 0)
        << "key " << C.Typed.Code << " with " << C.Typed.Modifiers;
  }
}

// What an input method commits (a dead key and a letter, a compose sequence, a
// character picked in a candidate list) is typed as much as a key's text.
TEST(SpinEdit, TextFromAnInputMethodIsFilteredAsTyping) {
  struct Case {
    const char* Committed;
    bool Taken;
  };
  const Case Cases[] = {
      {"5", true},       {"45", true},      {"-", true},
      {".", true},       {"\u00e9", false},  // dead acute, then e
      {"\u2013", false},                     // compose, minus, minus, period
      {"\u00e4", false}, {"4a", false},      // one refused character drops the whole commit
      {"\uff15", false},                     // a full-width 5 is no digit here
      {"\r", false},     {"\n", false},     {"\t", false},
  };
  for (const Case& C : Cases) {
    TSpinEdit Edit;
    Edit.setLocale(QLocale::c());
    Edit.setText("123");
    QSignalSpy Refusals(&Edit, &TSpinEdit::KeyRefused);
    QInputMethodEvent Commit;
    Commit.setCommitString(QString::fromUtf8(C.Committed));
    QApplication::sendEvent(&Edit, &Commit);
    EXPECT_EQ(Edit.text().toStdString(), C.Taken ? std::string("123") + C.Committed : "123")
        << C.Committed;
    EXPECT_EQ(Refusals.count(), C.Taken ? 0 : 1) << C.Committed;
  }
}

// Text being composed is not shown and replaces no selection: the text changes only
// when a character is committed, and then only when the character is taken.
TEST(SpinEdit, AnInputMethodsCompositionLeavesTheTextAlone) {
  TSpinEdit Edit;
  Edit.setText("123");
  Edit.selectAll();
  QSignalSpy Changes(&Edit, &TSpinEdit::Change);
  QSignalSpy Refusals(&Edit, &TSpinEdit::KeyRefused);

  QInputMethodEvent Composing(QStringLiteral("\u00b4"), {});
  QApplication::sendEvent(&Edit, &Composing);
  EXPECT_EQ(Edit.text(), "123");
  EXPECT_EQ(Edit.selectedText(), "123");
  QInputMethodEvent Refused;
  Refused.setCommitString(QStringLiteral("\u00e9"));
  QApplication::sendEvent(&Edit, &Refused);
  EXPECT_EQ(Edit.text(), "123");
  EXPECT_EQ(Changes.count(), 0);
  EXPECT_EQ(Refusals.count(), 1);

  QInputMethodEvent ComposingDigit(QStringLiteral("7"), {});
  QApplication::sendEvent(&Edit, &ComposingDigit);
  QInputMethodEvent Taken;
  Taken.setCommitString(QStringLiteral("7"));
  QApplication::sendEvent(&Edit, &Taken);
  EXPECT_EQ(Edit.text(), "7") << "a taken character replaces the selection, as a typed one does";
  EXPECT_EQ(Changes.count(), 1);
  EXPECT_EQ(Refusals.count(), 1);
}

TEST(SpinEdit, TheDecimalSeparatorFollowsTheLocale) {
  TSpinEdit Edit;
  Edit.setLocale(QLocale(QLocale::German, QLocale::Germany));
  Edit.setText("1");
  QSignalSpy Refusals(&Edit, &TSpinEdit::KeyRefused);
  QTest::keyClick(&Edit, ',');
  QTest::keyClick(&Edit, '.');
  EXPECT_EQ(Edit.text(), "1,");
  EXPECT_EQ(Refusals.count(), 1);
}

TEST(SpinEdit, AltGrTypesCharactersThatAreFilteredToo) {
  TSpinEdit Edit;
  Edit.setText("1");
  QSignalSpy Refusals(&Edit, &TSpinEdit::KeyRefused);
  QTest::keyClick(&Edit, '@', Qt::ControlModifier | Qt::AltModifier);
  QTest::keyClick(&Edit, '7', Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(Refusals.count(), 1);
  EXPECT_EQ(Edit.text(), "17");
}

TEST(SpinEdit, EditingKeysAndShortcutsPass) {
  TSpinEdit Edit;
  Edit.setText("123");
  QSignalSpy Refusals(&Edit, &TSpinEdit::KeyRefused);
  Edit.setCursorPosition(1);
  QTest::keyClick(&Edit, Qt::Key_Delete);
  EXPECT_EQ(Edit.text(), "13");
  QTest::keyClick(&Edit, Qt::Key_Home);
  QTest::keyClick(&Edit, Qt::Key_End, Qt::ShiftModifier);
  QTest::keyClick(&Edit, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(&Edit, Qt::Key_Backspace);
  EXPECT_EQ(Edit.text(), "");
  QTest::keyClick(&Edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(&Edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Edit.text(), "1313");
  EXPECT_EQ(Refusals.count(), 0);
}

TEST(SpinEdit, PastingIsNotFiltered) {
  TSpinEdit Edit;
  QGuiApplication::clipboard()->setText("$1F and words");
  Edit.selectAll();
  QTest::keyClick(&Edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Edit.text(), "$1F and words");
}

// A single line has no room for a line break: of a pasted or dropped text only the
// first line is taken, so that the field holds exactly what it shows.
TEST(SpinEdit, InsertedTextEndsAtItsFirstLineBreak) {
  struct Case {
    const char* Inserted;
    const char* After;  // inserted into "78" between the 7 and the 8
  };
  const Case Cases[] = {
      {"12\n", "7128"},
      {"12\r\n34", "7128"},
      {"12\r34", "7128"},
      {"12\n34\n56", "7128"},
      {"\n12", "78"},
      {"1\v2", "718"},
      {"1\f2", "718"},
      {"1\u00852", "718"},  // next line
      {"1\u20282", "718"},  // line separator
      {"1\u20292", "718"},  // paragraph separator
      {"$1F and words", "7$1F and words8"},
  };
  enum class Route { ShortcutKey, PasteCommand, Drop };
  for (const Case& C : Cases) {
    for (Route By : {Route::ShortcutKey, Route::PasteCommand, Route::Drop}) {
      TSpinEdit Edit;
      Edit.setText("78");
      Edit.setCursorPosition(1);
      QStringList Reported;
      QObject::connect(&Edit, &TSpinEdit::Change, [&] { Reported << Edit.text(); });
      const QString Inserted = QString::fromUtf8(C.Inserted);
      QMimeData Dragged;
      Dragged.setText(Inserted);
      QGuiApplication::clipboard()->setText(Inserted);
      if (By == Route::ShortcutKey) {
        QTest::keyClick(&Edit, Qt::Key_V, Qt::ControlModifier);
      } else if (By == Route::PasteCommand) {
        Edit.paste();  // as the context menu's item does
      } else {
        // Qt delivers a drop only to the widget that the drag has entered.
        const QPoint Between = Edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QDragEnterEvent Enter(Between, Qt::CopyAction, &Dragged, Qt::LeftButton, Qt::NoModifier);
        QDropEvent Drop(Between, Qt::CopyAction, &Dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Edit, &Enter);
        QApplication::sendEvent(&Edit, &Drop);
      }
      const std::string Where =
          testing::PrintToString(std::string(C.Inserted)) + " by route " + std::to_string(int(By));
      EXPECT_EQ(Edit.text().toStdString(), C.After) << Where;
      EXPECT_EQ(Edit.displayText(), Edit.text()) << Where;
      EXPECT_EQ(Edit.cursorPosition(), Edit.text().size() - 1) << "after the taken line: " << Where;
      // The owner reads the text when it hears of a change: it never sees a line break.
      EXPECT_LE(Reported.size(), 1) << Where;
      for (const QString& Seen : Reported)
        EXPECT_EQ(Seen, Edit.text()) << Where;
    }
  }
}

TEST(SpinEdit, StepsWrapAroundIn32Bits) {
  struct Case {
    const char* Before;
    Qt::Key Direction;
    const char* After;
  };
  const Case Cases[] = {
      {"0", Qt::Key_Up, "1"},
      {"0", Qt::Key_Down, "-1"},
      {"2147483647", Qt::Key_Up, "-2147483648"},
      {"-2147483648", Qt::Key_Down, "2147483647"},
      {"", Qt::Key_Up, "1"},  // text that does not read counts as 0
      {"", Qt::Key_Down, "-1"},
      {"1.5", Qt::Key_Up, "1"},
      {"$10", Qt::Key_Up, "17"},  // read as hexadecimal, written as decimal
      {"  0012", Qt::Key_Down, "11"},
  };
  for (const Case& C : Cases) {
    for (bool ByButton : {false, true}) {
      TSpinEdit Edit;
      Edit.setText(C.Before);
      if (ByButton) {
        QToolButton* Button = C.Direction == Qt::Key_Up ? Edit.UpButton() : Edit.DownButton();
        QTest::mouseClick(Button, Qt::LeftButton);
      } else {
        QTest::keyClick(&Edit, C.Direction);
      }
      EXPECT_EQ(Edit.text(), C.After)
          << '"' << C.Before << (ByButton ? "\" by button" : "\" by key");
    }
  }
}

TEST(SpinEdit, AHeldButtonRepeatsAfterAPause) {
  TSpinEdit Edit;
  Edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Edit));
  QElapsedTimer SincePress;
  SincePress.start();
  QTest::mousePress(Edit.UpButton(), Qt::LeftButton);
  EXPECT_EQ(Edit.text(), "1") << "the press steps at once";
  // Timers never fire early by more than a few percent, so nothing repeats this soon.
  // A busy machine may stall the wait past the pause; then there is nothing to check.
  QTest::qWait(300);
  const QString AfterWait = Edit.text();
  if (SincePress.elapsed() < 380) {
    EXPECT_EQ(AfterWait, "1");
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return Edit.text().toInt() >= 3; }, 5000));
  QTest::mouseRelease(Edit.UpButton(), Qt::LeftButton);
  const QString Released = Edit.text();
  QTest::qWait(250);
  EXPECT_EQ(Edit.text(), Released) << "the release neither steps nor keeps repeating";
}

// The buttons sit inside the frame, as in a spin box of the platform's own, so that the
// frame, and the focus frame with it, runs whole around field and buttons.
TEST(SpinEdit, TheStepButtonsSitInsideTheFrame) {
  QWidget Window;
  auto* Edit = new TSpinEdit(&Window);
  Edit->setGeometry(10, 10, 114, 22);
  auto* Plain = new QLineEdit(&Window);  // draws the frame that the edit should have
  Plain->setGeometry(10, 40, 114, 22);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));

  QStyleOptionFrame Frame;
  Frame.initFrom(Edit);
  Frame.lineWidth = Edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &Frame, Edit);
  const QRect Inside = Edit->style()->subElementRect(QStyle::SE_LineEditContents, &Frame, Edit);
  ASSERT_NE(Inside, Edit->rect()) << "this style draws no frame, so there is nothing to check";
  const QRect Up = Edit->UpButton()->geometry();
  const QRect Down = Edit->DownButton()->geometry();
  EXPECT_TRUE(Inside.contains(Up))
      << "up button " << Up.x() << "," << Up.y() << " " << Up.width() << "x" << Up.height();
  EXPECT_TRUE(Inside.contains(Down)) << "down button " << Down.x() << "," << Down.y() << " "
                                     << Down.width() << "x" << Down.height();
  EXPECT_EQ(Up.bottom() + 1, Down.top());
  EXPECT_EQ(Up.right(), Inside.right()) << "the buttons end where the frame begins";
  EXPECT_LT(Inside.right() - Edit->textMargins().right(), Up.left())
      << "no text runs under the buttons";

  const auto Focused = [](QWidget* Widget) {
    Widget->setFocus();
    EXPECT_TRUE(Widget->hasFocus());
    return Widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const QImage Drawn = Focused(Edit);
  const QImage Wanted = Focused(Plain);
  const qreal Scale = Drawn.devicePixelRatio();  // the images count device pixels
  const QRect InsideDrawn((QPointF(Inside.topLeft()) * Scale).toPoint(),
                          (QSizeF(Inside.size()) * Scale).toSize());
  int Differing = 0;
  for (int Y = 0; Y < Drawn.height(); ++Y)
    for (int X = 0; X < Drawn.width(); ++X)
      if (!InsideDrawn.contains(X, Y) && Drawn.pixel(X, Y) != Wanted.pixel(X, Y))
        ++Differing;
  EXPECT_EQ(Differing, 0) << "pixels of the focused frame that the buttons cover";
}

TEST(SpinEdit, FocusOtherThanByMouseSelectsAll) {
  struct Case {
    Qt::FocusReason Reason;
    bool SelectsAll;
  };
  const Case Cases[] = {
      {Qt::TabFocusReason, true},          {Qt::BacktabFocusReason, true},
      {Qt::ActiveWindowFocusReason, true}, {Qt::ShortcutFocusReason, true},
      {Qt::OtherFocusReason, true},        {Qt::MouseFocusReason, false},
  };
  for (const Case& C : Cases) {
    TSpinEdit Edit;
    Edit.setText("4711");
    Edit.deselect();
    QFocusEvent FocusIn(QEvent::FocusIn, C.Reason);
    QApplication::sendEvent(&Edit, &FocusIn);
    EXPECT_EQ(Edit.selectedText(), C.SelectsAll ? "4711" : "") << "reason " << C.Reason;
  }
}

}  // namespace

}  // namespace quiltmark
