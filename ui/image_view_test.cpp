/*
 * Puts a TImage32 on screen and checks from outside what it reports, paints and does with the
 * mouse. Signal spies count its Resize and Click signals, PaintCounter counts paint events, and
 * grab() turns the drawn view into an image to compare with the raster. The tests that paint,
 * click or open the menu first wait until the window is exposed, while the size test needs only
 * show(). Repaints and the menu may come later through the event loop, so they are waited for.
 */
#include "image_view.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "widget_test_support.h"

namespace quiltmark {

// These tests count in device pixels, so they hold at any device pixel ratio; the
// test program runs once more with QT_SCALE_FACTOR=2 to show it.
namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
  // Qt drops the filter when either object is destroyed, so the counter may go before the widget
  // it watches.
  explicit PaintCounter(QWidget* Watched) { Watched->installEventFilter(this); }
  int Count = 0;

protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint)
      ++Count;
    // False passes the event on, so the widget still paints while it is counted.
    return false;
  }
};

TEST(ImageView, ReportsItsSizeFirstWhenShownThenOnEveryChange) {
  TImage32 View;
  QSignalSpy Resizes(&View, &TImage32::Resize);
  View.resize(300, 200);
  EXPECT_EQ(Resizes.count(), 0) << "no size is reported before the view is on screen";

  View.show();
  EXPECT_EQ(Resizes.count(), 1) << "the first size comes before the first paint";
  const qreal Ratio = View.devicePixelRatioF();
  EXPECT_EQ(View.PixelWidth(), qRound(300 * Ratio));
  EXPECT_EQ(View.PixelHeight(), qRound(200 * Ratio));

  View.resize(300, 200);
  EXPECT_EQ(Resizes.count(), 1);
  // Two real changes bring the count from 1 to 3. The same size given again above added nothing,
  // and a width of 0 is reported like any other.
  View.resize(310, 200);
  View.resize(0, 200);
  EXPECT_EQ(Resizes.count(), 3);
  EXPECT_EQ(View.PixelWidth(), 0);
}

TEST(ImageView, ShowsTheRasterPixelForPixelAtTheTopLeft) {
  TImage32 View;
  View.resize(120, 80);
  View.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
  // An asymmetric raster smaller than the view, with a transparent pixel and a
  // half-transparent one: the view shows colour channels only.
  TBitmap32& Raster = View.Bitmap();
  Raster.SetSize(7, 5);
  Raster.Clear(Color32(10, 200, 30));
  Raster.ScanLine(0)[6] = 0x00000000u;
  Raster.ScanLine(4)[0] = Color32(250, 5, 128, 77);
  Raster.Changed();

  const QImage Shown = View.grab().toImage();
  const QColor Face = View.palette().color(QPalette::Button);
  ASSERT_EQ(Shown.width(), View.PixelWidth());
  for (int Y = 0; Y < Shown.height(); ++Y) {
    for (int X = 0; X < Shown.width(); ++X) {
      // Setting the top byte makes the expected pixel opaque: 0x00000000 at (6, 0) must show as
      // black, and the pixel at (0, 4) with alpha 77 as its full 250, 5, 128. From column 7 or row
      // 5 on, the button colour must show.
      const QRgb Expected = X < 7 && Y < 5 ? Raster.Pixel(X, Y) | 0xFF000000u : Face.rgb();
      ASSERT_EQ(Shown.pixel(X, Y), Expected) << "at " << X << ", " << Y;
    }
  }
}

TEST(ImageView, RepaintsWhenTheRasterChanges) {
  TImage32 View;
  View.resize(64, 64);
  View.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
  PaintCounter Paints(&View);

  View.Bitmap().SetSize(32, 32);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Paints.Count > 0; }));
  // The mark the second wait has to pass, so that the paint already seen after SetSize cannot
  // stand for one after Clear.
  const int AfterResize = Paints.Count;
  View.Bitmap().Clear(Color32(1, 2, 3));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Paints.Count > AfterResize; }));
  EXPECT_EQ(View.grab().toImage().pixel(0, 0), qRgb(1, 2, 3));
}

TEST(ImageView, AClickIsAPressAndReleaseOfThePrimaryButtonOverIt) {
  TImage32 View;
  View.resize(100, 100);
  View.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
  QSignalSpy Clicks(&View, &TImage32::Click);

  QTest::mouseClick(&View, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(Clicks.count(), 1);
  // Through the window, as the platform delivers it: press, release, double click, release.
  QTest::mouseDClick(View.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(Clicks.count(), 2) << "a double click is one click";
  QTest::mouseClick(&View, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(Clicks.count(), 3) << "after a double click, a click counts again";
  QTest::mouseClick(&View, Qt::RightButton, {}, QPoint(50, 50));
  QTest::mouseClick(&View, Qt::MiddleButton, {}, QPoint(50, 50));
  QTest::mousePress(&View, Qt::LeftButton, {}, QPoint(50, 50));
  // x = 150 lies outside the view, which is 100 wide.
  QTest::mouseRelease(&View, Qt::LeftButton, {}, QPoint(150, 50));
  EXPECT_EQ(Clicks.count(), 3) << "other buttons, and a release outside, are no click";
}

TEST(ImageView, TakesNoFocusAndShowsItsPopupMenu) {
  QWidget Window;
  // Somewhere for the focus to be, so that a click on the view would be seen to take it.
  QWidget* Other = new QWidget(&Window);
  Other->setFocusPolicy(Qt::StrongFocus);
  auto* View = new TImage32(&Window);
  View->setGeometry(0, 0, 100, 100);
  QMenu Menu;
  Menu.addAction("Save &as...");
  View->SetPopupMenu(&Menu);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  Other->setFocus();

  QTest::mouseClick(View, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(QApplication::focusWidget() == View, false);
  EXPECT_EQ(View->focusPolicy(), Qt::NoFocus);

  QContextMenuEvent Request(QContextMenuEvent::Mouse, QPoint(20, 30),
                            View->mapToGlobal(QPoint(20, 30)));
  // sendEvent returns only after the view has handled the request, so a menu that ran its own
  // event loop would hold the test here.
  QApplication::sendEvent(View, &Request);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Menu.isVisible(); }));
  Menu.close();
}

}  // namespace

}  // namespace quiltmark
