#include "image_view.h"

#include <cmath>

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace quiltmark {

TImage32::TImage32(QWidget* Parent) : QWidget(Parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  FBitmap.OnChange = [this] {
    FCacheStale = true;
    update();
  };
  FBitmap.OnResize = [this] {
    FCacheStale = true;
    update();
  };
}

int TImage32::PixelWidth() const { return int(std::lround(width() * devicePixelRatioF())); }

int TImage32::PixelHeight() const { return int(std::lround(height() * devicePixelRatioF())); }

void TImage32::RefreshCache() {
  FCacheStale = false;
  if (FBitmap.Empty()) {
    FCache = QImage();
    return;
  }
  // The view shows the colour channels only: alpha is set opaque, so cleared (all 0)
  // pixels show black, as the raster would on an opaque surface.
  FCache = QImage(FBitmap.Width(), FBitmap.Height(), QImage::Format_RGB32);
  for (int Y = 0; Y < FBitmap.Height(); ++Y) {
    const TColor32* Source = FBitmap.ScanLine(Y);
    auto* Target = reinterpret_cast<QRgb*>(FCache.scanLine(Y));
    for (int X = 0; X < FBitmap.Width(); ++X)
      Target[X] = Source[X] | 0xFF000000u;
  }
}

void TImage32::paintEvent(QPaintEvent*) {
  if (FCacheStale)
    RefreshCache();
  QPainter Painter(this);
  const qreal Ratio = devicePixelRatioF();
  FCache.setDevicePixelRatio(Ratio);
  const QRectF Picture(QPointF(0, 0), QSizeF(FCache.size()) / Ratio);
  // Everything outside the picture, painted as two bands to leave the picture alone.
  const QColor Face = palette().color(QPalette::Button);
  Painter.fillRect(QRectF(Picture.width(), 0, width() - Picture.width(), height()), Face);
  Painter.fillRect(QRectF(0, Picture.height(), Picture.width(), height() - Picture.height()), Face);
  if (!FCache.isNull())
    Painter.drawImage(QPointF(0, 0), FCache);
}

void TImage32::resizeEvent(QResizeEvent*) { ReportResize(); }

void TImage32::ReportResize() {
  FReportedSize = QSize(PixelWidth(), PixelHeight());
  emit Resize();
}

bool TImage32::event(QEvent* Event) {
  // Moving to a screen of another density changes the size in device pixels while
  // the size in logical pixels stays; the first size is left to resizeEvent.
  const bool ScreenChange = Event->type() == QEvent::ScreenChangeInternal
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
                            || Event->type() == QEvent::DevicePixelRatioChange
#endif
      ;
  const bool Handled = QWidget::event(Event);
  if (ScreenChange && FReportedSize.isValid() &&
      FReportedSize != QSize(PixelWidth(), PixelHeight()))
    ReportResize();
  return Handled;
}

void TImage32::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton)
    FPrimaryPressed = true;
}

void TImage32::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton)
    return;
  const bool Clicked = FPrimaryPressed && rect().contains(Event->position().toPoint());
  FPrimaryPressed = false;
  if (Clicked)
    emit Click();
}

// The second press of a double click arrives here instead of in mousePressEvent; it
// is not a press, so its release is no click.
void TImage32::mouseDoubleClickEvent(QMouseEvent*) {}

void TImage32::contextMenuEvent(QContextMenuEvent* Event) {
  if (FPopupMenu != nullptr)
    FPopupMenu->popup(Event->globalPos());
}

}  // namespace quiltmark
