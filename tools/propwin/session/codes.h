// Codes as the window and the validator write them: a FourCC as its four characters, a status
// with its name in words (the names from abi/statuses.def).
#pragma once

#include <cstdint>
#include <string>

#include "abi/types.h"

namespace propwin {

std::string FourCCText(uint32_t code);
bool ParseFourCC(const std::string& text, uint32_t* code);
// A status as the window and the validator write it: in decimal, and in hexadecimal when it does
// not fit 16 bits (the component service's own codes, 0x80008002, ...), followed by its name in
// words when it is one of abi/statuses.def: "-2195 (property not supported)".
std::string StatusText(plugin_abi::Status status);
// The name of a status in words ("property not supported"), empty for a status of no name.
std::string StatusName(plugin_abi::Status status);

}  // namespace propwin
