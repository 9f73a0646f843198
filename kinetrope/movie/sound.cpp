// The sound side of the movie model (kinetrope/movie/sound.h) and its host operations.
//
// A sound track's media describes its stream in a sample description that the stand-in writes as
// a 4-byte size, the data format 'lpcm', 4 reserved bytes and the 40-byte audio stream description
// (sample rate, format, flags, packet and frame sizes, channels per frame at byte 28, bits per
// channel). The description of any other media holds the size, the media type as its format and
// the reserved word only: it is no sound description.
#include "kinetrope/movie/sound.h"

#include <cstring>

#include "kinetrope/core/ledger.h"
#include "kinetrope/objects/memory_blocks.h"
#include "kinetrope/movie/movie.h"
#include "kinetrope/movie/properties.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/core/statuses.h"

namespace kt {
namespace {

using plugin_abi::FourCC;
using plugin_abi::FourCC4;
using plugin_abi::Status;
using plugin_abi::Status16;

constexpr FourCC kSoun = FourCC4("soun");
constexpr FourCC kAudi = FourCC4("audi");
constexpr FourCC kLinearPcm = FourCC4("lpcm");
using plugin_abi::kStreamDescriptionSize;
constexpr uint32_t kDescriptionHeaderSize = 12;

void Put32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }
uint32_t Get32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

// 44.1 kHz, 16-bit linear samples of `channels` channels.
void StreamDescription(uint32_t channels, uint8_t out[kStreamDescriptionSize]) {
  std::memset(out, 0, kStreamDescriptionSize);
  const double rate = 44100.0;
  std::memcpy(out, &rate, sizeof rate);
  Put32(out + 8, kLinearPcm);
  Put32(out + 12, 0);              // flags
  Put32(out + 16, 2 * channels);   // bytes per packet
  Put32(out + 20, 1);              // frames per packet
  Put32(out + 24, 2 * channels);   // bytes per frame
  Put32(out + plugin_abi::kStreamChannelsOffset, channels);
  Put32(out + 32, 16);             // bits per channel
}

Bytes SampleDescription(const TrackInfo& track) {
  bool sound = track.type == kSoun;
  Bytes bytes(kDescriptionHeaderSize + (sound ? kStreamDescriptionSize : 0), 0);
  Put32(bytes.data(), uint32_t(bytes.size()));
  Put32(bytes.data() + 4, sound ? kLinearPcm : track.type);
  if (sound) StreamDescription(track.sound.channels, bytes.data() + kDescriptionHeaderSize);
  return bytes;
}

// ---- sample descriptions ----------------------------------------------------------------------

// Replaces the contents of `description` (a live block) by the media's sample description number
// `index`; each media has one, number 1.
void OpMediaSampleDescription(plugin_abi::Media media, int32_t index, plugin_abi::Handle description) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostMediaSampleDescription))
    return SetMovieError(Status16(injected));
  auto lock = LockMovies();
  Media* m = MediaFromHandle(media);
  if (!m) return SetMovieError(Status16(kNoSuchObject));
  if (index != 1) return SetMovieError(Status16(plugin_abi::kBadIndexErr));
  if (!IsLiveBlock(description)) return SetMovieError(Status16(plugin_abi::kParamErr));
  Bytes bytes = SampleDescription(m->track->info);
  if (!SetBlockBytes(description, bytes.data(), int32_t(bytes.size())))
    return SetMovieError(Status16(plugin_abi::kMemFullErr));
  SetMovieError(0);
}

// `sdes`/`asbd` of a sound description: its audio stream description.
Status16 OpGetSoundDescriptionProperty(plugin_abi::Handle description, FourCC propertyClass, FourCC id,
                                       uint32_t size, void* value, uint32_t* sizeOut) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostGetSoundDescriptionProperty, propertyClass, id))
    return Status16(injected);
  constexpr int32_t kSoundDescriptionSize = int32_t(kDescriptionHeaderSize + kStreamDescriptionSize);
  if (!IsLiveBlock(description) || BlockSize(description) < kSoundDescriptionSize) return plugin_abi::kParamErr;
  const auto* bytes = reinterpret_cast<const uint8_t*>(*description);
  if (Get32(bytes + 4) != kLinearPcm) return plugin_abi::kParamErr;  // not a sound description
  if (propertyClass != FourCC4("sdes") || id != FourCC4("asbd")) return Status16(kPropertyNotSupported);
  if (!value) return plugin_abi::kParamErr;
  if (size < kStreamDescriptionSize) return Status16(kPropertyBadValueSize);
  std::memcpy(value, bytes + kDescriptionHeaderSize, kStreamDescriptionSize);
  if (sizeOut) *sizeOut = kStreamDescriptionSize;
  return 0;
}

// ---- track and movie properties ------------------------------------------------------------------
// A sound track has `audi`/`mute` (one byte, nonzero = muted) and, once one is stored, `audi`/`tlay`
// (the channel layout's bytes). Another track has neither.

constexpr FourCC kMute = FourCC4("mute");
constexpr FourCC kLayout = FourCC4("tlay");

// Hold LockMovies(). The sound of a live sound track that has the property (a layout to read only
// once one is stored), or null with the status to answer.
SoundInfo* SoundOf(plugin_abi::Track track, FourCC propertyClass, FourCC id, bool reading, Status* why) {
  Track* t = TrackFromHandle(track);
  *why = t ? Status(kPropertyNotSupported) : Status(kNoSuchObject);
  if (!t || t->info.type != kSoun || propertyClass != kAudi || (id != kMute && id != kLayout)) return nullptr;
  if (reading && id == kLayout && !t->info.sound.hasLayout) return nullptr;
  return &t->info.sound;
}

Status16 OpGetTrackPropertyInfo(plugin_abi::Track track, FourCC propertyClass, FourCC id, FourCC* typeOut,
                                uint32_t* sizeOut, uint32_t* flagsOut) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostGetTrackPropertyInfo, propertyClass, id))
    return Status16(injected);
  auto lock = LockMovies();
  Status why = 0;
  SoundInfo* sound = SoundOf(track, propertyClass, id, true, &why);
  if (!sound) return Status16(why);
  if (typeOut) *typeOut = id == kMute ? FourCC4("bool") : FourCC4("clay");
  if (sizeOut) *sizeOut = id == kMute ? 1 : uint32_t(sound->layout.size());
  if (flagsOut) *flagsOut = plugin_abi::kFlagsGetSet;
  return 0;
}

Status16 OpGetTrackProperty(plugin_abi::Track track, FourCC propertyClass, FourCC id, uint32_t size,
                            void* value, uint32_t* sizeOut) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostGetTrackProperty, propertyClass, id))
    return Status16(injected);
  auto lock = LockMovies();
  Status why = 0;
  SoundInfo* sound = SoundOf(track, propertyClass, id, true, &why);
  if (!sound) return Status16(why);
  if (!value) return plugin_abi::kParamErr;
  uint32_t needed = id == kMute ? 1 : uint32_t(sound->layout.size());
  if (size < needed) return Status16(kPropertyBadValueSize);
  if (id == kMute) *static_cast<uint8_t*>(value) = sound->muted ? 1 : 0;
  else if (needed > 0) std::memcpy(value, sound->layout.data(), needed);
  if (sizeOut) *sizeOut = needed;
  return 0;
}

// A layout is stored as the 12 + 20 n bytes its count names; a value shorter than its count says
// is refused.
Status16 OpSetTrackProperty(plugin_abi::Track track, FourCC propertyClass, FourCC id, uint32_t size,
                            const void* value) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostSetTrackProperty, propertyClass, id))
    return Status16(injected);
  auto lock = LockMovies();
  Status why = 0;
  SoundInfo* found = SoundOf(track, propertyClass, id, false, &why);
  if (!found) return Status16(why);
  if (!value) return plugin_abi::kParamErr;
  SoundInfo& sound = *found;
  if (id == kMute) {
    if (size < 1) return Status16(kPropertyBadValueSize);
    sound.muted = *static_cast<const uint8_t*>(value) != 0;
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(value);
  if (size < kLayoutHeaderSize) return plugin_abi::kParamErr;
  uint64_t needed = kLayoutHeaderSize + uint64_t(kChannelDescriptionSize) * Get32(bytes + 8);
  if (needed > size) return plugin_abi::kParamErr;
  if (AllocationFails()) return plugin_abi::kMemFullErr;
  sound.layout.assign(bytes, bytes + needed);
  sound.hasLayout = true;
  return 0;
}

// `audi`/`dasd`: the audio stream description of the movie's output device.
Status16 OpGetMovieProperty(plugin_abi::Movie movie, FourCC propertyClass, FourCC id, uint32_t size,
                            void* value, uint32_t* sizeOut) {
  // Recorded (kLogHostCall: a = class, b = id, the size asked), so that tests see its place
  // among the typed-property reads.
  LogHostCall(plugin_abi::sel::HostGetMovieProperty, {size}, propertyClass, id);
  if (Status injected = CheckFailure(plugin_abi::sel::HostGetMovieProperty, propertyClass, id))
    return Status16(injected);
  auto lock = LockMovies();
  Movie* m = MovieFromHandle(movie);
  if (!m) return Status16(kNoSuchObject);
  if (propertyClass != kAudi || id != FourCC4("dasd")) return Status16(kPropertyNotSupported);
  if (!value) return plugin_abi::kParamErr;
  if (size < kStreamDescriptionSize) return Status16(kPropertyBadValueSize);
  uint8_t description[kStreamDescriptionSize];
  StreamDescription(m->info.deviceChannels, description);
  std::memcpy(value, description, sizeof description);
  if (sizeOut) *sizeOut = kStreamDescriptionSize;
  return 0;
}

// `audi`/`ccnt` of a sound track: the channels of its stream.
Status GetChannelCount(const TokenTarget& t, void* value, uint32_t) {
  if (t.track->info.type != kSoun) return kPropertyNotSupported;
  std::memcpy(value, &t.track->info.sound.channels, 4);
  return 0;
}

}  // namespace

Bytes EncodeLayout(const ChannelLayout& layout) {
  Bytes bytes(kLayoutHeaderSize + kChannelDescriptionSize * layout.labels.size(), 0);
  Put32(bytes.data(), layout.tag);
  Put32(bytes.data() + 4, layout.bitmap);
  Put32(bytes.data() + 8, uint32_t(layout.labels.size()));
  for (size_t i = 0; i < layout.labels.size(); ++i)
    Put32(bytes.data() + kLayoutHeaderSize + kChannelDescriptionSize * i, layout.labels[i]);
  return bytes;
}

bool DecodeLayout(const Bytes& bytes, ChannelLayout* out) {
  if (bytes.size() < kLayoutHeaderSize) return false;
  uint32_t count = Get32(bytes.data() + 8);
  if (bytes.size() != kLayoutHeaderSize + uint64_t(kChannelDescriptionSize) * count) return false;
  ChannelLayout layout{Get32(bytes.data()), Get32(bytes.data() + 4), {}};
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* description = bytes.data() + kLayoutHeaderSize + size_t(kChannelDescriptionSize) * i;
    for (uint32_t k = 4; k < kChannelDescriptionSize; ++k)
      if (description[k] != 0) return false;
    layout.labels.push_back(Get32(description));
  }
  *out = std::move(layout);
  return true;
}

}  // namespace kt

KT_TYPED_PROPERTY(SoundChannelCount, kt::kOnTracks, plugin_abi::FourCC4("audi"), plugin_abi::FourCC4("ccnt"),
                  kt::Reads(plugin_abi::FourCC4("ui32"), 4, &kt::GetChannelCount));

KT_HANDLER(HostMediaSampleDescription, &kt::OpMediaSampleDescription);
KT_HANDLER(HostGetSoundDescriptionProperty, &kt::OpGetSoundDescriptionProperty);
KT_HANDLER(HostGetTrackPropertyInfo, &kt::OpGetTrackPropertyInfo);
KT_HANDLER(HostGetTrackProperty, &kt::OpGetTrackProperty);
KT_HANDLER(HostSetTrackProperty, &kt::OpSetTrackProperty);
KT_HANDLER(HostGetMovieProperty, &kt::OpGetMovieProperty);
