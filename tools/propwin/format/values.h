// Property values as the window shows them and as a user types them.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "abi/types.h"
#include "kinetrope/control_api.h"

namespace propwin {

std::string FourCCText(uint32_t code);
bool ParseFourCC(const std::string& text, uint32_t* code);
// A status as the window and the validator write it: in decimal, and in hexadecimal when it does
// not fit 16 bits (the component service's own codes, 0x80008002, ...), followed by its name in
// words when it is one of abi/statuses.def: "-2195 (property not supported)".
std::string StatusText(plugin_abi::Status status);
// The name of a status in words ("property not supported"), empty for a status of no name.
std::string StatusName(plugin_abi::Status status);
// Property flags as words: "get set object"; bits of no name in hexadecimal; "none" for 0.
std::string FlagsText(uint32_t flags);

// The value of `type` held in `bytes`, as JSON (objects described by their contents).
nlohmann::json ValueToJson(KinetropeControl& kt, plugin_abi::FourCC type, const void* bytes, uint32_t size);
// One line of text for a JSON value as ValueToJson makes it.
std::string ValueText(const nlohmann::json& value);

// The bytes of a value of `type` typed by the user; false with a message when it does not parse.
// Object values (obst) are made as new objects, listed in `made` for the caller to release.
bool ParseValue(KinetropeControl& kt, plugin_abi::FourCC type, const std::string& text,
                std::vector<uint8_t>* bytes, std::vector<plugin_abi::ObjectRef>* made, std::string* message);

}  // namespace propwin
