// What a row takes, in words, for the messages that answer a value that does not parse or a set
// that the component refuses. What a component refuses is its own; the texts here say what each
// one enforces: the bounds of a size, the modes a menu offers, a path that must be an image.
#pragma once

#include <optional>
#include <string>

#include "abi/types.h"

namespace propwin {

// What a value of the type reads as on the command line ("a whole number from 0 to 65535").
std::string TypeTakes(plugin_abi::FourCC type);
// What the component accepts for the row `propertyClass`/`id` of the panel `subtype`, where it
// enforces more than the type; none where any value of the type is taken.
std::optional<std::string> RowTakes(const std::string& subtype, plugin_abi::FourCC propertyClass, plugin_abi::FourCC id);
// Whether the row's value is the path of a file (a relative path is made whole against the
// current folder before the set, as every command-line tool reads one).
bool RowIsFilePath(const std::string& subtype, plugin_abi::FourCC propertyClass, plugin_abi::FourCC id);

// The formats the stand-in's image importers read, for a file that is none of them.
inline constexpr const char* kImageFormats = "PNG, BMP, GIF";

}  // namespace propwin
