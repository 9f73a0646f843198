// Reading a whole file that a host or a movie names. Only a regular file is read: a folder, a
// device (/dev/zero would be read until memory runs out) or a FIFO (whose open would wait for a
// writer forever) is refused at once, without waiting; so is a file larger than the caller's limit,
// before any of it is read.
#pragma once

#include <cstdint>
#include <string>

namespace kt {

enum class FileRead {
  kRead,        // *bytes holds the whole file
  kCannotOpen,  // *detail: the system's reason
  kNotRegular,  // *detail: what it is ("a folder", "a FIFO", "a character device", ...)
  kTooLarge,    // *size: the file's size (at least limit + 1)
  kCannotRead,  // *detail: the system's reason
  kNoMemory,
};

// Reads the file at `path` into *bytes when it is a regular file of at most `limit` bytes. *detail
// and *size are set as the result says (*size is the file's size whenever it is known). Never
// throws. [any thread]
FileRead ReadRegularFile(const std::string& path, int64_t limit, std::string* bytes, std::string* detail,
                         int64_t* size);

// "/dev/zero: not a regular file (a character device)", "m.json: cannot open: No such file or
// directory", "m.json: too large: 300000000 bytes, more than the limit of 268435456 bytes": what a
// result other than kRead says of the file at `path`; `what` names the kind of file in the
// too-large message ("a movie file").
std::string FileReadMessage(FileRead result, const std::string& path, const std::string& detail, int64_t size,
                            int64_t limit, const std::string& what);

// The stand-in's word on the last file that a host named and it refused: set by the services that
// read such files (a data reference made from a path, the image importer as it opens or draws a
// file), each of which empties it first, so that it always speaks of the last file asked for.
// Empty when that file was taken, or failed only for want of memory. [any thread]
std::string FileRefusal();
void SetFileRefusal(const std::string& text);

}  // namespace kt
