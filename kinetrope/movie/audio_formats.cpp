// The audio-format service (group 0x0035): channel layouts and channel labels.
//
//   cmpl  the expanded layout of a layout tag (specifier: the 4-byte tag)
//   cmpb  the expanded layout of a channel bitmap (specifier: the 4-byte bitmap)
//   cmpt  the layout tag that matches a layout (specifier: the whole layout; value: 4 bytes)
//   cnam  the name of a channel label (specifier: a 20-byte channel description; value: a new
//         string, +1: the caller releases it)
//
// An expanded layout lists its channels as descriptions: tag 0, bitmap 0, one description per
// channel. A tag is a kind in its high 16 bits and the channel count in its low 16 bits; the
// service knows the tags of the table below. Bit k of a channel bitmap stands for label k + 1
// (labels 1 to 18).
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "kinetrope/core/ledger.h"
#include "kinetrope/objects/objects.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/movie/sound.h"
#include "kinetrope/core/statuses.h"

namespace kt {
namespace {

using plugin_abi::FourCC;
using plugin_abi::FourCC4;
using plugin_abi::Status;

constexpr Status kUnknownLayoutErr = -2200;  // a tag, bitmap or label the service does not know

constexpr FourCC kTagLayout = FourCC4("cmpl");
constexpr FourCC kBitmapLayout = FourCC4("cmpb");
constexpr FourCC kLayoutTag = FourCC4("cmpt");
constexpr FourCC kLabelName = FourCC4("cnam");

constexpr uint32_t kMono = 42;
constexpr uint32_t kFirstDiscrete = 0x00010000;
constexpr uint32_t kLastDiscrete = 0x0001FFFF;
constexpr uint32_t kUnknownRole = 0xFFFFFFFF;

struct TagEntry {
  uint32_t tag;
  uint32_t labels[8];  // the first (tag & 0xFFFF) are used
};
constexpr TagEntry kTags[] = {
    {0x00640001, {kMono}},                       // mono
    {0x00650002, {1, 2}},                        // stereo
    {0x00660003, {1, 2, 3}},                     // left, right, center
    {0x00670004, {1, 2, 5, 6}},                  // quadraphonic
    {0x00680005, {1, 2, 3, 5, 6}},               // 5.0
    {0x00690006, {1, 2, 3, 4, 5, 6}},            // 5.1
    {0x006A0007, {1, 2, 3, 4, 5, 6, 9}},         // 6.1
    {0x006B0008, {1, 2, 3, 4, 5, 6, 33, 34}},    // 7.1 with rear surrounds
    {0x006C0008, {1, 2, 3, 4, 5, 6, 7, 8}},      // 7.1 with front centers
};

struct LabelName {
  uint32_t label;
  const char* name;
};
constexpr LabelName kNames[] = {
    {0, "No Role"},
    {1, "Left"},
    {2, "Right"},
    {3, "Center"},
    {4, "Low-Frequency Effects"},
    {5, "Left Surround"},
    {6, "Right Surround"},
    {7, "Left Center"},
    {8, "Right Center"},
    {9, "Center Surround"},
    {10, "Left Surround Direct"},
    {11, "Right Surround Direct"},
    {12, "Top Center Surround"},
    {13, "Vertical Height Left"},
    {14, "Vertical Height Center"},
    {15, "Vertical Height Right"},
    {16, "Top Back Left"},
    {17, "Top Back Center"},
    {18, "Top Back Right"},
    {33, "Rear Surround Left"},
    {34, "Rear Surround Right"},
    {35, "Left Wide"},
    {36, "Right Wide"},
    {37, "Low-Frequency Effects 2"},
    {38, "Left Total"},
    {39, "Right Total"},
    {40, "Hearing Impaired"},
    {41, "Narration"},
    {kMono, "Mono"},
    {kUnknownRole, "Unknown Role"},
};
constexpr int kBitmapLabels = 18;

uint32_t Word(const void* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

bool TagLabels(uint32_t tag, ChannelLayout* out) {
  for (const TagEntry& e : kTags) {
    if (e.tag != tag) continue;
    out->labels.assign(e.labels, e.labels + (tag & 0xFFFF));
    return true;
  }
  return false;
}

bool BitmapLabels(uint32_t bitmap, ChannelLayout* out) {
  if (bitmap == 0 || (bitmap >> kBitmapLabels) != 0) return false;
  for (int bit = 0; bit < kBitmapLabels; ++bit)
    if (bitmap & (1u << bit)) out->labels.push_back(uint32_t(bit) + 1);
  return true;
}

bool NameOf(uint32_t label, std::string* out) {
  if (label >= kFirstDiscrete && label <= kLastDiscrete) {
    *out = "Discrete " + std::to_string(label - kFirstDiscrete);
    return true;
  }
  for (const LabelName& n : kNames)
    if (n.label == label) {
      *out = n.name;
      return true;
    }
  return false;
}

// The expansion `property` (cmpl or cmpb) gives for a 4-byte specifier.
Status Expansion(FourCC property, uint32_t specifierSize, const void* specifier, Bytes* out) {
  if (!specifier || specifierSize < 4) return plugin_abi::kParamErr;
  ChannelLayout layout;
  uint32_t code = Word(specifier);
  bool known = property == kTagLayout ? TagLabels(code, &layout) : BitmapLabels(code, &layout);
  if (!known) return kUnknownLayoutErr;
  *out = EncodeLayout(layout);
  return 0;
}

// The tag whose expansion is the layout's channels, in order.
Status MatchingTag(uint32_t specifierSize, const void* specifier, uint32_t* tagOut) {
  if (!specifier || specifierSize < kLayoutHeaderSize) return plugin_abi::kParamErr;
  const auto* bytes = static_cast<const uint8_t*>(specifier);
  uint32_t tag = Word(bytes), count = Word(bytes + 8);
  if (kLayoutHeaderSize + uint64_t(kChannelDescriptionSize) * count > specifierSize) return plugin_abi::kParamErr;
  ChannelLayout wanted;
  if (tag == kLayoutTagDescriptions) {
    for (uint32_t i = 0; i < count; ++i)
      wanted.labels.push_back(Word(bytes + kLayoutHeaderSize + size_t(kChannelDescriptionSize) * i));
  } else if (tag == kLayoutTagBitmap) {
    if (!BitmapLabels(Word(bytes + 4), &wanted)) return kUnknownLayoutErr;
  } else {
    if (!TagLabels(tag, &wanted)) return kUnknownLayoutErr;
  }
  for (const TagEntry& e : kTags) {
    ChannelLayout candidate;
    TagLabels(e.tag, &candidate);
    if (candidate.labels == wanted.labels) {
      *tagOut = e.tag;
      return 0;
    }
  }
  return kUnknownLayoutErr;
}

Status OpPropertyInfo(FourCC property, uint32_t specifierSize, const void* specifier, uint32_t* sizeOut) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostAudioFormatPropertyInfo, 0, property)) return injected;
  if (!sizeOut) return plugin_abi::kParamErr;
  if (property == kTagLayout || property == kBitmapLayout) {
    Bytes layout;
    if (Status status = Expansion(property, specifierSize, specifier, &layout)) return status;
    *sizeOut = uint32_t(layout.size());
    return 0;
  }
  if (property == kLayoutTag) {
    *sizeOut = 4;
    return 0;
  }
  if (property == kLabelName) {
    *sizeOut = uint32_t(sizeof(plugin_abi::ObjectRef));
    return 0;
  }
  return kPropertyNotSupported;
}

Status OpProperty(FourCC property, uint32_t specifierSize, const void* specifier, uint32_t* ioSize,
                  void* valueOut) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostAudioFormatProperty, 0, property)) return injected;
  if (!ioSize || !valueOut) return plugin_abi::kParamErr;
  if (property == kTagLayout || property == kBitmapLayout) {
    Bytes layout;
    if (Status status = Expansion(property, specifierSize, specifier, &layout)) return status;
    if (*ioSize < layout.size()) return kPropertyBadValueSize;
    std::memcpy(valueOut, layout.data(), layout.size());
    *ioSize = uint32_t(layout.size());
    return 0;
  }
  if (property == kLayoutTag) {
    if (*ioSize < 4) return kPropertyBadValueSize;
    uint32_t tag = 0;
    if (Status status = MatchingTag(specifierSize, specifier, &tag)) return status;
    std::memcpy(valueOut, &tag, 4);
    *ioSize = 4;
    return 0;
  }
  if (property == kLabelName) {
    if (!specifier || specifierSize < kChannelDescriptionSize) return plugin_abi::kParamErr;
    if (*ioSize < sizeof(plugin_abi::ObjectRef)) return kPropertyBadValueSize;
    std::string name;
    if (!NameOf(Word(specifier), &name)) return kUnknownLayoutErr;
    plugin_abi::ObjectRef string = NewStringFromUtf8(name);
    if (!string) return plugin_abi::kMemFullErr;
    std::memcpy(valueOut, &string, sizeof string);
    *ioSize = uint32_t(sizeof string);
    return 0;
  }
  return kPropertyNotSupported;
}

}  // namespace
}  // namespace kt

KT_HANDLER(HostAudioFormatPropertyInfo, &kt::OpPropertyInfo);
KT_HANDLER(HostAudioFormatProperty, &kt::OpProperty);
