/*
 * Converts deflate levels to names and back; both directions must spell them alike.
 */
#include "deflate_level.h"

namespace quiltmark {

std::string_view NameOf(TDeflateLevel Level) {
  // Any level but Smallest gets the name fastest.
  return Level == TDeflateLevel::Smallest ? "smallest" : "fastest";
}

std::optional<TDeflateLevel> DeflateLevelFromName(std::string_view Name) {
  if (Name == "fastest")
    return TDeflateLevel::Fastest;
  if (Name == "smallest")
    return TDeflateLevel::Smallest;
  return std::nullopt;
}

}  // namespace quiltmark
