// The track audio panel's instance record and its routines. The routines are split by subject:
// channels.cpp (the track's sound description, its channel layout, cust/chnl), options.cpp (the
// roles on offer, cust/chas), taud_component.cpp (record, Open and Close, solo, the tables).
#pragma once

#include <cstddef>
#include <type_traits>

#include "abi/protocol.h"
#include "abi/types.h"
#include "framework/component.h"
#include "framework/property.h"

namespace panels::taud {

using namespace plugin_abi;
using framework::GetCall;
using framework::SetCall;

// Allocated zero-filled by Open, owned by the instance, freed by Close. The target token comes
// after the stale list and the control code.
struct TrackAudioPanelInstance {
  framework::PanelInstance head;
  ObjectRef staleList;    // mutable array of ids (number type 10); owned until Close
  FourCC controlCode;     // pprp/ctrl: 0 at Open and before each reload notice
  int32_t targetToken;    // set through ttkn; -1 at Open
  ObjectRef channels;     // cust/chnl: "chnl" (channel numbers) and "asgn" (labels); owned
  ObjectRef solo;         // the mute states before solo, while solo is on; owned; null when off
  ObjectRef options;      // cust/chas: "valu" (labels) and "optn" (names); owned
};

// The framework hands back the record as its head: the head must come first.
static_assert(std::is_standard_layout_v<TrackAudioPanelInstance> &&
              offsetof(TrackAudioPanelInstance, head) == 0);

inline constexpr FourCC kAudio = FourCC4("audi");
inline constexpr FourCC kSound = FourCC4("soun");
inline constexpr uint32_t kMonoLabel = 42;
inline constexpr uint32_t kUnknownRoleLabel = 0xFFFFFFFF;
// The most channels the panel lists or offers discrete roles for, whatever count a track or a
// movie claims: the discrete labels run from 0x00010000 + 0 to 0x00010000 + 0xFFFF.
inline constexpr uint32_t kMostChannels = 0x10000;

// The target track: its kind must be a track (-50 otherwise); a failing read's status is answered
// as it is.
Status ReadTargetTrack(const TrackAudioPanelInstance* panel, Track* trackOut);

// The start of a get of one of the panel's lists: the dictionary's two arrays emptied and the
// target track read. -50 when an array is missing, else the target read's answer.
Status StartListing(const TrackAudioPanelInstance* panel, ObjectRef dictionary, const char* firstKey,
                    const char* secondKey, ObjectRef* first, ObjectRef* second, Track* trackOut);

// channels.cpp: get and set of cust/chnl. The get refills the record's channel dictionary and
// writes it into `slot` whatever it answers.
Status ReadChannelAssignments(TrackAudioPanelInstance* panel, void* slot);
Status ApplyChannelAssignments(ObjectRef dictionary, TrackAudioPanelInstance* panel);

// options.cpp: get of cust/chas, into `slot` whatever it answers; and its two counts.
Status BuildChannelOptions(TrackAudioPanelInstance* panel, void* slot);
uint32_t DeviceChannelCount(Movie movie);
uint32_t MovieSoundChannelCount(Movie movie);

}  // namespace panels::taud
