// The track audio panel: the channels of the target track's sound and the role assigned to each
// (cust/chnl), the roles on offer (cust/chas), solo listening (cust/solo), the stale list and its
// control code. Every other property is the base helper's; a get that would reach it with no
// buffer is refused first.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "framework/allocator/allocator.h"
#include "framework/dictionary_panel.h"
#include "framework/edits.h"
#include "framework/entry.h"
#include "framework/property.h"
#include "framework/protocol_rows.h"
#include "framework/stale_list.h"
#include "host/operations.h"
#include "panels/taud/instance.h"

namespace panels::taud {
namespace {

using framework::GetControlCodeRow;
using framework::GetStaleListRow;
using framework::kForward;
using framework::PanelInstance;

constexpr FourCC kMute = FourCC4("mute");

void SetMute(Track track, bool muted) {
  const uint8_t value = muted ? 1 : 0;
  host::HostSetTrackProperty(track, kAudio, kMute, sizeof value, &value);
}

// For each entry of the solo record: the track of that id, if the movie still has it, muted as it
// was before solo. Keys and values are plain words: the track id and 1 (muted) or 0.
void RestoreMute(const void* key, const void* value, void* movie) {
  Track track = host::HostMovieTrackById(static_cast<Movie>(movie), int32_t(uint32_t(uintptr_t(key))));
  if (track) SetMute(track, value != nullptr);
}

// Solo on: every track's mute state is recorded, every track muted and the target unmuted; off:
// the recorded states come back. Switching to the state it is in does nothing.
Status SetSolo(TrackAudioPanelInstance* panel, bool on) {
  Track target = nullptr;
  if (Status status = ReadTargetTrack(panel, &target)) return status;
  Movie movie = host::HostTrackMovie(target);
  if (panel->solo) {
    if (on) return kNoErr;
    host::ObDictApply(panel->solo, &RestoreMute, movie);
    host::ObRelease(panel->solo);
    panel->solo = nullptr;
    return kNoErr;
  }
  if (!on) return kNoErr;

  // Both arrays first, so that no track is muted unless its state can be kept.
  size_t count = size_t(std::max(host::HostMovieTrackCount(movie), 0));
  if (count > SIZE_MAX / sizeof(void*)) return kMemFullErr;
  auto* keys = static_cast<const void**>(framework::AllocateZeroed(count * sizeof(void*)));
  auto* values = static_cast<const void**>(framework::AllocateZeroed(count * sizeof(void*)));
  Status result = kNoErr;
  if (!keys || !values) {
    result = kMemFullErr;
  } else {
    for (size_t i = 0; i < count; ++i) {  // track i + 1 in element i
      Track track = host::HostMovieTrackAt(movie, int32_t(i + 1));
      keys[i] = reinterpret_cast<const void*>(uintptr_t(uint32_t(host::HostTrackId(track))));
      uint8_t muted = 0;
      if (host::HostGetTrackProperty(track, kAudio, kMute, sizeof muted, &muted, nullptr) != kNoErr)
        muted = 0;  // a state that cannot be read counts as not muted
      values[i] = reinterpret_cast<const void*>(uintptr_t(muted ? 1 : 0));
      SetMute(track, true);
    }
    panel->solo = host::ObDictCreate(framework::DefaultAllocator(), keys, values, int32_t(count),
                                     nullptr, nullptr);
    if (panel->solo) {
      SetMute(target, false);
    } else {
      // Without a record the states could never come back: they come back now.
      for (size_t i = 0; i < count; ++i) RestoreMute(keys[i], values[i], movie);
      result = kMemFullErr;
    }
  }
  framework::FreeMemory(keys);
  framework::FreeMemory(values);
  return result;
}

// ---- row handlers ------------------------------------------------------------------------------

Status GetChannels(TrackAudioPanelInstance* panel, const GetCall& call) {
  return ReadChannelAssignments(panel, call.buffer);
}
Status SetChannels(TrackAudioPanelInstance* panel, const SetCall& call) {
  return ApplyChannelAssignments(framework::ReadObject(call.value), panel);
}
Status GetOptions(TrackAudioPanelInstance* panel, const GetCall& call) {
  return BuildChannelOptions(panel, call.buffer);
}
Status GetSolo(TrackAudioPanelInstance* panel, const GetCall& call) {
  *static_cast<uint8_t*>(call.buffer) = panel->solo ? 1 : 0;
  return kNoErr;
}
// Whatever solo did or answered, the window reads the mute states again.
Status SetSoloRow(TrackAudioPanelInstance* panel, const SetCall& call) {
  Status status = SetSolo(panel, *static_cast<const uint8_t*>(call.value) != 0);
  framework::MarkStale(panel->staleList, kMute);
  framework::PostReloadNotice(&panel->head, &panel->controlCode);
  return status;
}

// Gets of other pprp ids that the base helper's info lets through: 0, nothing written.
Status AnswerNothing(TrackAudioPanelInstance*, const GetCall&) { return kNoErr; }
// Commands of class pcmd: cler empties the stale list, any other is accepted and does nothing.
Status AcceptCommand(TrackAudioPanelInstance*, const SetCall&) { return kNoErr; }

constexpr framework::PropertyRow kRows[] = {
#include "panels/taud/properties.def"
};

const framework::OffTableHandler kOffTable[] = {
    {framework::OnlyClass(FourCC4("pprp")), 0, 0, framework::Get<&AnswerNothing>(), nullptr},
    {framework::OnlyClass(FourCC4("pcmd")), FourCC4("cler"), 0, nullptr,
     framework::Set<&framework::ClearStaleListRow<TrackAudioPanelInstance>>()},
    {framework::OnlyClass(FourCC4("pcmd")), 0, 0, nullptr, framework::Set<&AcceptCommand>()},
};

// A dictionary of two empty arrays in `*slot` (owned by the record from then on); false when the
// dictionary or an array cannot be made.
bool MakeListDictionary(ObjectRef* slot, const char* firstKey, const char* secondKey) {
  *slot = framework::CreatePanelDictionary();
  return *slot && framework::AddPanelArray(*slot, firstKey) && framework::AddPanelArray(*slot, secondKey);
}

// What cannot be made answers -108 at once; the record keeps what was made, for Close.
Status Prepare(PanelInstance* record) {
  auto* panel = reinterpret_cast<TrackAudioPanelInstance*>(record);
  panel->targetToken = -1;
  panel->solo = nullptr;
  panel->staleList = framework::CreateStaleList();
  if (!panel->staleList) return kMemFullErr;
  if (!MakeListDictionary(&panel->channels, "chnl", "asgn")) return kMemFullErr;
  if (!MakeListDictionary(&panel->options, kMenuValuesKey, kMenuLabelsKey)) return kMemFullErr;
  return kNoErr;
}

// Solo on at Close: the record goes and the other tracks stay muted.
void Release(PanelInstance* record) {
  auto* panel = reinterpret_cast<TrackAudioPanelInstance*>(record);
  for (ObjectRef* owned : {&panel->channels, &panel->options}) {
    framework::ReleasePanelDictionary(*owned);
    *owned = nullptr;
  }
  if (panel->solo) host::ObRelease(panel->solo);  // words only: nothing in it to release
  panel->solo = nullptr;
  framework::ReleasePanelArray(panel->staleList);
  panel->staleList = nullptr;
}

Status Open(PanelInstance*, ComponentInstance self) {
  return framework::OpenInstance(self, sizeof(TrackAudioPanelInstance), &Prepare);
}

Status Close(PanelInstance* storage, ComponentInstance self) {
  return framework::CloseInstance(storage, self, &Release);
}

}  // namespace

// The target token is kept outside the class pcmd; a get that would go to the base helper with
// no buffer is refused.
const framework::PanelProperties kProperties = {
    framework::RowsOf<kRows>(), kOffTable, int(std::size(kOffTable)),
    {offsetof(TrackAudioPanelInstance, targetToken), framework::AnyClassExcept(FourCC4("pcmd")), nullptr},
    nullptr, true};

}  // namespace panels::taud

PELLOQUIN_COMPONENT(taud, &panels::taud::Open, &panels::taud::Close, panels::taud::kProperties,
                    PELLOQUIN_FORWARD_MARK, PELLOQUIN_FORWARD_MARK)
