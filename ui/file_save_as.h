// TFileSaveAs: the save-as action with its save dialog.
//
// Triggering the action shows a modal save dialog with the single file type
// "Bitmap (*.bmp)", no question before an existing file is replaced, and the last
// accepted name offered again. On OK, FileName holds the accepted full path, with
// ".bmp" added when the name has no extension, and Accept is emitted; on Cancel
// nothing happens. Nothing here throws; the file itself is written by whoever
// handles Accept.
#pragma once

#include <QAction>
#include <QString>

namespace quiltmark {

class TFileSaveAs : public QAction {
  Q_OBJECT

public:
  // DialogOwner is the window the dialog is modal to.
  TFileSaveAs(QObject* Parent, QWidget* DialogOwner);

  QString FileName() const { return FFileName; }
  void SetFileName(const QString& Name) { FFileName = Name; }

  static inline const QString DefaultExt = QStringLiteral(".bmp");
  static inline const QString Filter = QStringLiteral("Bitmap (*.bmp)");

signals:
  void Accept();

private:
  void Execute();

  QWidget* FDialogOwner;
  QString FFileName;
};

// Name, or Name with Extension appended when its file part has no dot.
QString WithDefaultExtension(const QString& Name, const QString& Extension);

}  // namespace quiltmark
