// The movie settings panel: the controller type, the presentation flag in the `ptv ` user data,
// conformance and the visual mode with their notices, the mode menu; the alternate and chapter
// track menus and choices; targets of the wrong kind, chosen tracks that are not there, failing
// walks, blocks that cannot be made, and allocation failures.
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "abi/protocol.h"
#include "kinetrope/core/statuses.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

// Drives the component opened as "misc" against movies built from JSON text, checking the statuses
// and buffers it hands back and what it does to the movie. A test fills a MovieLayout, MovieText
// turns it into text, LoadMovie gives a token, and OpenOn opens an instance aimed at that token or
// at one of its tracks. Effects are then read from the saved movie, from typed properties and from
// the call log. The log and the planted failures in kt are shared by all steps of a test, so steps
// clear the log before the part they measure and clear failures that could reach a later check.
constexpr uint32_t kPoison = 0xDEADBEEF;
// Differs from the statuses the tests expect from the panel itself, so getting it back shows that
// a planted failure's status came through unchanged and was not mapped to another one.
constexpr plugin_abi::Status kInjected = -5555;
// The value of the "none" choice. It travels through the word helpers as an unsigned word,
// 0xFFFFFFFF, which is why the tests cast it both ways.
constexpr int32_t kNone = -1;
// Cast to a signed word because ReadMenu reads every menu value into an int32_t, and the two must
// compare equal.
constexpr int32_t kSeparator = int32_t(plugin_abi::kMenuSeparator);

// A movie: its settings, its user data, and its tracks (JSON arrays as text).
struct MovieLayout {
  // The defaults describe a plain movie, so a test names only what differs. Designated
  // initializers must follow the order of declaration: conform, mode, userData, controllers,
  // tracks.
  bool conform = false;
  // Bare characters, which MovieText puts between quotes. The three strings below are pasted in as
  // they are, so they must already be valid JSON arrays.
  const char* mode = "clas";
  std::string userData = "[]";
  std::string controllers = R"([{"type": "play"}])";
  // The target (video), a second video track and a text track; the first two alternate.
  std::string tracks = R"([
      {"id": 1, "name": "Video", "type": "vide", "alternateGroup": 3},
      {"id": 2, "name": "Inset", "type": "vide", "alternateGroup": 3},
      {"id": 3, "name": "Chapters", "type": "text"}])";
};

// Track 1 alternates with track 2 and has track 3 as its chapter track.
const char* const kLinkedTracks = R"([
    {"id": 1, "name": "Video", "type": "vide", "alternateGroup": 2, "references": [{"type": "chap", "trackId": 3}]},
    {"id": 2, "name": "Inset", "type": "vide", "alternateGroup": 2},
    {"id": 3, "name": "Chapters", "type": "text"}])";

// Builds the text by plain concatenation with no escaping, so a quote or backslash in a field must
// already be escaped for JSON. With the defaults the middle reads "conform": false, "visualMode":
// "clas", "userData": [].
std::string MovieText(const MovieLayout& s) {
  return std::string(R"({"format": "kinetrope-movie", "version": 1, "name": "settings", )") +
         "\"conform\": " + (s.conform ? "true" : "false") + ", \"visualMode\": \"" + s.mode +
         "\", \"userData\": " + s.userData + ", \"controllers\": " + s.controllers +
         ", \"tracks\": " + s.tracks + "}";
}

// A menu as the window reads it: the status, the list handed out, its items in order.
struct Menu {
  // Kept apart from the list because a get can fail and still hand out its list; the tests check
  // both.
  plugin_abi::Status status;
  // Borrowed from the panel: no test releases it, and the mode menu test checks that a second get
  // leaves the count of live objects unchanged.
  plugin_abi::ObjectRef list;
  std::vector<std::pair<int32_t, std::string>> items;
  std::vector<int32_t> types;  // the number type each value was made with
};

// Adds helpers only, no state of its own. The reading helpers fill their buffers with a marker
// before the call and return the buffer even when the status is an error, so a test can tell
// "cleared", "preset" and "not written at all" apart.
class MovieSettingsPanelTest : public PanelTest {
 protected:
  // Checks with EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and
  // cannot be used in a function that returns one.
  plugin_abi::ComponentInstance OpenOn(plugin_abi::Token target) {
    plugin_abi::ComponentInstance instance = Open("misc");
    EXPECT_EQ(SetTarget(instance, target), 0);
    return instance;
  }

  // Returns whatever the buffer holds after the call, whether or not it succeeded. A result of
  // kPoison therefore means the get wrote nothing, while 0 or -1 means it preset the buffer before
  // it failed.
  uint32_t GetWord(plugin_abi::ComponentInstance instance, const char* cls, const char* id,
                   plugin_abi::Status expected = 0) {
    uint32_t value = kPoison;
    EXPECT_EQ(Get(instance, Code(cls), Code(id), 4, &value), expected) << cls << "/" << id;
    return value;
  }
  // The byte counterpart of GetWord, for rows of class cust only, with 0xEE as the marker of an
  // unwritten buffer.
  uint8_t GetByte(plugin_abi::ComponentInstance instance, const char* id, plugin_abi::Status expected = 0) {
    uint8_t value = 0xEE;
    EXPECT_EQ(Get(instance, Code("cust"), Code(id), 1, &value), expected) << id;
    return value;
  }
  // Returns the status unchecked, unlike the get helpers, because many callers expect a set to be
  // refused and compare the status themselves.
  plugin_abi::Status SetWord(plugin_abi::ComponentInstance instance, const char* id, uint32_t v) {
    return Set(instance, Code("cust"), Code(id), 4, &v);
  }
  plugin_abi::Status SetByte(plugin_abi::ComponentInstance instance, const char* id, uint8_t v) {
    return Set(instance, Code("cust"), Code(id), 1, &v);
  }

  Menu ReadMenu(plugin_abi::ComponentInstance instance, const char* id) {
    Menu menu{};
    // Starts from a marker pointer so that a get that writes nothing differs from one that writes
    // null. In both cases the function returns before any lookup, since neither value is a
    // dictionary that could be read.
    menu.list = reinterpret_cast<plugin_abi::ObjectRef>(uintptr_t(kPoison));
    menu.status = Get(instance, Code("cust"), Code(id), sizeof menu.list, &menu.list);
    if (menu.list == reinterpret_cast<plugin_abi::ObjectRef>(uintptr_t(kPoison)) || !menu.list) return menu;
    auto constant = host->Op<plugin_abi::sig::ObStringConstant>(plugin_abi::sel::ObStringConstant);
    auto get = host->Op<plugin_abi::sig::ObDictGet>(plugin_abi::sel::ObDictGet);
    auto count = host->Op<plugin_abi::sig::ObArrayCount>(plugin_abi::sel::ObArrayCount);
    auto at = host->Op<plugin_abi::sig::ObArrayAt>(plugin_abi::sel::ObArrayAt);
    auto number = host->Op<plugin_abi::sig::ObNumberGetValue>(plugin_abi::sel::ObNumberGetValue);
    // A menu is a dictionary with two parallel arrays: the value at index i under "valu" belongs
    // to the label at index i under "optn". Their counts are compared first, because a mismatch
    // would shift or drop labels.
    auto values = static_cast<plugin_abi::ObjectRef>(get(menu.list, constant("valu")));
    auto labels = static_cast<plugin_abi::ObjectRef>(get(menu.list, constant("optn")));
    EXPECT_EQ(count(values), count(labels)) << "the two arrays of " << id;
    for (int32_t i = 0, n = count(values); i < n; ++i) {
      int32_t v = 0;
      EXPECT_TRUE(number(static_cast<plugin_abi::ObjectRef>(at(values, i)), plugin_abi::kNumberLong, &v));
      // Values set the length of the walk. If there are fewer labels, the item gets "(none)"
      // instead of a read past the end of the label array, and the comparison in the test then
      // shows which item lacked one.
      menu.items.emplace_back(v, i < count(labels) ? Text(at(labels, i)) : "(none)");
      menu.types.push_back(kt->NumberType(static_cast<plugin_abi::ObjectRef>(at(values, i))));
    }
    return menu;
  }

  // The movie as saved: the bytes of each user data item of a type, as hexadecimal text.
  std::vector<std::string> UserData(plugin_abi::Token movie, const char* type) {
    std::vector<std::string> items;
    nlohmann::json saved = nlohmann::json::parse(SavedText(movie));
    // The default empty array lets a movie saved without a userData key count as one with no
    // items. The order of the items is kept, so tests can tell one item from two.
    for (const auto& item : saved.value("userData", nlohmann::json::array()))
      if (item["type"] == type) items.push_back(item["hex"]);
    return items;
  }
  // Tracks are numbered from 1 here, as in Track, while the JSON array starts at 0: index 4 reads
  // tracks[3].
  nlohmann::json SavedTrack(plugin_abi::Token movie, int index) {
    return nlohmann::json::parse(SavedText(movie))["tracks"][size_t(index - 1)];
  }
  // Writes the flag under nrml/drty, where Modified reads it; the panel's own mark appears in the
  // log as objt/drty. Call it before clearing the log, as the chapter test does, so that this
  // write cannot be mistaken for one made by the panel.
  void ClearModified(plugin_abi::Token movie) {
    const uint8_t clean = 0;
    ASSERT_EQ(host->Op<plugin_abi::sig::HostSetTypedProperty>(plugin_abi::sel::HostSetTypedProperty)(
                  movie, Code("nrml"), Code("drty"), Code("bool"), &clean, 1, 0, nullptr, 0), 0);
  }
  bool Modified(plugin_abi::Token movie) {
    // The marker is nonzero, so a read that fails without writing reports "modified" in addition
    // to failing its status check, and cannot pass for an unmarked movie.
    uint8_t flag = 0xEE;
    EXPECT_EQ(ReadTyped(movie, "nrml", "drty", "bool", &flag, 1), 0);
    return flag != 0;
  }
  bool Conforms(plugin_abi::Token movie) {
    uint8_t flag = 0xEE;
    EXPECT_EQ(ReadTyped(movie, "visu", "hamd", "bool", &flag, 1), 0);
    return flag != 0;
  }
  std::string Mode(plugin_abi::Token movie) {
    uint32_t mode = 0;
    EXPECT_EQ(ReadTyped(movie, "visu", "apmd", "code", &mode, 4), 0);
    return CodeText(mode);
  }
  // Looks up the first child of class cntr by index, which counts from 1. The result is a live
  // object of the movie that is not a track, which is what the test of refused choices needs.
  plugin_abi::Token Controller(plugin_abi::Token movie) {
    plugin_abi::Token controller = -1;
    EXPECT_EQ(host->Op<plugin_abi::sig::HostGetChildToken>(plugin_abi::sel::HostGetChildToken)(
                  &controller, movie, Code("cntr"), 0, Code("indx"), 1), 0);
    return controller;
  }

  // The notices posted since the log was cleared: event and the control code at posting time.
  std::vector<std::string> Notices() {
    std::vector<std::string> out;
    for (const LogRecord& r : LogOf(kLogNotification)) {
      // Checked here for each notice, so tests that compare only the returned strings still cover
      // the class and the zero value.
      EXPECT_EQ(CodeText(r.a), "ptel");
      EXPECT_EQ(r.value, 0);
      out.push_back(CodeText(r.b) + "/" + (r.controlCode ? CodeText(r.controlCode) : "0"));
    }
    return out;
  }
  // The typed-property writes and notices since the log was cleared, in order.
  std::vector<std::string> Sequence() {
    // Merges two kinds of record in log order and skips the rest. A write of type code prints its
    // value as characters, as in "visu/apmd=clas", other writes print a number, as in
    // "objt/drty=1", and a notice has no equals sign, as in "dsab/apmd".
    std::vector<std::string> out;
    for (int32_t i = 0, n = kt->LogCount(); i < n; ++i) {
      LogRecord r{};
      kt->LogAt(i, &r);
      if (r.kind == kLogTypedPropertyWrite)
        out.push_back(CodeText(r.a) + "/" + CodeText(r.b) + "=" +
                      (r.c == Code("code") ? CodeText(uint32_t(r.value)) : std::to_string(r.value)));
      else if (r.kind == kLogNotification)
        out.push_back(CodeText(r.b) + "/" + (r.controlCode ? CodeText(r.controlCode) : "0"));
    }
    return out;
  }
};

// ---- the record, the target token and the mode menu's notice -------------------------------------

TEST_F(MovieSettingsPanelTest, NewTargetEnablesTheModeMenuExactlyWhenItsMovieConforms) {
  plugin_abi::Token conforming = LoadMovie(MovieText({.conform = true, .mode = "clea"}));
  plugin_abi::Token plain = LoadMovie(MovieText({}));
  plugin_abi::ComponentInstance instance = Open("misc");
  // Nothing has set the control code before the first target, and the first case below relies on
  // it still being 0 afterwards.
  EXPECT_EQ(GetWord(instance, "pprp", "ctrl"), 0u);
  struct Case {
    const char* what;
    plugin_abi::Token target;
    std::vector<std::string> notices;
    uint32_t controlAfter;
  };
  // One instance goes through the cases in order, and the control code carries over. The first
  // track expects 0 because no movie was set yet; the last one expects apmd because the two movies
  // before it left it there.
  const Case cases[] = {
      {"a track: its class refuses the flag read, nothing is posted", Track(conforming, 1), {}, 0},
      {"a conforming movie", conforming, {"enab/apmd"}, Code("apmd")},
      {"a movie that does not conform", plain, {"dsab/apmd"}, Code("apmd")},
      {"a track again: the control code stays", Track(plain, 2), {}, Code("apmd")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kt->ClearLog();
    ASSERT_EQ(SetTarget(instance, c.target), 0);
    EXPECT_EQ(Notices(), c.notices);
    EXPECT_EQ(GetWord(instance, "pprp", "ctrl"), c.controlAfter);
  }
  // The set goes on to the base helper, which answers for the token from then on.
  plugin_abi::Token token = 0;
  EXPECT_EQ(Get(instance, Code("pprp"), Code("ttkn"), 4, &token), 0);
  EXPECT_EQ(token, Track(plain, 2));
  // A failing forward still leaves the notice and the new token: the step comes first.
  kt->ClearLog();
  // Planted for one call only, at the forwarded set. The panel's own reading of the new movie
  // happens before that, so the notice is posted although the set as a whole answers kInjected.
  kt->AddFailure(kt::BaseHelperCallSelector(plugin_abi::kSelectorSetProperty), 0, 0, kInjected, 1);
  EXPECT_EQ(SetTarget(instance, conforming), kInjected);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"enab/apmd"}));
  // Reads 1 from the conforming movie, where the earlier target was a track and would have refused
  // this row. This shows that the panel now works on the new token even though the set reported a
  // failure.
  EXPECT_EQ(GetByte(instance, "conf"), 1);
}

// ---- cust/ctrl -----------------------------------------------------------------------------------

TEST_F(MovieSettingsPanelTest, ControllerTypeIsTheFirstControllersAndItsSetMarksNothing) {
  plugin_abi::Token movie = LoadMovie(MovieText({.controllers = R"([{"type": "play"}, {"type": "edit"}])"}));
  plugin_abi::ComponentInstance instance = OpenOn(movie);
  EXPECT_EQ(CodeText(GetWord(instance, "cust", "ctrl")), "play");
  kt->ClearLog();
  ASSERT_EQ(SetWord(instance, "ctrl", Code("none")), 0);
  EXPECT_EQ(CodeText(GetWord(instance, "cust", "ctrl")), "none");
  // The controller write is the only entry: no objt/drty mark and no notice follow it, which fits
  // the unmodified movie checked next.
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"nrml/type=none"}));
  EXPECT_FALSE(Modified(movie));
  EXPECT_EQ(nlohmann::json::parse(SavedText(movie))["controllers"],
            nlohmann::json::parse(R"([{"type": "none"}, {"type": "edit"}])"));

  // A movie without a controller: the child lookup's status, the buffer cleared first.
  plugin_abi::Token bare = LoadMovie(MovieText({.controllers = "[]"}));
  plugin_abi::ComponentInstance other = OpenOn(bare);
  // Expects 0 and not kPoison, so the buffer must have been cleared before the child lookup
  // failed.
  EXPECT_EQ(GetWord(other, "cust", "ctrl", plugin_abi::kBadIndexErr), 0u);
  EXPECT_EQ(SetWord(other, "ctrl", Code("play")), plugin_abi::kBadIndexErr);
  // A refused controller write is the answer.
  kt->AddFailure(plugin_abi::sel::HostSetTypedProperty, Code("nrml"), Code("type"), kInjected, 1);
  EXPECT_EQ(SetWord(instance, "ctrl", Code("play")), kInjected);
  EXPECT_EQ(CodeText(GetWord(instance, "cust", "ctrl")), "none");
}

// ---- cust/fopn: the `ptv ` user data item --------------------------------------------------------

TEST_F(MovieSettingsPanelTest, PresentationFlagIsByteSevenOfTheFirstItemAndNeverReadPastIt) {
  struct Case {
    const char* what;
    std::string items;  // the movie's ptv items
    uint8_t flag;
  };
  // Two hex digits make one byte, counted from 0. In "0003000000000001" byte 7 is the last one,
  // 01, so the flag is 1. "00030000000001" ends at byte 6, so its final 01 must not be taken for
  // the flag and the answer is 0.
  const Case cases[] = {
      {"no item", "[]", 0},
      {"the flag set", R"([{"type": "ptv ", "hex": "0003000000000001"}])", 1},
      {"the flag clear", R"([{"type": "ptv ", "hex": "0003000000000000"}])", 0},
      {"any nonzero byte, as stored", R"([{"type": "ptv ", "hex": "00030000000000a5"}])", 0xA5},
      {"only the first item counts", R"([{"type": "ptv ", "hex": "0003000000000000"},
                                         {"type": "ptv ", "hex": "0003000000000001"}])", 0},
      {"seven bytes: too short to hold the flag", R"([{"type": "ptv ", "hex": "00030000000001"}])", 0},
      {"an empty item", R"([{"type": "ptv ", "hex": ""}])", 0},
      {"nine bytes: the flag is still byte 7", R"([{"type": "ptv ", "hex": "000300000000000107"}])", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieText({.userData = c.items}));
    plugin_abi::ComponentInstance instance = OpenOn(movie);
    // One byte more than the row needs. The second marker must survive and the used size must be
    // 1, which proves that the get writes only its own byte even when the caller offers more room.
    uint8_t buffer[2] = {0xEE, 0xEE};
    uint32_t used = kPoison;
    EXPECT_EQ(Get(instance, Code("cust"), Code("fopn"), 2, buffer, &used), 0);
    EXPECT_EQ(buffer[0], c.flag);
    EXPECT_EQ(buffer[1], 0xEE);
    EXPECT_EQ(used, 1u);
    Close(instance);
  }
  EXPECT_EQ(kt->LiveCount(kLiveHandle), 0) << "the block is freed";
}

TEST_F(MovieSettingsPanelTest, PresentationFlagSetLeavesExactlyOneEightByteItem) {
  // Starts with two items of the same type, one of full length and one of a single byte, so a set
  // that only replaced the first would leave two behind. The third item, of another type, must
  // come through untouched.
  plugin_abi::Token movie = LoadMovie(MovieText({.userData = R"([
      {"type": "ptv ", "hex": "00030000000000a5"}, {"type": "ptv ", "hex": "01"},
      {"type": "©cmt", "hex": "6869"}])"}));
  plugin_abi::ComponentInstance instance = OpenOn(movie);
  kt->ClearLog();
  struct Step {
    uint8_t value[2];  // only the first byte is the flag
    std::string item;
  };
  // The second input byte is always chosen to mislead: {0, 1} must store 00 and {7, 0} must store
  // 07. The 7 also shows that the byte is kept as given and not reduced to 1.
  const Step steps[] = {{{0, 1}, "0003000000000000"}, {{7, 0}, "0003000000000007"}, {{1, 1}, "0003000000000001"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.item);
    ASSERT_EQ(Set(instance, Code("cust"), Code("fopn"), 2, s.value), 0);
    EXPECT_EQ(UserData(movie, "ptv "), std::vector<std::string>{s.item});
    EXPECT_EQ(GetByte(instance, "fopn"), s.value[0]);
  }
  // The literal is split because a hex escape takes in as many hex digits as follow, and the c of
  // cmt is one. Joined up, the escape would become \xA9c and not fit in a char.
  EXPECT_EQ(UserData(movie, "\xC2\xA9" "cmt"), std::vector<std::string>{"6869"}) << "other items stay";
  EXPECT_TRUE(Notices().empty());
  EXPECT_FALSE(Modified(movie));
  EXPECT_EQ(kt->LiveCount(kLiveHandle), 0);
}

// The block for the item's bytes: when it cannot be made or sized, nothing is read or written.
TEST_F(MovieSettingsPanelTest, PresentationFlagWithoutABlockAnswersNoMemoryAndChangesNothing) {
  const std::string items = R"([{"type": "ptv ", "hex": "0003000000000001"}])";
  struct Case {
    const char* what;
    uint32_t selector;  // the operation that fails
    bool isSet;
  };
  // The handle operations are failed with 1 and the item read with kMemFullErr, yet all four cases
  // expect kMemFullErr from the panel. It must turn a missing or unsized block into that status
  // itself.
  const Case cases[] = {
      {"get, no block", plugin_abi::sel::HostNewHandle, false},
      {"get, the block cannot take the item", plugin_abi::sel::HostGetUserDataItem, false},
      {"set, no block", plugin_abi::sel::HostNewHandle, true},
      {"set, the block cannot be sized", plugin_abi::sel::HostSetHandleSize, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieText({.userData = items}));
    plugin_abi::ComponentInstance instance = OpenOn(movie);
    // The stand-in's own -108 when the block cannot grow to the item's size.
    kt->AddFailure(c.selector, 0, 0, c.selector == plugin_abi::sel::HostGetUserDataItem ? plugin_abi::kMemFullErr : 1, 1);
    if (c.isSet) {
      EXPECT_EQ(SetByte(instance, "fopn", 0), plugin_abi::kMemFullErr);
    } else {
      // The byte is 0 and not the 0xEE marker, so a get clears the flag before it tries to make
      // the block.
      EXPECT_EQ(GetByte(instance, "fopn", plugin_abi::kMemFullErr), 0);
    }
    EXPECT_EQ(UserData(movie, "ptv "), std::vector<std::string>{"0003000000000001"});
    EXPECT_EQ(kt->LiveCount(kLiveHandle), 0);
    Close(instance);
  }
  // A movie without user data (the framework answers none): nothing to read or write, no failure.
  plugin_abi::Token movie = LoadMovie(MovieText({.userData = items}));
  plugin_abi::ComponentInstance instance = OpenOn(movie);
  // A count of 2 covers the get and the set that follow. Both must answer 0, and the saved item
  // must keep its old flag.
  kt->AddFailure(plugin_abi::sel::HostMovieUserData, 0, 0, 1, 2);
  EXPECT_EQ(GetByte(instance, "fopn"), 0);
  EXPECT_EQ(SetByte(instance, "fopn", 0), 0);
  EXPECT_EQ(UserData(movie, "ptv "), std::vector<std::string>{"0003000000000001"});
}

// ---- cust/conf and cust/apmd ---------------------------------------------------------------------

TEST_F(MovieSettingsPanelTest, ConformingSetsTheModeNoticesAndMarksTheMovie) {
  // The hex is "prod" in ASCII, the same mode the movie starts with. Every case ends in another
  // mode, so an item that stays behind can be told from one written anew.
  const std::string apmdItem = R"([{"type": "apmd", "hex": "70726f64"}])";
  struct Case {
    const char* what;
    bool conformBefore;
    uint8_t value;
    // The order is part of the check: the mode is written first, then the menu is enabled or
    // disabled, then the movie is marked, and the reload notice comes last. A listener told to
    // reload therefore finds the new mode in place.
    std::vector<std::string> sequence;
    const char* mode;
    std::vector<std::string> apmdItems;
  };
  // The value 0x80 counts as on and reads back as 1, unlike the presentation flag, which returns
  // the stored byte. Repeating "on" is not skipped: it resets the mode from prod to clea and posts
  // both notices again.
  const Case cases[] = {
      {"off: classic, the mode items go", true, 0,
       {"visu/apmd=clas", "dsab/apmd", "objt/drty=1", "rld*/apmd"}, "clas", {}},
      {"on: clean aperture, the mode items stay", false, 1,
       {"visu/apmd=clea", "enab/apmd", "objt/drty=1", "rld*/apmd"}, "clea", {"70726f64"}},
      {"on while on: the same steps again", true, 0x80,
       {"visu/apmd=clea", "enab/apmd", "objt/drty=1", "rld*/apmd"}, "clea", {"70726f64"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieText({.conform = c.conformBefore, .mode = "prod", .userData = apmdItem}));
    plugin_abi::ComponentInstance instance = OpenOn(movie);
    kt->ClearLog();
    ASSERT_EQ(SetByte(instance, "conf", c.value), 0);
    EXPECT_EQ(Sequence(), c.sequence);
    EXPECT_EQ(Conforms(movie), c.value != 0);
    EXPECT_EQ(GetByte(instance, "conf"), c.value != 0 ? 1 : 0);
    EXPECT_EQ(Mode(movie), c.mode);
    EXPECT_EQ(CodeText(GetWord(instance, "cust", "apmd")), c.mode);
    EXPECT_EQ(UserData(movie, "apmd"), c.apmdItems);
    EXPECT_TRUE(Modified(movie));
    Close(instance);
  }
}

TEST_F(MovieSettingsPanelTest, ModeSetOnAMovieThatDoesNotConformConformsItFirst) {
  plugin_abi::Token movie = LoadMovie(MovieText({.userData = R"([{"type": "apmd", "hex": "636c6173"},
                                                          {"type": "apmd", "hex": "00"}])"}));
  plugin_abi::ComponentInstance instance = OpenOn(movie);
  kt->ClearLog();
  ASSERT_EQ(SetWord(instance, "apmd", Code("prod")), 0);
  // Four entries come from conforming and three from the mode itself. The clea written on the way
  // is replaced by prod, and the menu is enabled once only, since the second part posts just the
  // reload notice.
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"visu/apmd=clea", "enab/apmd", "objt/drty=1", "rld*/apmd",
                                                  "visu/apmd=prod", "objt/drty=1", "rld*/apmd"}));
  EXPECT_TRUE(Conforms(movie));
  EXPECT_EQ(CodeText(GetWord(instance, "cust", "apmd")), "prod");
  // The movie began with two items of this type, one of them a single byte. One correct item
  // afterwards means that both were removed and not just the first.
  EXPECT_EQ(UserData(movie, "apmd"), std::vector<std::string>{"70726f64"}) << "one item, in reading order";
  // Once it conforms, a mode set is the mode's steps alone.
  kt->ClearLog();
  ASSERT_EQ(SetWord(instance, "apmd", Code("enco")), 0);
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"visu/apmd=enco", "objt/drty=1", "rld*/apmd"}));
  EXPECT_EQ(UserData(movie, "apmd"), std::vector<std::string>{"656e636f"});
  EXPECT_EQ(kt->LiveCount(kLiveHandle), 0);
}

// A failing step ends the edit with its status; the steps before it stay done.
TEST_F(MovieSettingsPanelTest, ModeAndConformFailuresKeepTheStepsAlreadyDone) {
  struct Case {
    const char* what;
    bool conform;
    const char* id;
    uint32_t value;
    // Called after the instance is open and aimed at its target, so that the planted failure is
    // met by the edit under test and not used up by the opening.
    std::function<void(KinetropeControl*)> fail;
    plugin_abi::Status status;
    std::vector<std::string> sequence;
    const char* mode;
    std::vector<std::string> apmdItems;
  };
  // The returned function keeps copies of the two pointers. That is sound because callers pass
  // string literals, which outlive it.
  const auto failWrite = [](const char* cls, const char* id) {
    return [=](KinetropeControl* k) { k->AddFailure(plugin_abi::sel::HostSetTypedProperty, Code(cls), Code(id), kInjected, 1); };
  };
  const auto failOp = [](uint32_t selector) {
    return [=](KinetropeControl* k) { k->AddFailure(selector, 0, 0, kInjected, 1); };
  };
  // Read with the item column, the table fixes the order of the steps. Turning conform off removes
  // the old items after the mode write but before the mark: a refused write keeps 6f6c64, a
  // refused mark finds it gone. Setting a mode adds the new item before dropping the old, so a
  // refused add keeps 6f6c64. Refused writes do not show up in the sequence.
  const Case cases[] = {
      {"conform on refused", false, "conf", 1, failOp(plugin_abi::sel::HostMovieConformOn), kInjected, {}, "clas", {"6f6c64"}},
      {"conform off refused", true, "conf", 0, failOp(plugin_abi::sel::HostMovieConformOff), kInjected, {}, "clea", {"6f6c64"}},
      {"the mode write refused: no notice", true, "conf", 0, failWrite("visu", "apmd"), kInjected, {}, "clea", {"6f6c64"}},
      {"the modified mark refused: no reload", true, "conf", 0, failWrite("objt", "drty"), kInjected,
       {"visu/apmd=clas", "dsab/apmd"}, "clas", {}},
      {"a mode write refused after conforming", false, "apmd", Code("prod"),
       [](KinetropeControl* k) {
         // The two plants are met in order. Conforming writes this same property first, so a plant
         // with status 0 lets that write pass and the second one stops the write of prod. The mode
         // is left at clea, which is what conforming set.
         k->AddFailure(plugin_abi::sel::HostSetTypedProperty, Code("visu"), Code("apmd"), 0, 1);  // the first passes
         k->AddFailure(plugin_abi::sel::HostSetTypedProperty, Code("visu"), Code("apmd"), kInjected, 1);
       },
       kInjected, {"visu/apmd=clea", "enab/apmd", "objt/drty=1", "rld*/apmd"}, "clea", {"6f6c64"}},
      {"no block for the mode item: the mode stays written", true, "apmd", Code("enco"),
       failOp(plugin_abi::sel::HostNewHandle), plugin_abi::kMemFullErr, {"visu/apmd=enco"}, "enco", {"6f6c64"}},
      {"the mode item cannot be added: the old one stays", true, "apmd", Code("enco"),
       failOp(plugin_abi::sel::HostAddUserDataItem), kInjected, {"visu/apmd=enco"}, "enco", {"6f6c64"}},
      {"the last modified mark refused", true, "apmd", Code("enco"), failWrite("objt", "drty"), kInjected,
       {"visu/apmd=enco"}, "enco", {"656e636f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieText({.conform = c.conform, .mode = c.conform ? "clea" : "clas",
                                            .userData = R"([{"type": "apmd", "hex": "6f6c64"}])"}));
    plugin_abi::ComponentInstance instance = OpenOn(movie);
    kt->ClearLog();
    c.fail(kt);
    // The conf row takes one byte and apmd takes four, so the width is chosen by name. A Code
    // value must not go through the byte helper, which would cut it down to 8 bits.
    plugin_abi::Status status = std::string(c.id) == "conf" ? SetByte(instance, "conf", uint8_t(c.value))
                                                      : SetWord(instance, c.id, c.value);
    EXPECT_EQ(status, c.status);
    // The checks below read the movie through host operations too, so a plant that was not used up
    // would distort them or reach the next case.
    kt->ClearFailures();
    EXPECT_EQ(Sequence(), c.sequence);
    EXPECT_EQ(Mode(movie), c.mode);
    EXPECT_EQ(UserData(movie, "apmd"), c.apmdItems);
    EXPECT_EQ(kt->LiveCount(kLiveHandle), 0);
    Close(instance);
  }
}

TEST_F(MovieSettingsPanelTest, ModeReadIsPresetFromTheConformFlag) {
  for (bool conform : {false, true}) {
    SCOPED_TRACE(conform ? "conforming" : "not conforming");
    // The stored mode, prod, is neither of the two presets, so the reads below show whether a
    // value came from the movie or from the preset: clea when it conforms, clas when it does not.
    plugin_abi::Token movie = LoadMovie(MovieText({.conform = conform, .mode = "prod"}));
    plugin_abi::ComponentInstance instance = OpenOn(movie);
    EXPECT_EQ(CodeText(GetWord(instance, "cust", "apmd")), "prod");
    // The mode's own read refused: its status, over the preset.
    kt->AddFailure(plugin_abi::sel::HostGetTypedProperty, Code("visu"), Code("apmd"), kInjected, 1);
    EXPECT_EQ(CodeText(GetWord(instance, "cust", "apmd", kInjected)), conform ? "clea" : "clas");
    // The flag's read refused: nothing written.
    kt->AddFailure(plugin_abi::sel::HostGetTypedProperty, Code("visu"), Code("hamd"), kInjected, 1);
    // The marker is still there because the preset is chosen from the flag: without the flag there
    // is nothing to preset, and the buffer stays untouched.
    EXPECT_EQ(GetWord(instance, "cust", "apmd", kInjected), kPoison);
    Close(instance);
  }
}

// The conform flag's and the mode's reads pass zeroes in their three trailing arguments, as every
// other typed read of the panel does.
TEST_F(MovieSettingsPanelTest, TypedReadsPassZeroesInTheirTrailingArguments) {
  plugin_abi::Token movie = LoadMovie(MovieText({.conform = true, .mode = "prod"}));
  plugin_abi::ComponentInstance instance = OpenOn(movie);
  kt->ClearLog();
  EXPECT_EQ(GetByte(instance, "conf"), 1);
  EXPECT_EQ(CodeText(GetWord(instance, "cust", "apmd")), "prod");
  int flagReads = 0, modeReads = 0;
  // The trailing arguments are checked for each typed read in the log, not only for the two that
  // are counted. The counts make sure that the loop met the reads in question and did not pass on
  // an empty log.
  for (const LogRecord& call : LogOf(kLogHostCall)) {
    if (call.selector != plugin_abi::sel::HostGetTypedProperty) continue;
    SCOPED_TRACE(CodeText(call.a) + "/" + CodeText(call.b));
    flagReads += call.a == Code("visu") && call.b == Code("hamd");
    modeReads += call.a == Code("visu") && call.b == Code("apmd");
    EXPECT_EQ(call.args[0], 0);
    EXPECT_EQ(call.args[1], 0);
    EXPECT_EQ(call.args[2], 0);
  }
  EXPECT_EQ(flagReads, 2);  // once for conf, once for the preset of apmd
  EXPECT_EQ(modeReads, 1);
}

// ---- cust/apms -------------------------------------------------------------------------------------

TEST_F(MovieSettingsPanelTest, ModeMenuListsTheFourModesInOrderWithTheirLabelsAsTheyAre) {
  plugin_abi::Token movie = LoadMovie(MovieText({}));
  plugin_abi::ComponentInstance instance = OpenOn(movie);
  const std::vector<std::pair<int32_t, std::string>> modes = {
      {int32_t(Code("clas")), "#213"}, {int32_t(Code("clea")), "#214"},
      {int32_t(Code("prod")), "#215"}, {int32_t(Code("enco")), "#216"}};
  kt->ClearLog();
  Menu first = ReadMenu(instance, "apms");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.items, modes);
  // Signed 32-bit numbers (type 3), which a reader of type 10 converts without a word.
  EXPECT_EQ(first.types, std::vector<int32_t>(4, plugin_abi::kNumberSInt32));
  // Counted after the first fill, so the objects of a filled menu are included. If a second fill
  // added to the old items, or kept a reference to the old numbers, the count would grow.
  int32_t live = kt->LiveCount(kLiveObject);
  Menu again = ReadMenu(instance, "apms");  // emptied and filled anew, the same list
  EXPECT_EQ(again.list, first.list);
  EXPECT_EQ(again.items, modes);
  EXPECT_EQ(kt->LiveCount(kLiveObject), live) << "no reference for the caller, no number kept twice";
  // On a track: -50, and the list is still handed out, now empty.
  ASSERT_EQ(SetTarget(instance, Track(movie, 1)), 0);
  Menu onTrack = ReadMenu(instance, "apms");
  EXPECT_EQ(onTrack.status, plugin_abi::kParamErr);
  EXPECT_EQ(onTrack.list, first.list);
  EXPECT_TRUE(onTrack.items.empty());
}

// ---- cust/alts, cust/chps -------------------------------------------------------------------------

TEST_F(MovieSettingsPanelTest, TrackMenusListNoneTheSeparatorAndTheOtherTracksInOrder) {
  struct Case {
    const char* what;
    std::string tracks;
    // Counted from 1, as in the menus of the two columns below. The target never appears in its
    // own menus, so its index is missing there.
    int target;
    std::vector<std::pair<int, std::string>> alternates;  // track index (0: none, -1: separator)
    std::vector<std::pair<int, std::string>> chapters;
  };
  const Case cases[] = {
      {"one track: none alone", R"([{"id": 1, "name": "Only", "type": "vide"}])", 1, {{0, "#514"}}, {{0, "#514"}}},
      {"the target first, then A (text) and B (video)",
       R"([{"id": 1, "name": "Target", "type": "vide"}, {"id": 2, "name": "A", "type": "text"},
           {"id": 3, "name": "B", "type": "vide"}])",
       1, {{0, "#514"}, {-1, "-"}, {2, "A"}, {3, "B"}}, {{0, "#514"}, {-1, "-"}, {2, "A"}}},
      {"the target between the others; neither is text",
       R"([{"id": 1, "name": "A", "type": "soun"}, {"id": 2, "name": "Target", "type": "vide"},
           {"id": 3, "name": "B", "type": "vide"}])",
       2, {{0, "#514"}, {-1, "-"}, {1, "A"}, {3, "B"}}, {{0, "#514"}}},
      {"the separator comes before the first text track, not the first track",
       R"([{"id": 1, "name": "Target", "type": "vide"}, {"id": 2, "name": "B", "type": "soun"},
           {"id": 3, "name": "Names \u2603", "type": "text"}, {"id": 4, "name": "", "type": "text"}])",
       1, {{0, "#514"}, {-1, "-"}, {2, "B"}, {3, "Names \u2603"}, {4, ""}},
       {{0, "#514"}, {-1, "-"}, {3, "Names \u2603"}, {4, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovieLayout layout;
    layout.tracks = c.tracks;
    plugin_abi::Token movie = LoadMovie(MovieText(layout));
    plugin_abi::ComponentInstance instance = OpenOn(Track(movie, c.target));
    // The table holds track indexes because tokens exist only once the movie is loaded. Index 0
    // becomes the none value, -1 the separator and the rest tokens, so {2, "A"} turns into the
    // token of track 2 with label "A".
    auto expected = [&](const std::vector<std::pair<int, std::string>>& items) {
      std::vector<std::pair<int32_t, std::string>> out;
      for (const auto& [index, label] : items)
        out.emplace_back(index == 0 ? kNone : index == -1 ? kSeparator : Track(movie, index), label);
      return out;
    };
    for (int round = 0; round < 2; ++round) {  // a second get lists the same, not twice as much
      Menu alternates = ReadMenu(instance, "alts");
      EXPECT_EQ(alternates.status, 0);
      EXPECT_EQ(alternates.items, expected(c.alternates));
      EXPECT_EQ(alternates.types, std::vector<int32_t>(alternates.items.size(), plugin_abi::kNumberLong));
      Menu chapters = ReadMenu(instance, "chps");
      EXPECT_EQ(chapters.status, 0);
      EXPECT_EQ(chapters.items, expected(c.chapters));
    }
    // These movies give their tracks no alternate group and no references, so both choices read as
    // none even where the menus offer tracks.
    EXPECT_EQ(int32_t(GetWord(instance, "cust", "altt")), kNone);
    EXPECT_EQ(int32_t(GetWord(instance, "cust", "chpt")), kNone);
    Close(instance);
    EXPECT_EQ(kt->LiveCount(kLiveObject), 0) << "the names went with the lists";
  }
}

// A failing walk stops the list where it is: the caller gets the status and what was listed.
TEST_F(MovieSettingsPanelTest, FailingTrackWalksEndTheMenuWithTheirStatus) {
  struct Case {
    const char* what;
    const char* menu;
    uint32_t selector;
    const char* propertyClass;
    const char* id;
    size_t listed;  // items in the list afterwards
  };
  // The last column tells how far the walk got. A failure at the movie token, the track count or
  // the target's class comes before the first item, so the list is empty. A failure at a child's
  // token, name or type leaves only the none item, because the separator goes in just before the
  // first listed track.
  const Case cases[] = {
      {"the movie token", "alts", plugin_abi::sel::HostGetParentToken, nullptr, nullptr, 0},
      {"the track count", "alts", plugin_abi::sel::HostCountChildTokens, nullptr, nullptr, 0},
      {"a child token", "alts", plugin_abi::sel::HostGetChildToken, nullptr, nullptr, 1},
      {"a display name", "alts", plugin_abi::sel::HostGetTypedProperty, "meta", "dnam", 1},
      {"a media type", "chps", plugin_abi::sel::HostGetTypedProperty, "objt", "type", 1},
      {"the target's class", "chps", plugin_abi::sel::HostGetTypedProperty, "objt", "clas", 0},
  };
  plugin_abi::Token movie = LoadMovie(MovieText({.tracks = kLinkedTracks}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  // Both choices have a real answer before anything fails, so the -1 expected at the end of the
  // test can only come from the failing walks.
  EXPECT_EQ(int32_t(GetWord(instance, "cust", "altt")), Track(movie, 2));
  EXPECT_EQ(int32_t(GetWord(instance, "cust", "chpt")), Track(movie, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kt->AddFailure(c.selector, c.propertyClass ? Code(c.propertyClass) : 0, c.id ? Code(c.id) : 0, kInjected, 1);
    Menu menu = ReadMenu(instance, c.menu);
    kt->ClearFailures();
    EXPECT_EQ(menu.status, kInjected);
    ASSERT_NE(menu.list, nullptr);
    EXPECT_EQ(menu.items.size(), c.listed);
    if (c.listed) {
      EXPECT_EQ(menu.items[0], (std::pair<int32_t, std::string>{kNone, "#514"}));
    }
  }
  // The three lists with their arrays, and the none item that alts still holds: no name is left.
  EXPECT_EQ(kt->LiveCount(kLiveObject), 3 * 3 + 1);
  // The choices' own walks: the status, with -1 in the buffer.
  for (const char* id : {"altt", "chpt"}) {
    SCOPED_TRACE(id);
    for (uint32_t selector : {plugin_abi::sel::HostCountChildTokens, plugin_abi::sel::HostGetChildToken}) {
      kt->AddFailure(selector, 0, 0, kInjected, 1);
      EXPECT_EQ(int32_t(GetWord(instance, "cust", id, kInjected)), kNone);
      kt->ClearFailures();
    }
    // The property code needs four characters, so "ID  " carries two trailing spaces. This plant
    // hits a later step than the count and child lookups above, and the buffer must hold -1 there
    // as well.
    kt->AddFailure(plugin_abi::sel::HostGetTypedProperty, Code("nrml"), Code("ID  "), kInjected, 1);
    EXPECT_EQ(int32_t(GetWord(instance, "cust", id, kInjected)), kNone);
    kt->ClearFailures();
  }
}

// ---- cust/altt -------------------------------------------------------------------------------------

TEST_F(MovieSettingsPanelTest, AlternateChoiceJoinsAndLeavesGroupsWithoutMarksOrNotices) {
  MovieLayout layout;
  layout.tracks = R"([{"id": 1, "name": "Video", "type": "vide", "alternateGroup": 3},
                    {"id": 2, "name": "Inset", "type": "vide", "alternateGroup": 3},
                    {"id": 3, "name": "French", "type": "soun", "alternateGroup": 5},
                    {"id": 4, "name": "Alone", "type": "soun", "alternateGroup": 6}])";
  plugin_abi::Token movie = LoadMovie(MovieText(layout));
  plugin_abi::ComponentInstance video = OpenOn(Track(movie, 1));
  plugin_abi::ComponentInstance alone = OpenOn(Track(movie, 4));
  // Tracks 1 and 2 share group 3, so each is the other's alternate. Track 4 is alone in group 6
  // and must read as none, although it does have a group number.
  EXPECT_EQ(int32_t(GetWord(video, "cust", "altt")), Track(movie, 2));
  EXPECT_EQ(int32_t(GetWord(alone, "cust", "altt")), kNone) << "a group of one";
  kt->ClearLog();
  // Track 4 joins the group of track 3; then leaves it.
  ASSERT_EQ(SetWord(alone, "altt", uint32_t(Track(movie, 3))), 0);
  EXPECT_EQ(int32_t(GetWord(alone, "cust", "altt")), Track(movie, 3));
  // The track that chooses takes over the group of the chosen one: track 4 moves from 6 to 5, and
  // track 3 stays where it was.
  EXPECT_EQ(SavedTrack(movie, 4)["alternateGroup"], 5);
  ASSERT_EQ(SetWord(alone, "altt", uint32_t(kNone)), 0);
  EXPECT_EQ(int32_t(GetWord(alone, "cust", "altt")), kNone);
  EXPECT_FALSE(SavedTrack(movie, 4).contains("alternateGroup"));
  // Track 1 moves to track 4, which had no group: both get a new one; track 2 stays alone.
  ASSERT_EQ(SetWord(video, "altt", uint32_t(Track(movie, 4))), 0);
  EXPECT_EQ(int32_t(GetWord(video, "cust", "altt")), Track(movie, 4));
  EXPECT_EQ(int32_t(GetWord(alone, "cust", "altt")), Track(movie, 1));
  // Compared with each other and not with a number, since the test only requires that the new
  // group is shared. Track 2 keeps 3, so the move must not drag the old partner along.
  EXPECT_EQ(SavedTrack(movie, 1)["alternateGroup"], SavedTrack(movie, 4)["alternateGroup"]);
  EXPECT_EQ(SavedTrack(movie, 2)["alternateGroup"], 3);
  EXPECT_TRUE(Notices().empty());
  EXPECT_TRUE(LogOf(kLogTypedPropertyWrite).empty());
  EXPECT_FALSE(Modified(movie));
}

// ---- cust/chpt -------------------------------------------------------------------------------------

TEST_F(MovieSettingsPanelTest, ChapterChoiceAddsAReferenceEachTimeAndNoneRemovesTheFirst) {
  MovieLayout layout;
  layout.tracks = R"([{"id": 1, "name": "Video", "type": "vide"},
                    {"id": 2, "name": "Chapters", "type": "text"},
                    {"id": 3, "name": "Scenes", "type": "text"}])";
  plugin_abi::Token movie = LoadMovie(MovieText(layout));
  plugin_abi::Token chapters = Track(movie, 2), scenes = Track(movie, 3);
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  // Saves and parses the movie anew at each call, so it shows the current state. The default
  // covers a track saved without a references key, which then compares equal to an empty list.
  auto references = [&] { return SavedTrack(movie, 1).value("references", nlohmann::json::array()); };
  struct Step {
    const char* what;
    int32_t value;
    int32_t reads;
    const char* saved;
  };
  // The steps build on each other. The references go from [2] to [2, 3], where 2 is still the one
  // read; the first none drops 2, so 3 is read; the second none drops 3, and the choice reads -1.
  const Step steps[] = {
      {"a first chapter track", chapters, chapters, R"([{"type": "chap", "trackId": 2}])"},
      {"a second: added, the first still read", scenes, chapters,
       R"([{"type": "chap", "trackId": 2}, {"type": "chap", "trackId": 3}])"},
      {"none: the first goes", kNone, scenes, R"([{"type": "chap", "trackId": 3}])"},
      {"none again", kNone, kNone, "[]"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Cleared before each step, as a mark left by the step before would otherwise satisfy the
    // check that this one marks the movie.
    ClearModified(movie);
    kt->ClearLog();
    ASSERT_EQ(SetWord(instance, "chpt", uint32_t(s.value)), 0);
    EXPECT_EQ(int32_t(GetWord(instance, "cust", "chpt")), s.reads);
    EXPECT_EQ(references(), nlohmann::json::parse(s.saved));
    EXPECT_TRUE(Modified(movie));
    EXPECT_TRUE(Notices().empty());
  }
  // None with no chapter track left: the framework's status, and no mark.
  ClearModified(movie);
  EXPECT_EQ(SetWord(instance, "chpt", uint32_t(kNone)), plugin_abi::kBadIndexErr);
  EXPECT_FALSE(Modified(movie));
}

// ---- bad input --------------------------------------------------------------------------------------

TEST_F(MovieSettingsPanelTest, RowsRefuseATargetOfTheWrongKindAndChangeNothing) {
  plugin_abi::Token movie = LoadMovie(MovieText({.conform = true, .mode = "clea",
                                          .userData = R"([{"type": "ptv ", "hex": "0003000000000001"}])"}));
  plugin_abi::Token track = Track(movie, 1);
  struct Case {
    const char* id;
    // True for rows that work on a movie. The test then opens the panel on a track, and the other
    // way round for the two track rows, so each row meets the kind it must refuse.
    bool movieRow;
    std::vector<uint8_t> buffer;  // what a refused get leaves in a poisoned 4-byte buffer
  };
  // All rows are read with a size of 4, including those of one byte. The bytes still at 0xA7 show
  // how much a refused get cleared: fopn leaves {0, A7, A7, A7}, while altt fills the whole word
  // with -1.
  const std::vector<uint8_t> poison = {0xA7, 0xA7, 0xA7, 0xA7};
  const Case cases[] = {
      {"ctrl", true, {0, 0, 0, 0}},  // cleared before the class is read
      {"fopn", true, {0, 0xA7, 0xA7, 0xA7}},
      {"conf", true, {0, 0xA7, 0xA7, 0xA7}},
      {"apmd", true, poison},  // preset only once the movie is read
      {"altt", false, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"chpt", false, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    plugin_abi::ComponentInstance instance = OpenOn(c.movieRow ? track : movie);
    const std::string before = SavedText(movie);
    std::vector<uint8_t> buffer = poison;
    EXPECT_EQ(Get(instance, Code("cust"), Code(c.id), 4, buffer.data()), plugin_abi::kParamErr);
    EXPECT_EQ(buffer, c.buffer);
    // A value the row could accept on the right kind of target, so the refusal must come from the
    // target and not from the value.
    uint32_t value = c.movieRow ? Code("clas") : uint32_t(Track(movie, 2));
    kt->ClearLog();
    EXPECT_EQ(Set(instance, Code("cust"), Code(c.id), 4, &value), plugin_abi::kParamErr);
    EXPECT_EQ(SavedText(movie), before);
    EXPECT_TRUE(Notices().empty());
    Close(instance);
  }
  // The menus of the other kind: -50, and their emptied lists.
  plugin_abi::ComponentInstance onMovie = OpenOn(movie);
  plugin_abi::ComponentInstance onTrack = OpenOn(track);
  for (const char* id : {"alts", "chps"}) {
    Menu menu = ReadMenu(onMovie, id);
    EXPECT_EQ(menu.status, plugin_abi::kParamErr) << id;
    EXPECT_NE(menu.list, nullptr) << id;
    EXPECT_TRUE(menu.items.empty()) << id;
  }
  EXPECT_EQ(ReadMenu(onTrack, "apms").status, plugin_abi::kParamErr);
  // A token that names nothing: the class read's status.
  ASSERT_EQ(SetTarget(onMovie, 0x7FFFFFF0), 0);
  // The failure comes from the class read this time, but the buffers are preset as before: 0 for
  // the controller type and -1 for the alternate choice.
  EXPECT_EQ(GetWord(onMovie, "cust", "ctrl", kt::kNoSuchObject), 0u);
  EXPECT_EQ(GetWord(onMovie, "cust", "altt", kt::kNoSuchObject), uint32_t(kNone));
}

// A chosen track must be a live track of the target's movie; otherwise nothing is changed, nor is
// the movie marked.
TEST_F(MovieSettingsPanelTest, ChosenTracksThatAreNotTracksOfTheMovieAreRefused) {
  plugin_abi::Token movie = LoadMovie(MovieText({.tracks = kLinkedTracks}));
  plugin_abi::Token other = LoadMovie(MovieText({}));
  plugin_abi::Token gone = LoadMovie(MovieText({}));
  // The token must be fetched while its movie still exists. After the disposal below it names
  // nothing, which is a different answer, kNoSuchObject, from the kParamErr for a live object of
  // the wrong kind.
  plugin_abi::Token goneTrack = Track(gone, 3);
  ASSERT_EQ(kt->DisposeMovie(gone), 0);
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  const std::string before = SavedText(movie);
  struct Case {
    const char* what;
    plugin_abi::Token chosen;
    plugin_abi::Status altt, chpt;
  };
  // Only the first row names an object that is gone; the others are alive but do not fit. In the
  // last row the two choices differ: a track may join its own group, which changes nothing, but
  // may not be its own chapter track.
  const Case cases[] = {
      {"a track of a movie that is gone", goneTrack, kt::kNoSuchObject, kt::kNoSuchObject},
      {"the movie itself", movie, plugin_abi::kParamErr, plugin_abi::kParamErr},
      {"the movie's controller", Controller(movie), plugin_abi::kParamErr, plugin_abi::kParamErr},
      {"a track of another movie", Track(other, 3), plugin_abi::kParamErr, plugin_abi::kParamErr},
      {"the target itself as its chapter track (the framework refuses it)", Track(movie, 1), 0, plugin_abi::kParamErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kt->ClearLog();
    EXPECT_EQ(SetWord(instance, "altt", uint32_t(c.chosen)), c.altt);
    EXPECT_EQ(SetWord(instance, "chpt", uint32_t(c.chosen)), c.chpt);
    EXPECT_TRUE(LogOf(kLogTypedPropertyWrite).empty()) << "nothing marked";
    EXPECT_TRUE(LogOf(kLogMisuse).empty()) << "nothing passed to the framework that it must refuse";
  }
  // The target joining its own group: it stays with track 2, as before.
  EXPECT_EQ(SavedText(movie), before);
  EXPECT_EQ(int32_t(GetWord(instance, "cust", "altt")), Track(movie, 2));
  EXPECT_EQ(int32_t(GetWord(instance, "cust", "chpt")), Track(movie, 3));
}

// ---- Open and allocation failures -------------------------------------------------------------------

TEST_F(MovieSettingsPanelTest, OpenChecksEachListAsItIsMadeAndReleasesWhatWasMade) {
  struct Case {
    const char* what;
    uint32_t selector;
  };
  for (const Case& c : {Case{"the first dictionary", plugin_abi::sel::ObDictCreateMutable},
                        Case{"the first array", plugin_abi::sel::ObArrayCreateMutable}}) {
    SCOPED_TRACE(c.what);
    kt->ClearLog();
    kt->AddFailure(c.selector, 0, 0, 1, 1);
    plugin_abi::ComponentInstance instance = nullptr;
    // Opens through kt directly and not through the Open helper, because here the status of a
    // failed open is what is being tested.
    EXPECT_EQ(kt->OpenComponent(Code("brnd"), Code("misc"), &instance), plugin_abi::kMemFullErr);
    EXPECT_TRUE(CallsTo("base").empty()) << "no base helper without the lists";
    EXPECT_EQ(kt->LiveTotal(), 0) << LiveReport();
    kt->ClearFailures();
  }
  int rounds = 0;
  ForEachAllocationFailure(
      StandInAllocations(),
      [&] {
        plugin_abi::ComponentInstance instance = nullptr;
        plugin_abi::Status status = kt->OpenComponent(Code("brnd"), Code("misc"), &instance);
        if (status == 0) kt->CloseComponent(instance);
        return status;
      },
      [&](const FailureRound& round, plugin_abi::Status status) {
        EXPECT_EQ(status, round.injected ? plugin_abi::kMemFullErr : 0);
        // Rounds marked as repeats are left out, so they do not add to the count. That makes the
        // total comparable with the ten objects an open needs: 1 instance, 3 dictionaries and 6
        // arrays.
        if (round.injected && !round.repeat) ++rounds;
      });
  EXPECT_GE(rounds, 1 + 3 + 6) << "the instance, three dictionaries and six arrays each allocate";
}

// A framework that answers no constant strings (as one behind the version gate does): the lists
// get no arrays under their keys, their rows answer -50 and still hand out the list; every other
// row answers as before, and nothing is left alive.
TEST_F(MovieSettingsPanelTest, WithoutConstantStringsTheMenusAnswerMinus50AndTheRestAsBefore) {
  plugin_abi::Token movie = LoadMovie(MovieText({.conform = true, .mode = "clea",
                                          .userData = R"([{"type": "ptv ", "hex": "0003000000000001"}])"}));
  // Planted before Open, because the arrays are stored under these constant strings while the
  // lists are made. The count is -1 and not a fixed number, as the test needs the strings to be
  // missing throughout.
  kt->AddFailure(plugin_abi::sel::ObStringConstant, 0, 0, 1, -1);
  plugin_abi::ComponentInstance instance = Open("misc");
  ASSERT_NE(instance, nullptr);
  struct Row {
    const char* cls;
    const char* id;
    plugin_abi::Status onMovie, onTrack;
  };
  const Row rows[] = {
      {"cust", "ctrl", 0, plugin_abi::kParamErr},           {"cust", "fopn", 0, plugin_abi::kParamErr},
      {"cust", "conf", 0, plugin_abi::kParamErr},           {"cust", "apms", plugin_abi::kParamErr, plugin_abi::kParamErr},
      {"cust", "apmd", 0, plugin_abi::kParamErr},           {"cust", "alts", plugin_abi::kParamErr, plugin_abi::kParamErr},
      {"cust", "altt", plugin_abi::kParamErr, 0},           {"cust", "chps", plugin_abi::kParamErr, plugin_abi::kParamErr},
      {"cust", "chpt", plugin_abi::kParamErr, 0},           {"pprp", "ctrl", 0, 0},
  };
  // The same instance is aimed first at the movie and then at a track. Rows that refuse one of the
  // two do so because of its kind; the three menu rows refuse both because their arrays are
  // missing.
  for (plugin_abi::Token target : {movie, Track(movie, 1)}) {
    SCOPED_TRACE(target == movie ? "on the movie" : "on a track");
    ASSERT_EQ(SetTarget(instance, target), 0);
    for (const Row& r : rows) {
      SCOPED_TRACE(r.id);
      // Eight aligned bytes hold the widest answer of the table, a list pointer, as well as the
      // words and single bytes, so all rows can be read with one size.
      alignas(8) uint8_t buffer[8] = {};
      EXPECT_EQ(Get(instance, Code(r.cls), Code(r.id), sizeof buffer, buffer), target == movie ? r.onMovie : r.onTrack);
      if (std::string(r.id) == "apms" || std::string(r.id) == "alts" || std::string(r.id) == "chps") {
        plugin_abi::ObjectRef list = nullptr;
        std::memcpy(&list, buffer, sizeof list);
        EXPECT_NE(list, nullptr) << "the list is handed out all the same";
      }
    }
  }
  EXPECT_EQ(kt->LiveCount(kLiveObject), 3) << "three dictionaries, no array kept";
}

// Each edit and read with allocation n failing: a sound status, the movie either as before or
// fully changed, nothing left alive.
TEST_F(MovieSettingsPanelTest, EditsAndReadsUnderAllocationFailureAreWholeOrLeaveTheMovieAlone) {
  const std::string items = R"([{"type": "ptv ", "hex": "0003000000000000"}, {"type": "apmd", "hex": "636c6173"}])";
  struct Case {
    const char* what;
    // Kept as an index and turned into a token in each round, because undoing an edit loads the
    // movie again and the old tokens no longer apply.
    int target;  // 0: the movie, else the track
    const char* id;
    uint32_t value;
    bool isGet;
  };
  // The 0 for the chapter choice is not what gets set: the round below replaces it with the token
  // of track 3, which is unknown when the table is written.
  const Case cases[] = {
      {"presentation flag set", 0, "fopn", 1, false},
      {"presentation flag read", 0, "fopn", 0, true},
      {"conform on", 0, "conf", 1, false},
      {"mode set, conforming first", 0, "apmd", Code("enco"), false},
      {"mode menu", 0, "apms", 0, true},
      {"alternate menu", 1, "alts", 0, true},
      {"chapter menu", 1, "chps", 0, true},
      {"chapter choice", 1, "chpt", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieText({.userData = items}));
    const std::string before = SavedText(movie);
    std::string after;  // the movie once the edit succeeded
    int injectedRounds = 0;
    ForEachAllocationFailure(
        StandInAllocations(),
        // A panel of its own in each round: Open's allocations come first, and what its lists
        // hold goes with it.
        [&] {
          plugin_abi::ComponentInstance instance = nullptr;
          // A failed open leaves no instance to aim or close, so its status is the result of the
          // round.
          if (plugin_abi::Status status = kt->OpenComponent(Code("brnd"), Code("misc"), &instance)) return status;
          plugin_abi::Status status = SetTarget(instance, c.target ? Track(movie, c.target) : movie);
          if (status == 0 && c.isGet) {
            alignas(8) uint8_t buffer[8] = {};
            status = Get(instance, Code("cust"), Code(c.id), sizeof buffer, buffer);
          } else if (status == 0) {
            const uint32_t value = std::string(c.id) == "chpt" ? uint32_t(Track(movie, 3)) : c.value;
            status = std::string(c.id) == "fopn" || std::string(c.id) == "conf"
                         ? SetByte(instance, c.id, uint8_t(value))
                         : SetWord(instance, c.id, value);
          }
          // Reached whether or not the row succeeded, so the panel's lists are released in each
          // round that opened one. The status of the row is returned, not that of the close.
          kt->CloseComponent(instance);
          return status;
        },
        [&](const FailureRound& round, plugin_abi::Status status) {
          injectedRounds += round.injected;
          std::string now = SavedText(movie);
          if (!round.injected) {
            EXPECT_EQ(status, 0);
          } else if (status != 0) {
            // An injected failure may also end in success, where the panel can do without the
            // allocation. Only a nonzero status is therefore held to kMemFullErr, and a zero one
            // is checked by its effect on the movie.
            EXPECT_EQ(status, plugin_abi::kMemFullErr);
          }
          if (c.isGet) {
            EXPECT_EQ(now, before) << "a read changed the movie";
          } else if (status == 0) {
            // The first successful round sets the reference, even if an allocation failed in it.
            // Later successes must match it exactly, so an edit that reports success after doing
            // only part of its work is caught.
            if (after.empty()) after = now;
            EXPECT_EQ(now, after) << "a successful edit gives one result";
          } else if (c.id != std::string("apmd")) {  // the mode's steps already done stay done
            EXPECT_EQ(now, before) << "a failed edit left the movie changed";
          }
          // Undo an edit, so that every round starts from the same movie.
          if (now != before) {
            // Loads the original text again instead of reversing the edit. Since movie is captured
            // by reference, the next round picks up the new token.
            kt->DisposeMovie(movie);
            movie = LoadMovie(before);
          }
        });
    // Counts all injected rounds, repeats included, unlike the count in the open test. Without
    // this check a row that never reached its own allocations would pass unnoticed.
    EXPECT_GT(injectedRounds, 12) << "beyond Open's allocations, the row allocates";
  }
}

}  // namespace
}  // namespace testhost
