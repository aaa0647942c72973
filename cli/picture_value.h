// One picture's value read from a text the way the command's options ask: a number, a
// text or an e-mail address. The command line and the lines of a batch both read their
// values here, so that they read alike.
//
// The value is ReadValue's (value_from_text.h), as for every other caller; "{text}" in
// the output pattern then becomes the text, or the normalised address, made safe for a
// file name (safe_file_name.h).
//
// Failures: ReadPictureValue throws EUnreadableValue for a text without a value, with
// a message that names neither the program nor a line: the kind's name in the usage,
// the text and ReadValue's reason ('VALUE "1.5": not a number: ...').
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "value_from_text.h"

namespace quiltmark {

struct TPictureValue {
  std::int32_t Value = 0;
  std::string NamePart;  // what "{text}" becomes; empty for a number
};

// Message keeps the whole text, what() only up to a NUL that the value's text may hold.
class EUnreadableValue : public std::runtime_error {
public:
  explicit EUnreadableValue(const std::string& Message)
      : std::runtime_error(Message), FMessage(Message) {}
  const std::string& Message() const { return FMessage; }

private:
  std::string FMessage;
};

TPictureValue ReadPictureValue(TValueKind Kind, std::string_view Text);

}  // namespace quiltmark
