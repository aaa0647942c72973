#include "main_window.h"

#include <algorithm>
#include <cstdint>

#include <QActionGroup>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "bitmap_file.h"
#include "exception_display.h"
#include "file_save_as.h"
#include "identicon.h"
#include "image_view.h"
#include "integer_text.h"
#include "random_source.h"
#include "spin_edit.h"

namespace quiltmark {

namespace {

// The layout is in pixels at 96 dots per inch: the view keeps 8 pixels to the left,
// right and bottom edges and 33 to the top.
constexpr int ClientWidth = 272;
constexpr int ClientHeight = 297;
constexpr int ViewLeft = 8;
constexpr int ViewTop = 33;
constexpr int ViewMargin = 8;

// "Tahoma" 8 pt, or the closest sans-serif face this machine has. 8 pt at 96 dots
// per inch is a character height of 11 pixels; set in pixels, so that it scales with
// the layout rather than with the screen's reported density.
QFont WindowFont() {
  QFont Font;
  Font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Verdana"),
                    QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
  Font.setStyleHint(QFont::SansSerif);
  Font.setPixelSize(11);
  return Font;
}

}  // namespace

TfrmQuiltmark::TfrmQuiltmark(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("frmQuiltmark"));
  setWindowTitle(QStringLiteral("Quiltmark Generator"));
  setFont(WindowFont());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  CreateControls();
  CreateActions();
  ConnectHandlers();
  resize(ClientWidth, ClientHeight);
  RunHandler(this, [this] { FormCreate(this); });
}

void TfrmQuiltmark::CreateControls() {
  LabelValue = new QLabel(QStringLiteral("Value"), this);
  LabelValue->setObjectName(QStringLiteral("LabelValue"));
  // The label sizes itself to its text, as 26 x 13 fits it in Tahoma; a wider
  // substitute face must not cut it off.
  LabelValue->setGeometry(8, 8, std::max(26, LabelValue->sizeHint().width()),
                          std::max(13, LabelValue->sizeHint().height()));

  SpinEditValue = new TSpinEdit(this);
  SpinEditValue->setObjectName(QStringLiteral("SpinEditValue"));
  SpinEditValue->setGeometry(40, 5, 114, 22);

  ButtonRandomize = new QPushButton(QStringLiteral("Randomize"), this);
  ButtonRandomize->setObjectName(QStringLiteral("ButtonRandomize"));
  ButtonRandomize->setGeometry(160, 5, 104, 22);
  ButtonRandomize->setAutoDefault(false);

  ImageQuiltmark = new TImage32(this);
  ImageQuiltmark->setObjectName(QStringLiteral("ImageQuiltmark"));
  ImageQuiltmark->setGeometry(ViewLeft, ViewTop, 256, 256);

  setTabOrder(SpinEditValue, ButtonRandomize);
}

void TfrmQuiltmark::CreateActions() {
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));

  ActionList = new QActionGroup(this);
  ActionList->setObjectName(QStringLiteral("ActionList"));
  ActionList->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);

  FileSaveAs = new TFileSaveAs(ActionList, this);
  FileSaveAs->setObjectName(QStringLiteral("FileSaveAs"));
  ActionList->addAction(FileSaveAs);

  // The menu item follows its action: same caption, hint and enabled state, and
  // choosing it runs the action.
  MenuItemSaveAs = PopupMenu->addAction(FileSaveAs->text());
  MenuItemSaveAs->setObjectName(QStringLiteral("MenuItemSaveAs"));
  const auto Follow = [this] {
    MenuItemSaveAs->setText(FileSaveAs->text());
    MenuItemSaveAs->setStatusTip(FileSaveAs->statusTip());
    MenuItemSaveAs->setToolTip(FileSaveAs->toolTip());
    MenuItemSaveAs->setEnabled(FileSaveAs->isEnabled());
  };
  Follow();
  connect(FileSaveAs, &QAction::changed, MenuItemSaveAs, Follow);
  connect(MenuItemSaveAs, &QAction::triggered, FileSaveAs, [this] { FileSaveAs->trigger(); });
  ImageQuiltmark->SetPopupMenu(PopupMenu);
}

template <class Component, class Signal>
void TfrmQuiltmark::Bind(Component* Sender, Signal Event,
                         void (TfrmQuiltmark::*Handler)(QObject*)) {
  connect(Sender, Event, this,
          [this, Sender, Handler] { RunHandler(this, [&] { (this->*Handler)(Sender); }); });
}

// Connected only now that every setting is in place, so no handler runs while the
// window is built.
void TfrmQuiltmark::ConnectHandlers() {
  Bind(SpinEditValue, &TSpinEdit::Change, &TfrmQuiltmark::SpinEditValueChange);
  Bind(ButtonRandomize, &QPushButton::clicked, &TfrmQuiltmark::ButtonRandomizeClick);
  Bind(ImageQuiltmark, &TImage32::Click, &TfrmQuiltmark::ButtonRandomizeClick);
  Bind(ImageQuiltmark, &TImage32::Resize, &TfrmQuiltmark::ImageQuiltmarkResize);
  Bind(FileSaveAs, &TFileSaveAs::Accept, &TfrmQuiltmark::FileSaveAsAccept);
}

void TfrmQuiltmark::resizeEvent(QResizeEvent*) {
  ImageQuiltmark->setGeometry(ViewLeft, ViewTop, std::max(width() - ViewLeft - ViewMargin, 0),
                              std::max(height() - ViewTop - ViewMargin, 0));
}

void TfrmQuiltmark::FormCreate(QObject*) {
  SpinEditValue->SetValue(RandomInRange(-2147483647, 2147483647));
}

void TfrmQuiltmark::ButtonRandomizeClick(QObject*) {
  SpinEditValue->SetValue(std::int32_t(RandomBelow(2147483647)));
}

void TfrmQuiltmark::ImageQuiltmarkResize(QObject*) {
  const int Side = std::min(ImageQuiltmark->PixelWidth(), ImageQuiltmark->PixelHeight());
  ImageQuiltmark->Bitmap().SetSize(Side, Side);
  UpdateIdenticon();
}

void TfrmQuiltmark::SpinEditValueChange(QObject*) {
  UpdateIdenticon();
  ImageQuiltmark->update();
}

void TfrmQuiltmark::FileSaveAsAccept(QObject*) {
  SaveToFile(ImageQuiltmark->Bitmap(), QFile::encodeName(FileSaveAs->FileName()).toStdString());
}

void TfrmQuiltmark::UpdateIdenticon() {
  std::int32_t Value;
  if (!TryParseInteger(SpinEditValue->text().toStdString(), Value))
    return;
  FGenerator.GenerateIdenticon(ImageQuiltmark->Bitmap(), Value);
}

}  // namespace quiltmark
