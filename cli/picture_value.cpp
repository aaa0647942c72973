#include "picture_value.h"

#include "integer_text.h"
#include "safe_file_name.h"
#include "value_from_text.h"

namespace quiltmark {

TPictureValue ReadPictureValue(TValueKind Kind, std::string_view Text) {
  switch (Kind) {
    case TValueKind::Number: {
      TPictureValue Picture;
      if (!TryParseInteger(Text, Picture.Value))
        throw EUnreadableValue("unreadable VALUE \"" + std::string(Text) +
                               "\" (decimal, or hexadecimal after \"$\", \"x\" or \"0x\")");
      return Picture;
    }
    case TValueKind::Text:
      return {ValueFromText(Text), SafeFileNamePart(Text)};
    case TValueKind::Email: {
      const std::string Address = NormalizedEmail(Text);
      if (Address.empty())
        throw EUnreadableValue("empty ADDRESS");
      return {ValueFromText(Address), SafeFileNamePart(Address)};
    }
  }
  throw EUnreadableValue("unknown kind of value");
}

}  // namespace quiltmark
