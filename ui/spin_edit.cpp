#include "spin_edit.h"

#include <algorithm>

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QValidator>

#include "integer_text.h"

namespace quiltmark {

namespace {

// The step buttons repeat while held: the first repeat after 400 ms, then every 100 ms.
constexpr int RepeatDelayMs = 400;
constexpr int RepeatIntervalMs = 100;
constexpr int ButtonWidth = 17;

bool IsLineBreak(QChar C) {
  return (C >= u'\n' && C <= u'\r') || C == u'\u0085' || C == u'\u2028' || C == u'\u2029';
}

// A single line has no room for a line break: the line edit would hold one but show a
// blank, and the text read would not be the text seen. So of an inserted text (pasted
// by key, menu or middle click, or dropped) only the first line is taken, as
// single-line fields commonly do. A validator sees every change, whichever way it came,
// with the cursor at the end of the inserted text. The text before held no line break,
// so a break and everything after it up to the cursor belong to the insertion; with no
// cursor after it, the rest of the text goes.
class TFirstLineOnly : public QValidator {
public:
  using QValidator::QValidator;

  State validate(QString& Text, int& Cursor) const override {
    for (qsizetype Break = FirstBreak(Text); Break >= 0; Break = FirstBreak(Text)) {
      const qsizetype End = Cursor > Break ? Cursor : Text.size();
      Text.remove(Break, End - Break);
      Cursor = int(Break);
    }
    return Acceptable;
  }

private:
  static qsizetype FirstBreak(const QString& Text) {
    const auto Found = std::find_if(Text.cbegin(), Text.cend(), IsLineBreak);
    return Found == Text.cend() ? -1 : Found - Text.cbegin();
  }
};

}  // namespace

TSpinEdit::TSpinEdit(QWidget* Parent)
    : QLineEdit(Parent),
      FUpButton(MakeStepButton(Qt::UpArrow, +1)),
      FDownButton(MakeStepButton(Qt::DownArrow, -1)) {
  setTextMargins(0, 0, ButtonWidth, 0);
  setValidator(new TFirstLineOnly(this));
  setText(QStringLiteral("0"));
  // Connected after the first text, so the owner never hears of it. QLineEdit emits
  // textChanged only when the text differs from what it shows.
  connect(this, &QLineEdit::textChanged, this, &TSpinEdit::Change);
}

QToolButton* TSpinEdit::MakeStepButton(Qt::ArrowType Arrow, int Delta) {
  auto* Button = new QToolButton(this);
  Button->setArrowType(Arrow);
  Button->setFocusPolicy(Qt::NoFocus);
  Button->setAutoRepeat(true);
  Button->setAutoRepeatDelay(RepeatDelayMs);
  Button->setAutoRepeatInterval(RepeatIntervalMs);
  // pressed, not clicked: it comes at the press and at each repeat, and a release
  // after repeats adds no extra step.
  connect(Button, &QToolButton::pressed, this, [this, Delta] { Step(Delta); });
  return Button;
}

void TSpinEdit::SetValue(std::int32_t Value) {
  setText(QString::fromStdString(IntegerToText(Value)));
}

std::int32_t TSpinEdit::Value() const {
  std::int32_t Result = 0;
  return TryParseInteger(text().toStdString(), Result) ? Result : 0;
}

void TSpinEdit::Step(int Delta) {
  // Unsigned arithmetic wraps: 2147483647 + 1 gives -2147483648 and back.
  SetValue(std::int32_t(std::uint32_t(Value()) + std::uint32_t(Delta)));
}

QSize TSpinEdit::sizeHint() const { return QSize(114, 22); }

bool TSpinEdit::IsNumberCharacter(QChar C) const {
  if ((C >= u'0' && C <= u'9') || C == u'+' || C == u'-')
    return true;
  return QString(C) == locale().decimalPoint();
}

bool TSpinEdit::IsAcceptedCharacter(QChar C) const {
  if (C.unicode() < 32)
    return C != u'\r';
  return IsNumberCharacter(C);
}

void TSpinEdit::Refuse() {
  QApplication::beep();
  emit KeyRefused();
}

void TSpinEdit::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down) {
    Step(Event->key() == Qt::Key_Up ? +1 : -1);
    return;
  }
  // Keys that type nothing (arrows, Delete, shortcuts with Ctrl, Alt or Meta) are
  // editing keys and pass; so do the control characters other than Enter's.
  const QString Typed = Event->text();
  // Ctrl and Alt together are AltGr on some systems, which types characters.
  const Qt::KeyboardModifiers Modifiers = Event->modifiers();
  const bool AltGr = Modifiers.testFlags(Qt::ControlModifier | Qt::AltModifier);
  const bool Modified =
      !AltGr && (Modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  const bool Types = !Typed.isEmpty() && Typed != QStringLiteral("\x7f") && !Modified;
  // Enter is refused by its character too: Ctrl+M types it as well, with no Enter key.
  const bool Enter =
      Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter || Typed.contains(u'\r');
  if (Enter || (Types && !std::all_of(Typed.begin(), Typed.end(),
                                      [this](QChar C) { return IsAcceptedCharacter(C); }))) {
    Refuse();
    return;
  }
  QLineEdit::keyPressEvent(Event);
}

// Dead keys, compose sequences and input methods deliver their characters here, not as
// key presses. A commit is typed text: only number characters are taken, and control
// characters are no editing keys here, they would land in the text. Text still being
// composed is not shown at all: the field would show what it does not hold, and the
// line edit drops the selection as soon as composing begins, before it is known
// whether the character will be taken.
void TSpinEdit::inputMethodEvent(QInputMethodEvent* Event) {
  Event->accept();
  const QString Committed = Event->commitString();
  if (Committed.isEmpty() && Event->replacementLength() == 0)
    return;
  if (!std::all_of(Committed.begin(), Committed.end(),
                   [this](QChar C) { return IsNumberCharacter(C); })) {
    Refuse();
    return;
  }
  QInputMethodEvent Commit;
  Commit.setCommitString(Committed, Event->replacementStart(), Event->replacementLength());
  QLineEdit::inputMethodEvent(&Commit);
}

void TSpinEdit::focusInEvent(QFocusEvent* Event) {
  QLineEdit::focusInEvent(Event);
  // A click into the text places the cursor; every other way in selects the value,
  // so that typing replaces it.
  if (Event->reason() != Qt::MouseFocusReason)
    selectAll();
}

void TSpinEdit::resizeEvent(QResizeEvent* Event) {
  QLineEdit::resizeEvent(Event);
  PlaceStepButtons();
}

void TSpinEdit::changeEvent(QEvent* Event) {
  QLineEdit::changeEvent(Event);
  if (Event->type() == QEvent::StyleChange)
    PlaceStepButtons();
}

// The buttons go inside the frame, at the right end of the area that the style leaves
// for the text, as in a spin box of the platform's own: drawn over the frame they would
// cut it, the focus frame too. The text margin keeps the text clear of them.
void TSpinEdit::PlaceStepButtons() {
  QStyleOptionFrame Frame;
  initStyleOption(&Frame);
  const QRect Inside = style()->subElementRect(QStyle::SE_LineEditContents, &Frame, this);
  const int Left = Inside.right() + 1 - ButtonWidth;
  const int Upper = Inside.height() / 2;
  FUpButton->setGeometry(Left, Inside.top(), ButtonWidth, Upper);
  FDownButton->setGeometry(Left, Inside.top() + Upper, ButtonWidth, Inside.height() - Upper);
}

}  // namespace quiltmark
