/*
 * Turns a text into a picture's value and the part of the file name made from it. ReadValue judges
 * the text first, so one it refuses throws before a name is made.
 */
#include "picture_value.h"

#include "safe_file_name.h"

namespace quiltmark {

namespace {

// The name that the usage gives a value of this kind.
const char* KindName(TValueKind Kind) {
  switch (Kind) {
    case TValueKind::Number:
      return "VALUE";
    case TValueKind::Text:
      return "TEXT";
    case TValueKind::Email:
      return "ADDRESS";
    case TValueKind::Digest:
      return "DIGEST";
  }
  // Reached by a Kind that no case lists.
  return "VALUE";
}

}  // namespace

TPictureValue ReadPictureValue(TValueKind Kind, std::string_view Text) {
  const TValueReading Reading = ReadValue(Kind, Text);
  if (!Reading.Failure.empty())
    throw EUnreadableValue(std::string(KindName(Kind)) + " \"" + std::string(Text) +
                           "\": " + std::string(Reading.Failure));
  TPictureValue Picture{Reading.Value, {}};
  // A number or a digest leaves NamePart empty.
  if (Kind == TValueKind::Text)
    Picture.NamePart = SafeFileNamePart(Text);
  else if (Kind == TValueKind::Email)
    Picture.NamePart = SafeFileNamePart(NormalizedEmail(Text));
  return Picture;
}

}  // namespace quiltmark
