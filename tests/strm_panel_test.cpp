// The streaming statistics panel through its entry point: the sample's conversions of the media
// handler's measures, the targets a sample refuses, the refresh and its notice, the rows under
// any class, and the graphs as their rasterised pixels show them.
//
// Samples come through brfs, each at a second of the stand-in's stream clock that the test sets.
// The media handlers hold their answers to every other thread, so that the sampler thread, once
// it has found the handler, waits in its sample and adds nothing to what a test looks at; it is
// released before the instances close.
#include <cstring>
#include <string>
#include <vector>

#include "kinetrope/core/statuses.h"
#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

// Track 1 streams by a script of six seconds; track 2 is a video track, track 3 a streaming track
// without media, track 4 one whose handler answers nothing.
constexpr const char* kMovie = R"({
  "format": "kinetrope-movie", "version": 1, "name": "stream",
  "tracks": [
    {"id": 1, "name": "live", "type": "strm", "streaming": {"seconds": [
      {"dataRate": 1024, "loss": 0.5, "streams": [{"buffered": 2000}, {"buffered": 1500}]},
      {"dataRate": 33554432, "streams": []},
      {"loss": -2.25},
      {"dataRate": -1024, "loss": 10.5, "streams": [{"missing": "qudr"}, {"buffered": 1000}]},
      {"dataRate": 3000, "streams": [{"buffered": 9000, "missing": "data"}, {"buffered": 500}]},
      {"dataRate": 2147483647, "loss": 32767.5, "streams": [{"buffered": 250}]}
    ]}},
    {"id": 2, "name": "video", "type": "vide", "area": {"naturalWidth": 320, "naturalHeight": 240}},
    {"id": 3, "name": "no media", "type": "strm", "hasMedia": false},
    {"id": 4, "name": "quiet", "type": "strm"}
  ]})";

const plugin_abi::FourCC kNumericRows[] = {Code("drct"), Code("drav"), Code("drmx"), Code("plct"), Code("plav"),
                                    Code("plmx"), Code("bsct"), Code("bsav"), Code("bsmx")};

class StreamPanel : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    kt->SetStreamClock(0);
    kt->HoldStreamHandlers(1);
  }
  void TearDown() override {
    kt->HoldStreamHandlers(0);  // the samplers finish what they hold before Close can go on
    PanelTest::TearDown();
  }

  plugin_abi::ComponentInstance OpenOn(plugin_abi::Token target) {
    plugin_abi::ComponentInstance instance = Open("strm");
    EXPECT_EQ(SetTarget(instance, target), 0);
    return instance;
  }
  plugin_abi::Status Refresh(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass = Code("cust")) {
    uint32_t any = kPoison;  // brfs does not read its value
    return Set(instance, propertyClass, Code("brfs"), sizeof any, &any);
  }
  plugin_abi::Status RefreshAt(plugin_abi::ComponentInstance instance, int32_t second) {
    kt->SetStreamClock(second);
    return Refresh(instance);
  }
  float Value(plugin_abi::ComponentInstance instance, plugin_abi::FourCC id, plugin_abi::FourCC propertyClass = Code("cust")) {
    float value = -12345.0f;
    uint32_t used = 0;
    EXPECT_EQ(Get(instance, propertyClass, id, sizeof value, &value, &used), 0) << CodeText(id);
    EXPECT_EQ(used, 4u);
    return value;
  }
  int Reloads() {
    int n = 0;
    for (const LogRecord& r : LogOf(kLogNotification)) n += r.a == Code("ptel") && r.b == Code("rld*");
    return n;
  }
};

// The picture of a graph row drawn on a 130 x 65 canvas: colours as 0xRRGGBBAA.
class Graph {
 public:
  Graph(KinetropeControl& kt, plugin_abi::Handle picture) : pixels_(130 * 65 * 4) {
    plugin_abi::Rect16 frame{};
    EXPECT_EQ(kt.RasterizePictureRgba(picture, &frame, pixels_.data(), int32_t(pixels_.size())),
              int32_t(pixels_.size()));
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.right, 130);
    EXPECT_EQ(frame.bottom, 65);
  }
  uint32_t At(int x, int y) const {
    const uint8_t* p = &pixels_[size_t(y * 130 + x) * 4];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  // The rows of column x that are not white, from the top.
  std::vector<int> Column(int x, uint32_t white) const {
    std::vector<int> rows;
    for (int y = 0; y < 65; ++y)
      if (At(x, y) != white) rows.push_back(y);
    return rows;
  }

 private:
  std::vector<uint8_t> pixels_;
};

TEST_F(StreamPanel, BeforeAnySampleEveryValueIsZeroAndEachGraphIsItsFrameAlone) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  for (plugin_abi::FourCC id : kNumericRows) EXPECT_EQ(Value(instance, id), 0.0f) << CodeText(id);
  const uint32_t black = kt->ColourRgba(plugin_abi::kColorBlack), white = kt->ColourRgba(plugin_abi::kColorWhite);
  for (const char* id : {"drgf", "plgf", "bsgf"}) {
    SCOPED_TRACE(id);
    plugin_abi::Handle picture = nullptr;
    uint32_t used = 0;
    ASSERT_EQ(Get(instance, Code("cust"), Code(id), sizeof picture, &picture, &used), 0);
    EXPECT_EQ(used, sizeof picture);
    ASSERT_NE(picture, nullptr);
    Graph graph(*kt, picture);
    for (int x = 0; x < 130; ++x)
      for (int y = 0; y < 65; ++y) {
        bool edge = x == 0 || x == 129 || y == 0 || y == 64;
        ASSERT_EQ(graph.At(x, y), edge ? black : white) << x << ", " << y;
      }
    host->Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
  }
}

// Each second of the script is one case: the data rate word shifted left by 6 within 32 bits and
// read as 16.16, a word the handler leaves alone reading 0; the loss as 16.16, -1.0 when left
// alone; the mean buffered duration in seconds over the streams that have both their items.
TEST_F(StreamPanel, ASampleConvertsTheHandlersMeasures) {
  const struct {
    int32_t second;
    float rate, loss, buffered;
  } kCases[] = {
      {0, 1.0f, 0.5f, 1.75f},
      {1, -32768.0f, -1.0f, 0.0f},   // 2^25 wraps to the sign bit; no loss given; no streams
      {2, 0.0f, -2.25f, 0.0f},       // no data rate given: the word was preset to 0
      {3, -1.0f, 10.5f, 1.0f},       // a stream without its qudr item is left out
      {4, 2.9296875f, -1.0f, 0.5f},  // nor does one without its data item count
      {5, -0.0009765625f, 32767.5f, 0.25f},
  };
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  for (const auto& c : kCases) {
    SCOPED_TRACE("second " + std::to_string(c.second));
    ASSERT_EQ(RefreshAt(instance, c.second), 0);
    EXPECT_EQ(Value(instance, Code("drct")), c.rate);
    EXPECT_EQ(Value(instance, Code("plct")), c.loss);
    EXPECT_EQ(Value(instance, Code("bsct")), c.buffered);
  }
  // Six samples: the averages and maxima of the values held.
  EXPECT_EQ(Value(instance, Code("drmx")), 2.9296875f);
  EXPECT_EQ(Value(instance, Code("plmx")), 32767.5f);
  EXPECT_EQ(Value(instance, Code("bsav")), (1.75f + 1.0f + 0.5f + 0.25f) / 6);
  EXPECT_EQ(kt->LiveCount(kLiveContainer), 0) << "each sample disposed of its statistics container";
}

TEST_F(StreamPanel, AStatisticsContainerThatCannotBeMadeGivesNoBufferedDuration) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  kt->AddFailure(plugin_abi::sel::HostNewItemContainer, 0, 0, plugin_abi::kMemFullErr, 1);
  ASSERT_EQ(RefreshAt(instance, 0), 0);
  EXPECT_EQ(Value(instance, Code("bsct")), 0.0f);
  EXPECT_EQ(Value(instance, Code("drct")), 1.0f) << "the other measures are taken";
  // The word of an item whose copy fails keeps what it had: 0 for the first stream.
  kt->AddFailure(plugin_abi::sel::HostCopyItemData, 0, 0, kInjected, 1);
  ASSERT_EQ(RefreshAt(instance, 0), 0);
  EXPECT_EQ(Value(instance, Code("bsct")), 0.75f);
}

// A sample's one allocation is the statistics container the handler fills, made and disposed of
// once per sample. The library's own share is observed in its test build (run so by ctest as
// StreamLibraryAllocations), whose allocator is armed to fail its next allocation: every sample
// still succeeds and nothing was injected. The samplers are held in the handler meanwhile.
TEST_F(StreamPanel, ASampleMakesOneStatisticsContainerAndTheLibraryAllocatesNothing) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  ASSERT_EQ(RefreshAt(instance, 0), 0);  // the first sample also finds the media handler
  LibraryFaults library;
  const bool observed = host->libraryName == "Pelloquin-faults.kpa";
  if (observed) {
    ASSERT_TRUE(library.Bind(*host));
    library.Fail(1);
  }
  for (int32_t second = 0; second < 6; ++second) {
    SCOPED_TRACE("second " + std::to_string(second));
    const int32_t before = kt->OperationCalls(plugin_abi::sel::HostNewItemContainer);
    ASSERT_EQ(RefreshAt(instance, second), 0);
    EXPECT_EQ(kt->OperationCalls(plugin_abi::sel::HostNewItemContainer) - before, 1);
    EXPECT_EQ(kt->LiveCount(kLiveContainer), 0);
  }
  if (observed) {
    EXPECT_EQ(library.Injected(), 0) << "the library allocated while sampling";
    library.Fail(0);
  }
  EXPECT_EQ(Value(instance, Code("bsct")), 0.25f) << "second 5's one stream";
}

// A sample that cannot find a streaming track's media handler adds nothing, posts nothing and
// answers why; brfs answers that status.
TEST_F(StreamPanel, ASampleOfAnythingButAStreamingTracksHandlerRefusesAndChangesNothing) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  const struct {
    const char* what;
    plugin_abi::Token target;
    plugin_abi::Status status;
  } kCases[] = {
      {"the movie", movie, plugin_abi::kParamErr},
      {"a video track", Track(movie, 2), plugin_abi::kParamErr},
      {"a streaming track without media", Track(movie, 3), plugin_abi::kMemFullErr},
      {"a token naming nothing", 0x7777, plugin_abi::kNoSuchObject},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    plugin_abi::ComponentInstance instance = OpenOn(c.target);
    kt->ClearLog();
    EXPECT_STATUS(Refresh(instance), c.status);
    EXPECT_EQ(Reloads(), 0);
    for (plugin_abi::FourCC id : kNumericRows) EXPECT_EQ(Value(instance, id), 0.0f) << CodeText(id);
    kt->HoldStreamHandlers(0);
    EXPECT_EQ(Close(instance), 0);
    kt->HoldStreamHandlers(1);
  }
  // The typed-property read's own status comes back as it is.
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  kt->AddFailure(plugin_abi::sel::HostGetTypedProperty, Code("objt"), Code("type"), kInjected, 1);
  EXPECT_STATUS(Refresh(instance), kInjected);
  EXPECT_EQ(Refresh(instance), 0) << "the next sample finds the handler";
}

// brfs samples at once and posts rld*, answering the notice's status; the value is not read, the
// base helper never sees the set. A handler that answers nothing gives the unfilled words.
TEST_F(StreamPanel, ARefreshSamplesAtOnceAndPostsOneReload) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 4));
  kt->ClearLog();
  ASSERT_EQ(Refresh(instance), 0);
  EXPECT_EQ(Reloads(), 1);
  for (const LogRecord& r : CallsTo("base")) EXPECT_NE(r.selector, uint32_t(uint16_t(plugin_abi::kSelectorSetProperty)));
  EXPECT_EQ(Value(instance, Code("drct")), 0.0f);
  EXPECT_EQ(Value(instance, Code("plct")), -1.0f) << "a handler that does not supply the loss";
  EXPECT_EQ(Value(instance, Code("bsct")), 0.0f);
  kt->AddFailure(kt::BaseHelperCallSelector(plugin_abi::kSelectorBaseNotify), 0, 0, kInjected, 1);
  EXPECT_STATUS(Refresh(instance), kInjected) << "the notice's status";
}

// A new target replaces the token only: the handler found for the first target stays in use.
TEST_F(StreamPanel, ANewTargetKeepsTheHandlerFoundBefore) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  ASSERT_EQ(RefreshAt(instance, 0), 0);
  ASSERT_EQ(SetTarget(instance, Track(movie, 2)), 0);
  ASSERT_EQ(RefreshAt(instance, 3), 0);
  EXPECT_EQ(Value(instance, Code("drct")), -1.0f);
  EXPECT_EQ(Value(instance, Code("drav")), 0.0f);
}

// Outside the table, once the base helper's info lets a class through, the panel's ids are the
// panel's; other ids go to the base helper.
TEST_F(StreamPanel, ThePanelsIdsAreItsOwnUnderAnyClass) {
  kt->AddBaseProperty(Code("zzzz"), Code("drct"), Code("sing"), 4, plugin_abi::kFlagsGet);
  kt->AddBaseProperty(Code("zzzz"), Code("brfs"), Code("ui32"), 4, plugin_abi::kFlagsGetSet);
  kt->AddBaseProperty(Code("zzzz"), Code("bsgf"), Code("pict"), plugin_abi::kPointerSize, plugin_abi::kFlagsGet);
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  kt->ClearLog();
  ASSERT_EQ(RefreshAt(instance, 3), 0);
  ASSERT_EQ(Refresh(instance, Code("zzzz")), 0);
  EXPECT_EQ(Reloads(), 2);
  EXPECT_EQ(Value(instance, Code("drct"), Code("zzzz")), -1.0f);
  plugin_abi::Handle picture = nullptr;
  ASSERT_EQ(Get(instance, Code("zzzz"), Code("bsgf"), sizeof picture, &picture), 0);
  ASSERT_NE(picture, nullptr);
  host->Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
  // brfs is not readable: a get under the base helper's class is the base helper's.
  uint32_t word = kPoison;
  EXPECT_EQ(Get(instance, Code("zzzz"), Code("brfs"), sizeof word, &word), 0);
  EXPECT_EQ(word, 0u) << "the base helper's own value";
}

// The graphs on their pixels: the frame, the bars standing on row 63 with the newest at x = 128,
// the largest value reaching row 1, a 0 a dot, a value below maximum / 63 rows 63 and 64, and the
// alert colours at the thresholds.
TEST_F(StreamPanel, GraphsShowEachValueAsABarInItsAlertColour) {
  plugin_abi::Token movie = LoadMovie(R"({"format": "kinetrope-movie", "version": 1, "tracks": [
    {"id": 1, "type": "strm", "streaming": {"seconds": [
      {"dataRate": 5120, "loss": 5, "streams": [{"buffered": 1000}]},
      {"dataRate": 10240, "loss": 10, "streams": [{"buffered": 250}]},
      {"dataRate": 20480, "loss": 10.5, "streams": [{"buffered": 200}]},
      {"dataRate": 0, "loss": 0, "streams": [{"buffered": 0}]},
      {"dataRate": 102400, "loss": 20, "streams": [{"buffered": 500}]},
      {"dataRate": 1024, "loss": 0.25, "streams": [{"buffered": 10}]}
    ]}}]})");
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  for (int32_t second = 0; second < 6; ++second) ASSERT_EQ(RefreshAt(instance, second), 0);
  const uint32_t black = kt->ColourRgba(plugin_abi::kColorBlack), white = kt->ColourRgba(plugin_abi::kColorWhite);
  const uint32_t green = kt->ColourRgba(plugin_abi::kColorGreen), red = kt->ColourRgba(plugin_abi::kColorRed);
  ASSERT_NE(green, red);

  struct Bar {
    int x;
    int top;  // the bar covers rows top to 63 (or 63 to 64 when top is 64)
    uint32_t colour;
  };
  const struct {
    const char* id;
    std::vector<Bar> bars;  // newest first
  } kGraphs[] = {
      // loss 5, 10, 10.5, 0, 20, 0.25 with maximum 20: above 10.0 is red
      {"plgf", {{128, 64, green}, {127, 1, red}, {126, 63, green}, {125, 31, red}, {124, 33, green},
                {123, 49, green}}},
      // buffered 1.0, 0.25, 0.2, 0.0, 0.5, 0.01 with maximum 1: below 0.25 is red
      {"bsgf", {{128, 64, red}, {127, 33, green}, {126, 63, red}, {125, 52, red}, {124, 49, green},
                {123, 1, green}}},
      // data rate 5, 10, 20, 0, 100, 1 with maximum 100: always green
      {"drgf", {{128, 64, green}, {127, 1, green}, {126, 63, green}, {125, 52, green}, {124, 58, green},
                {123, 61, green}}},
  };
  for (const auto& g : kGraphs) {
    SCOPED_TRACE(g.id);
    plugin_abi::Handle picture = nullptr;
    ASSERT_EQ(Get(instance, Code("cust"), Code(g.id), sizeof picture, &picture), 0);
    ASSERT_NE(picture, nullptr);
    Graph graph(*kt, picture);
    for (int x = 0; x < 130; ++x) {
      bool reachesTheBottom = false;  // a bar that ends on row 64 covers the frame's bottom there
      for (const Bar& bar : g.bars) reachesTheBottom |= bar.x == x && bar.top == 64;
      EXPECT_EQ(graph.At(x, 0), black) << "the frame's top at " << x;
      EXPECT_EQ(graph.At(x, 64) == black, !reachesTheBottom) << "the frame's bottom at " << x;
    }
    for (int y = 0; y < 65; ++y) EXPECT_EQ(graph.At(0, y), black) << y;
    for (int y = 0; y < 65; ++y) EXPECT_EQ(graph.At(129, y), black) << y;
    for (int x = 1; x < 123; ++x) EXPECT_EQ(graph.Column(x, white), (std::vector<int>{0, 64})) << x;
    for (const Bar& bar : g.bars) {
      SCOPED_TRACE("x " + std::to_string(bar.x));
      std::vector<int> expected{0};  // the frame's top row, the bar, the frame's bottom row
      if (bar.top == 64) {
        expected = {0, 63, 64};
      } else {
        for (int y = bar.top; y <= 63; ++y) expected.push_back(y);
        expected.push_back(64);
      }
      EXPECT_EQ(graph.Column(bar.x, white), expected);
      EXPECT_EQ(graph.At(bar.x, 63), bar.colour);
      EXPECT_EQ(graph.At(bar.x, bar.top), bar.colour);
    }
    host->Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
  }
}

// The graph is drawn with a white background, clipped to its frame, as the call log shows.
TEST_F(StreamPanel, AGraphIsDrawnOnWhiteClippedToItsFrame) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  ASSERT_EQ(RefreshAt(instance, 0), 0);
  for (const char* id : {"drgf", "plgf", "bsgf"}) {
    SCOPED_TRACE(id);
    kt->ClearLog();
    plugin_abi::Handle picture = nullptr;
    ASSERT_EQ(Get(instance, Code("cust"), Code(id), sizeof picture, &picture), 0);
    std::vector<std::vector<int64_t>> backgrounds, clips;
    for (const LogRecord& r : LogOf(kLogHostCall)) {
      if (r.selector == plugin_abi::sel::HostSetBackColor) backgrounds.push_back({r.args[0]});
      if (r.selector == plugin_abi::sel::HostClipToRect)
        clips.push_back({r.args[0], r.args[1], r.args[2], r.args[3]});
    }
    EXPECT_EQ(backgrounds, (std::vector<std::vector<int64_t>>{{plugin_abi::kColorWhite}}));
    EXPECT_EQ(clips, (std::vector<std::vector<int64_t>>{{0, 0, 65, 130}})) << "top, left, bottom, right";
    host->Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
  }
}

// After 128 samples the strip is full; from the 129th on the oldest bar leaves at the left.
TEST_F(StreamPanel, AFullStripHasABarInEveryColumn) {
  plugin_abi::Token movie = LoadMovie(R"({"format": "kinetrope-movie", "version": 1, "tracks": [
    {"id": 1, "type": "strm", "streaming": {"seconds": [{"dataRate": 10240}, {"dataRate": 5120}]}}]})");
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  const uint32_t white = kt->ColourRgba(plugin_abi::kColorWhite);
  for (int32_t second = 0; second < 130; ++second) ASSERT_EQ(RefreshAt(instance, second), 0);
  plugin_abi::Handle picture = nullptr;
  ASSERT_EQ(Get(instance, Code("cust"), Code("drgf"), sizeof picture, &picture), 0);
  Graph graph(*kt, picture);
  // The newest (second 129) is 5, half the maximum: row 33; the one before it 10, row 1; and so on.
  for (int x = 1; x <= 128; ++x) {
    std::vector<int> column = graph.Column(x, white);
    ASSERT_FALSE(column.size() < 3) << x;
    EXPECT_EQ(column[1], (128 - x) % 2 == 0 ? 33 : 1) << x;
  }
  host->Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
  EXPECT_EQ(Value(instance, Code("drav")), 7.5f);
}

// A picture that cannot be made is reported, not handed out as a success with nothing in it.
TEST_F(StreamPanel, AGraphWithoutMemoryForItsPictureAnswersNoMemory) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  kt->FailAllocation(1);
  plugin_abi::Handle picture = reinterpret_cast<plugin_abi::Handle>(uintptr_t(kPoison));
  uint32_t used = kPoison;
  EXPECT_STATUS(Get(instance, Code("cust"), Code("plgf"), sizeof picture, &picture, &used), plugin_abi::kMemFullErr);
  EXPECT_EQ(kt->AllocationsInjected(), 1);
  kt->FailAllocation(0);
  EXPECT_EQ(picture, nullptr);
  EXPECT_EQ(used, kPoison);
  EXPECT_EQ(kt->LiveCount(kLivePicture), 0);
}

// Open without a base helper fails and Close frees the record it left (the sampler never started;
// a record left behind shows as a leak under the sanitizers).
TEST_F(StreamPanel, AnOpenThatFailsBeforeTheSamplerStartsIsCleanedUpByClose) {
  kt->FailAllocation(2);  // the stand-in's second allocation: the base helper's instance
  plugin_abi::ComponentInstance instance = nullptr;
  EXPECT_STATUS(kt->OpenComponent(Code("brnd"), Code("strm"), &instance), plugin_abi::kMemFullErr);
  EXPECT_EQ(kt->AllocationsInjected(), 1);
  kt->FailAllocation(0);
  EXPECT_EQ(instance, nullptr);
  std::vector<LogRecord> calls = CallsTo("strm");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].selector, uint32_t(uint16_t(plugin_abi::kSelectorClose)));
}

}  // namespace
}  // namespace testhost
