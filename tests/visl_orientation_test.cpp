// The visual settings panel's orientation commands, checked by where the display lands: quarter
// turns about the truncated centre of the display rectangle, mirrors onto the same rectangle,
// and the reset to the default matrix (the identity when there is none).
#include <cstdio>
#include <cstring>

#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {


// A movie with one video track: natural size, the matrix's offset, and a default matrix (its
// offset) when `defaultDy` is not negative.
std::string TrackMovie(int width, int height, int dx, int dy, int defaultDy = -1) {
  char defaultMatrix[128] = "";
  if (defaultDy >= 0)
    std::snprintf(defaultMatrix, sizeof defaultMatrix,
                  R"(, "defaultMatrix": [[1, 0, 0], [0, 1, 0], [0, %d, 1]])", defaultDy);
  char text[1024];
  std::snprintf(text, sizeof text, R"({
    "format": "kinetrope-movie", "version": 1, "name": "orientation",
    "tracks": [{"id": 1, "name": "video", "type": "vide",
                "area": {"naturalWidth": %d, "naturalHeight": %d,
                         "matrix": [[1, 0, 0], [0, 1, 0], [%d, %d, 1]]%s}}]})",
                width, height, dx, dy, defaultMatrix);
  return text;
}

// Where the display lands: its rectangle, and the display points of the natural picture's
// top-left and top-right corners (which tell a turn from a mirror).
struct Landing {
  plugin_abi::Rect16 rect;
  int32_t topLeftX, topLeftY, topRightX, topRightY;
};

class VisualOrientationTest : public PanelTest {
 protected:
  plugin_abi::ComponentInstance OpenOn(plugin_abi::Token target) {
    plugin_abi::ComponentInstance instance = Open("visl");
    EXPECT_STATUS(SetTarget(instance, target), 0);
    return instance;
  }
  plugin_abi::Status Command(plugin_abi::ComponentInstance instance, const char* id, uint32_t value = 0) {
    return Set(instance, Code("cust"), Code(id), 4, &value);
  }
  plugin_abi::Matrix MatrixOf(plugin_abi::Token target) {
    plugin_abi::Matrix m{};
    EXPECT_STATUS(ReadTyped(target, "area", "mtrx", "matr", &m, sizeof m), 0);
    return m;
  }
  Landing Land(plugin_abi::Token target, int naturalWidth) {
    Landing l{};
    EXPECT_STATUS(ReadTyped(target, "area", "rect", "qdrt", &l.rect, sizeof l.rect), 0);
    plugin_abi::Matrix m = MatrixOf(target);  // affine here: the weight column stays 0, 0, 1
    l.topLeftX = m.m[2][0] / 65536;
    l.topLeftY = m.m[2][1] / 65536;
    l.topRightX = (naturalWidth * m.m[0][0] + m.m[2][0]) / 65536;
    l.topRightY = (naturalWidth * m.m[0][1] + m.m[2][1]) / 65536;
    return l;
  }
  std::vector<std::string> Stale(plugin_abi::ComponentInstance instance) {
    plugin_abi::ObjectRef list = nullptr;
    EXPECT_STATUS(Get(instance, Code("pprp"), Code("stal"), sizeof list, &list), 0);
    auto count = host->Op<plugin_abi::sig::ObArrayCount>(plugin_abi::sel::ObArrayCount);
    auto at = host->Op<plugin_abi::sig::ObArrayAt>(plugin_abi::sel::ObArrayAt);
    auto value = host->Op<plugin_abi::sig::ObNumberGetValue>(plugin_abi::sel::ObNumberGetValue);
    std::vector<std::string> ids;
    for (int32_t i = 0, n = count(list); i < n; ++i) {
      int32_t id = 0;
      value(static_cast<plugin_abi::ObjectRef>(at(list, i)), plugin_abi::kNumberLong, &id);
      ids.push_back(CodeText(uint32_t(id)));
    }
    return ids;
  }
};

TEST_F(VisualOrientationTest, CommandsLandTheDisplayWhereExpected) {
  struct Case {
    const char* what;
    int width, height, dx, dy, defaultDy;
    const char* id;
    uint32_t value;  // never read
    plugin_abi::Rect16 rect;  // top, left, bottom, right
    int32_t topLeftX, topLeftY, topRightX, topRightY;
  };
  const Case cases[] = {
      // 320 x 240 at the origin: about (160, 120)
      {"clockwise", 320, 240, 0, 0, -1, "roCW", 0, {-40, 40, 280, 280}, 280, -40, 280, 280},
      {"counter-clockwise", 320, 240, 0, 0, -1, "roCC", 0xFFFFFFFF, {-40, 40, 280, 280}, 40, 280, 40, -40},
      // left 20, top 10, right 341, bottom 250: about the centre (180, 130)
      {"moved rectangle", 321, 240, 20, 10, -1, "roCW", 7, {-30, 60, 291, 300}, 300, -30, 300, 291},
      // left 0, right 5: the centre's x is 2, not 2.5
      {"odd width", 5, 4, 0, 0, -1, "roCW", 0, {0, 0, 5, 4}, 4, 0, 4, 5},
      // left 10, right 330: x -> 340 - x, the same rectangle with the picture's left on the right
      {"mirror left to right", 320, 240, 10, 0, -1, "flpH", 0, {0, 10, 240, 330}, 330, 0, 10, 0},
      {"mirror top to bottom", 320, 240, 0, 5, -1, "flpV", 0, {5, 0, 245, 320}, 0, 245, 320, 245},
      {"reset to the default matrix", 320, 24, 50, 50, 216, "rset", 0, {216, 0, 240, 320}, 0, 216, 320, 216},
      {"reset without a default matrix", 320, 240, 50, 50, -1, "rset", 0, {0, 0, 240, 320}, 0, 0, 320, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(TrackMovie(c.width, c.height, c.dx, c.dy, c.defaultDy));
    plugin_abi::Token track = Track(movie, 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    kt->ClearLog();
    ASSERT_STATUS(Command(instance, c.id, c.value), 0);
    Landing got = Land(track, c.width);
    EXPECT_EQ(got.rect.top, c.rect.top);
    EXPECT_EQ(got.rect.left, c.rect.left);
    EXPECT_EQ(got.rect.bottom, c.rect.bottom);
    EXPECT_EQ(got.rect.right, c.rect.right);
    EXPECT_EQ(got.topLeftX, c.topLeftX);
    EXPECT_EQ(got.topLeftY, c.topLeftY);
    EXPECT_EQ(got.topRightX, c.topRightX);
    EXPECT_EQ(got.topRightY, c.topRightY);
    // The geometry tail: four ids once each, the movie marked, one reload notice.
    EXPECT_EQ(Stale(instance), (std::vector<std::string>{"sizw", "sizh", "offh", "offv"}));
    uint8_t modified = 0;
    EXPECT_STATUS(ReadTyped(movie, "nrml", "drty", "bool", &modified, 1), 0);
    EXPECT_EQ(modified, 1);
    auto notices = LogOf(kLogNotification);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].b, Code("rlds"));
    EXPECT_EQ(notices[0].controlCode, 0u);
    Close(instance);
  }
}

// The centre asked for: left plus half the width, top plus half the height, each half truncated
// toward zero (so the centre of left -5, right 0 is -3, not the -2 that halving -5 gives).
TEST_F(VisualOrientationTest, TurnsAskForTheCentreInWholePixels) {
  struct Case {
    const char* what;
    int width, height, dx, dy;
    bool configured;   // the display rectangle is `rect` instead of the track's own
    plugin_abi::Rect16 rect;  // top, left, bottom, right
    const char* id;
    int32_t degrees, cx, cy;
  };
  const Case cases[] = {
      {"320 x 240 at the origin", 320, 240, 0, 0, false, {}, "roCW", 90, 160, 120},
      {"counter-clockwise", 320, 240, 0, 0, false, {}, "roCC", -90, 160, 120},
      {"moved rectangle", 321, 240, 20, 10, false, {}, "roCW", 90, 180, 130},
      {"odd sizes left and above the origin", 5, 3, -5, -3, false, {}, "roCW", 90, -3, -2},
      {"right smaller than left", 5, 3, 0, 0, true, {0, 5, 3, 0}, "roCC", -90, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token track = Track(LoadMovie(TrackMovie(c.width, c.height, c.dx, c.dy)), 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    if (c.configured) kt->AddReadValue(Code("area"), Code("rect"), &c.rect, sizeof c.rect, 1);
    kt->ClearLog();
    ASSERT_EQ(Command(instance, c.id), 0);
    std::vector<LogRecord> turns;
    for (const LogRecord& r : LogOf(kLogHostCall))
      if (r.selector == plugin_abi::sel::HostMatrixRotate) turns.push_back(r);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].args[0], int64_t(c.degrees) * 65536);
    EXPECT_EQ(turns[0].args[1], int64_t(c.cx) * 65536);
    EXPECT_EQ(turns[0].args[2], int64_t(c.cy) * 65536);
    kt->ClearFailures();
    Close(instance);
  }
}

TEST_F(VisualOrientationTest, TurnsAndMirrorsUndoThemselves) {
  struct Case {
    const char* what;
    std::vector<const char*> commands;
  };
  const Case cases[] = {
      {"four turns clockwise", {"roCW", "roCW", "roCW", "roCW"}},
      {"a turn and a turn back", {"roCW", "roCC"}},
      {"two mirrors left to right", {"flpH", "flpH"}},
      {"two mirrors top to bottom", {"flpV", "flpV"}},
      {"both mirrors are a half turn", {"flpH", "flpV", "roCW", "roCW"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token track = Track(LoadMovie(TrackMovie(320, 240, 16, 8)), 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    plugin_abi::Matrix before = MatrixOf(track);
    for (const char* id : c.commands) ASSERT_STATUS(Command(instance, id), 0) << id;
    plugin_abi::Matrix after = MatrixOf(track);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    Close(instance);
  }
}

TEST_F(VisualOrientationTest, ResetFallsBackToTheIdentityWhateverStopsTheDefaultRead) {
  plugin_abi::Token movie = LoadMovie(TrackMovie(320, 24, 50, 50, 216));
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance instance = OpenOn(track);
  kt->AddFailure(plugin_abi::sel::HostGetTypedProperty, Code("area"), Code("dmtr"), kInjected, 1);
  EXPECT_STATUS(Command(instance, "rset"), 0);
  plugin_abi::Matrix m = MatrixOf(track);
  EXPECT_EQ(std::memcmp(&m, &plugin_abi::kIdentityMatrix, sizeof m), 0);
  EXPECT_EQ(Stale(instance).size(), 4u);
  // With the default readable again, the next reset uses it.
  EXPECT_STATUS(Command(instance, "rset"), 0);
  EXPECT_EQ(MatrixOf(track).m[2][1], 216 * 65536);
}

}  // namespace
}  // namespace testhost
