/*
 * Turns any text into one part of a file name by composing it to NFC and then keeping each code
 * point or putting "_" in its place.
 */
#include "safe_file_name.h"

#include <QList>
#include <QString>

namespace {

bool KeptCharacter(char32_t C) {
  if (C < 0x80)
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
           C == '-' || C == '_' || C == '.' || C == '@';
  switch (QChar::category(C)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string SafeFileNamePart(std::string_view Text) {
  // Malformed UTF-8 arrives here as U+FFFD, a symbol, and so becomes "_".
  const QString Composed = QString::fromUtf8(Text.data(), qsizetype(Text.size()))
                               .normalized(QString::NormalizationForm_C);
  QString Safe;
  Safe.reserve(Composed.size());
  // Whole code points are tested, so a symbol stored as a surrogate pair becomes one "_", not two.
  for (const char32_t C : Composed.toUcs4()) {
    if (KeptCharacter(C))
      Safe.append(QString::fromUcs4(&C, 1));
    else
      Safe.append(u'_');
  }
  if (Safe.isEmpty())
    return "_";
  // Changing the first dot is enough: "../a" has become ".._a" by now and ends as "_._a".
  if (Safe.front() == u'.')
    Safe.front() = u'_';
  return Safe.toStdString();
}
