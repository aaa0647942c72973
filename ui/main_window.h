// TfrmQuiltmark: the program's only window. A value field, a button that draws a
// random value, and the view that shows the value's identicon; a popup menu on the
// view saves the picture as a BMP file.
//
// The value lives only as the spin edit's text and the picture only as the view's
// raster. Every change of the text and every resize of the view renders again; text
// that does not read as an integer renders nothing and leaves the last picture. Each
// handler runs inside RunHandler, so a failure (a file that cannot be written, a
// raster that cannot be had) is shown in a message box and the window goes on.
#pragma once

#include <QWidget>

#include "identicon.h"

class QActionGroup;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
namespace quiltmark {

class TFileSaveAs;
class TImage32;
class TSpinEdit;

class TfrmQuiltmark : public QWidget {
  Q_OBJECT

public:
  // Builds the window with every component and setting, connects the handlers, and
  // ends with FormCreate.
  explicit TfrmQuiltmark(QWidget* Parent = nullptr);

  QLabel* LabelValue;
  TSpinEdit* SpinEditValue;
  QPushButton* ButtonRandomize;
  TImage32* ImageQuiltmark;
  QMenu* PopupMenu;
  QActionGroup* ActionList;
  TFileSaveAs* FileSaveAs;
  QAction* MenuItemSaveAs;

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  void CreateControls();
  void CreateActions();
  void ConnectHandlers();

  template <class Component, class Signal>
  void Bind(Component* Sender, Signal Event, void (TfrmQuiltmark::*Handler)(QObject*));

  void FormCreate(QObject* Sender);
  void ButtonRandomizeClick(QObject* Sender);
  void ImageQuiltmarkResize(QObject* Sender);
  void SpinEditValueChange(QObject* Sender);
  void FileSaveAsAccept(QObject* Sender);
  void UpdateIdenticon();

  TIdentIcon32 FGenerator;  // keeps the drawing's memory from one picture to the next
};

}  // namespace quiltmark
