// The stand-in's control interface as seen by a host: a table of function pointers bound by name
// from the loaded Kinetrope.kts. The host supplies the symbol lookup (dlsym or GetProcAddress).
#pragma once

#include "abi/types.h"
#include "kinetrope/core/control_types.h"

struct KinetropeControl {
#define KT_CONTROL(result, name, ...) result (*name)(__VA_ARGS__);
#include "kinetrope/control/control_api.def"
#undef KT_CONTROL
};

// Binds every entry; answers the name of the first one missing, or null when all were found.
template <class Lookup>
const char* BindKinetropeControl(KinetropeControl& control, Lookup&& lookup) {
#define KT_CONTROL(result, name, ...)                                              \
  control.name = reinterpret_cast<result (*)(__VA_ARGS__)>(lookup("Kinetrope_" #name)); \
  if (!control.name) return "Kinetrope_" #name;
#include "kinetrope/control/control_api.def"
#undef KT_CONTROL
  return nullptr;
}

// The stand-in's handler of a host operation, as a function of its signature (plugin_abi::sig::<name>);
// null when the stand-in has none.
template <class Signature>
Signature* Operation(const KinetropeControl& control, uint32_t selector) {
  return reinterpret_cast<Signature*>(control.LookupOperation(selector));
}
