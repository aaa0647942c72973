// Text that is safe to show on a terminal and in a one-line message: control
// characters (C0 with NUL and line breaks, DEL, C1), characters that show nothing or
// turn the text around (zero-width ones, direction marks and embeddings, the byte-order
// mark U+FEFF), '\' and bytes that are no well-formed UTF-8 become "\xHH", one for
// each byte; everything else stays as it is. Messages that repeat what a user or a file
// system gave (a value's text, a file's name) may hold anything, and must neither break
// their line nor reach a terminal as a command, nor show other text than they hold: the
// backslash is escaped so that the four characters "\x1b" are not taken for an ESC.
//
// AppendEscapedForLog escapes by the same rule for a quoted field of a log line, which
// programs that know only ASCII read: there everything outside printable ASCII, and '"'
// and '\', becomes "\xHH", so that no client can break the line or forge another.
//
// Never fails but for want of memory.
#pragma once

#include <string>
#include <string_view>

namespace quiltmark {

std::string EscapedForTerminal(std::string_view Text);

void AppendEscapedForLog(std::string& Line, std::string_view Text);

}  // namespace quiltmark
