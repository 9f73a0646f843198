// Property values as the window shows them and as a user types them.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "abi/types.h"
#include "kinetrope/control/control_api.h"
#include "hostkit/codes.h"

namespace propwin {

// Property flags as words: "get set object"; bits of no name in hexadecimal; "none" for 0.
std::string FlagsText(uint32_t flags);

// The value of `type` held in `bytes`, as JSON (objects described by their contents).
nlohmann::json ValueToJson(KinetropeControl& kt, plugin_abi::FourCC type, const void* bytes, uint32_t size);
// One line of text for a JSON value as ValueToJson makes it.
std::string ValueText(const nlohmann::json& value);
// An element of a list as a user reads it: a number that reads as four printable characters is
// shown as them (annotation keys, modes), anything else as ValueText shows it.
std::string ElementText(const nlohmann::json& element);
// A dictionary value as ValueToJson makes it ({"key": [elements]}): each key and its elements.
std::string DictionaryText(const nlohmann::json& value);

// The bytes of a value of `type` typed by the user; false with a message when it does not parse.
// Object values (obst) are made as new objects, listed in `made` for the caller to release.
bool ParseValue(KinetropeControl& kt, plugin_abi::FourCC type, const std::string& text,
                std::vector<uint8_t>* bytes, std::vector<plugin_abi::ObjectRef>* made, std::string* message);

}  // namespace propwin
