// The stale list of a panel as the window reads it (pprp/stal): each id as text, in order.
#pragma once

#include <string>
#include <vector>

#include "abi/types.h"

namespace testhost {

std::vector<std::string> StaleIds(plugin_abi::ComponentInstance instance);

}  // namespace testhost
