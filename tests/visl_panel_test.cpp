// The visual settings panel: display size under the aspect lock in pixels and percent, the size
// unit, the stale list and the notices, marking the movie modified, failures passed on or
// swallowed where the panel must not fail, and allocation failures over Open and an edit.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>

#include "kinetrope/core/statuses.h"
#include "tests/support/expect.h"
#include "tests/support/allocation_failures.h"
#include "panels/visl/instance.h"
#include "tests/support/panel_fixture.h"
#include "tests/support/stale_ids.h"

namespace testhost {
namespace {

const std::vector<std::string> kGeometryIds = {"sizw", "sizh", "offh", "offv"};

// The track's picture: its natural (default) size and the display matrix's scale and offset.
struct Picture {
  int width = 320, height = 240;
  double scaleX = 1, scaleY = 1;
  int dx = 0, dy = 0;
};

// A movie whose own area and first track (video) are `p`; track 2 is a sound track with no
// picture at all.
std::string MovieWith(const Picture& p) {
  char text[1024];
  std::snprintf(text, sizeof text, R"({
    "format": "kinetrope-movie", "version": 1, "name": "visual",
    "area": {"naturalWidth": %d, "naturalHeight": %d},
    "tracks": [{"id": 1, "name": "video", "type": "vide",
                "area": {"naturalWidth": %d, "naturalHeight": %d,
                         "matrix": [[%g, 0, 0], [0, %g, 0], [%d, %d, 1]]}},
               {"id": 2, "name": "sound", "type": "soun"}]})",
                p.width, p.height, p.width, p.height, p.scaleX, p.scaleY, p.dx, p.dy);
  return text;
}

plugin_abi::Fixed ToFixed(double v) { return plugin_abi::Fixed(std::lround(v * 65536.0)); }
double FromFixed(plugin_abi::Fixed f) { return f / 65536.0; }

class VisualPanelTest : public PanelTest {
 protected:
  plugin_abi::ComponentInstance OpenOn(plugin_abi::Token target) {
    plugin_abi::ComponentInstance instance = Open("visl");
    EXPECT_STATUS(SetTarget(instance, target), 0);
    return instance;
  }

  plugin_abi::Status SetFixed(plugin_abi::ComponentInstance instance, const char* id, double v) {
    plugin_abi::Fixed f = ToFixed(v);
    return Set(instance, Code("cust"), Code(id), 4, &f);
  }
  plugin_abi::Status SetWord(plugin_abi::ComponentInstance instance, const char* cls, const char* id, uint32_t v) {
    return Set(instance, Code(cls), Code(id), 4, &v);
  }
  plugin_abi::Status SetLock(plugin_abi::ComponentInstance instance, bool on) {
    uint8_t b = on ? 1 : 0;
    return Set(instance, Code("cust"), Code("paro"), 1, &b);
  }
  plugin_abi::Status Clear(plugin_abi::ComponentInstance instance) {
    uint8_t anything = 0;
    return Set(instance, Code("pcmd"), Code("cler"), 1, &anything);
  }
  // A 4-byte row's value (ui32, fixd, code); poisoned first so that "left alone" shows.
  uint32_t GetWord(plugin_abi::ComponentInstance instance, const char* cls, const char* id,
                   plugin_abi::Status expected = 0) {
    uint32_t value = kPoison;
    EXPECT_STATUS(Get(instance, Code(cls), Code(id), 4, &value), expected) << cls << "/" << id;
    return value;
  }

  plugin_abi::ObjectRef StaleList(plugin_abi::ComponentInstance instance) {
    plugin_abi::ObjectRef list = nullptr;
    EXPECT_STATUS(Get(instance, Code("pprp"), Code("stal"), sizeof list, &list), 0);
    return list;
  }
  // The stale list as the window reads it: each number's id as text, in order.
  std::vector<std::string> Stale(plugin_abi::ComponentInstance instance) { return StaleIds(instance); }

  plugin_abi::Rect16 Display(plugin_abi::Token target) {
    plugin_abi::Rect16 r{};
    EXPECT_STATUS(ReadTyped(target, "area", "rect", "qdrt", &r, sizeof r), 0);
    return r;
  }
  plugin_abi::Matrix MatrixOf(plugin_abi::Token target) {
    plugin_abi::Matrix m{};
    EXPECT_STATUS(ReadTyped(target, "area", "mtrx", "matr", &m, sizeof m), 0);
    return m;
  }
  bool Modified(plugin_abi::Token movie) {
    uint8_t flag = kPoisonByte;
    EXPECT_STATUS(ReadTyped(movie, "nrml", "drty", "bool", &flag, 1), 0);
    return flag != 0;
  }
  // The panel's record: the target token sits directly behind the head.
  int32_t RecordToken(plugin_abi::ComponentInstance instance) {
    int32_t token = 0;
    std::memcpy(&token, static_cast<uint8_t*>(kt->InstanceStorage(instance)) + 3 * sizeof(void*), 4);
    return token;
  }

  // Nothing happened to the target or the panel's list, and nothing was posted or marked.
  void ExpectNothingMarked(plugin_abi::ComponentInstance instance, plugin_abi::Token movie, plugin_abi::Token target,
                           const plugin_abi::Matrix& before) {
    plugin_abi::Matrix now = MatrixOf(target);
    EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0) << "the display matrix changed";
    EXPECT_TRUE(Stale(instance).empty());
    EXPECT_TRUE(LogOf(kLogNotification).empty());
    EXPECT_FALSE(Modified(movie));
  }
};

TEST_F(VisualPanelTest, FreshPanelStartsLockedInPixelsWithAnEmptyListAndNoControl) {
  plugin_abi::Token movie = LoadMovie(MovieWith({}));
  plugin_abi::ComponentInstance instance = Open("visl");
  EXPECT_EQ(RecordToken(instance), -1);
  ASSERT_STATUS(SetTarget(instance, Track(movie, 1)), 0);
  EXPECT_EQ(RecordToken(instance), Track(movie, 1));
  uint8_t lock[4] = {kPoisonByte, kPoisonByte, kPoisonByte, kPoisonByte};
  uint32_t used = kPoison;
  EXPECT_STATUS(Get(instance, Code("cust"), Code("paro"), sizeof lock, lock, &used), 0);
  EXPECT_EQ(lock[0], 1);
  EXPECT_EQ(lock[1], kPoisonByte);
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(GetWord(instance, "cust", "unit"), 0u);
  EXPECT_EQ(GetWord(instance, "pprp", "ctrl"), 0u);
  EXPECT_EQ(GetWord(instance, "cust", "aszw"), 320u);
  EXPECT_EQ(GetWord(instance, "cust", "aszh"), 240u);
  EXPECT_TRUE(Stale(instance).empty());
  // The same list both times, without a reference for the caller (the ledger would show one).
  EXPECT_EQ(StaleList(instance), StaleList(instance));
  EXPECT_EQ(kt->LiveCount(kLiveObject), 1);
}

// The default rectangle is 320 x 240 throughout; the display starts at `start` (a scale of it).
TEST_F(VisualPanelTest, SizeEditsFollowTheLockAndTheUnit) {
  struct Case {
    const char* what;
    double startScaleX, startScaleY;  // the display before the edit: 320 x 240 scaled
    bool lock;
    bool percent;
    const char* id;
    double value;
    int width, height;  // the display after the edit
  };
  const Case cases[] = {
      {"lock, pixels, width: height from the default ratio", 2, 0.5, true, false, "widt", 160, 160, 120},
      {"lock, pixels, height", 2, 0.5, true, false, "hght", 60, 80, 60},
      {"lock, pixels, width rounds the derived height", 1, 1, true, false, "widt", 101, 101, 76},
      {"no lock, pixels, width: the height is kept", 2, 0.5, false, false, "widt", 160, 160, 120},
      {"no lock, pixels, height: the width is kept", 2, 0.5, false, false, "hght", 300, 640, 300},
      {"lock, percent, width", 1, 1, true, true, "widt", 50, 160, 120},
      {"lock, percent, height", 1, 1, true, true, "hght", 200, 640, 480},
      {"no lock, percent, width of the default, not of the display", 2, 0.5, false, true, "widt", 50, 160, 120},
      {"no lock, percent, height", 1, 1, false, true, "hght", 25, 320, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kt->ClearLog();
    plugin_abi::Token movie = LoadMovie(MovieWith({320, 240, c.startScaleX, c.startScaleY, 0, 0}));
    plugin_abi::Token track = Track(movie, 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    ASSERT_STATUS(SetLock(instance, c.lock), 0);
    if (c.percent) {
      ASSERT_STATUS(SetWord(instance, "cust", "unit", Code("pcnt")), 0);
    }
    ASSERT_STATUS(Clear(instance), 0);
    ASSERT_STATUS(SetFixed(instance, c.id, c.value), 0);
    plugin_abi::Rect16 r = Display(track);
    EXPECT_EQ(r.right - r.left, c.width);
    EXPECT_EQ(r.bottom - r.top, c.height);
    EXPECT_EQ(r.left, 0);  // the display grows from its top-left corner
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(Stale(instance), kGeometryIds);
    // Read back in the panel's unit: pixels, or percent of 320 x 240.
    double expectW = c.percent ? 100.0 * c.width / 320 : c.width;
    double expectH = c.percent ? 100.0 * c.height / 240 : c.height;
    EXPECT_NEAR(FromFixed(plugin_abi::Fixed(GetWord(instance, "cust", "widt"))), expectW, 0.002);
    EXPECT_NEAR(FromFixed(plugin_abi::Fixed(GetWord(instance, "cust", "hght"))), expectH, 0.002);
    // The default size is not the display's.
    EXPECT_EQ(GetWord(instance, "cust", "aszw"), 320u);
    EXPECT_EQ(GetWord(instance, "cust", "aszh"), 240u);
    Close(instance);
  }
}

// The default rectangle away from the origin (top 10, left 20, bottom 250, right 340): its size
// is right minus left and bottom minus top, 320 x 240, wherever it lies.
TEST_F(VisualPanelTest, TheDefaultSizeIsTheDefaultRectanglesWidthAndHeightNotItsEdges) {
  const plugin_abi::Rect16 away{10, 20, 250, 340};
  struct Case {
    const char* what;
    bool percent;
    const char* id;  // set to `value` first, unless null
    double value;
    int width, height;  // the display afterwards
  };
  const Case cases[] = {
      {"readings only", false, nullptr, 0, 160, 480},
      {"lock, pixels: the height from 320 x 240", false, "widt", 160, 160, 120},
      {"lock, percent of 320", true, "widt", 50, 160, 120},
      {"lock, percent of 240", true, "hght", 25, 80, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieWith({320, 240, 0.5, 2, 0, 0}));
    plugin_abi::Token track = Track(movie, 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    kt->AddReadValue(Code("area"), Code("drct"), &away, sizeof away, -1);
    EXPECT_EQ(GetWord(instance, "cust", "aszw"), 320u);
    EXPECT_EQ(GetWord(instance, "cust", "aszh"), 240u);
    if (c.percent) {
      ASSERT_EQ(SetWord(instance, "cust", "unit", Code("pcnt")), 0);
    }
    if (c.id) {
      ASSERT_EQ(SetFixed(instance, c.id, c.value), 0);
    }
    plugin_abi::Rect16 r = Display(track);
    EXPECT_EQ(r.right - r.left, c.width);
    EXPECT_EQ(r.bottom - r.top, c.height);
    // Read back in percent of 320 x 240.
    ASSERT_EQ(SetWord(instance, "cust", "unit", Code("pcnt")), 0);
    EXPECT_NEAR(FromFixed(plugin_abi::Fixed(GetWord(instance, "cust", "widt"))), 100.0 * c.width / 320, 0.002);
    EXPECT_NEAR(FromFixed(plugin_abi::Fixed(GetWord(instance, "cust", "hght"))), 100.0 * c.height / 240, 0.002);
    kt->ClearFailures();
    Close(instance);
  }
}

TEST_F(VisualPanelTest, PercentReadingsOfTheDisplay) {
  plugin_abi::Token movie = LoadMovie(MovieWith({320, 240, 0.5, 2, 7, 9}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  EXPECT_EQ(FromFixed(plugin_abi::Fixed(GetWord(instance, "cust", "widt"))), 160.0);
  EXPECT_EQ(FromFixed(plugin_abi::Fixed(GetWord(instance, "cust", "hght"))), 480.0);
  ASSERT_STATUS(SetWord(instance, "cust", "unit", Code("pcnt")), 0);
  EXPECT_EQ(FromFixed(plugin_abi::Fixed(GetWord(instance, "cust", "widt"))), 50.0);
  EXPECT_EQ(FromFixed(plugin_abi::Fixed(GetWord(instance, "cust", "hght"))), 200.0);
  // Any other unit is pixels again.
  ASSERT_STATUS(SetWord(instance, "cust", "unit", Code("pixl")), 0);
  EXPECT_EQ(GetWord(instance, "cust", "unit"), Code("pixl"));
  EXPECT_EQ(FromFixed(plugin_abi::Fixed(GetWord(instance, "cust", "widt"))), 160.0);
}

TEST_F(VisualPanelTest, StaleListHoldsEachIdOnceInOrderUntilCleared) {
  plugin_abi::Token movie = LoadMovie(MovieWith({}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  plugin_abi::ObjectRef list = StaleList(instance);
  ASSERT_STATUS(SetWord(instance, "cust", "unit", Code("pcnt")), 0);
  EXPECT_EQ(Stale(instance), (std::vector<std::string>{"sizw", "sizh"}));
  ASSERT_STATUS(SetFixed(instance, "widt", 50), 0);
  ASSERT_STATUS(SetFixed(instance, "hght", 75), 0);
  ASSERT_STATUS(SetWord(instance, "cust", "roCW", 0), 0);
  EXPECT_EQ(Stale(instance), kGeometryIds);
  EXPECT_EQ(kt->LiveCount(kLiveObject), 5);  // the list and its four numbers
  ASSERT_STATUS(SetLock(instance, false), 0);    // the lock names no id
  EXPECT_EQ(Stale(instance), kGeometryIds);
  // Clearing frees the numbers; the list is the same object afterwards.
  ASSERT_STATUS(Clear(instance), 0);
  EXPECT_TRUE(Stale(instance).empty());
  EXPECT_EQ(kt->LiveCount(kLiveObject), 1);
  EXPECT_EQ(StaleList(instance), list);
  ASSERT_STATUS(SetWord(instance, "cust", "flpH", 0), 0);
  ASSERT_STATUS(SetWord(instance, "cust", "unit", 0), 0);
  EXPECT_EQ(Stale(instance), kGeometryIds);
  // Closing releases the list and what it holds.
  Close(instance);
  EXPECT_EQ(kt->LiveCount(kLiveObject), 0);
}

TEST_F(VisualPanelTest, EachSuccessfulEditPostsOneReloadAfterItsWritesWithControlZero) {
  plugin_abi::Token movie = LoadMovie(MovieWith({}));
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance instance = OpenOn(track);
  kt->ClearLog();
  struct Step {
    const char* what;
    std::function<plugin_abi::Status()> run;
    plugin_abi::Status status;
    std::vector<std::string> writes;  // typed-property writes, class/id, before the notice
    bool notice;
  };
  const Step steps[] = {
      {"width", [&] { return SetFixed(instance, "widt", 160); }, 0,
       {"area/widt", "area/hght", "nrml/drty"}, true},
      {"lock", [&] { return SetLock(instance, false); }, 0, {}, false},
      {"unit", [&] { return SetWord(instance, "cust", "unit", Code("pcnt")); }, 0, {}, true},
      {"clear", [&] { return Clear(instance); }, 0, {}, false},
      {"refused width", [&] {
         kt->AddFailure(plugin_abi::sel::HostSetObjectProperty, Code("area"), Code("widt"), kInjected, 1);
         return SetFixed(instance, "widt", 10);
       }, kInjected, {}, false},
      {"turn", [&] { return SetWord(instance, "cust", "roCC", 0); }, 0, {"area/mtrx", "nrml/drty"}, true},
      {"reset", [&] { return SetWord(instance, "cust", "rset", 0); }, 0, {"area/mtrx", "nrml/drty"}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    kt->ClearLog();
    EXPECT_STATUS(step.run(), step.status);
    std::vector<std::string> writes;
    int notices = 0;
    for (int32_t i = 0, n = kt->LogCount(); i < n; ++i) {
      LogRecord record{};
      kt->LogAt(i, &record);
      if (record.kind == kLogTypedPropertyWrite) {
        EXPECT_EQ(notices, 0) << "a write after the notice";
        writes.push_back(CodeText(record.a) + "/" + CodeText(record.b));
      } else if (record.kind == kLogNotification) {
        ++notices;
        EXPECT_EQ(CodeText(record.a), "ptel");
        EXPECT_EQ(CodeText(record.b), "rlds");
        EXPECT_EQ(record.value, 0);
        EXPECT_EQ(record.controlCode, 0u);
      }
    }
    EXPECT_EQ(writes, step.writes);
    EXPECT_EQ(notices, step.notice ? 1 : 0);
  }
}

// A reload notice concerns no single control: the control code is 0 when it is posted, whatever
// an earlier show or hide notice left there (put into the record here, as those notices will).
TEST_F(VisualPanelTest, TheReloadNoticeClearsTheControlCodeBeforeItIsPosted) {
  plugin_abi::Token movie = LoadMovie(MovieWith({}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  auto* record = static_cast<uint8_t*>(kt->InstanceStorage(instance));
  const size_t at = offsetof(panels::visl::VisualPanelInstance, controlCode);
  struct Case {
    const char* id;
    uint32_t value;
  };
  const Case cases[] = {{"widt", uint32_t(ToFixed(160))}, {"roCW", 0}, {"rset", 0}, {"unit", Code("pcnt")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const uint32_t hide = Code("hide");
    std::memcpy(record + at, &hide, sizeof hide);
    ASSERT_EQ(GetWord(instance, "pprp", "ctrl"), hide) << "not the record's control code";
    kt->ClearLog();
    ASSERT_EQ(SetWord(instance, "cust", c.id, c.value), 0);
    auto notices = LogOf(kLogNotification);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].b, Code("rlds"));
    EXPECT_EQ(notices[0].controlCode, 0u);
    EXPECT_EQ(GetWord(instance, "pprp", "ctrl"), 0u);
  }
}

TEST_F(VisualPanelTest, TrackEditsMarkTheirMovieModifiedMovieEditsMarkNothing) {
  struct Case {
    const char* what;
    bool onTrack;
    const char* id;
    uint32_t value;
    bool marked;
  };
  const Case cases[] = {
      {"track width", true, "widt", uint32_t(ToFixed(100)), true},
      {"track height", true, "hght", uint32_t(ToFixed(100)), true},
      {"track turn", true, "roCW", 0, true},
      {"track mirror", true, "flpV", 0, true},
      {"track reset", true, "rset", 0, true},
      {"track unit", true, "unit", Code("pcnt"), false},
      {"movie width", false, "widt", uint32_t(ToFixed(100)), false},
      {"movie turn", false, "roCW", 0, false},
      {"movie reset", false, "rset", 0, false},
  };
  auto parentOf = host->Op<plugin_abi::sig::HostGetParentToken>(plugin_abi::sel::HostGetParentToken);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieWith({}));
    plugin_abi::Token target = c.onTrack ? Track(movie, 1) : movie;
    plugin_abi::ComponentInstance instance = OpenOn(target);
    kt->ClearLog();
    // Where nothing is to be marked the panel does not even look for a parent: a failure set up
    // for that call is still pending afterwards.
    if (!c.marked) kt->AddFailure(plugin_abi::sel::HostGetParentToken, 0, 0, kInjected, 1);
    ASSERT_STATUS(SetWord(instance, "cust", c.id, c.value), 0);
    EXPECT_EQ(Modified(movie), c.marked);
    if (!c.marked) {
      plugin_abi::Token parent = -1;
      EXPECT_STATUS(parentOf(&parent, Track(movie, 1)), kInjected) << "the panel asked for a parent";
      kt->ClearFailures();
    }
    bool wroteFlag = false;
    for (const auto& record : LogOf(kLogTypedPropertyWrite))
      wroteFlag |= record.a == Code("nrml") && record.b == Code("drty");
    EXPECT_EQ(wroteFlag, c.marked);
    if (std::string(c.id) != "unit") {
      EXPECT_EQ(Stale(instance), kGeometryIds);
    }
    Close(instance);
  }
}

// Only a target of class moov is left unmarked: the class read decides, not the kind of token.
TEST_F(VisualPanelTest, TheTargetsClassDecidesWhetherItsMovieIsMarked) {
  struct Case {
    const char* what;
    const char* reportedClass;
    bool marked;
  };
  const Case cases[] = {{"a track reported as another class", "othr", true},
                        {"a track reported as a movie", "moov", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieWith({}));
    plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
    const uint32_t reported = Code(c.reportedClass);
    kt->AddReadValue(Code("objt"), Code("clas"), &reported, sizeof reported, -1);
    int32_t parentCalls = kt->OperationCalls(plugin_abi::sel::HostGetParentToken);
    ASSERT_EQ(SetFixed(instance, "widt", 160), 0);
    EXPECT_EQ(Modified(movie), c.marked);
    EXPECT_EQ(kt->OperationCalls(plugin_abi::sel::HostGetParentToken) - parentCalls, c.marked ? 1 : 0);
    EXPECT_EQ(Stale(instance), kGeometryIds);
    kt->ClearFailures();
    Close(instance);
  }
}

TEST_F(VisualPanelTest, UnitChangesNoGeometryAndNamesOnlyTheSizeFields) {
  plugin_abi::Token movie = LoadMovie(MovieWith({320, 240, 1.5, 1, 3, 4}));
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance instance = OpenOn(track);
  plugin_abi::Matrix before = MatrixOf(track);
  kt->ClearLog();
  ASSERT_STATUS(SetWord(instance, "cust", "unit", Code("pcnt")), 0);
  plugin_abi::Matrix after = MatrixOf(track);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(Stale(instance), (std::vector<std::string>{"sizw", "sizh"}));
  EXPECT_TRUE(LogOf(kLogTypedPropertyWrite).empty());
  EXPECT_FALSE(Modified(movie));
  EXPECT_EQ(LogOf(kLogNotification).size(), 1u);
}

TEST_F(VisualPanelTest, RefusedHeightKeepsTheNewWidthAndAddsNothing) {
  plugin_abi::Token movie = LoadMovie(MovieWith({}));
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance instance = OpenOn(track);
  kt->ClearLog();
  kt->AddFailure(plugin_abi::sel::HostSetObjectProperty, Code("area"), Code("hght"), kInjected, 1);
  EXPECT_STATUS(SetFixed(instance, "widt", 160), kInjected);
  plugin_abi::Rect16 r = Display(track);
  EXPECT_EQ(r.right - r.left, 160);
  EXPECT_EQ(r.bottom - r.top, 240);
  EXPECT_TRUE(Stale(instance).empty());
  EXPECT_TRUE(LogOf(kLogNotification).empty());
  EXPECT_FALSE(Modified(movie));
}

// Every failing read or write that an edit or a get passes on: its status unchanged, the target
// as it was, nothing marked, nothing posted, the caller's buffer left alone.
TEST_F(VisualPanelTest, FailingReadsAndWritesArePassedOnWithNothingMarked) {
  struct Case {
    const char* what;
    bool percent;
    bool isSet;
    const char* id;
    uint32_t selector;
    const char* failClass;
    const char* failId;
  };
  const uint32_t get = plugin_abi::sel::HostGetObjectProperty, put = plugin_abi::sel::HostSetObjectProperty;
  const Case cases[] = {
      {"get aszw: default rectangle", false, false, "aszw", get, "area", "drct"},
      {"get aszh: default rectangle", false, false, "aszh", get, "area", "drct"},
      {"get widt: width", false, false, "widt", get, "area", "widt"},
      {"get hght in percent: height", true, false, "hght", get, "area", "hght"},
      {"get widt in percent: default rectangle", true, false, "widt", get, "area", "drct"},
      {"set widt: display rectangle", false, true, "widt", get, "area", "rect"},
      {"set hght: default rectangle", false, true, "hght", get, "area", "drct"},
      {"set hght: width write", false, true, "hght", put, "area", "widt"},
      {"set widt in percent: default rectangle", true, true, "widt", get, "area", "drct"},
      {"roCW: matrix", false, true, "roCW", get, "area", "mtrx"},
      {"roCC: display rectangle", false, true, "roCC", get, "area", "rect"},
      {"flpH: matrix write", false, true, "flpH", put, "area", "mtrx"},
      {"flpV: display rectangle", false, true, "flpV", get, "area", "rect"},
      {"rset: matrix write by token", false, true, "rset", plugin_abi::sel::HostSetTypedProperty, "area", "mtrx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieWith({320, 240, 1, 1, 5, 5}));
    plugin_abi::Token track = Track(movie, 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    if (c.percent) {
      ASSERT_STATUS(SetWord(instance, "cust", "unit", Code("pcnt")), 0);
    }
    ASSERT_STATUS(Clear(instance), 0);
    plugin_abi::Matrix before = MatrixOf(track);
    kt->ClearLog();
    kt->AddFailure(c.selector, Code(c.failClass), Code(c.failId), kInjected, 1);
    if (c.isSet) {
      plugin_abi::Fixed value = ToFixed(100);
      EXPECT_STATUS(Set(instance, Code("cust"), Code(c.id), 4, &value), kInjected);
    } else {
      uint32_t value = kPoison, used = kPoison;
      EXPECT_STATUS(Get(instance, Code("cust"), Code(c.id), 4, &value, &used), kInjected);
      EXPECT_EQ(value, kPoison);
      EXPECT_EQ(used, kPoison);
    }
    ExpectNothingMarked(instance, movie, track, before);
    kt->ClearFailures();
    Close(instance);
  }
}

// The steps that end an edit report nothing: a failure inside them leaves the edit done.
TEST_F(VisualPanelTest, FailuresInsideTheEndOfAnEditNeverFailIt) {
  struct Case {
    const char* what;
    uint32_t selector;
    const char* failClass;
    const char* failId;
    bool marked;
    std::vector<std::string> stale;
    bool notice;
  };
  const Case cases[] = {
      {"target class unreadable", plugin_abi::sel::HostGetTypedProperty, "objt", "clas", false, kGeometryIds, true},
      {"no parent token", plugin_abi::sel::HostGetParentToken, "", "", false, kGeometryIds, true},
      {"modified flag refused", plugin_abi::sel::HostSetTypedProperty, "nrml", "drty", false, kGeometryIds, true},
      {"no number for the first id", plugin_abi::sel::ObNumberCreate, "", "", true, {"sizh", "offh", "offv"}, true},
      {"notice refused", ::kt::BaseHelperCallSelector(plugin_abi::kSelectorBaseNotify), "", "", true, kGeometryIds, false},
  };
  for (const char* command : {"widt", "flpH"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command) + ": " + c.what);
      plugin_abi::Token movie = LoadMovie(MovieWith({}));
      plugin_abi::Token track = Track(movie, 1);
      plugin_abi::ComponentInstance instance = OpenOn(track);
      kt->ClearLog();
      kt->AddFailure(c.selector, c.failClass[0] ? Code(c.failClass) : 0,
                     c.failId[0] ? Code(c.failId) : 0, kInjected, 1);
      EXPECT_STATUS(SetFixed(instance, command, 160), 0);
      plugin_abi::Rect16 r = Display(track);
      if (std::string(command) == "widt") {
        EXPECT_EQ(r.right - r.left, 160);
      } else {
        EXPECT_EQ(MatrixOf(track).m[0][0], -65536) << "not mirrored";
      }
      EXPECT_EQ(Modified(movie), c.marked);
      EXPECT_EQ(Stale(instance), c.stale);
      EXPECT_EQ(LogOf(kLogNotification).size(), c.notice ? 1u : 0u);
      kt->ClearFailures();
      Close(instance);
    }
  }
}

TEST_F(VisualPanelTest, BadInputIsRefusedWithTheTargetUnchanged) {
  plugin_abi::Token movie = LoadMovie(MovieWith({}));
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::Token sound = Track(movie, 2);
  plugin_abi::ComponentInstance onTrack = OpenOn(track);
  plugin_abi::ComponentInstance onSound = OpenOn(sound);
  plugin_abi::ComponentInstance untargeted = Open("visl");
  struct Case {
    const char* what;
    plugin_abi::ComponentInstance instance;
    bool isSet;
    const char* propertyClass;
    const char* id;
    uint32_t size;
    bool nullValue;
    plugin_abi::Status expected;
  };
  const Case cases[] = {
      {"set widt, null value", onTrack, true, "cust", "widt", 4, true, plugin_abi::kParamErr},
      {"set roCW, null value", onTrack, true, "cust", "roCW", 4, true, plugin_abi::kParamErr},
      {"set widt, short", onTrack, true, "cust", "widt", 3, false, plugin_abi::kSizeErr},
      {"set rset, short", onTrack, true, "cust", "rset", 2, false, plugin_abi::kSizeErr},
      {"set paro, empty", onTrack, true, "cust", "paro", 0, false, plugin_abi::kSizeErr},
      {"set of a get-only row", onTrack, true, "cust", "aszh", 4, false, plugin_abi::kNotSettableErr},
      {"set of the get-only stale list", onTrack, true, "pprp", "stal", 8, false, plugin_abi::kNotSettableErr},
      {"get of a set-only row", onTrack, false, "cust", "flpV", 4, false, plugin_abi::kParamErr},
      {"get of the set-only clear", onTrack, false, "pcmd", "cler", 4, false, plugin_abi::kParamErr},
      {"get widt, short buffer", onTrack, false, "cust", "widt", 3, false, plugin_abi::kSizeErr},
      {"get widt, no buffer", onTrack, false, "cust", "widt", 4, true, plugin_abi::kParamErr},
      {"get ctrl, no buffer", onTrack, false, "pprp", "ctrl", 4, true, plugin_abi::kParamErr},
      {"get paro, no buffer", onTrack, false, "cust", "paro", 4, true, plugin_abi::kParamErr},
      {"get stal, no buffer", onTrack, false, "pprp", "stal", 8, true, plugin_abi::kParamErr},
      // The stand-in's own statuses: no target token names nothing; a sound track has no
      // picture to size.
      {"untargeted: get widt", untargeted, false, "cust", "widt", 4, false, plugin_abi::kNoSuchObject},
      {"untargeted: get aszw", untargeted, false, "cust", "aszw", 4, false, plugin_abi::kNoSuchObject},
      {"untargeted: set hght", untargeted, true, "cust", "hght", 4, false, plugin_abi::kNoSuchObject},
      {"untargeted: roCW", untargeted, true, "cust", "roCW", 4, false, plugin_abi::kNoSuchObject},
      {"untargeted: rset", untargeted, true, "cust", "rset", 4, false, plugin_abi::kNoSuchObject},
      {"sound track: set widt", onSound, true, "cust", "widt", 4, false, plugin_abi::kParamErr},
  };
  plugin_abi::Matrix trackBefore = MatrixOf(track), soundBefore = MatrixOf(sound);
  kt->ClearLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t value[2] = {uint32_t(ToFixed(100)), kPoison};
    uint32_t used = kPoison;
    plugin_abi::Status status =
        c.isSet ? Set(c.instance, Code(c.propertyClass), Code(c.id), c.size, c.nullValue ? nullptr : value)
                : Get(c.instance, Code(c.propertyClass), Code(c.id), c.size, c.nullValue ? nullptr : value, &used);
    EXPECT_STATUS(status, c.expected);
    if (!c.isSet) {
      EXPECT_EQ(value[0], uint32_t(ToFixed(100))) << "the buffer was written";
    }
    EXPECT_EQ(used, kPoison);
  }
  plugin_abi::Matrix trackAfter = MatrixOf(track), soundAfter = MatrixOf(sound);
  EXPECT_EQ(std::memcmp(&trackAfter, &trackBefore, sizeof trackAfter), 0);
  EXPECT_EQ(std::memcmp(&soundAfter, &soundBefore, sizeof soundAfter), 0);
  for (plugin_abi::ComponentInstance instance : {onTrack, onSound, untargeted}) EXPECT_TRUE(Stale(instance).empty());
  EXPECT_TRUE(LogOf(kLogNotification).empty());
  EXPECT_TRUE(LogOf(kLogTypedPropertyWrite).empty());
  EXPECT_FALSE(Modified(movie));
}

// A set reads its row's value from the first bytes of what it is given: any nonzero lock byte
// is on, and a longer value than the row is accepted.
TEST_F(VisualPanelTest, OwnRowsReadOnlyTheFirstBytesOfALongerValue) {
  plugin_abi::Token movie = LoadMovie(MovieWith({}));
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance instance = OpenOn(track);
  uint8_t lock[4] = {2, 0xFF, 0xFF, 0xFF};
  ASSERT_STATUS(Set(instance, Code("cust"), Code("paro"), sizeof lock, lock), 0);
  uint8_t read = 0;
  ASSERT_STATUS(Get(instance, Code("cust"), Code("paro"), 1, &read), 0);
  EXPECT_EQ(read, 2);
  // 160.0 followed by bytes that are not part of the value: the lock derives the height.
  plugin_abi::Fixed wide[2] = {ToFixed(160), ToFixed(1000)};
  ASSERT_STATUS(Set(instance, Code("cust"), Code("widt"), sizeof wide, wide), 0);
  plugin_abi::Rect16 r = Display(track);
  EXPECT_EQ(r.right - r.left, 160);
  EXPECT_EQ(r.bottom - r.top, 120);
}

// A default rectangle without width (or height) reaches the host's division: the stand-in
// saturates, and every edit completes with a status rather than a trap.
TEST_F(VisualPanelTest, ZeroDefaultSizeNeverTraps) {
  {
    SCOPED_TRACE("no width");
    plugin_abi::Token movie = LoadMovie(MovieWith({0, 240}));
    plugin_abi::Token track = Track(movie, 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    plugin_abi::Matrix before = MatrixOf(track);
    // Under the lock the width derived from 0 pixels is 0: no display has that size.
    EXPECT_STATUS(SetFixed(instance, "hght", 100), plugin_abi::kParamErr);
    ASSERT_STATUS(SetWord(instance, "cust", "unit", Code("pcnt")), 0);
    ASSERT_STATUS(Clear(instance), 0);
    kt->ClearLog();
    EXPECT_STATUS(SetFixed(instance, "widt", 50), plugin_abi::kParamErr);
    // 0 of a default of 0: the division saturates, and so does the percentage.
    EXPECT_EQ(GetWord(instance, "cust", "widt"), 0x7FFFFFFFu);
    EXPECT_EQ(FromFixed(plugin_abi::Fixed(GetWord(instance, "cust", "hght"))), 100.0);
    ExpectNothingMarked(instance, movie, track, before);
    Close(instance);
  }
  {
    SCOPED_TRACE("no height");
    plugin_abi::Token movie = LoadMovie(MovieWith({320, 0}));
    plugin_abi::Token track = Track(movie, 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    kt->ClearLog();
    // The width is written; the derived height of 0 is refused, and the new width stays.
    EXPECT_STATUS(SetFixed(instance, "widt", 100), plugin_abi::kParamErr);
    plugin_abi::Rect16 r = Display(track);
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 0);
    EXPECT_TRUE(Stale(instance).empty());
    EXPECT_TRUE(LogOf(kLogNotification).empty());
    EXPECT_FALSE(Modified(movie));
    Close(instance);
  }
}

TEST_F(VisualPanelTest, TestValueAndTargetTokenFollowTheirClasses) {
  plugin_abi::Token movie = LoadMovie(MovieWith({}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  // cust/test is in the table but is the base helper's: this one knows no such property.
  kt->ClearLog();
  EXPECT_STATUS(SetWord(instance, "cust", "test", 7), plugin_abi::kPropertyNotSupported);
  GetWord(instance, "cust", "test", plugin_abi::kPropertyNotSupported);
  int reachedBase = 0;
  for (const auto& call : CallsTo("base"))
    reachedBase += call.value == plugin_abi::kSelectorSetProperty || call.value == plugin_abi::kSelectorGetProperty;
  EXPECT_EQ(reachedBase, 2);
  // Under another class that the base helper's info accepts, id test is the panel's own value:
  // the base helper answers the info and never sees the get or the set.
  kt->ClearLog();
  EXPECT_STATUS(SetWord(instance, "test", "test", 7), 0);
  EXPECT_EQ(GetWord(instance, "test", "test"), 7u);
  reachedBase = 0;
  for (const auto& call : CallsTo("base"))
    reachedBase += call.value == plugin_abi::kSelectorSetProperty || call.value == plugin_abi::kSelectorGetProperty;
  EXPECT_EQ(reachedBase, 0);
  // ttkn: kept under any class but cust and pcmd, and always told to the base helper except
  // under pcmd, where the panel accepts it and does nothing.
  struct Case {
    const char* propertyClass;
    plugin_abi::Token expectedRecord;
    bool toBase;
  };
  const plugin_abi::Token start = Track(movie, 1);
  const Case cases[] = {{"cust", start, true}, {"pcmd", start, false}, {"anyc", 4242, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.propertyClass);
    ASSERT_STATUS(SetTarget(instance, start), 0);
    kt->ClearLog();
    plugin_abi::Token fresh = 4242;
    EXPECT_STATUS(Set(instance, Code(c.propertyClass), Code("ttkn"), 4, &fresh), 0);
    EXPECT_EQ(RecordToken(instance), c.expectedRecord);
    EXPECT_EQ(CallsTo("base").size(), c.toBase ? 2u : 1u);  // info always, then the set
  }
}

TEST_F(VisualPanelTest, OpenFailingAnyAllocationAnswersNoMemoryAndLeavesNothing) {
  int rounds = 0;
  ForEachAllocationFailure(
      StandInAllocations(),
      [&] {
        plugin_abi::ComponentInstance instance = nullptr;
        plugin_abi::Status status = kt->OpenComponent(Code("brnd"), Code("visl"), &instance);
        if (status == 0) {
          EXPECT_TRUE(StaleList(instance) != nullptr);
          kt->CloseComponent(instance);
        }
        return status;
      },
      [&](const FailureRound& round, plugin_abi::Status status) {
        ExpectMemFullWhenInjected(round, status);
        if (round.injected && !round.repeat) ++rounds;
      });
  EXPECT_GE(rounds, 3) << "the instance, the list and the base helper each allocate";
  // The list cannot be made: no memory, and the base helper is never opened.
  kt->ClearLog();
  kt->AddFailure(plugin_abi::sel::ObArrayCreateMutable, 0, 0, 1, 1);
  plugin_abi::ComponentInstance instance = nullptr;
  EXPECT_STATUS(kt->OpenComponent(Code("brnd"), Code("visl"), &instance), plugin_abi::kMemFullErr);
  EXPECT_TRUE(CallsTo("base").empty());
  EXPECT_EQ(kt->LiveTotal(), 0) << LiveReport();
}

TEST_F(VisualPanelTest, EditFailingAnyAllocationStillCompletes) {
  plugin_abi::Token movie = -1, track = -1;
  plugin_abi::ComponentInstance instance = nullptr;
  int32_t objects = 0;
  ForEachAllocationFailure(
      StandInAllocations(),
      [&] {
        movie = LoadMovie(MovieWith({}));
        track = Track(movie, 1);
        instance = OpenOn(track);
        objects = kt->LiveCount(kLiveObject);
        kt->ClearLog();
      },
      [&] { return SetFixed(instance, "widt", 160); },
      [&](const FailureRound& round, plugin_abi::Status status) {
        // The edit is done either way; only an id whose number could not be made is missing.
        EXPECT_STATUS(status, 0);
        EXPECT_EQ(Display(track).right, 160);
        EXPECT_TRUE(Modified(movie));
        std::vector<std::string> stale = Stale(instance);
        std::vector<std::string> expected = kGeometryIds;
        if (round.injected && round.nth <= 4) {
          auto from = expected.begin() + (round.nth - 1);
          expected.erase(from, round.repeat ? expected.end() : from + 1);
        }
        EXPECT_EQ(stale, expected);
        EXPECT_EQ(kt->LiveCount(kLiveObject), objects + int32_t(stale.size()));
        EXPECT_EQ(LogOf(kLogNotification).size(), 1u);
        Close(instance);
      },
      50);
}

}  // namespace
}  // namespace testhost
