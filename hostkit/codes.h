// Four-character codes and statuses as hosts read and write them: a code from its text and back,
// and a status by its name in abi/statuses.def. Part of hostkit (hostkit/hostkit.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "abi/types.h"

namespace hostkit {

// The code of a text's first four characters, most significant first: Code("cust") == 0x63757374.
// A shorter text is padded with spaces. Usable in constant expressions.
constexpr plugin_abi::FourCC Code(std::string_view text) {
  plugin_abi::FourCC code = 0;
  for (size_t i = 0; i < 4; ++i) code = code << 8 | uint8_t(i < text.size() ? text[i] : ' ');
  return code;
}

// The code of a text of exactly four characters; false (and *code untouched) for any other.
bool ParseCode(std::string_view text, plugin_abi::FourCC* code);

// A code's four characters as they are (bytes outside ASCII included): CodeText('cust') == "cust".
std::string CodeText(plugin_abi::FourCC code);
// The same with each byte outside printable ASCII shown as '.': what a listing prints.
std::string PrintableCodeText(plugin_abi::FourCC code);
// In quotes, a byte outside printable ASCII (and the quote and backslash) as \xNN: 'cust',
// '\xA9nam'. What a failure message prints.
std::string QuotedCodeText(plugin_abi::FourCC code);

// A status's identifier in abi/statuses.def ("kPropertyNotSupported", "kNoErr" for 0), or null
// for a status of no name.
const char* StatusIdentifier(plugin_abi::Status status);
// The identifier read as words: "property not supported", "param error" (Err reads as error);
// empty for 0 and for a status of no name.
std::string StatusWords(plugin_abi::Status status);
// A status in decimal, or in hexadecimal when it does not fit 16 bits (the component service's own
// codes: 0x80008002), followed by its words when it has a name: "-2195 (property not supported)".
std::string StatusText(plugin_abi::Status status);

}  // namespace hostkit
