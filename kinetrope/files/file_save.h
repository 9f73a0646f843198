// Saving a file whole or not at all: the new contents go to a file beside the old one, are flushed
// to the disk, and then take the old one's name in one rename. A save that fails on the way (a
// full disk, a write error, no right to make the new file or to rename it) removes what it wrote
// and leaves the old file as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kt {

// Writes `contents` to `path` as above. True on success; otherwise false with *message naming
// the file, saying what failed and that the old file (when there was one) is unchanged. Never
// throws. A full disk can be injected (FullDiskAfter, ledger.h). [any thread]
bool SaveFileWhole(const std::string& path, std::string_view contents, std::string* message);

}  // namespace kt
