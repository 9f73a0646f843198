// The resources panel through its entry point: the walk over a track's or a movie's data
// references, de-duplication by full path, failures part-way, allocation failures; and the
// stand-in's numbering of data references.
#include <string>
#include <vector>

#include "tests/support/allocation_failures.h"
#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

// A movie from track descriptions: each track a JSON object body without its id.
std::string MovieOf(const std::vector<std::string>& tracks) {
  // Ids are given from 1 in list order, so Track(movie, n) finds the nth description. An empty
  // description adds no comma, which keeps the JSON valid: MovieOf({""}) holds the single track
  // {"id": 1, "type": "vide"}.
  std::string list;
  for (size_t i = 0; i < tracks.size(); ++i)
    list += (i ? ", " : "") + std::string(R"({"id": )") + std::to_string(i + 1) +
            R"(, "type": "vide")" + (tracks[i].empty() ? "" : ", " + tracks[i]) + "}";
  return R"({"format": "kinetrope-movie", "version": 1, "tracks": [)" + list + "]}";
}

// Makes the dataReferences member that goes into a track body for MovieOf, from pairs of name and
// path. The texts are pasted in unescaped, so a quote or a backslash in one would change the JSON.
std::string Refs(const std::vector<std::pair<std::string, std::string>>& refs) {
  std::string s = R"("dataReferences": [)";
  for (size_t i = 0; i < refs.size(); ++i)
    s += (i ? ", " : "") + std::string(R"({"name": ")") + refs[i].first + R"(", "path": ")" +
         refs[i].second + R"("})";
  return s + "]";
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// Turns the panel's dictionary into rows that can be compared whole, so a test checks content,
// order and the absence of extra entries at once.
class ResourceTest : public PanelTest {
 protected:
  // Pairs the two parallel arrays by index: names under "name", full paths under "srce". A row is
  // only meaningful while both arrays have the same length, so that is checked before the loop,
  // which runs over the count of names.
  Rows RowsOf(plugin_abi::ObjectRef dict) {
    auto get = host->Op<plugin_abi::sig::ObDictGet>(plugin_abi::sel::ObDictGet);
    auto constant = host->Op<plugin_abi::sig::ObStringConstant>(plugin_abi::sel::ObStringConstant);
    auto count = host->Op<plugin_abi::sig::ObArrayCount>(plugin_abi::sel::ObArrayCount);
    auto at = host->Op<plugin_abi::sig::ObArrayAt>(plugin_abi::sel::ObArrayAt);
    auto names = static_cast<plugin_abi::ObjectRef>(get(dict, constant("name")));
    auto sources = static_cast<plugin_abi::ObjectRef>(get(dict, constant("srce")));
    EXPECT_NE(names, nullptr);
    EXPECT_EQ(count(names), count(sources));
    Rows rows;
    for (int32_t i = 0; i < count(names); ++i) rows.push_back({Text(at(names, i)), Text(at(sources, i))});
    return rows;
  }
  // Each call opens a fresh instance and leaves it open, because the dictionary handed out is the
  // instance's own and callers read it afterwards. The slot is poisoned before the get, so a get
  // that leaves it unwritten does not pass for one that wrote null. The get's status is returned
  // unchecked, since a failing get may still deliver a dictionary with rows.
  plugin_abi::Status GetRsrc(plugin_abi::Token target, plugin_abi::ObjectRef* dict, plugin_abi::ComponentInstance* keep = nullptr) {
    plugin_abi::ComponentInstance instance = Open("rsrc");
    EXPECT_STATUS(SetTarget(instance, target), 0);
    *dict = Poisoned<plugin_abi::ObjectRef>();
    plugin_abi::Status status = Get(instance, Code("cust"), Code("rsrc"), sizeof *dict, dict);
    if (keep) *keep = instance;
    return status;
  }
};

TEST_F(ResourceTest, ATrackOrAMovieListsEachFileOnceInTrackAndReferenceOrder) {
  plugin_abi::Token movie = LoadMovie(MovieOf({
      Refs({{"clip.mov", "/media/clip.mov"}, {"music.aif", "/media/music.aif"}}),
      R"("hasMedia": false)",
      "",  // media without data references
      Refs({{"copy of clip", "/media/clip.mov"}, {"CLIP.mov", "/media/CLIP.mov"},
            {"music again", "/media/music.aif"}}),
  }));
  struct Case {
    const char* what;
    plugin_abi::Token target;
    Rows rows;
  };
  // For the movie, the 2 + 0 + 0 + 3 references of the four tracks collapse to three rows. Track
  // 4's "copy of clip" and "music again" repeat paths that track 1 has already listed, so only
  // "/media/CLIP.mov" is new there. Asked for alone, track 4 keeps all three of its own names.
  const Case cases[] = {
      {"track 1", Track(movie, 1), {{"clip.mov", "/media/clip.mov"}, {"music.aif", "/media/music.aif"}}},
      {"a track without media", Track(movie, 2), {}},
      {"a track without data references", Track(movie, 3), {}},
      // A path listed twice within one track collapses too; case differences do not.
      {"track 4", Track(movie, 4),
       {{"copy of clip", "/media/clip.mov"}, {"CLIP.mov", "/media/CLIP.mov"}, {"music again", "/media/music.aif"}}},
      {"the movie: the first name of a shared file wins", movie,
       {{"clip.mov", "/media/clip.mov"}, {"music.aif", "/media/music.aif"}, {"CLIP.mov", "/media/CLIP.mov"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::ObjectRef dict = nullptr;
    ASSERT_STATUS(GetRsrc(c.target, &dict), 0);
    EXPECT_EQ(RowsOf(dict), c.rows);
    EXPECT_EQ(kt->LiveCount(kLiveDataRef), 0) << "every data reference is disposed";
  }
  // The walk asks for positions 1 to count, each once: five references in the movie. (A walk
  // from 0 would stop at its first request, which the stand-in refuses.)
  int32_t before = kt->OperationCalls(plugin_abi::sel::HostMediaDataRefAt);
  plugin_abi::ObjectRef dict = nullptr;
  ASSERT_STATUS(GetRsrc(movie, &dict), 0);
  // Duplicates are requested too: five requests stand behind the three rows of the movie.
  EXPECT_EQ(kt->OperationCalls(plugin_abi::sel::HostMediaDataRefAt) - before, 5);
}

TEST_F(ResourceTest, TargetsWithNothingToListYieldEmptyArraysAndSuccess) {
  plugin_abi::Token empty = LoadMovie(MovieOf({}));
  plugin_abi::ObjectRef dict = nullptr;
  // The call counter runs on across gets, so only its growth over the next get tells whether a
  // track was asked for.
  int32_t asked = kt->OperationCalls(plugin_abi::sel::HostMovieTrackAt);
  ASSERT_EQ(GetRsrc(empty, &dict), 0);
  EXPECT_TRUE(RowsOf(dict).empty());
  EXPECT_EQ(kt->OperationCalls(plugin_abi::sel::HostMovieTrackAt) - asked, 0) << "a movie without tracks";
  // A target of a class other than track or movie lists nothing, even one with files.
  plugin_abi::Token movie = LoadMovie(MovieOf({Refs({{"a", "/a"}})}));
  const uint32_t other = Code("othr");
  for (plugin_abi::Token target : {Track(movie, 1), movie}) {
    // The substituted class answers one read only. The first get below therefore sees "othr" and
    // lists nothing, while the second sees the real class again and lists the file.
    kt->AddReadValue(Code("objt"), Code("clas"), &other, sizeof other, 1);
    ASSERT_EQ(GetRsrc(target, &dict), 0);
    EXPECT_TRUE(RowsOf(dict).empty());
    // The same target as itself lists its file.
    ASSERT_EQ(GetRsrc(target, &dict), 0);
    EXPECT_EQ(RowsOf(dict), (Rows{{"a", "/a"}}));
  }
}

TEST_F(ResourceTest, FailuresEndTheWalkWithTheRowsMadeSoFar) {
  const std::string movieText = MovieOf({
      Refs({{"a.mov", "/m/a.mov"}}),
      R"("dataReferences": [{"name": "b.mov", "path": "/m/b.mov"},
                            {"name": "gone.mov", "path": "/m/gone.mov", "missing": true},
                            {"name": "c.mov", "path": "/m/c.mov"}])",
  });
  plugin_abi::Token movie = LoadMovie(movieText);
  plugin_abi::ObjectRef dict = nullptr;
  // Track 1 gives a.mov and track 2 gives b.mov; then the path request for gone.mov fails and ends
  // the walk, so c.mov is never listed. The rows made before the failure are still handed out
  // along with the error status.
  EXPECT_STATUS(GetRsrc(movie, &dict), plugin_abi::kFileNotFound) << "the path of a missing file";
  EXPECT_EQ(RowsOf(dict), (Rows{{"a.mov", "/m/a.mov"}, {"b.mov", "/m/b.mov"}}));

  struct Case {
    const char* what;
    uint32_t selector;
    Rows rows;
  };
  // Track 1 has a single reference, and each of these requests fails before its row is complete. A
  // failed name request must not leave a path without a name, so both arrays stay empty.
  const Case cases[] = {
      {"path request", plugin_abi::sel::HostDataRefFullPath, {}},
      {"name request", plugin_abi::sel::HostDataRefTargetName, {}},
      {"data reference read", plugin_abi::sel::HostMediaDataRefAt, {}},
      {"count read", plugin_abi::sel::HostMediaDataRefCount, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The failure is good for one call, so it is used up by this case and does not reach the next
    // one.
    kt->AddFailure(c.selector, 0, 0, kInjected, 1);
    ASSERT_STATUS(GetRsrc(Track(movie, 1), &dict), kInjected);
    EXPECT_EQ(RowsOf(dict), c.rows);
    // Where the path or name request fails, the data reference has already been obtained and must
    // be disposed of on that way out as well.
    EXPECT_EQ(kt->LiveCount(kLiveDataRef), 0);
  }
  // A null track of the movie is passed over.
  kt->AddFailure(plugin_abi::sel::HostMovieTrackAt, 0, 0, -1, 1);
  // With track 1 passed over, a.mov is missing, but the walk goes on into track 2, lists b.mov and
  // stops at gone.mov as before.
  EXPECT_STATUS(GetRsrc(movie, &dict), plugin_abi::kFileNotFound);
  EXPECT_EQ(RowsOf(dict), (Rows{{"b.mov", "/m/b.mov"}}));
  // A target token that names nothing: the kind read's status, the dictionary still written.
  plugin_abi::ComponentInstance untargeted = Open("rsrc");
  // Cleared so that the non-null check below can only be met by this get, not by the dictionary of
  // an earlier one.
  dict = nullptr;
  EXPECT_STATUS(Get(untargeted, Code("cust"), Code("rsrc"), sizeof dict, &dict), plugin_abi::kNoSuchObject);
  EXPECT_NE(dict, nullptr);
  EXPECT_TRUE(RowsOf(dict).empty());
}

TEST_F(ResourceTest, OnlyTheTargetTokenIsSetAndAGetNeedsAValueSlot) {
  plugin_abi::Token movie = LoadMovie(MovieOf({Refs({{"a", "/a"}})}));
  plugin_abi::ObjectRef dict = nullptr;
  plugin_abi::ComponentInstance instance = nullptr;
  ASSERT_STATUS(GetRsrc(movie, &dict, &instance), 0);
  EXPECT_STATUS(Set(instance, Code("cust"), Code("rsrc"), sizeof dict, &dict), plugin_abi::kNotSettableErr);
  EXPECT_STATUS(Get(instance, Code("cust"), Code("rsrc"), sizeof dict, nullptr), plugin_abi::kParamErr);
  plugin_abi::ObjectRef again = nullptr;
  ASSERT_STATUS(Get(instance, Code("cust"), Code("rsrc"), sizeof again, &again), 0);
  EXPECT_EQ(again, dict) << "the instance's own dictionary, refilled";
  // Still one row after two gets: a refill replaces the old rows instead of adding to them.
  EXPECT_EQ(RowsOf(again).size(), 1u);
}

TEST_F(ResourceTest, OpenAndGetWithoutMemory) {
  plugin_abi::Token movie = LoadMovie(MovieOf({Refs({{"a", "/a"}, {"b", "/b"}}), Refs({{"c", "/c"}})}));
  // Fails the first allocation, then the second, and so on, each time with a new instance, until a
  // round completes without reaching the allocation chosen to fail. That last round must succeed
  // entirely.
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE("failing allocation " + std::to_string(nth));
    kt->FailAllocation(nth);
    plugin_abi::ComponentInstance instance = nullptr;
    plugin_abi::Status open = kt->OpenComponent(Code("brnd"), Code("rsrc"), &instance);
    plugin_abi::Status get = -1;
    plugin_abi::ObjectRef dict = hostutil::Poisoned<plugin_abi::ObjectRef>();
    if (open == 0) {
      plugin_abi::Token token = movie;
      Set(instance, Code("pprp"), Code("ttkn"), sizeof token, &token);
      get = Get(instance, Code("cust"), Code("rsrc"), sizeof dict, &dict);
    }
    // The count is read and the injection switched off before the checks, so that reading the rows
    // and closing the instance run without an injected failure.
    bool injected = kt->AllocationsInjected() > 0;
    kt->FailAllocation(0);
    if (open == 0) {
      EXPECT_TRUE(get == 0 || get == plugin_abi::kMemFullErr) << get;
      // The slot always receives something: the dictionary, or null when there is none (it could
      // not be made, and the get answers no memory).
      EXPECT_NE(dict, hostutil::Poisoned<plugin_abi::ObjectRef>());
      // The rows themselves depend on where the failure fell and are not compared. The call is
      // made for RowsOf's own checks: even a walk cut short must leave both arrays present and
      // equally long.
      if (dict) RowsOf(dict);
      kt->CloseComponent(instance);
    } else {
      EXPECT_EQ(open, plugin_abi::kMemFullErr);
    }
    EXPECT_EQ(kt->LiveTotal(), 1) << "only the movie: " << LiveReport();
    if (!injected) {
      EXPECT_EQ(get, 0);
      break;
    }
    // Bounds the sweep in case every round keeps meeting its injected failure.
    ASSERT_LT(nth, 100);
  }
}

// A dictionary that cannot be made at Open does not fail it; every get then hands out null in
// place of whatever the caller's slot held, and answers no memory.
TEST_F(ResourceTest, WithoutItsDictionaryEveryGetAnswersNoMemoryAndHandsOutNull) {
  plugin_abi::Token movie = LoadMovie(MovieOf({Refs({{"a", "/a"}})}));
  kt->AddFailure(plugin_abi::sel::ObDictCreateMutable, 0, 0, 1, 1);
  plugin_abi::ComponentInstance instance = nullptr;
  ASSERT_EQ(kt->OpenComponent(Code("brnd"), Code("rsrc"), &instance), 0);
  EXPECT_EQ(kt->AllocationsInjected(), 0);
  EXPECT_FALSE(CallsTo("base").empty()) << "Open went on to the base helper";
  plugin_abi::Token token = movie;
  ASSERT_EQ(Set(instance, Code("pprp"), Code("ttkn"), sizeof token, &token), 0);
  // The injected failure was used up at Open, so a creation attempted now would succeed. That both
  // gets still answer no memory shows that a get does not try to make the missing dictionary.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("get " + std::to_string(i + 1));
    plugin_abi::ObjectRef dict = hostutil::Poisoned<plugin_abi::ObjectRef>();
    uint32_t used = kPoison;
    EXPECT_EQ(Get(instance, Code("cust"), Code("rsrc"), sizeof dict, &dict, &used), plugin_abi::kMemFullErr);
    EXPECT_EQ(dict, nullptr);
    // A failed get clears the value slot but leaves the caller's size word alone.
    EXPECT_EQ(used, kPoison);
  }
  // No slot at all: refused as a missing argument.
  EXPECT_EQ(Get(instance, Code("cust"), Code("rsrc"), sizeof(void*), nullptr), plugin_abi::kParamErr);
  EXPECT_EQ(kt->CloseComponent(instance), 0);
}

TEST_F(ResourceTest, TheStandInNumbersDataReferencesFromOne) {
  plugin_abi::Token movie = LoadMovie(MovieOf({Refs({{"a", "/a"}, {"b", "/b"}})}));
  plugin_abi::Token track = Track(movie, 1);
  void* self = nullptr;
  // The track's own reference is read from its token so that the framework's media calls can be
  // made directly, without the panel in between.
  ASSERT_STATUS(ReadTyped(track, "objt", "self", "opaq", &self, sizeof self), 0);
  auto media = host->Op<plugin_abi::sig::HostTrackMedia>(plugin_abi::sel::HostTrackMedia)(static_cast<plugin_abi::Track>(self));
  auto at = host->Op<plugin_abi::sig::HostMediaDataRefAt>(plugin_abi::sel::HostMediaDataRefAt);
  auto dispose = host->Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle);
  int16_t count = 0;
  ASSERT_EQ(host->Op<plugin_abi::sig::HostMediaDataRefCount>(plugin_abi::sel::HostMediaDataRefCount)(media, &count), 0);
  EXPECT_EQ(count, 2);
  // Covers both ends of the range for two references: 1 and 2 are answered, while -1, 0 and 3 are
  // refused.
  for (int32_t position : {-1, 0, 1, 2, 3}) {
    SCOPED_TRACE(position);
    plugin_abi::Handle ref = nullptr;
    plugin_abi::FourCC type = 0;
    int32_t attributes = -1;
    plugin_abi::Status16 status = at(media, position, &ref, &type, &attributes);
    if (position == 1 || position == 2) {
      EXPECT_STATUS(status, 0);
      EXPECT_EQ(kt->LiveCount(kLiveDataRef), 1);
      // The caller owns the handle it receives; without this the live count would not return to 0
      // at the end of the round.
      dispose(ref);
    } else {
      EXPECT_STATUS(status, plugin_abi::kBadIndexErr);
      EXPECT_EQ(ref, nullptr);
    }
    EXPECT_EQ(kt->LiveCount(kLiveDataRef), 0);
  }
}

}  // namespace
}  // namespace testhost
