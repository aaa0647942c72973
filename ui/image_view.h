// TImage32: the view that owns a raster and shows it pixel for pixel at its top-left
// corner, the rest of its area in the button-face colour.
//
// The view listens to its raster and repaints after every change of its content or
// size; painting only draws a cached copy, refreshed when the raster has changed
// since the last paint. Resize is emitted when the view's size is first set (before
// its first paint) and after every change, Click when the primary button is pressed
// and released over it (of a double click only the first), and the popup menu is
// shown on a context-menu request. The view takes no focus.
//
// On a screen with a device pixel ratio above 1, PixelWidth and PixelHeight count
// device pixels and the raster is shown one raster pixel per device pixel, so a
// raster made to that size stays sharp. Nothing here throws.
#pragma once

#include <QImage>
#include <QWidget>

#include "bitmap32.h"

class QMenu;

namespace quiltmark {

class TImage32 : public QWidget {
  Q_OBJECT

public:
  explicit TImage32(QWidget* Parent = nullptr);

  TBitmap32& Bitmap() { return FBitmap; }
  const TBitmap32& Bitmap() const { return FBitmap; }

  // The drawing area in device pixels: the size a raster needs to fill it.
  int PixelWidth() const;
  int PixelHeight() const;

  void SetPopupMenu(QMenu* Menu) { FPopupMenu = Menu; }
  QMenu* PopupMenu() const { return FPopupMenu; }

  QSize sizeHint() const override { return QSize(256, 256); }

signals:
  void Click();
  void Resize();

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool event(QEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;

private:
  void RefreshCache();
  void ReportResize();

  TBitmap32 FBitmap;
  QImage FCache;
  bool FCacheStale = true;
  bool FPrimaryPressed = false;
  QMenu* FPopupMenu = nullptr;
  QSize FReportedSize;  // in device pixels; invalid until the first size is reported
};

}  // namespace quiltmark
