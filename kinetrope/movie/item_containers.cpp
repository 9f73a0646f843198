// Item containers, the framework's trees of typed, numbered items with data.
//
// A container holds items, each with a type, an id, a parent (0 = top level) and data bytes; an
// item is named by its ItemId (its position in the container, from 1). Containers are in the
// ledger (kLiveContainer) from their making to HostDisposeItemContainer. Making one is a single
// allocation, which also holds its first items (a stream's statistics fit in it).
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "kinetrope/movie/item_containers.h"
#include "kinetrope/core/ledger.h"
#include "kinetrope/core/pointer_set.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/core/statuses.h"

namespace kt {
namespace {

using plugin_abi::FourCC;
using plugin_abi::FourCC4;
using plugin_abi::ItemContainer;
using plugin_abi::ItemId;
using plugin_abi::Status16;

// Data of up to kSmallData bytes is kept in the item itself.
constexpr size_t kSmallData = 8;

struct Item {
  FourCC type = 0;
  int32_t id = 0;
  ItemId parent = 0;
  uint32_t size = 0;
  uint8_t small[kSmallData] = {};
  std::vector<uint8_t> large;  // the data when it is longer

  const uint8_t* Data() const { return size <= kSmallData ? small : large.data(); }
};

// The first kInlineItems items are kept in the container itself, so that a container of a few
// items with short data (a stream's statistics, a preference) is one allocation; later items go
// to `more`.
constexpr int32_t kInlineItems = 16;

struct Container {
  int32_t count = 0;
  Item first[kInlineItems];
  std::vector<Item> more;

  // ItemId i, from 1 to count.
  const Item& At(ItemId i) const {
    return i <= kInlineItems ? first[i - 1] : more[size_t(i - kInlineItems - 1)];
  }

  // Answers the new item's ItemId.
  ItemId Add(FourCC type, int32_t id, ItemId parent, const void* data, size_t size) {
    Item* item;
    if (count < kInlineItems) {
      item = &first[count];
    } else {
      more.emplace_back();
      item = &more.back();
    }
    item->type = type;
    item->id = id;
    item->parent = parent;
    item->size = uint32_t(size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size > kSmallData) item->large.assign(bytes, bytes + size);
    else if (size > 0) std::memcpy(item->small, bytes, size);
    return ++count;
  }
};

struct State {
  std::mutex mutex;
  PointerSet live;  // the containers made and not yet disposed of
};

State& S() {
  static State* state = new State;  // in use until the process ends
  return *state;
}

// Hold S().mutex.
Container* Find(ItemContainer c) {
  return S().live.count(c) != 0 ? reinterpret_cast<Container*>(c) : nullptr;
}

// A new, empty container: one allocation. +1 (ledger); null when memory runs out. Hold
// S().mutex.
Container* NewContainer() {
  if (AllocationFails()) return nullptr;
  auto* container = new Container;
  S().live.insert(container);
  LedgerAdd(kLiveContainer, container);
  return container;
}

Status16 OpNewItemContainer(ItemContainer* out) {
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostNewItemContainer)) return Status16(injected);
  if (!out) return Status16(plugin_abi::kParamErr);
  std::lock_guard lock(S().mutex);
  Container* c = NewContainer();
  if (!c) return Status16(plugin_abi::kMemFullErr);
  *out = reinterpret_cast<ItemContainer>(c);
  return 0;
}

Status16 OpDisposeItemContainer(ItemContainer c) {
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostDisposeItemContainer)) return Status16(injected);
  std::lock_guard lock(S().mutex);
  Container* container = Find(c);
  if (!container) {
    LogMisuse(plugin_abi::sel::HostDisposeItemContainer, "HostDisposeItemContainer of a dead container");
    return Status16(plugin_abi::kParamErr);
  }
  LedgerRemove(kLiveContainer, container);
  S().live.erase(container);
  delete container;
  return 0;
}

int16_t OpCountChildItems(ItemContainer c, ItemId parent, FourCC type) {
  std::lock_guard lock(S().mutex);
  Container* container = Find(c);
  if (!container) return 0;
  int16_t n = 0;
  for (ItemId i = 1; i <= container->count; ++i) {
    const Item& item = container->At(i);
    n += item.parent == parent && item.type == type;
  }
  return n;
}

// The index-th (from 1) child of this type, or 0; its id in *idOut.
ItemId OpFindChildItem(ItemContainer c, ItemId parent, FourCC type, int32_t index, int32_t* idOut) {
  std::lock_guard lock(S().mutex);
  Container* container = Find(c);
  if (!container) return 0;
  int32_t seen = 0;
  for (ItemId i = 1; i <= container->count; ++i) {
    const Item& item = container->At(i);
    if (item.parent != parent || item.type != type || ++seen != index) continue;
    if (idOut) *idOut = item.id;
    return i;
  }
  return 0;
}

// The child of this type with this id, or 0; its index among the children of its type in
// *indexOut.
ItemId OpFindChildItemById(ItemContainer c, ItemId parent, FourCC type, int32_t id, int16_t* indexOut) {
  if (CheckFailure(plugin_abi::sel::HostFindChildItemById) != 0) return 0;
  std::lock_guard lock(S().mutex);
  Container* container = Find(c);
  if (!container) return 0;
  int16_t index = 0;
  for (ItemId i = 1; i <= container->count; ++i) {
    const Item& item = container->At(i);
    if (item.parent != parent || item.type != type) continue;
    ++index;
    if (item.id != id) continue;
    if (indexOut) *indexOut = index;
    return i;
  }
  return 0;
}

// Copies the first `size` bytes of the item's data (fewer when it has fewer); the data's whole
// size in *sizeOut. A null `data` only measures.
Status16 OpCopyItemData(ItemContainer c, ItemId itemId, int32_t, int32_t size, void* data,
                        int32_t* sizeOut) {
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostCopyItemData)) return Status16(injected);
  std::lock_guard lock(S().mutex);
  Container* container = Find(c);
  if (!container) return Status16(plugin_abi::kParamErr);
  if (itemId < 1 || itemId > container->count) return Status16(plugin_abi::kBadIndexErr);
  if (size < 0) return Status16(plugin_abi::kParamErr);
  const Item& item = container->At(itemId);
  if (data && item.size > 0) std::memcpy(data, item.Data(), std::min(size_t(item.size), size_t(size)));
  if (sizeOut) *sizeOut = int32_t(item.size);
  return 0;
}

}  // namespace

ItemId AddContainerItem(ItemContainer c, ItemId parent, FourCC type, int32_t id, const void* data,
                        size_t size) {
  std::lock_guard lock(S().mutex);
  Container* container = Find(c);
  if (!container || parent < 0 || parent > container->count) return 0;
  return container->Add(type, id, parent, data, data ? size : 0);
}

ItemContainer NewItemContainer() {
  std::lock_guard lock(S().mutex);
  return reinterpret_cast<ItemContainer>(NewContainer());
}

}  // namespace kt

KT_HANDLER(HostNewItemContainer, &kt::OpNewItemContainer);
KT_HANDLER(HostDisposeItemContainer, &kt::OpDisposeItemContainer);
KT_HANDLER(HostCountChildItems, &kt::OpCountChildItems);
KT_HANDLER(HostFindChildItem, &kt::OpFindChildItem);
KT_HANDLER(HostFindChildItemById, &kt::OpFindChildItemById);
KT_HANDLER(HostCopyItemData, &kt::OpCopyItemData);
