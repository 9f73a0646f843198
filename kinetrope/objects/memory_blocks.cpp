/*
 * Keeps relocatable blocks, each a heap record whose own address is the handle, in a map of live
 * handles. NewBlock enters a record in the map and the ledger, the other calls look the handle up
 * through Find before touching it, and DisposeBlock takes it out of both before freeing. The host
 * operations are thin wrappers that add configured failures and misuse logging.
 */
#include "kinetrope/objects/memory_blocks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "kinetrope/core/ledger.h"
#include "kinetrope/core/registry.h"

namespace kt {
namespace {

struct Block {
  char* master = nullptr;  // first member: the Handle is the address of this pointer
  int32_t size = 0;
  // Stays at least as large as size; shrinking doesn't lower it, so a later regrowth can stay in
  // place.
  int32_t reserved = 0;    // bytes allocated behind master (at least 1, so that *h is never null)
  // Only counted: neither resizing nor disposal consults it.
  int32_t locks = 0;
  LiveKind kind = kLiveHandle;
};
// NewBlock casts the Block's address to a handle, so *h reads master only while it sits at offset
// 0.
static_assert(offsetof(Block, master) == 0);

struct Blocks {
  std::mutex mutex;
  std::unordered_map<plugin_abi::Handle, Block*> live;
};

Blocks& B() {
  static Blocks* blocks = new Blocks;  // never destroyed
  return *blocks;
}

// The handle is only compared as a map key, never dereferenced, so a stale or foreign pointer
// simply isn't found.
Block* Find(plugin_abi::Handle h) {
  if (!h) return nullptr;
  std::lock_guard lock(B().mutex);
  auto it = B().live.find(h);
  return it == B().live.end() ? nullptr : it->second;
}

// ---- Host operations ---------------------------------------------------------------------------

plugin_abi::Handle NewHandle(int32_t size) {
  if (CheckFailure(plugin_abi::sel::HostNewHandle) != 0) return nullptr;
  return NewBlock(size, false);
}

plugin_abi::Handle NewHandleClear(int32_t size) {
  if (CheckFailure(plugin_abi::sel::HostNewHandleClear) != 0) return nullptr;
  return NewBlock(size, true);
}

void LockHandle(plugin_abi::Handle h) { LockBlock(h); }
void UnlockHandle(plugin_abi::Handle h) { UnlockBlock(h); }

// Null is ignored silently; only a non-null handle that isn't live is logged as misuse.
void DisposeHandle(plugin_abi::Handle h) {
  if (!h) return;
  if (!DisposeBlock(h)) LogMisuse(plugin_abi::sel::HostDisposeHandle, "HostDisposeHandle of a dead block");
}

// Nothing is returned, so a caller sees a failed resize only through an unchanged HandleSize.
void SetHandleSize(plugin_abi::Handle h, int32_t size) {
  if (CheckFailure(plugin_abi::sel::HostSetHandleSize) != 0) return;
  SetBlockSize(h, size);
}

int32_t HandleSize(plugin_abi::Handle h) { return BlockSize(h); }

KT_HANDLER(HostNewHandle, &NewHandle);
KT_HANDLER(HostNewHandleClear, &NewHandleClear);
KT_HANDLER(HostLockHandle, &LockHandle);
KT_HANDLER(HostUnlockHandle, &UnlockHandle);
KT_HANDLER(HostDisposeHandle, &DisposeHandle);
KT_HANDLER(HostSetHandleSize, &SetHandleSize);
KT_HANDLER(HostHandleSize, &HandleSize);

}  // namespace

plugin_abi::Handle NewBlock(int32_t size, bool clear, LiveKind kind, bool counted) {
  if (size < 0 || size > kMaxBlockSize) return nullptr;
  if (counted && AllocationFails()) return nullptr;
  auto* b = new Block;
  b->reserved = size > 0 ? size : 1;
  b->master = static_cast<char*>(std::malloc(size_t(b->reserved)));
  if (!b->master) {
    delete b;
    return nullptr;
  }
  std::memset(b->master, clear ? 0 : 0xA5, size_t(b->reserved));
  b->size = size;
  b->kind = kind;
  auto h = reinterpret_cast<plugin_abi::Handle>(b);
  {
    std::lock_guard lock(B().mutex);
    B().live[h] = b;
  }
  LedgerAdd(kind, h);
  return h;
}

bool IsLiveBlock(plugin_abi::Handle h, LiveKind* kindOut) {
  Block* b = Find(h);
  if (b && kindOut) *kindOut = b->kind;
  return b != nullptr;
}

int32_t BlockSize(plugin_abi::Handle h) {
  Block* b = Find(h);
  return b ? b->size : 0;
}

bool SetBlockSize(plugin_abi::Handle h, int32_t size, bool counted) {
  Block* b = Find(h);
  if (!b || size < 0 || size > kMaxBlockSize) return false;
  if (size > b->size && counted && AllocationFails()) return false;
  // The old data are freed only after the new allocation and copy succeed, so a failure leaves the
  // block whole.
  if (size > b->reserved) {
    char* moved = static_cast<char*>(std::malloc(size_t(size)));
    if (!moved) return false;
    std::memcpy(moved, b->master, size_t(b->size));
    std::free(b->master);
    b->master = moved;
    b->reserved = size;
  }
  // Needed within the reservation too: after shrinking 100 to 40 and growing to 80, bytes 40 to 79
  // would otherwise show their old contents.
  if (size > b->size) std::memset(b->master + b->size, 0, size_t(size - b->size));
  b->size = size;
  return true;
}

bool SetBlockBytes(plugin_abi::Handle h, const void* bytes, int32_t size, bool counted) {
  if (size > 0 && !bytes) return false;
  if (!SetBlockSize(h, size, counted)) return false;
  // The handle is followed only after the resize, which may have replaced the master pointer.
  if (size > 0) std::memcpy(*h, bytes, size_t(size));
  return true;
}

void LockBlock(plugin_abi::Handle h) {
  if (Block* b = Find(h)) ++b->locks;
}

void UnlockBlock(plugin_abi::Handle h) {
  if (Block* b = Find(h); b && b->locks > 0) --b->locks;
}

bool DisposeBlock(plugin_abi::Handle h) {
  if (!h) return false;
  Block* b = nullptr;
  {
    // Lookup and erase share one lock, so of two competing disposals only one gets the record and
    // frees it.
    std::lock_guard lock(B().mutex);
    auto it = B().live.find(h);
    if (it == B().live.end()) return false;
    b = it->second;
    B().live.erase(it);
  }
  LedgerRemove(b->kind, h);
  std::free(b->master);
  delete b;
  return true;
}

}  // namespace kt
