#include "file_save_as.h"

#include <QFileDialog>
#include <QFileInfo>

namespace quiltmark {

TFileSaveAs::TFileSaveAs(QObject* Parent, QWidget* DialogOwner)
    : QAction(Parent), FDialogOwner(DialogOwner) {
  setText(QStringLiteral("Save &as..."));
  setToolTip(QStringLiteral("Save as"));
  setStatusTip(QStringLiteral("Save as"));
  connect(this, &QAction::triggered, this, &TFileSaveAs::Execute);
}

void TFileSaveAs::Execute() {
  QFileDialog Dialog(FDialogOwner);
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  Dialog.setFileMode(QFileDialog::AnyFile);
  // Qt's own dialog everywhere, so it behaves alike on every desktop (and can be
  // driven by the end-to-end test).
  Dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
  Dialog.setNameFilter(Filter);
  Dialog.setDefaultSuffix(DefaultExt.mid(1));
  if (!FFileName.isEmpty())
    Dialog.selectFile(FFileName);
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
    return;
  // The dialog adds the suffix itself, but not every dialog does: make sure.
  FFileName = WithDefaultExtension(Dialog.selectedFiles().constFirst(), DefaultExt);
  emit Accept();
}

// A dot anywhere in the file part counts, as in the dialog: "picture." stays as typed
// rather than becoming "picture..bmp".
QString WithDefaultExtension(const QString& Name, const QString& Extension) {
  return QFileInfo(Name).fileName().contains(u'.') ? Name : Name + Extension;
}

}  // namespace quiltmark
