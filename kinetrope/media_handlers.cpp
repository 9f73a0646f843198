// Media handlers and the streaming handler's scripted measures (kinetrope/media_handlers.h).
#include "kinetrope/media_handlers.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "kinetrope/components.h"
#include "kinetrope/control_export.h"
#include "kinetrope/item_containers.h"
#include "kinetrope/ledger.h"
#include "kinetrope/registry.h"
#include "kinetrope/statuses.h"

namespace kt {
namespace {

using abi::FourCC;
using abi::FourCC4;

// Answers a streaming track's information codes from its script, one entry per second of a clock
// that can run or be set. Opening a handler points its storage at the track's media; later
// component calls reach the dispatcher, which sends information requests to the script lookup.
// Clock and hold share one block under its own mutex, separate from the movies lock. The host
// functions at the end set the clock, hold other threads' calls and count those waiting.
constexpr FourCC kHandlerType = FourCC4("mhlr");

// The stream clock and the hold.
struct StreamControls {
  std::mutex mutex;
  std::condition_variable released;
  int32_t drivenSecond = -1;  // -1: real time
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool hold = false;
  std::thread::id holder;
  int32_t held = 0;  // calls waiting now
};

StreamControls& C() {
  // Made on first use, which is also where real time starts counting. Leaving it allocated keeps
  // the mutex and condition variable valid for threads still waiting at exit.
  static StreamControls* controls = new StreamControls;  // never destroyed
  return *controls;
}

int64_t StreamSecondNow() {
  std::lock_guard lock(C().mutex);
  // Zero is a valid driven second, so only a negative value selects real time.
  if (C().drivenSecond >= 0) return C().drivenSecond;
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - C().start)
      .count();
}

// While a hold is on, a call from any thread but the holder's waits here until it is off.
void WaitWhileHeld() {
  std::unique_lock lock(C().mutex);
  // The holder passes straight through; otherwise the thread that is to end the hold could block
  // itself.
  if (!C().hold || C().holder == std::this_thread::get_id()) return;
  ++C().held;
  // Waiting gives up the mutex, so the host can still set the clock, read the count or end the
  // hold.
  C().released.wait(lock, [] { return !C().hold; });
  --C().held;
}

// The storage of a handler instance: the media it serves.
struct HandlerState {
  abi::Media media = nullptr;
};

// The statistics of one second for a 'qudr' request.
void FillStatistics(const StreamSecond& second, abi::ItemContainer container) {
  if (!second.streams) return;
  int32_t id = 0;
  for (const StreamSecond::Stream& s : *second.streams) {
    // The id advances before the missing checks, so numbering has no gaps: with three streams and
    // the second missing 'qudr', items 1, 2 and 3 exist and 2 has no child.
    abi::ItemId stream = AddContainerItem(container, 0, FourCC4("strm"), ++id, nullptr, 0);
    if (!stream || s.missing == FourCC4("qudr")) continue;
    abi::ItemId statistics = AddContainerItem(container, stream, FourCC4("qudr"), 1, nullptr, 0);
    if (!statistics || s.missing == FourCC4("data")) continue;
    AddContainerItem(container, statistics, FourCC4("data"), 1, &s.bufferedMilliseconds,
                     sizeof s.bufferedMilliseconds);
  }
}

abi::Status StreamGetInfo(HandlerState* state, FourCC code, void* value) {
  // Waits before taking the movies lock here, so that a held call does not add a lock the holder
  // may need. The second is read afterwards, so the answer belongs to the time of release.
  WaitWhileHeld();
  int64_t now = StreamSecondNow();
  auto lock = LockMovies();
  Media* media = MediaFromHandle(state->media);
  if (!media) return kNoSuchObject;
  if (!value) return abi::kParamErr;
  const std::vector<StreamSecond>& script = media->track->info.streaming;
  // Also keeps the modulo below from dividing by zero.
  if (script.empty()) return 0;
  // With three entries, second 7 answers entry 1.
  const StreamSecond& second = script[size_t(now % int64_t(script.size()))];
  switch (code) {
    case FourCC4("dtrt"):
      if (second.dataRate) std::memcpy(value, &*second.dataRate, 4);
      return 0;
    case FourCC4("lspc"):
      if (second.loss) std::memcpy(value, &*second.loss, 4);
      return 0;
    case FourCC4("stat"): {
      abi::StreamStatisticsRequest request;
      std::memcpy(&request, value, sizeof request);
      if (request.kind != FourCC4("qudr")) return abi::kParamErr;
      FillStatistics(second, reinterpret_cast<abi::ItemContainer>(request.container));
      return 0;
    }
    default:
      return abi::kParamErr;
  }
}

abi::Status StreamHandlerDispatch(abi::ParameterBlock* block, void* storage) {
  auto* state = static_cast<HandlerState*>(storage);
  const uintptr_t* p = block->params;
  switch (block->selector) {
    case abi::kSelectorOpen:
      SetInstanceStorage(reinterpret_cast<abi::ComponentInstance>(p[0]), new HandlerState);
      return 0;
    case abi::kSelectorClose:
      delete state;
      SetInstanceStorage(reinterpret_cast<abi::ComponentInstance>(p[0]), nullptr);
      return 0;
    case abi::kSelectorCanDo: {
      int16_t selector = int16_t(p[0]);
      return selector == abi::kSelectorOpen || selector == abi::kSelectorClose ||
             selector == abi::kSelectorCanDo || selector == abi::kSelectorVersion ||
             selector == abi::kSelectorStreamGetInfo;
    }
    case abi::kSelectorVersion:
      return 0x00070002;
    case abi::kSelectorStreamGetInfo:
      // Storage is null again after a close, so a late call is refused here.
      if (!state) return kBadComponentInstance;
      return StreamGetInfo(state, FourCC(p[0]), reinterpret_cast<void*>(p[1]));
    default:
      return kBadComponentSelector;
  }
}

// The subtype is what a track's type is matched against when its handler is opened.
const bool kStreamHandlerRegistered =
    RegisterComponent(kHandlerType, FourCC4("strm"), &StreamHandlerDispatch, "Kinetrope.kts");

// HostMediaHandler: the media's handler, or null for media that has none (or is not alive).
abi::ComponentInstance OpMediaHandler(abi::Media media) {
  auto lock = LockMovies();
  Media* m = MediaFromHandle(media);
  return m ? m->handler : nullptr;
}

}  // namespace

// Does nothing without media or when a handler exists. If none opens, the field stays null and the
// host operation answers null.
void OpenMediaHandler(Track& track) {
  if (!track.info.hasMedia || track.media.handler) return;
  abi::ComponentInstance handler = nullptr;
  if (OpenComponent(kHandlerType, track.info.type, &handler) != 0 || !handler) return;
  static_cast<HandlerState*>(InstanceStorage(handler))->media = Handle(&track.media);
  track.media.handler = handler;
}

void CloseMediaHandler(Track& track) {
  if (!track.media.handler) return;
  CloseComponent(track.media.handler);
  // Makes a repeated close harmless and lets a handler be opened again.
  track.media.handler = nullptr;
}

void ResetStreamControls() {
  std::lock_guard lock(C().mutex);
  C().drivenSecond = -1;
  C().hold = false;
  // Waiters test the hold only when woken. The real-time origin is kept, so seconds do not restart
  // here.
  C().released.notify_all();
}

}  // namespace kt

KT_HANDLER(HostMediaHandler, &kt::OpMediaHandler);

// ---- control interface ---------------------------------------------------------------------

void Kinetrope_SetStreamClock(int32_t second) {
  std::lock_guard lock(kt::C().mutex);
  kt::C().drivenSecond = second < 0 ? -1 : second;
  // Going back to real time restarts the count at second 0.
  if (second < 0) kt::C().start = std::chrono::steady_clock::now();
}

void Kinetrope_HoldStreamHandlers(int32_t hold) {
  std::lock_guard lock(kt::C().mutex);
  kt::C().hold = hold != 0;
  kt::C().holder = std::this_thread::get_id();
  if (!kt::C().hold) kt::C().released.notify_all();
}

int32_t Kinetrope_StreamHandlerCallsHeld() {
  std::lock_guard lock(kt::C().mutex);
  // Each waiter lowers the count as it wakes, so it can stay above zero briefly after a release.
  return kt::C().held;
}

// Answers the script's length, 0 for a track without one; a movie's token is refused like a dead
// one.
int32_t Kinetrope_StreamSeconds(abi::Token track) {
  auto lock = kt::LockMovies();
  kt::TokenTarget target;
  if (!kt::ResolveToken(track, &target) || !target.track) return kt::kNoSuchObject;
  return int32_t(target.track->info.streaming.size());
}
