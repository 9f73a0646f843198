// What other services of the stand-in do with item containers (kinetrope/movie/item_containers.cpp): the
// preferences and the media handlers fill them.
#pragma once

#include <cstddef>

#include "abi/types.h"

namespace kt {

// A new, empty container. +1: released with HostDisposeItemContainer (it is in the ledger); null
// when memory runs out. [any thread]
plugin_abi::ItemContainer NewItemContainer();

// Adds an item of `type` and `id` under `parent` (0: the top level) with a copy of the data;
// answers the new item, or 0 when the container is not alive or the parent is not one of its
// items. [any thread]
plugin_abi::ItemId AddContainerItem(plugin_abi::ItemContainer container, plugin_abi::ItemId parent, plugin_abi::FourCC type,
                             int32_t id, const void* data, size_t size);

}  // namespace kt
