// One picture's value read from a text the way the command's options ask: a number, a
// text or an e-mail address. The command line and the lines of a batch both read their
// values here, so that they read alike.
//
// A number is read as the window reads it (TryParseInteger). A text's value is the start
// of its SHA-256 digest and an address's that of its normalised form (value_from_text.h);
// "{text}" in the output pattern then becomes the text, or the normalised address, made
// safe for a file name (safe_file_name.h).
//
// Failures: ReadPictureValue throws EUnreadableValue, with a message that names neither
// the program nor a line, for a number that does not read and for an address that is
// blank. A text always reads.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quiltmark {

enum class TValueKind { Number, Text, Email };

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
