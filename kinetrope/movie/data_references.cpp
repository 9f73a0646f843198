// Data references of media: where a track's media data come from. Each media keeps the list of its
// track (TrackInfo::dataReferences), numbered from 1 like tracks. HostMediaDataRefAt hands out a
// data reference as a new memory block (+1: the caller disposes it with HostDisposeHandle),
// counted under kLiveDataRef; its bytes are the stand-in's own (a tag, the target's name and its
// full path), read back by HostDataRefTargetName and HostDataRefFullPath. HostDataRefFromPath
// makes the same kind of data reference for a file named by its native path.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "kinetrope/movie/data_references.h"
#include "kinetrope/core/ledger.h"
#include "kinetrope/objects/memory_blocks.h"
#include "kinetrope/movie/movie.h"
#include "kinetrope/objects/metadata_values.h"
#include "kinetrope/objects/objects.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/core/file_read.h"

namespace kt {
namespace {

using plugin_abi::FourCC;
using plugin_abi::FourCC4;
using plugin_abi::Handle;
using plugin_abi::Status16;

constexpr FourCC kAliasType = kFileDataRefType;
constexpr char kTag[4] = {'k', 'd', 'r', 'f'};
constexpr int32_t kNativePathStyle = -1;

// The block's bytes: the tag, the name, a zero, the path, a zero, and a byte that is 1 when the
// target cannot be found.
Handle NewDataRefBlock(const DataReference& ref) {
  size_t size = sizeof kTag + ref.name.size() + 1 + ref.path.size() + 1 + 1;
  Handle block = NewBlock(int32_t(size), true, kLiveDataRef);
  if (!block) return nullptr;
  char* p = *block;
  std::memcpy(p, kTag, sizeof kTag);
  std::memcpy(p + sizeof kTag, ref.name.data(), ref.name.size());
  std::memcpy(p + sizeof kTag + ref.name.size() + 1, ref.path.data(), ref.path.size());
  p[size - 1] = ref.missing ? 1 : 0;
  return block;
}

// False for anything that is not a live data reference made here.
bool ReadDataRefBlock(Handle block, FourCC type, DataReference* out) {
  LiveKind kind;
  if (type != kAliasType || !IsLiveBlock(block, &kind) || kind != kLiveDataRef) return false;
  int32_t size = BlockSize(block);
  const char* p = *block;
  if (size < int32_t(sizeof kTag) + 3 || std::memcmp(p, kTag, sizeof kTag) != 0 || p[size - 2] != 0)
    return false;
  out->name = p + sizeof kTag;
  size_t pathAt = sizeof kTag + out->name.size() + 1;
  if (pathAt >= size_t(size) - 1) return false;
  out->path = p + pathAt;
  out->missing = p[size - 1] != 0;
  return true;
}

// Hold LockMovies(); null for anything that is not a live media.
const std::vector<DataReference>* RefsOf(plugin_abi::Media media) {
  Media* m = MediaFromHandle(media);
  return m ? &m->track->info.dataReferences : nullptr;
}

Status16 OpMediaDataRefCount(plugin_abi::Media media, int16_t* countOut) {
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostMediaDataRefCount)) return Status16(injected);
  if (!countOut) return Status16(plugin_abi::kParamErr);
  auto lock = LockMovies();
  const auto* refs = RefsOf(media);
  if (!refs) return Status16(kNoSuchObject);
  *countOut = int16_t(std::min<size_t>(refs->size(), 32767));
  return 0;
}

// Positions 1 ... count; any other is kBadIndexErr with nothing made.
Status16 OpMediaDataRefAt(plugin_abi::Media media, int32_t index, Handle* dataRefOut, FourCC* typeOut,
                          int32_t* attributesOut) {
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostMediaDataRefAt)) return Status16(injected);
  auto lock = LockMovies();
  const auto* refs = RefsOf(media);
  if (!refs) return Status16(kNoSuchObject);
  if (index < 1 || size_t(index) > refs->size()) return Status16(plugin_abi::kBadIndexErr);
  if (!dataRefOut) return Status16(plugin_abi::kParamErr);
  Handle block = NewDataRefBlock((*refs)[size_t(index) - 1]);
  if (!block) return Status16(plugin_abi::kMemFullErr);
  *dataRefOut = block;
  if (typeOut) *typeOut = kAliasType;
  if (attributesOut) *attributesOut = 0;
  return 0;
}

// A new string (+1: caller releases) in *out, or a status with *out untouched.
Status16 PutString(const std::string& utf8, plugin_abi::ObjectRef* out) {
  plugin_abi::ObjectRef s = metadata::NewStringUtf8(utf8);
  if (!s) return Status16(plugin_abi::kMemFullErr);
  *out = s;
  return 0;
}

Status16 OpDataRefTargetName(Handle dataRef, FourCC type, plugin_abi::ObjectRef* nameOut) {
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostDataRefTargetName)) return Status16(injected);
  DataReference ref;
  if (!nameOut || !ReadDataRefBlock(dataRef, type, &ref)) return Status16(plugin_abi::kParamErr);
  return PutString(ref.name, nameOut);
}

// Only the native path style (-1) is modelled: the path as the movie holds it. A target that
// cannot be found answers kFileNotFound.
Status16 OpDataRefFullPath(Handle dataRef, FourCC type, int32_t pathStyle, plugin_abi::ObjectRef* pathOut) {
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostDataRefFullPath)) return Status16(injected);
  DataReference ref;
  if (!pathOut || pathStyle != kNativePathStyle || !ReadDataRefBlock(dataRef, type, &ref))
    return Status16(plugin_abi::kParamErr);
  if (ref.missing) return Status16(kFileNotFound);
  return PutString(ref.path, pathOut);
}

// A native path: absolute in the platform's own syntax (on Windows a drive letter with its
// separator, or a UNC path; elsewhere a leading slash).
bool IsNativeAbsolutePath(const std::string& path) {
#if defined(_WIN32)
  bool drive = path.size() >= 3 && std::isalpha(uint8_t(path[0])) && path[1] == ':' &&
               (path[2] == '\\' || path[2] == '/');
  bool unc = path.size() >= 3 && path[0] == '\\' && path[1] == '\\';
  return drive || unc;
#else
  return !path.empty() && path[0] == '/';
#endif
}

// The data reference of the file at a native path (style -1, the only one modelled), whether or
// not a file is there yet: opening it is the business of whoever uses the reference. The name is
// the path's last part. kParamErr for another style, flags other than 0, a path that is not a
// live string or not an absolute native path.
Status16 OpDataRefFromPath(plugin_abi::ObjectRef path, int32_t pathStyle, int32_t flags, Handle* dataRefOut,
                           FourCC* typeOut) {
  LogHostCall(plugin_abi::sel::HostDataRefFromPath, {pathStyle, flags});
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostDataRefFromPath)) return Status16(injected);
  SetFileRefusal("");
  std::string text;
  if (!dataRefOut || pathStyle != kNativePathStyle || flags != 0 || !StringToUtf8(path, &text))
    return Status16(plugin_abi::kParamErr);
  if (text.find('\0') != std::string::npos || !IsNativeAbsolutePath(text)) {
    SetFileRefusal(text.empty() ? "an empty path names no file"
                                : text.substr(0, text.find('\0')) + ": not a full path");
    return Status16(plugin_abi::kParamErr);
  }
  DataReference ref;
  size_t cut = text.find_last_of(
#if defined(_WIN32)
      "\\/"
#else
      "/"
#endif
  );
  ref.name = cut == std::string::npos ? text : text.substr(cut + 1);
  ref.path = text;
  Handle block = NewDataRefBlock(ref);
  if (!block) return Status16(plugin_abi::kMemFullErr);
  *dataRefOut = block;
  if (typeOut) *typeOut = kAliasType;
  return 0;
}

}  // namespace
}  // namespace kt

KT_HANDLER(HostMediaDataRefCount, &kt::OpMediaDataRefCount);
KT_HANDLER(HostMediaDataRefAt, &kt::OpMediaDataRefAt);
KT_HANDLER(HostDataRefTargetName, &kt::OpDataRefTargetName);
KT_HANDLER(HostDataRefFullPath, &kt::OpDataRefFullPath);
KT_HANDLER(HostDataRefFromPath, &kt::OpDataRefFromPath);

bool kt::ReadDataReference(plugin_abi::Handle dataRef, plugin_abi::FourCC type, DataReference* out) {
  return ReadDataRefBlock(dataRef, type, out);
}
