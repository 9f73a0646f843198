// The streaming panel's sampler threads: many instances opened and closed in a row, each thread
// ending within a period of its Close; Close in the middle of a sample; and the library let go by
// its host right after Close. The ThreadSanitizer build runs these too (scripts/test.sh).
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/panel_fixture.h"
#include "abi/dynamic_library.h"
#include "tools/propwin/validate/validate.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace testhost {
namespace {

using propwin::validate::SleepMilliseconds;
using propwin::validate::ThreadCount;

constexpr const char* kMovie = R"({
  "format": "kinetrope-movie", "version": 1, "name": "stream",
  "tracks": [{"id": 1, "name": "live", "type": "strm", "streaming": {"seconds": [
    {"dataRate": 2048, "loss": 12.5, "streams": [{"buffered": 1500}]},
    {"dataRate": 4096, "loss": 1, "streams": [{"buffered": 100}, {"buffered": 300}]}]}}]})";

// A sampler sleeps a period between samples, so it ends within a period (and a sample) of its
// Close; this is how long a test waits for the threads it started to be gone. Under Wine, with
// the other tests' processes keeping the one wine server busy, a thread's start and end can lag
// by seconds.
#if defined(_WIN32)
constexpr int kThreadsEndWithinMilliseconds = 20000;
#else
constexpr int kThreadsEndWithinMilliseconds = 5000;
#endif

// The threads of the process once the runtime's own are there: the first thread a process starts
// may bring a helper thread of the runtime that stays (ThreadSanitizer's background thread), so a
// throwaway thread goes first.
int ThreadsBefore() {
  std::thread([] {}).join();
  return ThreadCount();
}

// Waits until the process has no more threads than `count`; the threads it has then.
int WaitForThreads(int count) {
  auto start = std::chrono::steady_clock::now();
  int now = ThreadCount();
  while (now > count && std::chrono::steady_clock::now() - start <
                            std::chrono::milliseconds(kThreadsEndWithinMilliseconds)) {
    SleepMilliseconds(10);
    now = ThreadCount();
  }
  return now;
}

class StreamThreads : public PanelTest {};

// Every cycle opens an instance on the streaming track and closes it soon after: at once (racing
// the sampler's first sample), after a sample of its own, or after reading a value and a graph.
// Each sampler frees its record and ends by itself; under the sanitizers nothing races or leaks.
TEST_F(StreamThreads, PacedOpenCloseCyclesLeaveNoSamplerBehind) {
#if defined(_WIN32)
  const int kCycles = 100;  // each thread reserves its stack in the 32-bit address space
#else
  const int kCycles = 1000;
#endif
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::Token track = Track(movie, 1);
  const int before = ThreadsBefore();
  ASSERT_GT(before, 0) << "the threads of this process cannot be counted here";
  int most = before;
  // (No SCOPED_TRACE here: on Windows GoogleTest starts a thread of its own for its first trace.)
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    plugin_abi::ComponentInstance instance = Open("strm");
    ASSERT_NE(instance, nullptr) << "cycle " << cycle;
    ASSERT_EQ(SetTarget(instance, track), 0) << "cycle " << cycle;
    if (cycle % 3 == 1) {
      uint32_t any = 0;
      ASSERT_EQ(Set(instance, Code("cust"), Code("brfs"), 4, &any), 0) << "cycle " << cycle;
    } else if (cycle % 3 == 2) {
      float rate = -1.0f;
      ASSERT_EQ(Get(instance, Code("cust"), Code("drmx"), 4, &rate), 0) << "cycle " << cycle;
      plugin_abi::Handle picture = nullptr;
      ASSERT_EQ(Get(instance, Code("cust"), Code("plgf"), sizeof picture, &picture), 0) << "cycle " << cycle;
      host->Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
    }
    ASSERT_EQ(Close(instance), 0) << "cycle " << cycle;
    most = std::max(most, ThreadCount());
    SleepMilliseconds(1);
  }
  EXPECT_GT(most, before) << "the samplers ran";
  EXPECT_LE(WaitForThreads(before), before) << "a sampler has not ended";
}

// A sampler caught in the middle of a sample (its handler's answer held) holds Close until the
// sample and its notice are done; the notice reaches the base helper while it is open, and the
// sampler calls nothing after Close has closed it.
TEST_F(StreamThreads, CloseDuringASampleWaitsForItAndThenTheSamplerEnds) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  kt->SetStreamClock(0);
  kt->HoldStreamHandlers(1);
  const int before = ThreadsBefore();
  plugin_abi::ComponentInstance instance = Open("strm");
  ASSERT_EQ(SetTarget(instance, Track(movie, 1)), 0);
  // The sampler's first sample (at its start, without a target) found nothing; the one a period
  // later finds the handler and waits in it.
  auto start = std::chrono::steady_clock::now();
  while (kt->StreamHandlerCallsHeld() == 0 &&
         std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kThreadsEndWithinMilliseconds))
    SleepMilliseconds(5);
  ASSERT_EQ(kt->StreamHandlerCallsHeld(), 1) << "the sampler did not sample";
  kt->ClearLog();

  std::atomic<bool> closed{false};
  std::thread closer([&] {
    EXPECT_EQ(Close(instance), 0);
    closed = true;
  });
  SleepMilliseconds(100);
  EXPECT_FALSE(closed) << "Close went on while the sampler was in its sample";
  EXPECT_EQ(kt->LiveCount(kLiveInstance), 2) << "the panel and its base helper";
  kt->HoldStreamHandlers(0);
  closer.join();

  // In order: the sample's notice, then the base helper's Close; nothing after it.
  std::vector<LogRecord> log;
  for (int32_t i = 0, n = kt->LogCount(); i < n; ++i) {
    LogRecord r{};
    kt->LogAt(i, &r);
    log.push_back(r);
  }
  int notice = -1, helperClosed = -1;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].kind == kLogNotification && log[i].b == Code("rld*")) notice = int(i);
    if (log[i].kind == kLogComponentCall && log[i].b == Code("base") &&
        log[i].selector == uint32_t(uint16_t(plugin_abi::kSelectorClose)))
      helperClosed = int(i);
  }
  ASSERT_GE(notice, 0) << "the held sample finished and posted its notice";
  EXPECT_LT(notice, helperClosed);
  EXPECT_EQ(WaitForThreads(before), before);
  EXPECT_TRUE(LogOf(kLogMisuse).empty()) << LogOf(kLogMisuse)[0].text;
  EXPECT_EQ(kt->LiveCount(kLiveInstance), 0) << "the track's handler belongs to its media, not to a caller";
}

// Values and graphs read on the calling thread while the samplers add to the same histories:
// every instance lives longer than a period, so that each sampler adds values while the reads
// go on. Under ThreadSanitizer a read that is not kept apart from the sampler's adding is a race.
TEST_F(StreamThreads, GetsAndGraphsWhileTheSamplersAddValues) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::Token track = Track(movie, 1);
  const int before = ThreadsBefore();
  constexpr int kInstances = 24;  // many samples, each a chance for a read to meet it
  plugin_abi::ComponentInstance instances[kInstances] = {};
  // Opened a little apart, so that their samples spread over the period.
  for (auto& instance : instances) {
    instance = Open("strm");
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(SetTarget(instance, track), 0);
    SleepMilliseconds(1000 / kInstances);
  }
  const plugin_abi::FourCC numbers[] = {Code("drct"), Code("drav"), Code("drmx"), Code("plct"), Code("plav"),
                                        Code("plmx"), Code("bsct"), Code("bsav"), Code("bsmx")};
  const plugin_abi::FourCC graphs[] = {Code("drgf"), Code("plgf"), Code("bsgf")};
  auto dispose = host->Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle);
  int reads = 0;
  float largest = 0.0f;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  // The numbers are quick reads, so that many fall within a sample; one graph a round.
  for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
    for (plugin_abi::ComponentInstance instance : instances) {
      for (plugin_abi::FourCC id : numbers) {
        float value = -1.0f;
        ASSERT_EQ(Get(instance, Code("cust"), id, sizeof value, &value), 0);
        largest = std::max(largest, value);
        ++reads;
      }
    }
    plugin_abi::Handle picture = nullptr;
    ASSERT_EQ(Get(instances[round % kInstances], Code("cust"), graphs[round % 3], sizeof picture, &picture), 0);
    ASSERT_NE(picture, nullptr);
    dispose(picture);
  }
  EXPECT_GT(largest, 0.0f) << "the samplers added values while the reads went on";
  for (plugin_abi::ComponentInstance instance : instances) EXPECT_EQ(Close(instance), 0);
  EXPECT_LE(WaitForThreads(before), before);
}

// A sample that fails (the target is no streaming track) posts no notice: the sampler's first
// samples, on a video track, leave the log without one.
TEST_F(StreamThreads, ASamplerPostsNoNoticeAfterASampleThatFailed) {
  plugin_abi::Token movie = LoadMovie(R"({"format": "kinetrope-movie", "version": 1, "tracks": [
      {"id": 1, "type": "vide", "area": {"naturalWidth": 32, "naturalHeight": 24}}]})");
  const int before = ThreadsBefore();
  plugin_abi::ComponentInstance instance = Open("strm");
  ASSERT_EQ(SetTarget(instance, Track(movie, 1)), 0);
  kt->ClearLog();
  // The sample a period after the first has read the track's kind (and failed on it) ...
  auto start = std::chrono::steady_clock::now();
  auto kindReads = [&] {
    int n = 0;
    for (const LogRecord& r : LogOf(kLogHostCall))
      n += r.selector == plugin_abi::sel::HostGetTypedProperty && r.b == Code("type");
    return n;
  };
  while (kindReads() == 0 &&
         std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kThreadsEndWithinMilliseconds))
    SleepMilliseconds(5);
  ASSERT_GT(kindReads(), 0) << "the sampler did not sample";
  // ... and Close waits for that sample and what follows it.
  EXPECT_EQ(Close(instance), 0);
  for (const LogRecord& r : LogOf(kLogNotification)) EXPECT_NE(r.b, Code("rld*"));
  EXPECT_EQ(WaitForThreads(before), before);
}

// The host lets the library go right after Close, while the sampler still sleeps. On Windows the
// sampler's own reference keeps the library loaded until the thread has ended, then the library
// is unloaded; on POSIX a library that started a sampler stays loaded for the life of the
// process. Either way no code of the library runs once it is gone, and nothing crashes.
TEST(StreamLibraryLifetime, TheHostMayLetTheLibraryGoRightAfterClose) {
  const std::string folder = hostutil::ExecutableFolder();
  const std::string library = folder + "Pelloquin.kpa";
  hostkit::StandIn standIn;
  std::string error;
  ASSERT_TRUE(standIn.Load(folder + "Kinetrope.kts", &error)) << error;
  KinetropeControl& kt = standIn.kt();
  ASSERT_EQ(standIn.LoadComponentLibrary(library, &error), 8) << error;
  auto loaded = [&] {
#if defined(_WIN32)
    return GetModuleHandleA("Pelloquin.kpa") != nullptr;
#else
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
#endif
  };
  plugin_abi::Token movie = -1;
  ASSERT_EQ(hostkit::LoadMovieText(kt, kMovie, "stream", &movie, &error), 0) << error;
  const int before = ThreadsBefore();
  plugin_abi::ComponentInstance instance = nullptr;
  ASSERT_EQ(kt.OpenComponent(Code("brnd"), Code("strm"), &instance), 0);
  // The sampler's first sample, without a target yet, asks for the kind of token -1; then it
  // sleeps a period.
  auto sampled = [&] {
    for (int32_t i = 0, n = kt.LogCount(); i < n; ++i) {
      LogRecord r{};
      if (kt.LogAt(i, &r) == 0 && r.kind == kLogHostCall && r.selector == plugin_abi::sel::HostGetTypedProperty &&
          r.token == -1)
        return true;
    }
    return false;
  };
  for (int waited = 0; !sampled() && waited < kThreadsEndWithinMilliseconds; waited += 5) SleepMilliseconds(5);
  ASSERT_TRUE(sampled());
  plugin_abi::Token track = kt.MovieTrackToken(movie, 1);
  ASSERT_EQ(hostkit::SetTarget(kt, instance, track), 0);
  uint32_t any = 0;
  ASSERT_EQ(hostkit::Set(kt, instance, Code("cust"), Code("brfs"), 4, &any), 0);
  ASSERT_EQ(kt.CloseComponent(instance), 0);
  ASSERT_EQ(kt.ReleaseComponentLibrary(library.c_str()), 8);
  EXPECT_TRUE(loaded()) << "the sleeping sampler keeps the library";
  EXPECT_EQ(WaitForThreads(before), before) << "the sampler ended";
#if defined(_WIN32)
  for (int waited = 0; loaded() && waited < 1000; waited += 10) SleepMilliseconds(10);
  EXPECT_FALSE(loaded()) << "the sampler's reference was the last";
#else
  EXPECT_TRUE(loaded()) << "kept loaded once a sampler has started";
#endif
  kt.DisposeMovie(movie);
  EXPECT_EQ(kt.LiveTotal(), 0);
}

}  // namespace
}  // namespace testhost
