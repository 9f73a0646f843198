// Text from a movie file (track names, keys, values, paths) on its way to a terminal. A file is
// not trusted: an escape sequence in a name would retitle or clear the user's terminal, a carriage
// return or backspaces would write over what was printed. Every printer of the window passes such
// text through TerminalText; JSON output needs nothing more (its strings are escaped already).
#pragma once

#include <string>
#include <string_view>

namespace propwin {

// `text` with every control character written as a backslash and three octal digits, as `ls -b`
// and git write them: the C0 characters (ESC as \033, a newline as \012, a tab as \011), DEL
// (\177), the C1 characters U+0080 to U+009F (each byte of their UTF-8 form: CSI is \302\233),
// and every byte that is not part of valid UTF-8. Other text, any language's letters included,
// is left as it is. A backslash is left as it is too (so a path of Windows reads as itself): a
// name that holds the four characters "\033" prints as an escaped ESC would.
// With `keepLineBreaks`, a newline stays a line break (a value that get prints on lines of its
// own); every other control character is escaped all the same.
std::string TerminalText(std::string_view text, bool keepLineBreaks = false);

}  // namespace propwin
