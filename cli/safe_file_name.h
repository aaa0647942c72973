// A text made safe to stand in a file name, for names built from the texts that
// pictures are made from.
//
// The result is one name component that cannot reach another folder:
// - letters and digits are kept, of any script, and so are the combining marks that
//   belong to them (the text is first brought to Unicode composed form, NFC), so that
//   names in other scripts stay readable and different names stay different;
// - "-", "_", "." and "@" are kept;
// - every other character becomes "_": blanks, control characters, "/" and "\",
//   punctuation and symbols, and each malformed UTF-8 sequence;
// - a leading "." becomes "_", so the result is never ".", ".." or a hidden name;
// - an empty text gives "_".
// The length is not limited: a name longer than the file system allows fails when the
// file is written, which is better than two long texts silently sharing one name.
// Fails only for want of memory (std::bad_alloc).
#pragma once

#include <string>
#include <string_view>

namespace quiltmark {

std::string SafeFileNamePart(std::string_view Text);

}  // namespace quiltmark
