// Media handlers, their transfer modes and the streaming handler's scripted measures
// (kinetrope/components/media_handlers.h).
#include "kinetrope/components/media_handlers.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "kinetrope/components/component_service.h"
#include "kinetrope/movie/item_containers.h"
#include "kinetrope/core/ledger.h"
#include "kinetrope/movie/movie.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/core/statuses.h"

namespace kt {
namespace {

using plugin_abi::FourCC;
using plugin_abi::FourCC4;
using plugin_abi::Status;

// Answers the parameter-block calls made to a media's handler: transfer mode for each media, and
// scripted stream measures for streaming media. OpMediaHandler makes the handler on first request
// with the Media as its storage, and Dispatch looks that media up again on each call under the
// movie lock. A stream info call first passes the hold and reads the stream clock, both kept in
// the shared controls, then answers from the track's script. The controls' mutex is released
// before the movie lock is taken.
constexpr plugin_abi::FourCC kMediaHandlerType = FourCC4("mhlr");
constexpr plugin_abi::FourCC kStreamMedia = FourCC4("strm");

// ---- the stream clock and the hold ---------------------------------------------------------

struct StreamControls {
  std::mutex mutex;
  std::condition_variable released;
  int32_t drivenSecond = -1;  // -1: real time
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool hold = false;
  // Set by each HoldStreamHandlers call, but read only while a hold is on.
  std::thread::id holder;
  int32_t held = 0;  // calls waiting now
};

StreamControls& C() {
  static StreamControls* controls = new StreamControls;  // never destroyed
  return *controls;
}

int64_t StreamSecondNow() {
  std::lock_guard lock(C().mutex);
  // Second 0 counts as driven; only a negative value falls back to real time, where part seconds
  // are cut off, so 2.9 s after the start gives 2.
  if (C().drivenSecond >= 0) return C().drivenSecond;
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - C().start)
      .count();
}

// While a hold is on, a call from any thread but the holder's waits here until it is off. It
// waits before the movie store's lock is taken, so the holder's own calls go on meanwhile.
void WaitWhileHeld() {
  std::unique_lock lock(C().mutex);
  if (!C().hold || C().holder == std::this_thread::get_id()) return;
  ++C().held;
  // The wait gives up the mutex while asleep, so HoldStreamHandlers can get in to end the hold.
  // The condition is tested again on waking: if a new hold began in between, the call goes on
  // waiting.
  C().released.wait(lock, [] { return !C().hold; });
  --C().held;
}

// ---- the streaming measures ------------------------------------------------------------------

// The statistics of one second for a 'qudr' request.
void FillStatistics(const StreamSecond& second, plugin_abi::ItemContainer container) {
  if (!second.streams) return;
  int32_t id = 0;
  for (const StreamSecond::Stream& s : *second.streams) {
    plugin_abi::ItemId stream = AddContainerItem(container, 0, FourCC4("strm"), ++id, nullptr, 0);
    if (!stream || s.missing == FourCC4("qudr")) continue;
    plugin_abi::ItemId statistics = AddContainerItem(container, stream, FourCC4("qudr"), 1, nullptr, 0);
    if (!statistics || s.missing == FourCC4("data")) continue;
    AddContainerItem(container, statistics, FourCC4("data"), 1, &s.bufferedMilliseconds,
                     sizeof s.bufferedMilliseconds);
  }
}

// With the movie store locked.
Status StreamGetInfo(const Media& media, int64_t now, FourCC code, void* value) {
  if (!value) return plugin_abi::kParamErr;
  const std::vector<StreamSecond>& script = media.track->info.streaming;
  // Without a script the call succeeds and leaves the caller's value as it was, even for an
  // unknown code.
  if (script.empty()) return 0;
  // The script repeats from its start when it runs out: with 3 entries, second 7 uses entry 7 % 3
  // = 1.
  const StreamSecond& second = script[size_t(now % int64_t(script.size()))];
  switch (code) {
    case FourCC4("dtrt"):
      // A second with no data rate still answers 0 but writes nothing, so the caller keeps its
      // earlier value.
      if (second.dataRate) std::memcpy(value, &*second.dataRate, 4);
      return 0;
    case FourCC4("lspc"):
      if (second.loss) std::memcpy(value, &*second.loss, 4);
      return 0;
    case FourCC4("stat"): {
      plugin_abi::StreamStatisticsRequest request;
      // Here the value is an input: the request names the container to fill, and the results go
      // there rather than back into the request.
      std::memcpy(&request, value, sizeof request);
      if (request.kind != FourCC4("qudr")) return plugin_abi::kParamErr;
      FillStatistics(second, reinterpret_cast<plugin_abi::ItemContainer>(request.container));
      return 0;
    }
    default:
      return plugin_abi::kParamErr;
  }
}

// ---- the handler -----------------------------------------------------------------------------

Status Dispatch(plugin_abi::ParameterBlock* block, void* storage) {
  // A streaming sampler calls from its own thread; a hold keeps it here, outside the store's lock.
  const bool streamInfo = block->selector == plugin_abi::kSelectorStreamGetInfo;
  if (streamInfo) WaitWhileHeld();
  // Read after the hold, so a call that was held reports the second at which it was let go, not
  // the one at which it arrived.
  const int64_t now = streamInfo ? StreamSecondNow() : 0;
  auto lock = LockMovies();
  // The storage is used as a handle and looked up before it is read, so a call for a media that no
  // longer exists gets kBadComponentInstance.
  Media* media = MediaFromHandle(Handle(static_cast<Media*>(storage)));
  if (!media) return kBadComponentInstance;
  const uintptr_t* p = block->params;
  if (Status failure = CheckFailure(MediaHandlerCallSelector(block->selector))) return failure;
  const bool streaming = media->track->info.type == kStreamMedia;
  TransferMode& transfer = media->track->info.transfer;
  switch (block->selector) {
    case plugin_abi::kSelectorCanDo: {
      int16_t selector = int16_t(p[0]);
      bool graphics = selector == plugin_abi::kSelectorMediaSetTransferMode ||
                      selector == plugin_abi::kSelectorMediaGetTransferMode;
      // Stream info is claimed only for streaming media, matching the refusal in its case below.
      return selector == plugin_abi::kSelectorCanDo || selector == plugin_abi::kSelectorVersion || graphics ||
             (streaming && selector == plugin_abi::kSelectorStreamGetInfo);
    }
    case plugin_abi::kSelectorVersion:
      return 0x00020000;
    case plugin_abi::kSelectorMediaSetTransferMode: {
      const auto* color = reinterpret_cast<const plugin_abi::RGBColor16*>(p[1]);
      // Checked before the mode is stored, so a refused call changes nothing.
      if (!color) return plugin_abi::kParamErr;
      transfer.mode = uint32_t(p[0]);
      transfer.red = color->red;
      transfer.green = color->green;
      transfer.blue = color->blue;
      return 0;
    }
    case plugin_abi::kSelectorMediaGetTransferMode: {
      // Either output may be null, so a caller can ask for the mode or the colour alone.
      if (auto* mode = reinterpret_cast<int32_t*>(p[0])) *mode = int32_t(transfer.mode);
      if (auto* color = reinterpret_cast<plugin_abi::RGBColor16*>(p[1]))
        *color = {transfer.red, transfer.green, transfer.blue};
      return 0;
    }
    case plugin_abi::kSelectorStreamGetInfo:
      if (!streaming) return kSelectorNotImplemented;
      return StreamGetInfo(*media, now, FourCC(p[0]), reinterpret_cast<void*>(p[1]));
    default:
      return kSelectorNotImplemented;
  }
}

plugin_abi::ComponentInstance OpMediaHandler(plugin_abi::Media handle) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostMediaHandler)) {
    SetMovieError(plugin_abi::Status16(injected));
    return nullptr;
  }
  auto lock = LockMovies();
  Media* media = MediaFromHandle(handle);
  if (!media) {
    SetMovieError(plugin_abi::Status16(kNoSuchObject));
    return nullptr;
  }
  // Made once per media; later requests return the same instance.
  if (!media->handler) {
    try {
      media->handler = NewOwnedInstance(kMediaHandlerType, media->track->info.type, &Dispatch, media);
      // Stored beside the handler because an owned instance has to be ended with
      // DisposeOwnedInstance; HostCloseComponent refuses it.
      media->endHandler = &DisposeOwnedInstance;
    } catch (const std::bad_alloc&) {
      SetMovieError(plugin_abi::Status16(plugin_abi::kMemFullErr));
      return nullptr;
    }
  }
  SetMovieError(0);
  return media->handler;
}

// The handler's type, the media's type ('soun' for sound), and the stand-in as its manufacturer;
// the name is not modelled and stays as the caller left it.
void OpMediaHandlerType(plugin_abi::Media handle, plugin_abi::FourCC* typeOut, void*, plugin_abi::FourCC* manufacturerOut) {
  // An injected failure or an unknown media sets the movie error and leaves both outputs
  // untouched.
  if (Status injected = CheckFailure(plugin_abi::sel::HostMediaHandlerType))
    return SetMovieError(plugin_abi::Status16(injected));
  auto lock = LockMovies();
  Media* media = MediaFromHandle(handle);
  if (!media) return SetMovieError(plugin_abi::Status16(kNoSuchObject));
  if (typeOut) *typeOut = media->track->info.type;
  if (manufacturerOut) *manufacturerOut = FourCC4("ktrp");
  SetMovieError(0);
}

}  // namespace

// Goes back to real time and ends a hold, waking the calls that wait in it.
void ResetStreamControls() {
  std::lock_guard lock(C().mutex);
  C().drivenSecond = -1;
  C().hold = false;
  C().released.notify_all();
}

void SetStreamClock(int32_t second) {
  std::lock_guard lock(C().mutex);
  C().drivenSecond = second < 0 ? -1 : second;
  // A negative second also restarts real time, so the clock counts from 0 again after this call.
  if (second < 0) C().start = std::chrono::steady_clock::now();
}

void HoldStreamHandlers(bool hold) {
  std::lock_guard lock(C().mutex);
  C().hold = hold;
  // The calling thread becomes the one that the hold lets through, so it can still make stream
  // calls while other threads wait.
  C().holder = std::this_thread::get_id();
  if (!C().hold) C().released.notify_all();
}

// Lets the holder see that a call has really arrived and is waiting before it goes on.
int32_t StreamHandlerCallsHeld() {
  std::lock_guard lock(C().mutex);
  return C().held;
}

}  // namespace kt

KT_HANDLER(HostMediaHandler, &kt::OpMediaHandler);
KT_HANDLER(HostMediaHandlerType, &kt::OpMediaHandlerType);
