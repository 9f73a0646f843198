// The roles the track audio panel offers for each channel (cust/chas): the named labels of the
// six- or eight-channel layouts, a discrete label for each channel the movie can use, no role,
// and after a separator every label now assigned that the list lacks; each with its name.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "framework/dictionary_panel.h"
#include "framework/stale_list.h"
#include "host/operations.h"
#include "panels/taud/instance.h"

namespace panels::taud {
namespace {

constexpr uint32_t kSixChannelLabels[] = {1, 2, 3, 4, 5, 6};
constexpr uint32_t kEightChannelLabels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 33, 34};
constexpr uint32_t kFirstDiscreteLabel = 0x00010000;
constexpr uint32_t kNoRoleLabel = 0;

// The name the audio-format service gives the label: +1, the caller releases it; null when it
// names none.
ObjectRef LabelName(uint32_t label) {
  ChannelDescription description{label, {0, 0, 0, 0}};
  ObjectRef name = nullptr;
  uint32_t size = sizeof name;
  if (host::HostAudioFormatProperty(FourCC4("cnam"), sizeof description, &description, &size, &name) !=
      kNoErr)
    return nullptr;
  return name;
}

// Appends the label and its name (borrowed) to the two arrays; false, appending nothing, when the
// number or the array's copy of the name cannot be made.
bool AppendOption(ObjectRef values, ObjectRef names, uint32_t label, ObjectRef name) {
  int32_t value = int32_t(label);
  ObjectRef number = host::ObNumberCreate(framework::DefaultAllocator(), kNumberLong, &value);
  if (!number) return false;
  if (!framework::AppendLent(names, name)) {
    host::ObRelease(number);
    return false;
  }
  framework::Append(values, number);  // handed over to the array
  return true;
}

// Appends the label with its name when the service names it; false only when no memory is left.
bool OfferLabel(ObjectRef values, ObjectRef names, uint32_t label) {
  ObjectRef name = LabelName(label);
  if (!name) return true;  // a label without a name is left out
  bool appended = AppendOption(values, names, label, name);
  host::ObRelease(name);
  return appended;
}

bool Listed(ObjectRef values, ObjectRef label) {
  for (int32_t i = 0, n = host::ObArrayCount(values); i < n; ++i)
    if (host::ObNumberCompare(label, static_cast<ObjectRef>(host::ObArrayAt(values, i)), nullptr) == 0)
      return true;
  return false;
}

// Appends each label of `assigned` that `values` lacks, after one separator; a label without a
// name as the no-known-role label. A list that holds nothing yet gets nothing.
Status OfferAssignedLabels(ObjectRef values, ObjectRef names, ObjectRef assigned) {
  bool separated = false;
  for (int32_t i = 0, n = host::ObArrayCount(assigned); i < n; ++i) {
    auto element = static_cast<ObjectRef>(host::ObArrayAt(assigned, i));
    if (host::ObArrayCount(values) == 0 || Listed(values, element)) continue;
    int32_t value = 0;
    host::ObNumberGetValue(element, kNumberLong, &value);
    uint32_t label = uint32_t(value);
    ObjectRef name = LabelName(label);
    if (!name) {
      label = kUnknownRoleLabel;
      name = LabelName(label);
      if (!name) continue;
    }
    bool appended = true;
    if (!separated) {
      appended = AppendOption(values, names, kMenuSeparator, host::ObStringConstant("-"));
      separated = appended;
    }
    appended = appended && AppendOption(values, names, label, name);
    host::ObRelease(name);
    if (!appended) return kMemFullErr;
  }
  return kNoErr;
}

}  // namespace

uint32_t DeviceChannelCount(Movie movie) {
  uint8_t stream[kStreamDescriptionSize];
  if (host::HostGetMovieProperty(movie, kAudio, FourCC4("dasd"), sizeof stream, stream, nullptr) != kNoErr)
    return 0;
  uint32_t channels;
  std::memcpy(&channels, stream + kStreamChannelsOffset, sizeof channels);
  return channels;
}

uint32_t MovieSoundChannelCount(Movie movie) {
  uint32_t total = 0;
  for (int32_t i = 1, n = host::HostMovieTrackCount(movie); i <= n; ++i) {
    Track track = host::HostMovieTrackAt(movie, i);
    if (!host::HostTrackEnabled(track)) continue;
    FourCC type = 0;
    host::HostMediaHandlerType(host::HostTrackMedia(track), &type, nullptr, nullptr);
    if (type != kSound) continue;
    Token movieToken = -1, trackToken = -1;
    host::HostTokenForMovie(&movieToken, movie);
    host::HostGetChildToken(&trackToken, movieToken, FourCC4("trak"), 0, FourCC4("indx"), i);
    uint32_t channels = 0;
    if (host::HostGetTypedProperty(trackToken, kAudio, FourCC4("ccnt"), FourCC4("ui32"), &channels,
                                   sizeof channels, 0, 0, 0) == kNoErr)
      total = channels > UINT32_MAX - total ? UINT32_MAX : total + channels;  // saturates
  }
  return total;
}

Status BuildChannelOptions(TrackAudioPanelInstance* panel, void* slot) {
  framework::PutObject(slot, nullptr);
  if (!panel->options) return kParamErr;
  ObjectRef values = nullptr, names = nullptr;
  Track track = nullptr;
  Status result = StartListing(panel, panel->options, kMenuValuesKey, kMenuLabelsKey, &values, &names, &track);
  if (result == kNoErr) {
    Movie movie = host::HostTrackMovie(track);
    // The device is asked first, then the tracks are walked: two statements, so that the order
    // of the host calls does not depend on the compiler's order of evaluating arguments.
    const uint32_t device = DeviceChannelCount(movie);
    const uint32_t sound = MovieSoundChannelCount(movie);
    uint32_t discrete = std::min(std::max(device, sound), kMostChannels);
    uint8_t offerEight = 0;
    host::HostReadPreference("OfferEightChannelLayouts", &offerEight, sizeof offerEight, 0, 0xAA8A);
    const uint32_t* named = offerEight ? kEightChannelLabels : kSixChannelLabels;
    size_t namedCount = offerEight ? std::size(kEightChannelLabels) : std::size(kSixChannelLabels);
    bool memory = true;
    for (size_t i = 0; i < namedCount && memory; ++i) memory = OfferLabel(values, names, named[i]);
    for (uint32_t k = 0; k < discrete && memory; ++k) memory = OfferLabel(values, names, kFirstDiscreteLabel + k);
    if (memory) memory = OfferLabel(values, names, kNoRoleLabel);
    if (!memory) result = kMemFullErr;
  }
  if (result == kNoErr) {
    // The assignment now; when it cannot be read the fixed labels stand alone.
    void* channels = nullptr;
    if (ReadChannelAssignments(panel, &channels) == kNoErr) {
      if (ObjectRef assigned = framework::PanelArray(panel->channels, "asgn"))
        result = OfferAssignedLabels(values, names, assigned);
    }
  }
  framework::PutObject(slot, panel->options);
  return result;
}

}  // namespace panels::taud
