// The transform panel: quarter turns, the test value, the target token and its debug lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

// A movie with one video track whose natural size and matrix translation are given.
std::string OneTrackMovie(int width, int height, int dx = 0, int dy = 0) {
  char text[1024];
  std::snprintf(text, sizeof text, R"({
    "format": "kinetrope-movie", "version": 1, "name": "turns",
    "tracks": [{"id": 1, "name": "video", "type": "vide",
                "area": {"naturalWidth": %d, "naturalHeight": %d,
                         "matrix": [[1, 0, 0], [0, 1, 0], [%d, %d, 1]]}}]})",
                width, height, dx, dy);
  return text;
}

struct Landing {
  plugin_abi::Rect16 rect;
  int32_t originX, originY;  // where the natural top-left corner lands (whole pixels)
};

class TransformTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
#if !defined(_WIN32)
    debugFile_ = testing::TempDir() + "xfrm-debug-" + std::to_string(getpid()) + ".txt";
    setenv("PELLOQUIN_DEBUG_OUTPUT", debugFile_.c_str(), 1);
#endif
    kt->ClearDebugLines();
  }
  void TearDown() override {
    PanelTest::TearDown();
#if !defined(_WIN32)
    std::remove(debugFile_.c_str());
#endif
  }

  plugin_abi::ComponentInstance OpenOn(plugin_abi::Token track) {
    plugin_abi::ComponentInstance instance = Open("xfrm");
    EXPECT_STATUS(SetTarget(instance, track), 0);
    return instance;
  }

  Landing Land(plugin_abi::Token track) {
    Landing landing{};
    EXPECT_STATUS(ReadTyped(track, "area", "rect", "qdrt", &landing.rect, sizeof landing.rect), 0);
    plugin_abi::Matrix m{};
    EXPECT_STATUS(ReadTyped(track, "area", "mtrx", "matr", &m, sizeof m), 0);
    landing.originX = m.m[2][0] / 65536;
    landing.originY = m.m[2][1] / 65536;
    return landing;
  }

  std::string debugFile_;
};

TEST_F(TransformTest, QuarterTurnsPivotOnHalfTheWidthAndHeight) {
  struct Case {
    const char* what;
    int width, height, dx, dy;
    const char* id;
    plugin_abi::Rect16 rect;  // top, left, bottom, right after the turn
    int32_t originX, originY;
  };
  const Case cases[] = {
      // 320 x 240 at the origin: about (160, 120)
      {"clockwise", 320, 240, 0, 0, "rocw", {-40, 40, 280, 280}, 280, -40},
      {"counter-clockwise", 320, 240, 0, 0, "rocc", {-40, 40, 280, 280}, 40, 280},
      // left 20, top 10, right 341, bottom 250: still about (160, 120), not about the centre
      {"moved rectangle", 321, 240, 20, 10, "rocw", {-20, 30, 301, 270}, 270, -20},
      // width 5: the pivot's x is 2 (truncated), not 2.5
      {"odd width", 5, 4, 0, 0, "rocw", {0, 0, 5, 4}, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(OneTrackMovie(c.width, c.height, c.dx, c.dy));
    plugin_abi::Token track = Track(movie, 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    uint32_t anything = 0;  // the value is not read
    EXPECT_STATUS(Set(instance, Code("cust"), Code(c.id), 4, &anything), 0);
    Landing got = Land(track);
    EXPECT_EQ(got.rect.top, c.rect.top);
    EXPECT_EQ(got.rect.left, c.rect.left);
    EXPECT_EQ(got.rect.bottom, c.rect.bottom);
    EXPECT_EQ(got.rect.right, c.rect.right);
    EXPECT_EQ(got.originX, c.originX);
    EXPECT_EQ(got.originY, c.originY);
    Close(instance);
  }
}

// The pivot asked for: half the width and half the height, each truncated toward zero, whatever
// the rectangle's position; a rectangle whose right (bottom) is above its left (top) halves a
// negative number.
TEST_F(TransformTest, QuarterTurnsAskForTheTruncatedHalvesOfTheRectangle) {
  struct Case {
    const char* what;
    int width, height, dx, dy;
    bool configured;       // the display rectangle is `rect` instead of the track's own
    plugin_abi::Rect16 rect;      // top, left, bottom, right
    const char* id;
    int32_t degrees, px, py;
  };
  const Case cases[] = {
      {"320 x 240 at the origin", 320, 240, 0, 0, false, {}, "rocw", 90, 160, 120},
      {"counter-clockwise", 320, 240, 0, 0, false, {}, "rocc", -90, 160, 120},
      {"odd sizes left and above the origin", 5, 3, -5, -3, false, {}, "rocw", 90, 2, 1},
      {"right smaller than left", 5, 3, 0, 0, true, {0, 5, 3, 0}, "rocw", 90, -2, 1},
      {"bottom smaller than top", 5, 3, 0, 0, true, {3, 0, 0, 5}, "rocc", -90, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token track = Track(LoadMovie(OneTrackMovie(c.width, c.height, c.dx, c.dy)), 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    if (c.configured) kt->AddReadValue(Code("area"), Code("rect"), &c.rect, sizeof c.rect, 1);
    kt->ClearLog();
    uint32_t anything = 0;
    ASSERT_EQ(Set(instance, Code("cust"), Code(c.id), 4, &anything), 0);
    std::vector<LogRecord> turns;
    for (const LogRecord& r : LogOf(kLogHostCall))
      if (r.selector == plugin_abi::sel::HostMatrixRotate) turns.push_back(r);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].args[0], int64_t(c.degrees) * 65536);
    EXPECT_EQ(turns[0].args[1], int64_t(c.px) * 65536);
    EXPECT_EQ(turns[0].args[2], int64_t(c.py) * 65536);
    kt->ClearFailures();
    Close(instance);
  }
}

TEST_F(TransformTest, FourTurnsComeBackAndATurnBackUndoesOne) {
  plugin_abi::Token track = Track(LoadMovie(OneTrackMovie(320, 240)), 1);
  plugin_abi::ComponentInstance instance = OpenOn(track);
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) ASSERT_STATUS(Set(instance, Code("cust"), Code("rocw"), 4, &v), 0);
  Landing back = Land(track);
  EXPECT_EQ(back.rect.left, 0);
  EXPECT_EQ(back.rect.top, 0);
  EXPECT_EQ(back.rect.right, 320);
  EXPECT_EQ(back.rect.bottom, 240);
  EXPECT_EQ(back.originX, 0);
  EXPECT_EQ(back.originY, 0);
  // The display is 240 x 320 after one turn, so the next turn pivots on (120, 160): two turns
  // leave the picture upside down at left 0, top 80, not where it started.
  ASSERT_STATUS(Set(instance, Code("cust"), Code("rocw"), 4, &v), 0);
  ASSERT_STATUS(Set(instance, Code("cust"), Code("rocw"), 4, &v), 0);
  Landing twice = Land(track);
  EXPECT_EQ(twice.rect.left, 0);
  EXPECT_EQ(twice.rect.top, 80);
  EXPECT_EQ(twice.rect.right, 320);
  EXPECT_EQ(twice.rect.bottom, 320);
  EXPECT_EQ(twice.originX, 320);
  EXPECT_EQ(twice.originY, 320);
}

TEST_F(TransformTest, FailingReadsAndWritesArePassedOnAndTurnNothing) {
  struct Case {
    uint32_t selector;
    const char* id;
  };
  const Case cases[] = {{plugin_abi::sel::HostGetObjectProperty, "mtrx"},
                        {plugin_abi::sel::HostGetObjectProperty, "rect"},
                        {plugin_abi::sel::HostSetObjectProperty, "mtrx"}};
  plugin_abi::Token track = Track(LoadMovie(OneTrackMovie(320, 240)), 1);
  plugin_abi::ComponentInstance instance = OpenOn(track);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    kt->AddFailure(c.selector, Code("area"), Code(c.id), kInjected, 1);
    uint32_t v = 0;
    EXPECT_STATUS(Set(instance, Code("cust"), Code("rocw"), 4, &v), kInjected);
    Landing got = Land(track);
    EXPECT_EQ(got.rect.right, 320);
    EXPECT_EQ(got.originX, 0);
  }
  // A value shorter than the row: refused before anything turns.
  uint16_t shortValue = 0;
  EXPECT_STATUS(Set(instance, Code("cust"), Code("rocw"), 2, &shortValue), plugin_abi::kSizeErr);
  EXPECT_EQ(Land(track).rect.right, 320);
  // Without a target the base helper's read fails (the stand-in's status for a token that names
  // nothing) and nothing turns either.
  plugin_abi::ComponentInstance untargeted = Open("xfrm");
  uint32_t v = 0;
  kt->ClearLog();
  EXPECT_EQ(Set(untargeted, Code("cust"), Code("rocw"), 4, &v), plugin_abi::kNoSuchObject);
  EXPECT_TRUE(LogOf(kLogTypedPropertyWrite).empty());
}

TEST_F(TransformTest, TestValueIsThePanelsOwnAndTheBaseHelperNeverSeesIt) {
  plugin_abi::ComponentInstance instance = Open("xfrm");
  uint32_t value = kPoison;
  EXPECT_STATUS(Get(instance, Code("test"), Code("test"), 4, &value), 0);
  EXPECT_EQ(value, 0u);
  kt->ClearLog();
  uint32_t seven = 7;
  EXPECT_STATUS(Set(instance, Code("test"), Code("test"), 4, &seven), 0);
  EXPECT_STATUS(Get(instance, Code("test"), Code("test"), 4, &value), 0);
  EXPECT_EQ(value, 7u);
  EXPECT_TRUE(CallsTo("base").empty());
  uint16_t small = 0;
  EXPECT_STATUS(Get(instance, Code("cust"), Code("rocw"), 2, &small), plugin_abi::kSizeErr);
}

TEST_F(TransformTest, EveryInfoGetAndSetWritesOneDebugLine) {
  plugin_abi::ComponentInstance instance = Open("xfrm");
  uint32_t value = 0;
  kt->ClearDebugLines();
  EXPECT_EQ(Info(instance, Code("cust"), Code("rocw"), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Get(instance, Code("test"), Code("test"), 4, &value), 0);
  EXPECT_EQ(Set(instance, Code("test"), Code("test"), 4, &value), 0);
  // A property nobody has: the base helper's status for it.
  EXPECT_EQ(Info(instance, Code("zzzz"), Code("yyyy"), nullptr, nullptr, nullptr), plugin_abi::kPropertyNotSupported);
  ASSERT_EQ(kt->DebugLineCount(), 4);
  const char* expected[] = {"<cust:rocw>", "<test:test>", "<test:test>", "<zzzz:yyyy>"};
  for (int i = 0; i < 4; ++i) {
    char line[300] = "";
    kt->DebugLineAt(i, line, sizeof line);
    EXPECT_EQ(std::string(line),
              std::string("Brindle_xfrm_GetComponentPropertyInfo ") + expected[i] + "\n");
  }
  // A set refused for its null value comes before the info step and writes nothing.
  kt->ClearDebugLines();
  EXPECT_STATUS(Set(instance, Code("test"), Code("test"), 4, nullptr), plugin_abi::kParamErr);
  EXPECT_EQ(kt->DebugLineCount(), 0);
}

#if !defined(_WIN32)
// On POSIX the debug output file is read at Open, not on every line: a line goes to the file
// named when the instance last read the switch, and an Open after the variable changed follows it.
TEST_F(TransformTest, TheDebugSwitchIsReadAtOpen) {
  auto lines = [](const std::string& path) {
    int n = 0;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      for (int c; (c = std::fgetc(f)) != EOF;) n += c == '\n';
      std::fclose(f);
    }
    return n;
  };
  const std::string second = debugFile_ + ".second";
  std::remove(second.c_str());
  plugin_abi::ComponentInstance first = Open("xfrm");
  kt->ClearDebugLines();
  setenv("PELLOQUIN_DEBUG_OUTPUT", second.c_str(), 1);
  EXPECT_EQ(Info(first, Code("test"), Code("test"), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(lines(debugFile_), 1);
  EXPECT_EQ(lines(second), 0);

  plugin_abi::ComponentInstance again = Open("xfrm");
  EXPECT_EQ(Info(again, Code("test"), Code("test"), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(lines(second), 1);
  // Without the variable at Open, lines go nowhere.
  unsetenv("PELLOQUIN_DEBUG_OUTPUT");
  plugin_abi::ComponentInstance silent = Open("xfrm");
  EXPECT_EQ(Info(silent, Code("test"), Code("test"), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(lines(debugFile_), 1);
  EXPECT_EQ(lines(second), 1);
  std::remove(second.c_str());
}
#endif

}  // namespace
}  // namespace testhost
