// User data of tracks as the host operations reach it: a track's user-data list and the bytes of
// one of its items. The list is the track's own (TrackInfo::userData, loaded from the movie file);
// the UserData value handed out is the track's handle, so that it is checked against the live
// tracks like every other handle and never followed when it names nothing alive.
#include "kinetrope/ledger.h"
#include "kinetrope/memory_blocks.h"
#include "kinetrope/movie.h"
#include "kinetrope/registry.h"

namespace kt {
namespace {

constexpr abi::Status16 kUserDataItemNotFound = -2026;

// Hold LockMovies(); null for anything that is not the user data of a live track.
UserData* UserDataFromHandle(abi::UserData userData) {
  Track* t = TrackFromHandle(reinterpret_cast<abi::Track>(userData));
  return t ? &t->info.userData : nullptr;
}

// A configured failure answers null, as for a track that is not alive.
abi::UserData OpTrackUserData(abi::Track track) {
  if (CheckFailure(abi::sel::HostTrackUserData) != 0) return nullptr;
  auto lock = LockMovies();
  Track* t = TrackFromHandle(track);
  return t ? reinterpret_cast<abi::UserData>(Handle(t)) : nullptr;
}

// The item of `type` at `index` (from 1): 0 when it exists, with its bytes in `block` when one is
// given (the block is resized to the item); -2026 when there is no such item; -50 for user data or
// a block that is not alive; -108 when the block cannot grow. A configured failure answers its
// status.
abi::Status16 OpGetUserDataItem(abi::UserData userData, abi::Handle block, abi::FourCC type,
                                int32_t index) {
  if (abi::Status failure = CheckFailure(abi::sel::HostGetUserDataItem)) return abi::Status16(failure);
  auto lock = LockMovies();
  UserData* u = UserDataFromHandle(userData);
  if (!u || (block && !IsLiveBlock(block))) return abi::Status16(abi::kParamErr);
  auto it = u->items.find(type);
  if (it == u->items.end() || index < 1 || size_t(index) > it->second.size())
    return kUserDataItemNotFound;
  if (!block) return 0;
  const Bytes& item = it->second[size_t(index) - 1];
  if (!SetBlockBytes(block, item.data(), int32_t(item.size()))) return abi::Status16(abi::kMemFullErr);
  return 0;
}

}  // namespace
}  // namespace kt

KT_HANDLER(HostTrackUserData, &kt::OpTrackUserData);
KT_HANDLER(HostGetUserDataItem, &kt::OpGetUserDataItem);
