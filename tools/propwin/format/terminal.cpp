/*
 * Copies text while escaping what a terminal would act on. TerminalText handles ASCII bytes itself
 * and asks Utf8Length about the others.
 */
#include "tools/propwin/format/terminal.h"

namespace propwin {
namespace {

// Splits the byte into 2, 3 and 3 bits: 27 gives 0, 3 and 3, so \033.
void Octal(std::string* out, unsigned char byte) {
  out->push_back('\\');
  out->push_back(char('0' + (byte >> 6)));
  out->push_back(char('0' + ((byte >> 3) & 7)));
  out->push_back(char('0' + (byte & 7)));
}

// The length of the valid UTF-8 sequence at `at` (overlong forms, surrogates and code points
// past U+10FFFF are not valid), or 0; its code point in *code.
size_t Utf8Length(std::string_view text, size_t at, char32_t* code) {
  unsigned char lead = (unsigned char)text[at];
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  // Keeps the lead byte's own bits: 5, 4 or 3 of them for a length of 2, 3 or 4. C3 A9 gives 3,
  // then 3 * 64 + 0x29 = 0xE9.
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = (unsigned char)text[at + i];
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, below the 0x80 that two bytes must reach, so it is refused as overlong.
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

}  // namespace

std::string TerminalText(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    unsigned char byte = (unsigned char)text[at];
    if (byte < 0x80) {
      if ((byte < 0x20 && !(keepLineBreaks && byte == '\n')) || byte == 0x7F) Octal(&out, byte);
      else out.push_back(char(byte));
      ++at;
      continue;
    }
    char32_t code = 0;
    size_t length = Utf8Length(text, at, &code);
    if (length == 0 || (code >= 0x80 && code <= 0x9F)) {
      // An invalid sequence costs one byte only, so valid text right after it is still found; a C1
      // character is escaped whole.
      for (size_t i = 0; i < (length ? length : 1); ++i) Octal(&out, (unsigned char)text[at + i]);
      at += length ? length : 1;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace propwin
