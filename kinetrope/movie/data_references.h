// Data references as the stand-in makes them (kinetrope/movie/data_references.cpp): for the sources of
// a track's media and for files named by a native path.
#pragma once

#include "abi/types.h"
#include "kinetrope/movie/movie.h"

namespace kt {

// The type of every data reference the stand-in makes: a reference to a file.
constexpr plugin_abi::FourCC kFileDataRefType = plugin_abi::FourCC4("alis");

// What a live data reference of the stand-in's names; false for anything else (another type, a
// dead block, a block that is not a data reference).
bool ReadDataReference(plugin_abi::Handle dataRef, plugin_abi::FourCC type, DataReference* out);

}  // namespace kt
