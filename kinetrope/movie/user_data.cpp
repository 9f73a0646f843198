// User data of movies and tracks as the host operations reach it: each holds its items by type,
// index from 1. The UserData value handed out is the address of the movie's or track's own user
// data, checked against the live movies and tracks (UserDataFromHandle) before it is followed.
//
// Operations:
//   HostMovieUserData       the movie's user data, or null
//   HostTrackUserData       the track's user data, or null
//   HostGetUserDataItem     0 when the item exists (its bytes copied into the block when one is
//                           given, the block resized to them: -108 when that fails), -2026 when not
//   HostCountUserDataItems  the number of items of a type
//   HostAddUserDataItem     a new last item of the type with the block's bytes, after every item
//                           of that type (its index is the new count), as the framework adds
//                           them: callers rely on the old items keeping their indices; -108
//                           without memory
//   HostRemoveUserDataItem  removes one item (the later ones move down); -2026 when there is none
// User data or a block that is not alive is refused with -50 (null, 0), never followed; a
// configured failure answers its status (null for the two lookups).
#include <algorithm>
#include <new>

#include "kinetrope/core/ledger.h"
#include "kinetrope/objects/memory_blocks.h"
#include "kinetrope/movie/movie.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/core/statuses.h"

namespace kt {
namespace {

using plugin_abi::FourCC;
using plugin_abi::Status;
using plugin_abi::Status16;

plugin_abi::UserData OpTrackUserData(plugin_abi::Track track) {
  if (CheckFailure(plugin_abi::sel::HostTrackUserData) != 0) return nullptr;
  auto lock = LockMovies();
  Track* t = TrackFromHandle(track);
  return t ? Handle(&t->info.userData) : nullptr;
}

plugin_abi::UserData OpMovieUserData(plugin_abi::Movie movie) {
  if (CheckFailure(plugin_abi::sel::HostMovieUserData) != 0) return nullptr;
  auto lock = LockMovies();
  Movie* m = MovieFromHandle(movie);
  return m ? Handle(&m->info.userData) : nullptr;
}

// The items of a type, or null when there are none.
std::vector<Bytes>* ItemsOf(UserData& u, FourCC type) {
  auto it = u.items.find(type);
  return it == u.items.end() ? nullptr : &it->second;
}

Status16 OpGetUserDataItem(plugin_abi::UserData userData, plugin_abi::Handle data, FourCC type, int32_t index) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostGetUserDataItem)) return Status16(injected);
  auto lock = LockMovies();
  UserData* u = UserDataFromHandle(userData);
  if (!u || (data && !IsLiveBlock(data))) return plugin_abi::kParamErr;
  std::vector<Bytes>* items = ItemsOf(*u, type);
  if (!items || index < 1 || size_t(index) > items->size()) return kUserDataItemNotFound;
  const Bytes& bytes = (*items)[size_t(index) - 1];
  if (data && !SetBlockBytes(data, bytes.data(), int32_t(bytes.size()))) return plugin_abi::kMemFullErr;
  return 0;
}

int16_t OpCountUserDataItems(plugin_abi::UserData userData, FourCC type) {
  auto lock = LockMovies();
  UserData* u = UserDataFromHandle(userData);
  std::vector<Bytes>* items = u ? ItemsOf(*u, type) : nullptr;
  return items ? int16_t(std::min<size_t>(items->size(), 32767)) : 0;
}

Status16 OpAddUserDataItem(plugin_abi::UserData userData, plugin_abi::Handle data, FourCC type) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostAddUserDataItem)) return Status16(injected);
  auto lock = LockMovies();
  UserData* u = UserDataFromHandle(userData);
  if (!u || !IsLiveBlock(data)) return plugin_abi::kParamErr;
  if (AllocationFails()) return plugin_abi::kMemFullErr;
  try {
    const auto* bytes = reinterpret_cast<const uint8_t*>(*data);
    Bytes item(bytes, bytes + BlockSize(data));
    u->items[type].push_back(std::move(item));  // at the end: the others keep their indices
  } catch (const std::bad_alloc&) {
    return plugin_abi::kMemFullErr;
  }
  return 0;
}

Status16 OpRemoveUserDataItem(plugin_abi::UserData userData, FourCC type, int32_t index) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostRemoveUserDataItem)) return Status16(injected);
  auto lock = LockMovies();
  UserData* u = UserDataFromHandle(userData);
  if (!u) return plugin_abi::kParamErr;
  std::vector<Bytes>* items = ItemsOf(*u, type);
  if (!items || index < 1 || size_t(index) > items->size()) return kUserDataItemNotFound;
  items->erase(items->begin() + (index - 1));
  if (items->empty()) u->items.erase(type);  // a type without items is no entry at all
  return 0;
}

}  // namespace
}  // namespace kt

KT_HANDLER(HostMovieUserData, &kt::OpMovieUserData);
KT_HANDLER(HostTrackUserData, &kt::OpTrackUserData);
KT_HANDLER(HostGetUserDataItem, &kt::OpGetUserDataItem);
KT_HANDLER(HostCountUserDataItems, &kt::OpCountUserDataItems);
KT_HANDLER(HostAddUserDataItem, &kt::OpAddUserDataItem);
KT_HANDLER(HostRemoveUserDataItem, &kt::OpRemoveUserDataItem);
