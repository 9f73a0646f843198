// The sound side of the movie model: sample descriptions, sound descriptions, the track
// properties `audi`/`tlay` and `audi`/`mute`, the movie's output device (`audi`/`dasd`), a sound
// track's channel count (`audi`/`ccnt`), and the channel layout record that these and the
// audio-format service (kinetrope/movie/audio_formats.cpp) exchange.
#pragma once

#include <cstdint>
#include <vector>

#include "abi/types.h"
#include "kinetrope/movie/movie.h"

namespace kt {

// A channel layout (plugin_abi::ChannelLayoutHead and its descriptions) as a value; every word in the
// machine's byte order.
struct ChannelLayout {
  uint32_t tag = 0;
  uint32_t bitmap = 0;
  std::vector<uint32_t> labels;
  bool operator==(const ChannelLayout&) const = default;
};
constexpr uint32_t kLayoutHeaderSize = sizeof(plugin_abi::ChannelLayoutHead);
constexpr uint32_t kChannelDescriptionSize = sizeof(plugin_abi::ChannelDescription);
using plugin_abi::kLayoutTagBitmap;
using plugin_abi::kLayoutTagDescriptions;

Bytes EncodeLayout(const ChannelLayout& layout);
// True when `bytes` are exactly one layout: 12 + 20 n bytes for a count of n, with every reserved
// byte zero.
bool DecodeLayout(const Bytes& bytes, ChannelLayout* out);

}  // namespace kt
