// The streaming statistics panel: a sampler thread per open instance asks the media handler of
// the target track, once a second, for its data rate, loss percentage and buffered duration, and
// keeps the last 128 values of each; the rows read each history's current value, average and
// maximum as 32-bit floats and a graph picture of it. A set of brfs takes a sample at once.
//
// Threads. The host's calling thread makes every component call; the sampler thread of each
// instance takes a sample, posts its reload notice and sleeps, until Close tells it to end. They
// share:
// - the histories: a value is added and a history read (gets, graphs) under `historyLock`, a
//   short lock that is never held across a host call (a graph copies its history out first);
// - `targetToken` (written by a ttkn set, read by every sample) and `mediaHandler` (found by the
//   first sample that can, on either thread): atomics;
// - the base helper and the record itself: the sampler takes `lifetimeLock` for each sample with
//   its notice and tests `running` again once it holds it; Close takes it, clears `running`,
//   copies the base helper and releases it, and only then closes the helper. So a sample never
//   uses a closed helper, Close waits for at most one sample, and from that release on the record
//   is the sampler's alone: it frees it as it ends, and Close never touches it again. The
//   framework's notice posting must therefore not wait for the calling thread (which may be
//   waiting in Close for this lock). A brfs sample runs on the calling thread, the thread Close
//   runs on, so it needs no lifetime lock.
// The sampler holds a reference to the library's own module from before it starts until it ends
// (the OS layer's StartThread), so the host may let the library go right after Close.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "framework/allocator/allocator.h"
#include "framework/entry.h"
#include "framework/property.h"
#include "host/operations.h"
#include "host/platform/os.h"
#include "panels/strm/history.h"

namespace panels::strm {
namespace {

using namespace plugin_abi;
using framework::GetCall;
using framework::kForward;
using framework::PanelInstance;
using framework::SetCall;

constexpr uint32_t kSamplePeriodMilliseconds = 1000;

// A lock whose release is one atomic store: once the holder has released it, the holder touches
// the lock no more, so the other thread may free the memory it lives in right away (the record,
// freed by the sampler as soon as it has seen Close's release). Held for the length of one sample
// at most, so a waiter spins briefly and then sleeps a millisecond at a time.
class ShortLock {
 public:
  void Lock() {
    if (held_.exchange(true, std::memory_order_acquire)) [[unlikely]] WaitAndLock();
  }
  void Unlock() { held_.store(false, std::memory_order_release); }

 private:
  // Out of line, so that an uncontended Lock is one exchange.
  [[gnu::noinline]] void WaitAndLock() {
    for (int spins = 1; held_.exchange(true, std::memory_order_acquire); ++spins)
      if (spins >= 64) host::platform::CurrentOs().Sleep(1);
  }

  std::atomic<bool> held_{false};
};

// Allocated zero-filled by Open. Owned by the instance until Close, then by the sampler thread,
// which frees it as it ends (or by Close when no sampler was started).
struct StreamPanelInstance {
  PanelInstance head;
  int32_t tokenWord;                          // the frame's copy of ttkn [calling thread]
  std::atomic<Token> targetToken;             // -1 until ttkn is set; what samples read
  std::atomic<ComponentInstance> mediaHandler;  // null until a sample finds it; then kept
  SampleHistory* dataRate;                    // owned, as is each history's values array
  SampleHistory* loss;
  SampleHistory* bufferLevel;
  host::platform::ThreadHandle samplerThread;  // closed by the sampler as it ends; null: none
  std::atomic<bool> running;                  // true from Open on; Close clears it
  ShortLock lifetimeLock;                     // a sampler's sample and notice, against Close
  ShortLock historyLock;                      // adding a value, against reading a history
};

static_assert(std::is_standard_layout_v<StreamPanelInstance> &&
              offsetof(StreamPanelInstance, head) == 0);

SampleHistory* MakeHistory(uint8_t alertBelow, float threshold, int32_t alertMode) {
  auto* history = static_cast<SampleHistory*>(framework::AllocateZeroed(sizeof(SampleHistory)));
  if (!history) return nullptr;
  history->values = static_cast<float*>(framework::AllocateZeroed(kHistoryCapacity * sizeof(float)));
  if (!history->values) {
    framework::FreeMemory(history);
    return nullptr;
  }
  history->capacity = kHistoryCapacity;
  history->alertBelow = alertBelow;
  history->threshold = threshold;
  history->alertMode = alertMode;
  return history;
}

void FreeHistory(SampleHistory* history) {
  if (!history) return;
  framework::FreeMemory(history->values);
  framework::FreeMemory(history);
}

void FreeRecord(StreamPanelInstance* panel) {
  FreeHistory(panel->dataRate);
  FreeHistory(panel->loss);
  FreeHistory(panel->bufferLevel);
  panel->~StreamPanelInstance();
  framework::FreeMemory(panel);
}

// ---- a sample ------------------------------------------------------------------------------

// The media handler of the streaming track that the token names.
Status FindMediaHandler(Token token, ComponentInstance* handlerOut) {
  FourCC kind = 0;
  if (Status status = host::HostGetTypedProperty(token, FourCC4("objt"), FourCC4("clas"),
                                                 FourCC4("code"), &kind, sizeof kind, 0, 0, 0))
    return status;
  if (kind != FourCC4("trak")) return kParamErr;
  FourCC type = 0;
  if (Status status = host::HostGetTypedProperty(token, FourCC4("objt"), FourCC4("type"),
                                                 FourCC4("code"), &type, sizeof type, 0, 0, 0))
    return status;
  if (type != FourCC4("strm")) return kParamErr;
  Track track = nullptr;
  if (Status status = host::HostGetTypedProperty(token, FourCC4("objt"), FourCC4("self"),
                                                 FourCC4("opaq"), &track, sizeof track, 0, 0, 0))
    return status;
  ComponentInstance handler = nullptr;
  if (Media media = host::HostTrackMedia(track)) handler = host::HostMediaHandler(media);
  if (!handler) return kMemFullErr;
  *handlerOut = handler;
  return kNoErr;
}

// The handler's data rate word, shifted left by 6 within 32 bits and read as signed 16.16: for
// values below 2^25, the value / 1024. A handler that leaves the word alone gives 0.
float ReadDataRate(ComponentInstance handler) {
  int32_t raw = 0;
  host::StreamHandlerGetInfo(handler, FourCC4("dtrt"), &raw);
  return float(int32_t(uint32_t(raw) << 6)) * 0x1p-16f;
}

// The handler's loss percentage as signed 16.16; -1.0 when it leaves the word alone.
float ReadLoss(ComponentInstance handler) {
  uint32_t word = 0xFFFF0000u;
  host::StreamHandlerGetInfo(handler, FourCC4("lspc"), &word);
  return float(int32_t(word)) * 0x1p-16f;
}

// The mean buffered duration in seconds over the streams of the handler's statistics that have a
// qudr/data item (milliseconds); 0.0 when there is none or no container can be made.
float ReadBufferLevel(ComponentInstance handler) {
  ItemContainer container = nullptr;
  if (host::HostNewItemContainer(&container) != 0 || !container) return 0.0f;
  StreamStatisticsRequest request{FourCC4("qudr"), container, 0, 0};
  host::StreamHandlerGetInfo(handler, FourCC4("stat"), &request);
  int16_t streams = host::HostCountChildItems(container, 0, FourCC4("strm"));
  double total = 0.0;
  int32_t found = 0;
  int32_t milliseconds = 0;  // keeps its last contents from one stream to the next
  for (int32_t i = 1; i <= streams; ++i) {
    ItemId stream = host::HostFindChildItem(container, 0, FourCC4("strm"), i, nullptr);
    if (!stream) continue;
    ItemId statistics = host::HostFindChildItem(container, stream, FourCC4("qudr"), 1, nullptr);
    if (!statistics) continue;
    ItemId data = host::HostFindChildItem(container, statistics, FourCC4("data"), 1, nullptr);
    if (!data) continue;
    host::HostCopyItemData(container, data, 1, sizeof milliseconds, &milliseconds, nullptr);
    total += milliseconds * 0.001;
    ++found;
  }
  host::HostDisposeItemContainer(container);
  return found > 0 ? float(total / found) : 0.0f;
}

// One sample: the handler (found once), then the three measures, added together. A sample that
// cannot find the handler adds nothing and answers why. [any thread]
Status TakeSample(StreamPanelInstance* panel) {
  ComponentInstance handler = panel->mediaHandler.load(std::memory_order_acquire);
  if (!handler) {
    if (Status status = FindMediaHandler(panel->targetToken.load(std::memory_order_acquire), &handler))
      return status;
    // A sample on the other thread may have found it too: the same handler of the same media,
    // unless a new target came in between; the first one found stays.
    ComponentInstance none = nullptr;
    if (!panel->mediaHandler.compare_exchange_strong(none, handler, std::memory_order_acq_rel))
      handler = none;
  }
  float rate = ReadDataRate(handler);
  float loss = ReadLoss(handler);
  float buffered = ReadBufferLevel(handler);
  panel->historyLock.Lock();
  AddValue(*panel->dataRate, rate);
  AddValue(*panel->loss, loss);
  AddValue(*panel->bufferLevel, buffered);
  panel->historyLock.Unlock();
  return kNoErr;
}

Status PostReload(ComponentInstance baseHelper) {
  return host::BaseNotify(baseHelper, FourCC4("ptel"), FourCC4("rld*"), 0);
}

// The sampler thread: a sample and its notice each period until Close; then it frees the record.
void RunSampler(void* argument) {
  auto* panel = static_cast<StreamPanelInstance*>(argument);
  for (;;) {
    panel->lifetimeLock.Lock();
    if (!panel->running.load(std::memory_order_acquire)) {
      panel->lifetimeLock.Unlock();
      break;
    }
    if (TakeSample(panel) == kNoErr) PostReload(panel->head.baseHelper);
    panel->lifetimeLock.Unlock();
    host::platform::CurrentOs().Sleep(kSamplePeriodMilliseconds);
  }
  host::platform::CurrentOs().CloseThreadHandle(panel->samplerThread);
  FreeRecord(panel);
}

// ---- row handlers --------------------------------------------------------------------------

template <SampleHistory* StreamPanelInstance::*History, class Read>
Status ReadHistory(StreamPanelInstance* panel, const GetCall& call, Read read) {
  panel->historyLock.Lock();
  float value = read(*(panel->*History));
  panel->historyLock.Unlock();
  std::memcpy(call.buffer, &value, sizeof value);
  return kNoErr;
}

template <SampleHistory* StreamPanelInstance::*History>
Status GetCurrent(StreamPanelInstance* panel, const GetCall& call) {
  return ReadHistory<History>(panel, call, [](const SampleHistory& h) { return CurrentValue(h); });
}
template <SampleHistory* StreamPanelInstance::*History>
Status GetAverage(StreamPanelInstance* panel, const GetCall& call) {
  return ReadHistory<History>(panel, call, [](const SampleHistory& h) { return h.average; });
}
template <SampleHistory* StreamPanelInstance::*History>
Status GetMaximum(StreamPanelInstance* panel, const GetCall& call) {
  return ReadHistory<History>(panel, call, [](const SampleHistory& h) { return h.maximum; });
}

// The graph of a history: a new picture, framed 130 x 65, with a bar per value. +1: the caller
// owns the picture. A picture that cannot be made answers -108 with a null picture.
Status DrawGraph(const HistoryCopy& history, void* buffer) {
  Handle picture = nullptr;
  std::memcpy(buffer, &picture, sizeof picture);
  Rect16 frame;
  host::HostMakeRect(&frame, 0, 0, kGraphWidth, kGraphHeight);
  picture = host::HostOpenPicture(&frame);
  std::memcpy(buffer, &picture, sizeof picture);
  if (!picture) return kMemFullErr;
  host::HostSetForeColor(kColorBlack);
  host::HostSetBackColor(kColorWhite);
  host::HostClipToRect(&frame);
  host::HostOutlineRect(&frame);
  for (uint32_t i = 0; i < history.count; ++i) {
    GraphBar bar = BarOf(history, i);
    host::HostSetForeColor(bar.colour);
    host::HostMovePen(bar.x, kGraphBaseRow);
    host::HostDrawLine(bar.x, bar.top);
  }
  host::HostClosePicture();
  return kNoErr;
}

template <SampleHistory* StreamPanelInstance::*History>
Status GetGraph(StreamPanelInstance* panel, const GetCall& call) {
  HistoryCopy copy;
  panel->historyLock.Lock();
  CopyHistory(*(panel->*History), &copy);
  panel->historyLock.Unlock();
  return DrawGraph(copy, call.buffer);
}

// brfs: a sample now, on the calling thread, and its notice. The value is not read.
Status Refresh(StreamPanelInstance* panel, const SetCall&) {
  if (Status status = TakeSample(panel)) return status;
  return PostReload(panel->head.baseHelper);
}

// The frame keeps the token in its word on the calling thread; samples read the atomic copy.
void PublishTargetToken(PanelInstance* record, const SetCall&) {
  auto* panel = reinterpret_cast<StreamPanelInstance*>(record);
  panel->targetToken.store(panel->tokenWord, std::memory_order_release);
}

constexpr framework::PropertyRow kRows[] = {
#include "panels/strm/properties.def"
};

// The panel's own ids are its own under any class, once the info step has passed (for a class
// outside the table the base helper's info decides).
#undef PELLOQUIN_TABLE_ROW
#define PELLOQUIN_TABLE_ROW(propertyClass, id, type, size, flags, get, set, nullBuffer)            \
  {framework::AnyClass(), FourCC4(id), size, framework::Get<get>(), framework::Set<set>(), \
   framework::nullBuffer},
const framework::OffTableHandler kOffTable[] = {
#include "panels/strm/properties.def"
};
#undef PELLOQUIN_TABLE_ROW

// ---- Open and Close ------------------------------------------------------------------------

Status Open(PanelInstance*, ComponentInstance self) {
  void* memory = framework::AllocateZeroed(sizeof(StreamPanelInstance));
  if (!memory) return kMemFullErr;
  auto* panel = new (memory) StreamPanelInstance();
  host::HostSetInstanceStorage(self, panel);
  panel->head.self = self;
  panel->head.target = self;
  panel->tokenWord = -1;
  panel->targetToken.store(-1);
  panel->running.store(true);
  if (Status status = host::HostOpenDefaultComponent(FourCC4("brnd"), FourCC4("base"),
                                                     &panel->head.baseHelper)) {
    panel->head.baseHelper = nullptr;  // whatever the framework left there is no open instance
    return status;
  }
  panel->dataRate = MakeHistory(0, 0.0f, kNeverAlert);
  panel->loss = panel->dataRate ? MakeHistory(0, 10.0f, kAlertByThreshold) : nullptr;
  panel->bufferLevel = panel->loss ? MakeHistory(1, 0.25f, kAlertByThreshold) : nullptr;
  if (!panel->bufferLevel) return kMemFullErr;  // Close frees what was made
  panel->samplerThread = host::platform::CurrentOs().StartThread(&RunSampler, panel);
  if (!panel->samplerThread) return kMemFullErr;
  framework::Target(&panel->head, self);
  return kNoErr;
}

Status Close(PanelInstance* storage, ComponentInstance self) {
  if (auto* panel = reinterpret_cast<StreamPanelInstance*>(storage)) {
    if (!panel->samplerThread) {
      // Open failed before the sampler started: nobody else will free the record.
      if (panel->head.baseHelper) host::HostCloseComponent(panel->head.baseHelper);
      FreeRecord(panel);
    } else {
      panel->lifetimeLock.Lock();
      panel->running.store(false, std::memory_order_release);
      ComponentInstance baseHelper = panel->head.baseHelper;
      panel->lifetimeLock.Unlock();
      // The record is the sampler's from here on.
      if (baseHelper) host::HostCloseComponent(baseHelper);
    }
  }
  host::HostSetInstanceStorage(self, nullptr);
  return kNoErr;
}

}  // namespace

const framework::PanelProperties kProperties = {
    framework::RowsOf<kRows>(), kOffTable, int(std::size(kOffTable)),
    {offsetof(StreamPanelInstance, tokenWord), framework::AnyClass(), &PublishTargetToken},
    nullptr};

}  // namespace panels::strm

PELLOQUIN_COMPONENT(strm, &panels::strm::Open, &panels::strm::Close, panels::strm::kProperties,
                    PELLOQUIN_FORWARD_MARK, PELLOQUIN_FORWARD_MARK)
