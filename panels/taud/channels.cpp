// The track audio panel's channels: the target track's sound description, its channel layout
// (stored, expanded from a tag or bitmap, or the default), and the get and set of cust/chnl.
#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/allocator/allocator.h"
#include "framework/dictionary_panel.h"
#include "framework/stale_list.h"
#include "host/operations.h"
#include "panels/taud/instance.h"

namespace panels::taud {
namespace {

constexpr FourCC kLayoutId = FourCC4("tlay");
constexpr uint32_t kHeadSize = sizeof(ChannelLayoutHead);
constexpr uint32_t kDescriptionSize = sizeof(ChannelDescription);
constexpr uint32_t kMonoTag = 0x00640001;
constexpr uint32_t kStereoTag = 0x00650002;

// The size of a layout of `count` descriptions, 12 + 20 n; false when that does not fit the 32-bit
// sizes the framework's calls take.
bool LayoutSize(uint64_t count, uint32_t* size) {
  uint64_t bytes = kHeadSize + kDescriptionSize * count;
  if (bytes > UINT32_MAX) return false;
  *size = uint32_t(bytes);
  return true;
}

// A channel layout in the library's own memory, with the number of bytes that hold it. Its
// descriptions are read only within those bytes. Owned; freed when it goes.
class Layout {
 public:
  Layout() = default;
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;
  ~Layout() { framework::FreeMemory(bytes_); }

  // Zeroed memory of `size` bytes in place of what it held; false, holding nothing, when there is
  // none or `size` is less than a head.
  bool Allocate(uint32_t size) {
    framework::FreeMemory(bytes_);
    size_ = 0;
    bytes_ = size < kHeadSize ? nullptr : static_cast<uint8_t*>(framework::AllocateZeroed(size));
    if (bytes_) size_ = size;
    return bytes_ != nullptr;
  }
  // A layout of `count` descriptions, each labelled `label`; false as Allocate, or when its size
  // does not fit.
  bool MakeDefault(uint32_t tag, uint32_t count, uint32_t label) {
    uint32_t size = 0;
    if (!LayoutSize(count, &size) || !Allocate(size)) return false;
    SetHead({tag, 0, count});
    for (uint32_t i = 0; i < count; ++i) SetLabel(i, label);
    return true;
  }
  void Swap(Layout& other) {
    std::swap(bytes_, other.bytes_);
    std::swap(size_, other.size_);
  }
  // Keeps only the first `size` bytes (no more than it holds).
  void Truncate(uint32_t size) { size_ = std::min(size_, size); }

  bool empty() const { return bytes_ == nullptr; }
  uint8_t* data() { return bytes_; }
  uint32_t size() const { return size_; }

  ChannelLayoutHead Head() const {
    ChannelLayoutHead head{};
    std::memcpy(&head, bytes_, sizeof head);
    return head;
  }
  void SetHead(const ChannelLayoutHead& head) { std::memcpy(bytes_, &head, sizeof head); }
  // The descriptions the layout has: its count, cut to what its bytes hold.
  uint32_t DescriptionCount() const {
    return std::min(Head().descriptionCount, (size_ - kHeadSize) / kDescriptionSize);
  }
  uint32_t Label(uint32_t i) const {
    uint32_t label;
    std::memcpy(&label, bytes_ + kHeadSize + size_t(kDescriptionSize) * i, sizeof label);
    return label;
  }
  void SetLabel(uint32_t i, uint32_t label) {
    std::memcpy(bytes_ + kHeadSize + size_t(kDescriptionSize) * i, &label, sizeof label);
  }

 private:
  uint8_t* bytes_ = nullptr;
  uint32_t size_ = 0;  // at least kHeadSize while bytes_ is set
};

// The sound sample description of the track's media (a memory block, +1: the caller disposes it),
// or null when the track is no sound track or its sound cannot be described.
Handle SoundSampleDescription(Track track) {
  Handle block = host::HostNewHandleClear(4);
  if (!block) return nullptr;  // no memory: counted as no sound
  Media media = host::HostTrackMedia(track);
  bool sound = host::HostLastMovieError() == 0;
  if (sound) {
    FourCC type = 0;
    host::HostMediaHandlerType(media, &type, nullptr, nullptr);
    sound = type == kSound;
  }
  if (sound) {
    host::HostMediaHandler(media);  // only whether the media has its handler
    sound = host::HostLastMovieError() == 0;
  }
  if (sound) {
    host::HostMediaSampleDescription(media, 1, block);
    sound = host::HostLastMovieError() == 0;
  }
  if (!sound) {
    host::HostDisposeHandle(block);
    return nullptr;
  }
  return block;
}

// Makes `layout` list its channels one description each. A layout whose descriptions number
// `count`, or that is given by its descriptions, stays as it is; one given by a tag or a bitmap is
// replaced by the audio-format service's expansion, and stays as it is when the service knows no
// expansion of it. No layout, or an expansion that cannot be had after all, gives `count` mono
// channels. -108 when that default cannot be made; 0 otherwise.
Status ExpandChannelLayout(Layout* layout, uint32_t count) {
  if (!layout) return kParamErr;
  if (!layout->empty()) {
    ChannelLayoutHead head = layout->Head();
    if (layout->DescriptionCount() == count || head.tag == kLayoutTagDescriptions) return kNoErr;
    bool byBitmap = head.tag == kLayoutTagBitmap;
    FourCC property = byBitmap ? FourCC4("cmpb") : FourCC4("cmpl");
    uint32_t specifier = byBitmap ? head.bitmap : head.tag;
    uint32_t size = 0;
    if (host::HostAudioFormatPropertyInfo(property, sizeof specifier, &specifier, &size) != kNoErr ||
        size == 0)
      return kNoErr;
    Layout expanded;
    uint32_t used = size;
    if (expanded.Allocate(size) &&
        host::HostAudioFormatProperty(property, sizeof specifier, &specifier, &used,
                                      expanded.data()) == kNoErr &&
        used >= kHeadSize) {
      expanded.Truncate(used);
      layout->Swap(expanded);
      return kNoErr;
    }
  }
  Layout fallback;
  if (!fallback.MakeDefault(kLayoutTagDescriptions, count, kMonoLabel)) return kMemFullErr;
  layout->Swap(fallback);
  return kNoErr;
}

// The layout stored with the track, or for a mono or stereo track without one the mono or stereo
// tag; a stored layout shorter than its head counts as none. False when the stored layout cannot
// be read or no memory holds it; `layout` stays empty for any other channel count.
bool TrackLayout(Track track, uint32_t channels, Layout* layout) {
  uint32_t size = 0;
  if (host::HostGetTrackPropertyInfo(track, kAudio, kLayoutId, nullptr, &size, nullptr) == kNoErr &&
      size >= kHeadSize) {  // anything shorter is no layout
    return layout->Allocate(size) &&
           host::HostGetTrackProperty(track, kAudio, kLayoutId, size, layout->data(), nullptr) == kNoErr;
  }
  if (channels == 1 || channels == 2) return layout->MakeDefault(channels == 1 ? kMonoTag : kStereoTag, 0, 0);
  return true;
}

// Appends channel `number` ("%d") and its label to the two arrays; false, appending nothing, when
// either object cannot be made.
bool AppendChannel(ObjectRef numbers, ObjectRef labels, uint32_t number, uint32_t label) {
  ObjectRef text = host::ObStringCreateWithFormat(framework::DefaultAllocator(), nullptr,
                                                  host::ObStringConstant("%d"), int(number));
  int32_t value = int32_t(label);
  ObjectRef labelNumber = host::ObNumberCreate(framework::DefaultAllocator(), kNumberLong, &value);
  if (text && labelNumber) {
    framework::Append(numbers, text);  // both handed over to the arrays
    framework::Append(labels, labelNumber);
    return true;
  }
  if (text) host::ObRelease(text);
  if (labelNumber) host::ObRelease(labelNumber);
  return false;
}

}  // namespace

Status ReadTargetTrack(const TrackAudioPanelInstance* panel, Track* trackOut) {
  FourCC kind = 0;
  if (Status status = host::HostGetTypedProperty(panel->targetToken, FourCC4("objt"), FourCC4("clas"),
                                                 FourCC4("code"), &kind, sizeof kind, 0, 0, 0))
    return status;
  if (kind != FourCC4("trak")) return kParamErr;
  Track track = nullptr;
  if (Status status = host::HostGetTypedProperty(panel->targetToken, FourCC4("objt"), FourCC4("self"),
                                                 FourCC4("opaq"), &track, sizeof track, 0, 0, 0))
    return status;
  *trackOut = track;
  return kNoErr;
}

Status StartListing(const TrackAudioPanelInstance* panel, ObjectRef dictionary, const char* firstKey,
                    const char* secondKey, ObjectRef* first, ObjectRef* second, Track* trackOut) {
  if (!framework::EmptyPanelArrays(dictionary, firstKey, secondKey, first, second)) return kParamErr;
  return ReadTargetTrack(panel, trackOut);
}

Status ReadChannelAssignments(TrackAudioPanelInstance* panel, void* slot) {
  framework::PutObject(slot, nullptr);
  if (!panel->channels) return kParamErr;
  ObjectRef numbers = nullptr, labels = nullptr;
  Track track = nullptr;
  Status result = StartListing(panel, panel->channels, "chnl", "asgn", &numbers, &labels, &track);
  Handle description = nullptr;
  Layout layout;
  if (result == kNoErr) {
    description = SoundSampleDescription(track);
    uint8_t stream[kStreamDescriptionSize];
    // A track whose sound cannot be described, or whose stored layout cannot be read, lists
    // nothing and answers 0.
    if (description &&
        host::HostGetSoundDescriptionProperty(description, FourCC4("sdes"), FourCC4("asbd"),
                                              sizeof stream, stream, nullptr) == kNoErr) {
      uint32_t channels;
      std::memcpy(&channels, stream + kStreamChannelsOffset, sizeof channels);
      // A count the file claims is not trusted: no more channels are listed (nor a default
      // layout made for them) than there are discrete roles.
      channels = std::min(channels, kMostChannels);
      if (TrackLayout(track, channels, &layout)) {
        // A default layout that cannot be made is no memory, answered as such.
        result = ExpandChannelLayout(&layout, channels);
        uint32_t listed = result == kNoErr ? std::min(channels, layout.DescriptionCount()) : 0;
        for (uint32_t i = 0; i < listed && result == kNoErr; ++i)
          if (!AppendChannel(numbers, labels, i + 1, layout.Label(i))) result = kMemFullErr;
      }
    }
  }
  framework::PutObject(slot, panel->channels);
  if (description) host::HostDisposeHandle(description);
  return result;
}

Status ApplyChannelAssignments(ObjectRef dictionary, TrackAudioPanelInstance* panel) {
  if (!dictionary) return kParamErr;
  ObjectRef numbers = framework::PanelArray(dictionary, "chnl");
  ObjectRef labels = framework::PanelArray(dictionary, "asgn");
  if (!numbers || !labels) return kParamErr;
  int32_t count = std::max(host::ObArrayCount(numbers), 0);
  if (host::ObArrayCount(labels) < count) return kParamErr;
  Track track = nullptr;
  if (Status status = ReadTargetTrack(panel, &track)) return status;

  // The channel numbers themselves are not read: channel i is element i of both arrays.
  Layout layout;
  uint32_t size = 0;
  if (!LayoutSize(uint32_t(count), &size) || !layout.Allocate(size)) return kMemFullErr;
  layout.SetHead({kLayoutTagDescriptions, 0, uint32_t(count)});
  for (int32_t i = 0; i < count; ++i) {
    auto element = static_cast<ObjectRef>(host::ObArrayAt(labels, i));
    int32_t label = 0;
    if (element && host::ObNumberGetValue(element, kNumberLong, &label)) layout.SetLabel(uint32_t(i), uint32_t(label));
  }
  // A layout that a predefined one matches is stored under its tag; a failing lookup keeps tag 0.
  if (count > 1 || (count == 1 && layout.Label(0) == kMonoLabel)) {
    uint32_t tag = 0, used = sizeof tag;
    if (host::HostAudioFormatProperty(FourCC4("cmpt"), size, layout.data(), &used, &tag) == kNoErr) {
      ChannelLayoutHead head = layout.Head();
      head.tag = tag;
      layout.SetHead(head);
    }
  }
  return host::HostSetTrackProperty(track, kAudio, kLayoutId, size, layout.data());
}

}  // namespace panels::taud
