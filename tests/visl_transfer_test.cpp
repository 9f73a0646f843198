// The visual panel's transfer mode and level: what the media handler is told, the notices of the
// level's five controls with their control codes, a track without media, a movie target, and
// failing calls on the media handler.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kinetrope/core/statuses.h"
#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"
#include "tests/support/stale_ids.h"

namespace testhost {
namespace {

// The tests compare notice lists as ordered vectors, so this order is part of what is expected:
// the mode's notices name the level's row first and l016 last. That last one is also the code
// ControlCode answers after a full run.
const std::vector<std::string> kControls = {"trnl", "l013", "l014", "l015", "l016"};

// Track 1: video in `mode` with the colour `level` in all three; track 2: video without media.
std::string MovieInMode(uint32_t mode, uint16_t level) {
  // Mode and level are spliced in as decimal numbers: MovieInMode(32, 0x1234) gives "mode": 32 and
  // "color": [4660, 4660, 4660]. Track 2 carries no transfer mode at all, so a value read from it
  // cannot have come from the movie text.
  return R"({"format": "kinetrope-movie", "version": 1, "name": "modes",
    "tracks": [{"id": 1, "name": "video", "type": "vide",
                "area": {"naturalWidth": 320, "naturalHeight": 240},
                "transferMode": {"mode": )" + std::to_string(mode) + R"(, "color": [)" +
         std::to_string(level) + ", " + std::to_string(level) + ", " + std::to_string(level) + R"(]}},
               {"id": 2, "name": "no media", "type": "vide", "hasMedia": false}]})";
}

// The defaults cannot pass for an answer: no mode in these tests is -1, and 1, 2, 3 differ from
// one another, so ExpectColor fails if the handler wrote nothing.
struct Mode {
  int32_t mode = -1;
  plugin_abi::RGBColor16 color{1, 2, 3};
};

// The tests change a mode or level through the panel's rows, then compare three views of the
// result: the panel's own rows, the notices in the log, and the media handler asked directly.
class TransferModeTest : public PanelTest {
 protected:
  plugin_abi::ComponentInstance OpenOn(plugin_abi::Token target) {
    plugin_abi::ComponentInstance instance = Open("visl");
    EXPECT_EQ(SetTarget(instance, target), 0);
    // Whatever opening and targeting logged is dropped here, so Notices() starts from the first
    // call a test makes on the instance.
    kt->ClearLog();
    return instance;
  }
  // What the track's media handler holds, asked through its entry point.
  Mode HandlerMode(plugin_abi::Token track) {
    // This path goes round the panel: the token's objt/self gives the track, the track its media,
    // the media its handler. A wrong panel read therefore cannot hide a wrong write. It needs a
    // track with media, so it is asked of track 1 and not of track 2.
    plugin_abi::Track t = nullptr;
    EXPECT_EQ(ReadTyped(track, "objt", "self", "opaq", &t, sizeof t), 0);
    plugin_abi::Media media = host->Op<plugin_abi::sig::HostTrackMedia>(plugin_abi::sel::HostTrackMedia)(t);
    plugin_abi::ComponentInstance handler = host->Op<plugin_abi::sig::HostMediaHandler>(plugin_abi::sel::HostMediaHandler)(media);
    Mode m;
    EXPECT_EQ(Call(handler, plugin_abi::kSelectorMediaGetTransferMode, {W(&m.mode), W(&m.color)}), 0);
    return m;
  }
  void ExpectColor(const Mode& m, uint16_t level) {
    EXPECT_EQ(m.color.red, level);
    EXPECT_EQ(m.color.green, level);
    EXPECT_EQ(m.color.blue, level);
  }
  uint32_t Trns(plugin_abi::ComponentInstance instance, plugin_abi::Status expected = 0) {
    // The poison tells a written 0 from an untouched buffer: a refused get must still return 0
    // here, not 0xDEADBEEF.
    uint32_t v = 0xDEADBEEF;
    EXPECT_EQ(Get(instance, Code("cust"), Code("trns"), 4, &v), expected);
    return v;
  }
  uint16_t Trnl(plugin_abi::ComponentInstance instance, plugin_abi::Status expected = 0) {
    // The buffer is offered as 4 bytes although the row holds 2, so a panel that fills the size it
    // is given, and not its own, trips the check on v[2]. The used size is compared after a
    // success, not after a refusal.
    uint8_t v[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t used = 0;
    EXPECT_EQ(Get(instance, Code("cust"), Code("trnl"), sizeof v, v, &used), expected);
    EXPECT_EQ(v[2], 0xEE) << "written beyond the row's 2 bytes";
    if (expected == 0) {
      EXPECT_EQ(used, 2u);
    }
    // The level is returned even when the get was refused, since a refusal is expected to leave
    // half level, 0x7FFF, in the buffer. An untouched buffer would come back as 0xEEEE.
    uint16_t level;
    std::memcpy(&level, v, 2);
    return level;
  }
  plugin_abi::Status SetTrns(plugin_abi::ComponentInstance instance, uint32_t mode) {
    return Set(instance, Code("cust"), Code("trns"), 4, &mode);
  }
  plugin_abi::Status SetTrnl(plugin_abi::ComponentInstance instance, uint16_t level) {
    return Set(instance, Code("cust"), Code("trnl"), 2, &level);
  }
  // The notices since the log was cleared, as "event@control".
  std::vector<std::string> Notices() {
    // Log order is kept. A notice without a control code is written with "0", which is how the
    // reload notice becomes "rlds@0".
    std::vector<std::string> out;
    for (const auto& n : LogOf(kLogNotification)) {
      EXPECT_EQ(n.a, Code("ptel"));
      out.push_back(CodeText(n.b) + "@" + (n.controlCode ? CodeText(n.controlCode) : "0"));
    }
    return out;
  }
  // For "hide" this gives hide@trnl, hide@l013, hide@l014, hide@l015, hide@l016, the form
  // Notices() produces.
  std::vector<std::string> LevelNotices(const char* event) {
    std::vector<std::string> out;
    for (const auto& c : kControls) out.push_back(std::string(event) + "@" + c);
    return out;
  }
  std::vector<std::string> Stale(plugin_abi::ComponentInstance instance) { return StaleIds(instance); }
  uint32_t ControlCode(plugin_abi::ComponentInstance instance) {
    uint32_t code = 0;
    EXPECT_EQ(Get(instance, Code("pprp"), Code("ctrl"), 4, &code), 0);
    return code;
  }
  bool Modified(plugin_abi::Token movie) {
    // A flag that is never written stays 0xEE and counts as modified, so the EXPECT_FALSE checks
    // cannot pass on a read that did nothing.
    uint8_t flag = 0xEE;
    EXPECT_EQ(ReadTyped(movie, "nrml", "drty", "bool", &flag, 1), 0);
    return flag != 0;
  }
};

TEST_F(TransferModeTest, ReadingTheModeShowsOrHidesTheLevelsControls) {
  // Of the three modes, 32 alone shows the level's controls. Each pass loads its own movie and
  // instance, so no notice or control code carries over.
  for (uint32_t mode : {32u, 0u, 36u}) {
    SCOPED_TRACE(mode);
    plugin_abi::Token movie = LoadMovie(MovieInMode(mode, 0x1234));
    plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
    // The get itself posts the notices, so it has to come before Notices() is read.
    EXPECT_EQ(Trns(instance), mode);
    EXPECT_EQ(Notices(), LevelNotices(mode == 32 ? "show" : "hide"));
    EXPECT_EQ(ControlCode(instance), Code("l016"));
    EXPECT_EQ(Trnl(instance), 0x1234);
    EXPECT_TRUE(Stale(instance).empty());
    EXPECT_FALSE(Modified(movie));
  }
}

TEST_F(TransferModeTest, SettingTheModeWritesItsColourAndPostsTheNotices) {
  struct Case {
    const char* what;
    uint32_t from, to;
    uint16_t color;
    std::vector<std::string> stale;
    bool reload;
  };
  // The movies all start at level 0x1234, so neither expected colour can be a leftover. The first
  // two rows show that the old mode matters: 0 to 32 writes 0x7FFF, while 32 to 32 writes 0xFFFF.
  // A stale trnl and the reload notice go with a new mode of 32, whatever the old one was.
  const Case cases[] = {
      {"into 32: the level starts at half", 0, 32, 0x7FFF, {"trnl"}, true},
      {"32 again: full white", 32, 32, 0xFFFF, {"trnl"}, true},
      {"to copy: full white", 32, 0, 0xFFFF, {}, false},
      {"to another mode", 0, 36, 0xFFFF, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieInMode(c.from, 0x1234));
    plugin_abi::Token track = Track(movie, 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    ASSERT_EQ(SetTrns(instance, c.to), 0);
    Mode m = HandlerMode(track);
    EXPECT_EQ(uint32_t(m.mode), c.to);
    ExpectColor(m, c.color);
    EXPECT_EQ(Stale(instance), c.stale);
    std::vector<std::string> expected = LevelNotices(c.to == 32 ? "show" : "hide");
    // The reload notice comes ahead of the five show notices, making six in all for a change to
    // 32.
    if (c.reload) expected.insert(expected.begin(), "rlds@0");
    EXPECT_EQ(Notices(), expected);
    EXPECT_EQ(ControlCode(instance), Code("l016"));
    EXPECT_EQ(Trnl(instance), c.color);
    EXPECT_FALSE(Modified(movie)) << "the mode does not mark the movie";
  }
}

TEST_F(TransferModeTest, SettingTheLevelKeepsTheModeAndPostsNothing) {
  plugin_abi::Token movie = LoadMovie(MovieInMode(32, 0x7FFF));
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance instance = OpenOn(track);
  ASSERT_EQ(SetTrnl(instance, 0x4000), 0);
  // The mode is asked of the handler and not through Trns, because reading that row posts show or
  // hide notices and would spoil the empty log expected below.
  Mode m = HandlerMode(track);
  EXPECT_EQ(m.mode, 32);
  ExpectColor(m, 0x4000);
  EXPECT_TRUE(Notices().empty());
  EXPECT_TRUE(Stale(instance).empty());
  EXPECT_EQ(ControlCode(instance), 0u);
  EXPECT_EQ(Trnl(instance), 0x4000);
  EXPECT_FALSE(Modified(movie));
  // The movie keeps what its handler was told.
  EXPECT_NE(SavedText(movie).find("16384"), std::string::npos) << SavedText(movie);
}

// No media, no handler: nothing to read or change, but the mode's notices still go.
TEST_F(TransferModeTest, ATrackWithoutMediaReadsAsCopyAtHalfLevel) {
  plugin_abi::Token movie = LoadMovie(MovieInMode(0, 0));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 2));
  EXPECT_EQ(Trns(instance), 0u);
  EXPECT_EQ(Notices(), LevelNotices("hide"));
  EXPECT_EQ(Trnl(instance), 0x7FFF);
  EXPECT_EQ(SetTrnl(instance, 0x1000), 0);
  // The mode read above has already posted five hide notices, which must not mix with those of the
  // set.
  kt->ClearLog();
  ASSERT_EQ(SetTrns(instance, 32), 0);
  std::vector<std::string> expected = LevelNotices("show");
  expected.insert(expected.begin(), "rlds@0");
  EXPECT_EQ(Notices(), expected);
  EXPECT_EQ(Stale(instance), std::vector<std::string>{"trnl"});
  EXPECT_EQ(Trnl(instance), 0x7FFF);
}

TEST_F(TransferModeTest, TheMovieAndFailingHandlerCallsAnswerTheirStatusWithNoNotice) {
  plugin_abi::Token movie = LoadMovie(MovieInMode(32, 0x2222));
  plugin_abi::Token track = Track(movie, 1);
  {
    // A movie is no track, so all four calls are refused. The two gets still fill their buffers
    // with the defaults, 0 and 0x7FFF, before answering.
    plugin_abi::ComponentInstance instance = OpenOn(movie);
    EXPECT_EQ(Trns(instance, plugin_abi::kParamErr), 0u) << "the mode's buffer holds 0";
    EXPECT_EQ(Trnl(instance, plugin_abi::kParamErr), 0x7FFF) << "the level's buffer holds half";
    EXPECT_EQ(SetTrns(instance, 32), plugin_abi::kParamErr);
    EXPECT_EQ(SetTrnl(instance, 1), plugin_abi::kParamErr);
    EXPECT_TRUE(Notices().empty());
    EXPECT_TRUE(Stale(instance).empty());
  }
  constexpr plugin_abi::Status kInjected = -5555;
  struct Case {
    const char* what;
    int16_t failing;
    std::function<plugin_abi::Status(plugin_abi::ComponentInstance)> call;
  };
  const Case cases[] = {
      {"get of the mode, reading", plugin_abi::kSelectorMediaGetTransferMode, [&](plugin_abi::ComponentInstance i) {
         uint32_t v = 0xDEADBEEF;
         plugin_abi::Status s = Get(i, Code("cust"), Code("trns"), 4, &v);
         EXPECT_EQ(v, 0u);
         return s;
       }},
      {"set of the mode, reading", plugin_abi::kSelectorMediaGetTransferMode, [&](plugin_abi::ComponentInstance i) { return SetTrns(i, 32); }},
      {"set of the mode, writing", plugin_abi::kSelectorMediaSetTransferMode, [&](plugin_abi::ComponentInstance i) { return SetTrns(i, 0); }},
      {"get of the level", plugin_abi::kSelectorMediaGetTransferMode, [&](plugin_abi::ComponentInstance i) {
         uint16_t v = 0;
         plugin_abi::Status s = Get(i, Code("cust"), Code("trnl"), 2, &v);
         EXPECT_EQ(v, 0x7FFF);
         return s;
       }},
      {"set of the level, writing", plugin_abi::kSelectorMediaSetTransferMode, [&](plugin_abi::ComponentInstance i) { return SetTrnl(i, 9); }},
      // The mode is read to be kept: a read that fails is the answer, and no mode (0) is written.
      {"set of the level, reading", plugin_abi::kSelectorMediaGetTransferMode, [&](plugin_abi::ComponentInstance i) { return SetTrnl(i, 9); }},
  };
  plugin_abi::ComponentInstance instance = OpenOn(track);
  // One instance and one track serve all the cases, so each failed call has to leave mode 32 and
  // level 0x2222 for the next. The values set would show if written: 0 and 9 differ from what is
  // held, and setting 32 again would turn the colour to 0xFFFF.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kt->ClearLog();
    kt->AddFailure(kt::MediaHandlerCallSelector(c.failing), 0, 0, kInjected, 1);
    EXPECT_EQ(c.call(instance), kInjected);
    // The injected failure has to go before HandlerMode, which makes the same get call that
    // several cases fail.
    kt->ClearFailures();
    EXPECT_TRUE(Notices().empty());
    EXPECT_TRUE(Stale(instance).empty());
    Mode m = HandlerMode(track);
    EXPECT_EQ(m.mode, 32);
    ExpectColor(m, 0x2222);
  }
  // A read of the target that fails is answered with its own status, unchanged, by all four.
  for (const char* id : {"clas", "self"}) {
    for (const char* row : {"trns", "trnl"}) {
      for (bool isSet : {false, true}) {
        SCOPED_TRACE(std::string(isSet ? "set " : "get ") + row + ", objt/" + id + " fails");
        kt->ClearLog();
        // HandlerMode reads objt/self too, so this failure is also cleared before the handler is
        // asked.
        kt->AddFailure(plugin_abi::sel::HostGetTypedProperty, Code("objt"), Code(id), -4321, 1);
        plugin_abi::Status status;
        uint32_t mode = kPoison;
        if (std::string(row) == "trns") status = isSet ? SetTrns(instance, 0) : Get(instance, Code("cust"), Code("trns"), 4, &mode);
        else status = isSet ? SetTrnl(instance, 9) : Get(instance, Code("cust"), Code("trnl"), 2, &mode);
        kt->ClearFailures();
        EXPECT_EQ(status, -4321);
        EXPECT_TRUE(Notices().empty());
        Mode m = HandlerMode(track);
        EXPECT_EQ(m.mode, 32);
        ExpectColor(m, 0x2222);
      }
    }
  }
}

}  // namespace
}  // namespace testhost
