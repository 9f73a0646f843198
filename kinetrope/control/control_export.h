// Declares the exported control functions so that each implementation file defines its own with
// the signature of the list.
#pragma once

#include "abi/types.h"
#include "kinetrope/core/control_types.h"
#include "kinetrope/core/export.h"

extern "C" {
#define KT_CONTROL(result, name, ...) KT_EXPORT result Kinetrope_##name(__VA_ARGS__);
#include "kinetrope/control/control_api.def"
#undef KT_CONTROL
}
