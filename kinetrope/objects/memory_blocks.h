// Relocatable memory blocks (group 0x0015) and the internal API on which regions, pictures and data
// references (handles too) are built. A Handle is `char**`: the block's master pointer, which
// points at its data. Every block is in the ledger under the LiveKind it was made with, from
// NewBlock to DisposeBlock. The registry of live blocks is guarded by a mutex. [any thread]
//
// The data stay in place while the block's size stays within what was reserved for it; a resize
// beyond that moves them (the master pointer follows), locked or not. Sizes above kMaxBlockSize
// fail as out of memory.
#pragma once

#include <cstdint>

#include "abi/types.h"
#include "kinetrope/core/control_types.h"

namespace kt {

constexpr int32_t kMaxBlockSize = 64 << 20;

// +1: dispose with DisposeBlock (or HostDisposeHandle). Null when size < 0, size > kMaxBlockSize,
// or (counted) kt::AllocationFails() says so. `clear`: zero-filled (otherwise filled with 0xA5 so
// that reading unwritten bytes shows).
plugin_abi::Handle NewBlock(int32_t size, bool clear, LiveKind kind = kLiveHandle, bool counted = true);
// True for a live block; its ledger kind in *kindOut when asked.
bool IsLiveBlock(plugin_abi::Handle block, LiveKind* kindOut = nullptr);
int32_t BlockSize(plugin_abi::Handle block);  // 0 for anything that is not a live block
// Resizes, keeping the first min(old, new) bytes; new bytes are zero. Growing asks
// kt::AllocationFails() (when counted). False (nothing done) for a non-block, size < 0, too large.
bool SetBlockSize(plugin_abi::Handle block, int32_t size, bool counted = true);
// Resizes to `size` and copies `bytes` in: false (nothing done) as SetBlockSize.
bool SetBlockBytes(plugin_abi::Handle block, const void* bytes, int32_t size, bool counted = true);
void LockBlock(plugin_abi::Handle block);    // lock count + 1; nothing for a non-block
void UnlockBlock(plugin_abi::Handle block);  // lock count - 1, not below 0; nothing for a non-block
// Frees a live block of any kind (a locked one too) and removes it from the ledger. False, with
// nothing done, for null or anything that is not a live block.
bool DisposeBlock(plugin_abi::Handle block);

}  // namespace kt
