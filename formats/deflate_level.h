// TDeflateLevel: the choice between speed and size that every compressed format offers
// (PNG today), with its names on command lines and in ETags.
#pragma once

#include <optional>
#include <string_view>

namespace quiltmark {

enum class TDeflateLevel { Fastest, Smallest };

// Whether this build has the smallest level. The npm package's WebAssembly, which writes
// only the fastest, is built with QUILTMARK_FASTEST_ONLY: every deflater there is Fastest,
// and the compiler leaves the smallest level's code out of the download.
#ifdef QUILTMARK_FASTEST_ONLY
inline constexpr bool SmallestLevelBuilt = false;
#else
inline constexpr bool SmallestLevelBuilt = true;
#endif

// A level's name on command lines and in ETags: "fastest", "smallest".
std::string_view NameOf(TDeflateLevel Level);
// The level of a name, compared exactly, or none.
std::optional<TDeflateLevel> DeflateLevelFromName(std::string_view Name);

}  // namespace quiltmark
