// The eight components on a framework older than the version gate (the 7.0.1.255 stand-in in the
// sub-folder "old"): every constant string the library asks for is null and every named constant
// it looks up is a zero block, so the allocator it passes is null and the callbacks records are
// all zero (containers that keep no references). Each component opens, answers every gettable
// row and closes with nothing left alive; xfrm and visl work in full.
//
// The OldFramework cases run only in a process that loaded the old stand-in: CTest runs them with
// PELLOQUIN_TEST_FRAMEWORK_FOLDER=old (tests/CMakeLists.txt). The WithoutCallbacks cases run on the
// current stand-in with every named constant missing (null callbacks, a null allocator) but the
// constant strings in place, so that the panels' containers keep no references yet do hold their
// arrays and elements: what the panel lists must be its own, alive while listed and freed by it.
#include <cstring>
#include <iterator>
#include <span>

#include "kinetrope/core/statuses.h"
#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"
#include "tests/support/panel_tables.h"

namespace testhost {
namespace {


// A movie with a 320 x 240 video track.
constexpr const char* kMovie = R"({
  "format": "kinetrope-movie", "version": 1, "name": "old",
  "area": {"naturalWidth": 320, "naturalHeight": 240},
  "tracks": [{"id": 1, "name": "video", "type": "vide",
              "area": {"naturalWidth": 320, "naturalHeight": 240},
              "annotations": [{"form": "metadata", "key": "name", "text": "Title",
                               "locale": "en", "encoding": "utf8"}]}]})";

class OldFramework : public PanelTest {
 protected:
  void SetUp() override {
    if (Host::Get().frameworkFolder != "old")
      GTEST_SKIP() << "needs the old stand-in: PELLOQUIN_TEST_FRAMEWORK_FOLDER=old";
    PanelTest::SetUp();
    // The gate is closed: the library's constant strings never reached the framework.
    ASSERT_EQ(kt->OperationCalls(plugin_abi::sel::ObStringConstant), 0);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    // Nor did a constant that a panel looked up.
    EXPECT_EQ(kt->OperationCalls(plugin_abi::sel::ObLookupConstant), 0);
    PanelTest::TearDown();
  }

  template <class Signature>
  Signature* Op(uint32_t selector) {
    return host->Op<Signature>(selector);
  }

  plugin_abi::ComponentInstance OpenOn(const char* subtype, plugin_abi::Token target) {
    plugin_abi::ComponentInstance instance = Open(subtype);
    EXPECT_EQ(SetTarget(instance, target), 0) << subtype;
    return instance;
  }

  // The stale list of a visl instance as the window reads it: each id as text. A number that is
  // no longer alive reads as "dead".
  std::vector<std::string> Stale(plugin_abi::ComponentInstance instance) {
    plugin_abi::ObjectRef list = nullptr;
    EXPECT_EQ(Get(instance, Code("pprp"), Code("stal"), sizeof list, &list), 0);
    std::vector<std::string> ids;
    for (int32_t i = 0, n = Op<plugin_abi::sig::ObArrayCount>(plugin_abi::sel::ObArrayCount)(list); i < n; ++i) {
      auto number = static_cast<plugin_abi::ObjectRef>(Op<plugin_abi::sig::ObArrayAt>(plugin_abi::sel::ObArrayAt)(list, i));
      int32_t id = 0;
      bool alive = Op<plugin_abi::sig::ObNumberGetValue>(plugin_abi::sel::ObNumberGetValue)(number, plugin_abi::kNumberLong, &id);
      ids.push_back(alive ? CodeText(uint32_t(id)) : "dead");
    }
    return ids;
  }

  int32_t Entries(plugin_abi::ObjectRef dictionary) {
    int32_t n = 0;
    Op<plugin_abi::sig::ObDictApply>(plugin_abi::sel::ObDictApply)(
        dictionary, [](const void*, const void*, void* count) { ++*static_cast<int32_t*>(count); }, &n);
    return n;
  }
};

// What a get of a row answers on the old framework, where it is not 0.
struct Exception {
  const char* target;  // "track" or "movie"; null for both
  const char* subtype;
  const char* propertyClass;
  const char* id;
  plugin_abi::Status status;
};

const Exception kExceptions[] = {
    // cust/test is the base helper's, which has no such property.
    {nullptr, "visl", "cust", "test", kt::kPropertyNotSupported},
    // The dictionary's arrays are under null keys, never stored: the missing-array answer.
    // The transfer mode and level are a track's.
    {"movie", "visl", "cust", "trns", plugin_abi::kParamErr},
    {"movie", "visl", "cust", "trnl", plugin_abi::kParamErr},
    {nullptr, "anno", "cust", "anno", plugin_abi::kParamErr},
    // The movie settings panel: the movie's rows on a track and the track menus on the movie are
    // the wrong target kind; the menus' lists are under null keys (the missing-list answer); the
    // test movie has no controller.
    {"track", "misc", "cust", "ctrl", plugin_abi::kParamErr},
    {"track", "misc", "cust", "fopn", plugin_abi::kParamErr},
    {"track", "misc", "cust", "conf", plugin_abi::kParamErr},
    {"track", "misc", "cust", "apmd", plugin_abi::kParamErr},
    {nullptr, "misc", "cust", "apms", plugin_abi::kParamErr},
    {nullptr, "misc", "cust", "alts", plugin_abi::kParamErr},
    {nullptr, "misc", "cust", "chps", plugin_abi::kParamErr},
    {"movie", "misc", "cust", "altt", plugin_abi::kParamErr},
    {"movie", "misc", "cust", "chpt", plugin_abi::kParamErr},
    {"movie", "misc", "cust", "ctrl", plugin_abi::kBadIndexErr},
    // The track audio panel: its lists' arrays are under null keys (the missing-array answer).
    {nullptr, "taud", "cust", "chnl", plugin_abi::kParamErr},
    {nullptr, "taud", "cust", "chas", plugin_abi::kParamErr},
};

plugin_abi::Status Expected(const char* target, const char* subtype, const TableRow& row) {
  for (const Exception& e : kExceptions)
    if ((!e.target || std::strcmp(e.target, target) == 0) && std::strcmp(e.subtype, subtype) == 0 && Code(e.propertyClass) == row.propertyClass &&
        Code(e.id) == row.id)
      return e.status;
  // Rows whose behaviour is still to come.
  return row.get == "kNotImplemented" ? plugin_abi::kSelectorNotImplemented : plugin_abi::kNoErr;
}

TEST_F(OldFramework, EveryComponentOpensAnswersEveryGettableRowAndCloses) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  for (plugin_abi::Token target : {Track(movie, 1), movie}) {
    for (const PanelTable& component : AllPanelTables()) {
      SCOPED_TRACE(std::string(component.subtype) + (target == movie ? " on the movie" : " on the track"));
      plugin_abi::ComponentInstance instance = OpenOn(component.subtype, target);
      ASSERT_NE(instance, nullptr);
      for (const auto& row : component.rows) {
        if (!(row.flags & plugin_abi::kPropertyGettable)) continue;
        SCOPED_TRACE(CodeText(row.propertyClass) + "/" + CodeText(row.id));
        uint8_t buffer[64];
        std::memset(buffer, 0xEE, sizeof buffer);
        uint32_t used = kPoison;
        const plugin_abi::Status expected = Expected(target == movie ? "movie" : "track", component.subtype, row);
        const plugin_abi::Status status = Get(instance, row.propertyClass, row.id, sizeof buffer, buffer, &used);
        EXPECT_EQ(status, expected);
        const bool streaming = std::strcmp(component.subtype, "strm") == 0;
        if (streaming && row.type == Code("sing") && status == 0) {  // no sample taken yet
          float value = -1.0f;
          std::memcpy(&value, buffer, sizeof value);
          EXPECT_EQ(value, 0.0f);
        }
        if (row.type == Code("obmd") || row.type == Code("obma")) {
          // The panel's own container is handed out, also with a failing status.
          plugin_abi::ObjectRef object = nullptr;
          std::memcpy(&object, buffer, sizeof object);
          if (expected != plugin_abi::kSelectorNotImplemented) {
            EXPECT_NE(kt->ObjectKind(object), 0) << "no object in the value slot";
          }
        }
        if (row.type == Code("pict") && expected == plugin_abi::kNoErr) {
          // The caller's picture: the movie's; none for a track without a mask; a new graph of
          // the streaming panel on either.
          plugin_abi::Handle picture = nullptr;
          std::memcpy(&picture, buffer, sizeof picture);
          EXPECT_EQ(picture != nullptr, streaming || target == movie);
          if (picture) Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
        }
      }
      EXPECT_EQ(Close(instance), 0);
      EXPECT_EQ(kt->LiveCount(kLiveObject), 0) << LiveReport();
      EXPECT_EQ(kt->LiveCount(kLiveInstance), 0) << LiveReport();
    }
  }
}

// The list keeps its numbers alive while they are listed and frees them itself, on cler and at
// Close: the array keeps no references of its own.
TEST_F(OldFramework, TheVisualPanelWorksInFullAndItsStaleListOwnsItsNumbers) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance instance = OpenOn("visl", track);
  uint32_t value = kPoison;
  ASSERT_EQ(Get(instance, Code("cust"), Code("aszw"), 4, &value), 0);
  EXPECT_EQ(value, 320u);

  // Half the width under the aspect lock: 160 x 120.
  plugin_abi::Fixed half = 160 << 16;
  ASSERT_EQ(Set(instance, Code("cust"), Code("widt"), 4, &half), 0);
  plugin_abi::Rect16 r{};
  ASSERT_EQ(ReadTyped(track, "area", "rect", "qdrt", &r, sizeof r), 0);
  EXPECT_EQ(r.right - r.left, 160);
  EXPECT_EQ(r.bottom - r.top, 120);
  EXPECT_EQ(Stale(instance), (std::vector<std::string>{"sizw", "sizh", "offh", "offv"}));
  EXPECT_EQ(kt->LiveCount(kLiveObject), 5) << "the list and its four numbers";

  uint8_t any = 0;
  ASSERT_EQ(Set(instance, Code("pcmd"), Code("cler"), 1, &any), 0);
  EXPECT_TRUE(Stale(instance).empty());
  EXPECT_EQ(kt->LiveCount(kLiveObject), 1) << "cler freed the numbers";

  uint32_t percent = Code("pcnt");
  ASSERT_EQ(Set(instance, Code("cust"), Code("unit"), 4, &percent), 0);
  EXPECT_EQ(Stale(instance), (std::vector<std::string>{"sizw", "sizh"}));
  ASSERT_EQ(Get(instance, Code("cust"), Code("widt"), 4, &value), 0);
  EXPECT_EQ(value, 50u << 16) << "percent of the default width";
  EXPECT_EQ(Close(instance), 0);
  // TearDown: the numbers went with the list.
}

TEST_F(OldFramework, TheTransformPanelTurns) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance instance = OpenOn("xfrm", track);
  uint32_t any = 0;
  ASSERT_EQ(Set(instance, Code("cust"), Code("rocw"), 4, &any), 0);
  plugin_abi::Matrix m{};
  ASSERT_EQ(ReadTyped(track, "area", "mtrx", "matr", &m, sizeof m), 0);
  EXPECT_EQ(m.m[0][0], 0);
  EXPECT_EQ(m.m[0][1], 0x00010000);
  EXPECT_EQ(m.m[1][0], -0x00010000);
}

// A set answers the missing-array status too, even for a dictionary of the window's with both
// arrays: the library cannot name their keys. Nothing is written.
TEST_F(OldFramework, AnnotationSetsAnswerMissingArraysAndChangeNothing) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance instance = OpenOn("anno", track);
  const std::string before = SavedText(movie);

  plugin_abi::ObjectRef own = nullptr;
  ASSERT_EQ(Get(instance, Code("cust"), Code("anno"), sizeof own, &own), plugin_abi::kParamErr);
  ASSERT_EQ(kt->ObjectKind(own), kObjectDictionary);
  EXPECT_EQ(Entries(own), 0);
  EXPECT_EQ(Set(instance, Code("cust"), Code("anno"), sizeof own, &own), plugin_abi::kParamErr);

  auto lookup = Op<plugin_abi::sig::ObLookupConstant>(plugin_abi::sel::ObLookupConstant);
  plugin_abi::ObjectRef request = Keep(Op<plugin_abi::sig::ObDictCreateMutable>(plugin_abi::sel::ObDictCreateMutable)(
      nullptr, 0, lookup("kOBTypeDictionaryKeyCallBacks"), lookup("kOBTypeDictionaryValueCallBacks")));
  auto set = Op<plugin_abi::sig::ObDictSet>(plugin_abi::sel::ObDictSet);
  set(request, Str("anno"), Array({Num(Code("name"))}));
  set(request, Str("valu"), Array({Str("New title")}));
  ASSERT_EQ(Entries(request), 2);
  EXPECT_EQ(Set(instance, Code("cust"), Code("anno"), sizeof request, &request), plugin_abi::kParamErr);
  EXPECT_EQ(SavedText(movie), before);
}

TEST_F(OldFramework, TheResourcesPanelListsNothing) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::ComponentInstance instance = OpenOn("rsrc", Track(movie, 1));
  plugin_abi::ObjectRef list = nullptr;
  uint32_t used = kPoison;
  ASSERT_EQ(Get(instance, Code("cust"), Code("rsrc"), sizeof list, &list, &used), 0);
  EXPECT_EQ(used, sizeof list);
  ASSERT_EQ(kt->ObjectKind(list), kObjectDictionary);
  EXPECT_EQ(Entries(list), 0);
}

class WithoutCallbacks : public OldFramework {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    kt->AddFailure(plugin_abi::sel::ObLookupConstant, 0, 0, -1, -1);  // every lookup finds nothing
  }
  void TearDown() override { PanelTest::TearDown(); }

  // The texts of the array under `key` of a panel's dictionary; "dead" for an element that is
  // no longer alive.
  std::vector<std::string> Texts(plugin_abi::ObjectRef dictionary, const char* key) {
    auto array = static_cast<plugin_abi::ObjectRef>(Op<plugin_abi::sig::ObDictGet>(plugin_abi::sel::ObDictGet)(
        dictionary, Op<plugin_abi::sig::ObStringConstant>(plugin_abi::sel::ObStringConstant)(key)));
    EXPECT_NE(array, nullptr) << key;
    std::vector<std::string> texts;
    for (int32_t i = 0, n = Op<plugin_abi::sig::ObArrayCount>(plugin_abi::sel::ObArrayCount)(array); i < n; ++i) {
      const void* element = Op<plugin_abi::sig::ObArrayAt>(plugin_abi::sel::ObArrayAt)(array, i);
      int32_t number = 0;
      if (kt->ObjectKind(static_cast<plugin_abi::ObjectRef>(element)) == kObjectString)
        texts.push_back(Text(element));
      else if (Op<plugin_abi::sig::ObNumberGetValue>(plugin_abi::sel::ObNumberGetValue)(
                   static_cast<plugin_abi::ObjectRef>(element), plugin_abi::kNumberLong, &number))
        texts.push_back(CodeText(uint32_t(number)));
      else
        texts.push_back("dead");
    }
    return texts;
  }
};

// Each get empties and refills the lists; the values listed are the panel's copies, alive after
// the metadata they came from is gone; Close frees them all (TearDown).
TEST_F(WithoutCallbacks, ThePanelsOwnWhatTheirContainersList) {
  plugin_abi::Token movie = LoadMovie(R"({
    "format": "kinetrope-movie", "version": 1, "name": "owned",
    "tracks": [{"id": 1, "name": "video", "type": "vide",
                "area": {"naturalWidth": 320, "naturalHeight": 240},
                "annotations": [{"form": "metadata", "key": "name", "text": "Title"},
                                {"form": "userData", "key": "\u00a9cmt", "text": "Note"}],
                "dataReferences": [{"name": "a.mov", "path": "/media/a.mov"},
                                   {"name": "again.mov", "path": "/media/a.mov"},
                                   {"name": "b.mov", "path": "/media/b.mov"}]}]})");
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance anno = OpenOn("anno", track);
  plugin_abi::ComponentInstance rsrc = OpenOn("rsrc", track);
  plugin_abi::ComponentInstance visl = OpenOn("visl", track);
  const int32_t opened = kt->LiveCount(kLiveObject);  // 2 dictionaries, 4 arrays, 1 stale list
  EXPECT_EQ(opened, 7) << LiveReport();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    plugin_abi::ObjectRef listing = nullptr;
    ASSERT_EQ(Get(anno, Code("cust"), Code("anno"), sizeof listing, &listing), 0);
    EXPECT_EQ(Texts(listing, "anno"), (std::vector<std::string>{"cmmt", "name"}));
    EXPECT_EQ(Texts(listing, "valu"), (std::vector<std::string>{"Note", "Title"}));
    ASSERT_EQ(Get(rsrc, Code("cust"), Code("rsrc"), sizeof listing, &listing), 0);
    EXPECT_EQ(Texts(listing, "name"), (std::vector<std::string>{"a.mov", "b.mov"}));
    EXPECT_EQ(Texts(listing, "srce"), (std::vector<std::string>{"/media/a.mov", "/media/b.mov"}));
    EXPECT_EQ(kt->LiveCount(kLiveObject), opened + 8) << "the lists' eight elements, no more";
  }
  uint32_t percent = Code("pcnt");
  ASSERT_EQ(Set(visl, Code("cust"), Code("unit"), 4, &percent), 0);
  EXPECT_EQ(Stale(visl), (std::vector<std::string>{"sizw", "sizh"}));
  for (plugin_abi::ComponentInstance instance : {anno, rsrc, visl}) EXPECT_EQ(Close(instance), 0);
  EXPECT_EQ(kt->LiveCount(kLiveObject), 0) << LiveReport();
}

// The track audio panel's lists hold its own numbers and its own copies of the label names,
// emptied and refilled on every get; Close frees them (TearDown).
TEST_F(WithoutCallbacks, TheTrackAudioListsAreThePanelsOwn) {
  plugin_abi::Token movie = LoadMovie(R"({
    "format": "kinetrope-movie", "version": 1, "name": "owned",
    "tracks": [{"id": 1, "name": "mix", "type": "soun", "sound": {"channels": 2}},
               {"id": 2, "name": "other", "type": "soun", "sound": {"channels": 2}}]})");
  plugin_abi::ComponentInstance taud = OpenOn("taud", Track(movie, 1));
  const int32_t opened = kt->LiveCount(kLiveObject);  // 2 dictionaries, 4 arrays, 1 stale list
  EXPECT_EQ(opened, 7) << LiveReport();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    plugin_abi::ObjectRef listing = nullptr;
    ASSERT_EQ(Get(taud, Code("cust"), Code("chnl"), sizeof listing, &listing), 0);
    EXPECT_EQ(Texts(listing, "chnl"), (std::vector<std::string>{"1", "2"}));
    // Two channel numbers and two labels, beside the roles the last round listed.
    EXPECT_EQ(kt->LiveCount(kLiveObject), opened + 4 + (round ? 22 : 0)) << LiveReport();
    ASSERT_EQ(Get(taud, Code("cust"), Code("chas"), sizeof listing, &listing), 0);
    // Six named labels, a discrete one for each of the movie's four channels, and no role.
    std::vector<std::string> names = Texts(listing, "optn");
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names[0], "Left");
    EXPECT_EQ(names[10], "No Role");
    EXPECT_EQ(kt->LiveCount(kLiveObject), opened + 4 + 22) << "the channels and 11 labels with names";
  }
  uint8_t on = 1;
  ASSERT_EQ(Set(taud, Code("cust"), Code("solo"), 1, &on), 0);
  EXPECT_EQ(Close(taud), 0);
  EXPECT_EQ(kt->LiveCount(kLiveObject), 0) << LiveReport();
}

// A framework whose dictionaries keep references and whose arrays keep none (it names no array
// callbacks): the lists' elements are the panels' own, the arrays the dictionaries', and Close
// frees every element and every array (TearDown finds nothing alive).
class ArraysWithoutCallbacks : public WithoutCallbacks {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    kt->HideConstant("kOBTypeArrayCallBacks");
  }
};

TEST_F(ArraysWithoutCallbacks, TheListsElementsAreThePanelsAndTheArraysTheDictionaries) {
  plugin_abi::Token movie = LoadMovie(R"({
    "format": "kinetrope-movie", "version": 1, "name": "owned",
    "tracks": [{"id": 1, "name": "mix", "type": "soun", "sound": {"channels": 2},
                "annotations": [{"form": "metadata", "key": "name", "text": "Title"}],
                "dataReferences": [{"name": "a.mov", "path": "/media/a.mov"}]}]})");
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance anno = OpenOn("anno", track);
  plugin_abi::ComponentInstance rsrc = OpenOn("rsrc", track);
  plugin_abi::ComponentInstance taud = OpenOn("taud", track);
  const int32_t opened = kt->LiveCount(kLiveObject);  // 4 dictionaries, 8 arrays, 1 stale list
  EXPECT_EQ(opened, 13) << LiveReport();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    plugin_abi::ObjectRef listing = nullptr;
    ASSERT_EQ(Get(anno, Code("cust"), Code("anno"), sizeof listing, &listing), 0);
    EXPECT_EQ(Texts(listing, "anno"), (std::vector<std::string>{"name"}));
    EXPECT_EQ(Texts(listing, "valu"), (std::vector<std::string>{"Title"}));
    ASSERT_EQ(Get(rsrc, Code("cust"), Code("rsrc"), sizeof listing, &listing), 0);
    EXPECT_EQ(Texts(listing, "name"), (std::vector<std::string>{"a.mov"}));
    ASSERT_EQ(Get(taud, Code("cust"), Code("chnl"), sizeof listing, &listing), 0);
    EXPECT_EQ(Texts(listing, "chnl"), (std::vector<std::string>{"1", "2"}));
    // Two for the annotation, two for the source, four for the channels.
    EXPECT_EQ(kt->LiveCount(kLiveObject), opened + 8) << LiveReport();
  }
  for (plugin_abi::ComponentInstance instance : {anno, rsrc, taud}) EXPECT_EQ(Close(instance), 0);
  EXPECT_EQ(kt->LiveCount(kLiveObject), 0) << LiveReport();
}

}  // namespace
}  // namespace testhost
