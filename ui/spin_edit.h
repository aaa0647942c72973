// TSpinEdit: the one-line value field with an up and a down button at its right end.
//
// The text is the value; nothing else is stored. Change is emitted after every real
// change of the text (typed, pasted, cut, deleted, stepped or set), never when the
// text set equals the text shown, and never before the owner has connected to it.
// Typing accepts digits, "+", "-", the locale's decimal separator and control keys;
// any other character, Enter included, is dropped with a beep. Characters that an
// input method commits (dead keys, compose sequences) are typed characters too; what
// it is still composing is not shown. Pasting is not filtered: a text that does not
// read as an integer is simply a value the owner does not use. But the field is one
// line and holds what it shows, so of a pasted or dropped text only the first line is
// taken. Stepping reads the text (0 when it does not read) and adds or subtracts 1
// with 32-bit wrap-around. Nothing here throws.
#pragma once

#include <cstdint>

#include <QLineEdit>

class QToolButton;

namespace quiltmark {

class TSpinEdit : public QLineEdit {
  Q_OBJECT

public:
  explicit TSpinEdit(QWidget* Parent = nullptr);

  // The text read as an integer, or 0 when it does not read.
  std::int32_t Value() const;
  // Writes the value as decimal text.
  void SetValue(std::int32_t Value);

  // Steps by Delta (+1 or -1), as the arrow keys and buttons do.
  void Step(int Delta);

  QToolButton* UpButton() const { return FUpButton; }
  QToolButton* DownButton() const { return FDownButton; }

  QSize sizeHint() const override;

signals:
  void Change();
  // A typed character was dropped (the beep has sounded).
  void KeyRefused();

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void inputMethodEvent(QInputMethodEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;

private:
  bool IsNumberCharacter(QChar C) const;
  bool IsAcceptedCharacter(QChar C) const;
  void Refuse();
  QToolButton* MakeStepButton(Qt::ArrowType Arrow, int Delta);
  void PlaceStepButtons();

  QToolButton* FUpButton;
  QToolButton* FDownButton;
};

}  // namespace quiltmark
