// The component list of abi/components.def as data, for those who find the components by name: the
// stand-in's component service and the window. Each component's type is brnd.
#pragma once

namespace plugin_abi {

struct ComponentName {
  char subtype[5];         // four characters and the terminator
  const char* entryPoint;  // the name its entry point is exported under
};

inline constexpr ComponentName kComponents[] = {
#define PELLOQUIN_COMPONENT_SUBTYPE(subtype) {#subtype, "Brindle_" #subtype "_ComponentDispatch"},
#include "abi/components.def"
};
static_assert([] {
  for (const ComponentName& component : kComponents)
    if (!component.subtype[3]) return false;
  return true;
}(), "a subtype is four characters");

}  // namespace plugin_abi
