// The stand-in's movie settings and track relations: user data items, controllers, conformance
// and the visual mode, alternate groups, track references, and how movie files hold them.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kinetrope/core/statuses.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

// Loads movies from JSON text and checks their user data, controllers, conformance, visual mode,
// alternate groups and track references. Calls that need object pointers get them through the
// `self` property, while typed property calls use tokens. Changes are confirmed by reading them
// back or by saving the movie and comparing the parsed JSON. Refusals are tested with wrong
// indexes, objects of the wrong kind and allocation failures that a test switches on and must
// switch off again. The last test saves and reloads a movie and checks the errors for bad files.
constexpr int32_t kPoison = 0x5A5A5A5A;

// The values are chosen so that mix-ups show. The two `abcd` items differ in length, tracks 1 and
// 3 share group 4 with an ungrouped track between them, and the references of track 4 put a `sync`
// between two `chap` entries, so an index counted over the whole list would give a different track
// from one counted within the type.
const char* const kMovie = R"({"format": "kinetrope-movie", "version": 1,
    "userData": [{"type": "abcd", "hex": "0102"}, {"type": "abcd", "hex": "030405"}],
    "controllers": [{"type": "play"}, {"type": "edit"}],
    "tracks": [{"id": 1, "name": "One", "type": "vide", "alternateGroup": 4},
               {"id": 2, "name": "Two", "type": "soun"},
               {"id": 3, "name": "Three", "type": "vide", "alternateGroup": 4},
               {"id": 4, "name": "Four", "type": "text",
                "references": [{"type": "chap", "trackId": 2}, {"type": "sync", "trackId": 1},
                               {"type": "chap", "trackId": 3}]}]})";

class MovieSettingsStandInTest : public PanelTest {
 protected:
  template <class Signature>
  Signature* Op(uint32_t selector) {
    // Only an EXPECT guards the lookup because the function returns a value; the callers use the
    // pointer without a further check.
    Signature* fn = host->Op<Signature>(selector);
    EXPECT_NE(fn, nullptr);
    return fn;
  }
  // Turns a token into the object pointer that the movie and track calls take. If the read fails,
  // the result stays null and the failure is recorded here.
  void* Self(plugin_abi::Token token) {
    void* self = nullptr;
    EXPECT_EQ(ReadTyped(token, "objt", "self", "opaq", &self, sizeof self), 0);
    return self;
  }
  plugin_abi::Track TrackPtr(plugin_abi::Token movie, int index) { return static_cast<plugin_abi::Track>(Self(Track(movie, index))); }
  // Parsing makes the comparisons independent of white space and key order, while the order of
  // array entries still counts.
  nlohmann::json Saved(plugin_abi::Token movie) { return nlohmann::json::parse(SavedText(movie)); }
};

// Items are addressed by type and an index that starts at 1 within that type. The test follows one
// list as it grows from two items to three, shrinks to none, and then meets wrong objects and
// failed allocation.
TEST_F(MovieSettingsStandInTest, UserDataItemsByTypeAndIndex) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  auto userDataOf = Op<plugin_abi::sig::HostMovieUserData>(plugin_abi::sel::HostMovieUserData);
  auto get = Op<plugin_abi::sig::HostGetUserDataItem>(plugin_abi::sel::HostGetUserDataItem);
  auto count = Op<plugin_abi::sig::HostCountUserDataItems>(plugin_abi::sel::HostCountUserDataItems);
  auto add = Op<plugin_abi::sig::HostAddUserDataItem>(plugin_abi::sel::HostAddUserDataItem);
  auto remove = Op<plugin_abi::sig::HostRemoveUserDataItem>(plugin_abi::sel::HostRemoveUserDataItem);
  auto newHandle = Op<plugin_abi::sig::HostNewHandle>(plugin_abi::sel::HostNewHandle);
  auto size = Op<plugin_abi::sig::HostHandleSize>(plugin_abi::sel::HostHandleSize);
  auto dispose = Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle);
  plugin_abi::UserData ud = userDataOf(static_cast<plugin_abi::Movie>(Self(movie)));
  ASSERT_NE(ud, nullptr);
  const plugin_abi::FourCC abcd = Code("abcd"), none = Code("none");
  EXPECT_EQ(count(ud, abcd), 2);
  EXPECT_EQ(count(ud, none), 0);
  // The block starts empty, and a successful get resizes it to the item, so its size afterwards is
  // the item's length.
  plugin_abi::Handle block = newHandle(0);
  ASSERT_EQ(get(ud, block, abcd, 2), 0);
  ASSERT_EQ(size(block), 3);
  // The length is given explicitly on both sides, so the comparison covers three bytes whatever
  // their values.
  EXPECT_EQ(std::string(*block, 3), std::string("\x03\x04\x05", 3));
  EXPECT_EQ(get(ud, nullptr, abcd, 1), 0) << "without a block: only whether it exists";
  // Two items exist, so 3 is just past the end, and 0 is refused because counting starts at 1.
  for (int32_t index : {0, 3, -1}) EXPECT_EQ(get(ud, block, abcd, index), kt::kUserDataItemNotFound) << index;
  EXPECT_EQ(get(ud, block, none, 1), kt::kUserDataItemNotFound);
  EXPECT_EQ(size(block), 3) << "a refused get leaves the block alone";
  // Added at the end with the block's bytes; the block stays the caller's.
  (*block)[0] = 9;
  ASSERT_EQ(add(ud, block, abcd), 0);
  // The block was filled from item 2 and then changed in its first byte. Item 2 still saves as
  // 030405, so get handed out a copy and not the stored bytes.
  EXPECT_EQ(Saved(movie)["userData"], nlohmann::json::parse(
      R"([{"type": "abcd", "hex": "0102"}, {"type": "abcd", "hex": "030405"}, {"type": "abcd", "hex": "090405"}])"));
  // The new item is the last index and the old ones keep theirs.
  ASSERT_EQ(count(ud, abcd), 3);
  plugin_abi::Handle read = newHandle(0);
  ASSERT_EQ(get(ud, read, abcd, 3), 0);
  EXPECT_EQ(std::string(*read, size_t(size(read))), std::string("\x09\x04\x05", 3));
  // The same block is reused and shrinks from three bytes to two; a get that kept the larger size
  // would leave a stale byte at the end.
  ASSERT_EQ(get(ud, read, abcd, 1), 0);
  EXPECT_EQ(std::string(*read, size_t(size(read))), std::string("\x01\x02", 2));
  dispose(read);
  // Removing moves the later items down; the last one leaves no type behind.
  EXPECT_EQ(remove(ud, abcd, 1), 0);
  // One of three items has just been removed, so index 3 no longer exists. The two removals that
  // follow both use index 1, because the next item moves down into that place.
  EXPECT_EQ(remove(ud, abcd, 3), kt::kUserDataItemNotFound);
  EXPECT_EQ(remove(ud, abcd, 1), 0);
  EXPECT_EQ(remove(ud, abcd, 1), 0);
  EXPECT_EQ(count(ud, abcd), 0);
  EXPECT_FALSE(Saved(movie).contains("userData"));
  // What is not alive is refused, never followed.
  auto fake = reinterpret_cast<plugin_abi::UserData>(block);
  // The address belongs to a live object, but to a handle and not to user data, so the check has
  // to cover the kind of object as well as whether it is alive. Count has no status to return and
  // answers 0.
  EXPECT_EQ(count(fake, abcd), 0);
  EXPECT_EQ(get(fake, nullptr, abcd, 1), plugin_abi::kParamErr);
  EXPECT_EQ(add(fake, block, abcd), plugin_abi::kParamErr);
  EXPECT_EQ(add(ud, reinterpret_cast<plugin_abi::Handle>(ud), abcd), plugin_abi::kParamErr);
  EXPECT_EQ(userDataOf(reinterpret_cast<plugin_abi::Movie>(block)), nullptr);
  // Disposed only now, because the refusals above need it as a live object of the wrong kind.
  dispose(block);
  // Without memory, an item is neither added nor copied out.
  plugin_abi::Handle empty = newHandle(0);
  // An empty block is a valid item of zero bytes, and it counts like the others.
  ASSERT_EQ(add(ud, empty, abcd), 0);
  kt->FailAllocation(1);
  EXPECT_EQ(add(ud, empty, abcd), plugin_abi::kMemFullErr);
  // The failed add leaves the list as it was, with just the item added before the failure was
  // switched on.
  EXPECT_EQ(count(ud, abcd), 1);
  kt->FailAllocation(0);
  dispose(empty);
}

// Controllers have no pointer of their own, so they are found as children of the movie, by type
// and an index from 1, and handled through tokens. The test covers the way down to them, the way
// back to the parent, their properties, and what their tokens answer once the movie is gone.
TEST_F(MovieSettingsStandInTest, ControllersAreChildObjectsWithAType) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  auto child = Op<plugin_abi::sig::HostGetChildToken>(plugin_abi::sel::HostGetChildToken);
  auto countChildren = Op<plugin_abi::sig::HostCountChildTokens>(plugin_abi::sel::HostCountChildTokens);
  auto parent = Op<plugin_abi::sig::HostGetParentToken>(plugin_abi::sel::HostGetParentToken);
  auto set = Op<plugin_abi::sig::HostSetTypedProperty>(plugin_abi::sel::HostSetTypedProperty);
  int32_t n = kPoison;
  ASSERT_EQ(countChildren(&n, movie, Code("cntr"), 0), 0);
  EXPECT_EQ(n, 2);
  plugin_abi::Token controllers[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) ASSERT_EQ(child(&controllers[i], movie, Code("cntr"), 0, Code("indx"), i + 1), 0);
  EXPECT_NE(controllers[0], controllers[1]);
  plugin_abi::Token out = kPoison;
  EXPECT_EQ(child(&out, movie, Code("cntr"), 0, Code("indx"), 3), plugin_abi::kBadIndexErr);
  EXPECT_EQ(child(&out, controllers[0], Code("trak"), 0, Code("indx"), 1), plugin_abi::kBadIndexErr) << "no children";
  // Neither refused lookup wrote to the output, which still holds the poison value set before
  // them.
  EXPECT_EQ(out, kPoison);
  ASSERT_EQ(parent(&out, controllers[1]), 0);
  EXPECT_EQ(out, movie);
  uint32_t value = 0;
  ASSERT_EQ(ReadTyped(controllers[0], "objt", "clas", "code", &value, 4), 0);
  EXPECT_EQ(CodeText(value), "cntr");
  ASSERT_EQ(ReadTyped(controllers[1], "nrml", "type", "code", &value, 4), 0);
  EXPECT_EQ(CodeText(value), "edit");
  void* self = nullptr;
  // Other objects give a pointer through this property, but a controller refuses it, so its token
  // is the way to reach it.
  EXPECT_EQ(ReadTyped(controllers[0], "objt", "self", "opaq", &self, sizeof self), kt::kPropertyNotSupported);
  const uint32_t none = Code("none");
  ASSERT_EQ(set(controllers[0], Code("nrml"), Code("type"), Code("code"), &none, 4, 0, nullptr, 0), 0);
  // Only the first entry changes, which shows that the token leads to its own controller and not
  // to a shared value.
  EXPECT_EQ(Saved(movie)["controllers"], nlohmann::json::parse(R"([{"type": "none"}, {"type": "edit"}])"));
  // The movie's own properties are not a controller's.
  EXPECT_EQ(ReadTyped(controllers[0], "visu", "hamd", "bool", &value, 1), kt::kPropertyNotSupported);
  ASSERT_EQ(kt->DisposeMovie(movie), 0);
  // Disposing the movie ends its controllers too. A token kept from before is answered with a
  // status and does not lead to freed memory.
  EXPECT_EQ(ReadTyped(controllers[0], "nrml", "type", "code", &value, 4), kt::kNoSuchObject);
}

// Conformance is switched by two calls that take the movie's pointer and read through the `hamd`
// property, which cannot be written. The visual mode is a plain property that accepts four codes.
TEST_F(MovieSettingsStandInTest, ConformanceAndTheVisualMode) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  auto on = Op<plugin_abi::sig::HostMovieConformOn>(plugin_abi::sel::HostMovieConformOn);
  auto off = Op<plugin_abi::sig::HostMovieConformOff>(plugin_abi::sel::HostMovieConformOff);
  auto set = Op<plugin_abi::sig::HostSetTypedProperty>(plugin_abi::sel::HostSetTypedProperty);
  auto moviePtr = static_cast<plugin_abi::Movie>(Self(movie));
  auto conforms = [&] {
    // Starts at a value that is neither 0 nor 1, so a read that succeeds without writing the flag
    // shows up as 238.
    uint8_t flag = 0xEE;
    EXPECT_EQ(ReadTyped(movie, "visu", "hamd", "bool", &flag, 1), 0);
    return int(flag);
  };
  EXPECT_EQ(conforms(), 0);
  ASSERT_EQ(on(moviePtr), 0);
  EXPECT_EQ(conforms(), 1);
  kt->FailAllocation(1);
  EXPECT_EQ(off(moviePtr), 0) << "turning off makes nothing";
  // Turning conformance on needs memory, and when that fails the movie must stay as the call
  // before left it, off.
  EXPECT_EQ(on(moviePtr), plugin_abi::kMemFullErr);
  kt->FailAllocation(0);
  EXPECT_EQ(conforms(), 0);
  // A live track passed as a movie is refused, so being alive is not enough.
  EXPECT_EQ(on(reinterpret_cast<plugin_abi::Movie>(TrackPtr(movie, 1))), plugin_abi::kParamErr);
  // The list ends with `clas` on purpose: it is the default, and the check below that no
  // visualMode is saved depends on the movie being left in it.
  for (const char* mode : {"clea", "prod", "enco", "clas"}) {
    const uint32_t code = Code(mode);
    ASSERT_EQ(set(movie, Code("visu"), Code("apmd"), Code("code"), &code, 4, 0, nullptr, 0), 0);
    uint32_t read = 0;
    ASSERT_EQ(ReadTyped(movie, "visu", "apmd", "code", &read, 4), 0);
    EXPECT_EQ(read, code);
  }
  const uint32_t odd = Code("wide");
  EXPECT_EQ(set(movie, Code("visu"), Code("apmd"), Code("code"), &odd, 4, 0, nullptr, 0), plugin_abi::kParamErr);
  const uint8_t yes = 1;
  // The flag is readable but not settable as a property; a change has to go through the on and off
  // calls.
  EXPECT_EQ(set(movie, Code("visu"), Code("hamd"), Code("bool"), &yes, 1, 0, nullptr, 0), plugin_abi::kNotSettableErr);
  // Saved only when not the default.
  EXPECT_FALSE(Saved(movie).contains("conform"));
  EXPECT_FALSE(Saved(movie).contains("visualMode"));
  ASSERT_EQ(on(moviePtr), 0);
  const uint32_t prod = Code("prod");
  ASSERT_EQ(set(movie, Code("visu"), Code("apmd"), Code("code"), &prod, 4, 0, nullptr, 0), 0);
  EXPECT_EQ(Saved(movie)["conform"], true);
  EXPECT_EQ(Saved(movie)["visualMode"], "prod");
}

// The alternate calls treat a group as a ring in movie order, and the reference calls keep an
// ordered list for each type on a track. The second movie supplies tracks that are alive but
// belong elsewhere, which both sets of calls must refuse.
TEST_F(MovieSettingsStandInTest, AlternateGroupsAndTrackReferences) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::Token elsewhere = LoadMovie(kMovie);
  auto alternate = Op<plugin_abi::sig::HostTrackAlternate>(plugin_abi::sel::HostTrackAlternate);
  auto setAlternate = Op<plugin_abi::sig::HostSetTrackAlternate>(plugin_abi::sel::HostSetTrackAlternate);
  auto reference = Op<plugin_abi::sig::HostTrackReference>(plugin_abi::sel::HostTrackReference);
  auto addReference = Op<plugin_abi::sig::HostAddTrackReference>(plugin_abi::sel::HostAddTrackReference);
  auto deleteReference = Op<plugin_abi::sig::HostDeleteTrackReference>(plugin_abi::sel::HostDeleteTrackReference);
  // Slot 0 is null so that t[1] to t[4] match the track ids in the JSON.
  plugin_abi::Track t[5] = {nullptr, TrackPtr(movie, 1), TrackPtr(movie, 2), TrackPtr(movie, 3), TrackPtr(movie, 4)};
  // The next of the group in movie order, after the last the first; alone: itself.
  EXPECT_EQ(alternate(t[1]), t[3]);
  EXPECT_EQ(alternate(t[3]), t[1]);
  EXPECT_EQ(alternate(t[2]), t[2]);
  // Track 2 joins the group of its partner, track 1. The ring becomes 1, 2, 3 and back to 1,
  // whatever the order of joining.
  setAlternate(t[2], t[1]);
  EXPECT_EQ(alternate(t[1]), t[2]);
  EXPECT_EQ(alternate(t[3]), t[1]);
  setAlternate(t[4], t[2]);  // joins the same group
  EXPECT_EQ(alternate(t[3]), t[4]);
  // A null partner takes the track out of its group, and the saved file then has no alternateGroup
  // key for it.
  setAlternate(t[1], nullptr);
  EXPECT_EQ(alternate(t[1]), t[1]);
  EXPECT_EQ(Saved(movie)["tracks"][0].contains("alternateGroup"), false);
  // A partner without a group gets the smallest number not in use.
  setAlternate(t[1], t[1]);
  // Group 4 is still held by tracks 2, 3 and 4, so the smallest free number is 1. Naming the track
  // as its own partner is allowed and puts it alone in a new group.
  EXPECT_EQ(Saved(movie)["tracks"][0]["alternateGroup"], 1);
  EXPECT_TRUE(LogOf(kLogMisuse).empty());
  setAlternate(t[1], TrackPtr(elsewhere, 3));
  setAlternate(reinterpret_cast<plugin_abi::Track>(&t), t[1]);
  // The two refused calls, one with a partner from another movie and one with an address that is
  // no track, show up as misuse records, and the saved group is unchanged.
  EXPECT_EQ(LogOf(kLogMisuse).size(), 2u);
  EXPECT_EQ(Saved(movie)["tracks"][0]["alternateGroup"], 1);
  EXPECT_EQ(alternate(reinterpret_cast<plugin_abi::Track>(&t)), nullptr);

  // References by type, index from 1.
  EXPECT_EQ(reference(t[4], Code("chap"), 1), t[2]);
  EXPECT_EQ(reference(t[4], Code("chap"), 2), t[3]);
  EXPECT_EQ(reference(t[4], Code("sync"), 1), t[1]);
  // Only two `chap` references exist, and an index of 0 is as invalid as one past the end. Both
  // answer null.
  EXPECT_EQ(reference(t[4], Code("chap"), 3), nullptr);
  EXPECT_EQ(reference(t[4], Code("chap"), 0), nullptr);
  int32_t index = kPoison;
  ASSERT_EQ(addReference(t[4], t[1], Code("chap"), &index), 0);
  // The new entry goes to the end of its type, and the index handed back is its place among the
  // `chap` references, not its place among all four.
  EXPECT_EQ(index, 3);
  EXPECT_EQ(reference(t[4], Code("chap"), 3), t[1]);
  ASSERT_EQ(deleteReference(t[4], Code("chap"), 1), 0);
  EXPECT_EQ(reference(t[4], Code("chap"), 1), t[3]);
  // Deleting the first `chap` leaves the others in their order, with the new reference last, so
  // the former index 2 becomes 1.
  EXPECT_EQ(Saved(movie)["tracks"][3]["references"], nlohmann::json::parse(
      R"([{"type": "sync", "trackId": 1}, {"type": "chap", "trackId": 3}, {"type": "chap", "trackId": 1}])"));
  EXPECT_EQ(deleteReference(t[4], Code("chap"), 3), plugin_abi::kBadIndexErr);
  EXPECT_EQ(deleteReference(t[4], Code("none"), 1), plugin_abi::kBadIndexErr);
  index = kPoison;
  EXPECT_EQ(addReference(t[4], t[4], Code("chap"), &index), plugin_abi::kParamErr) << "itself";
  EXPECT_EQ(addReference(t[4], TrackPtr(elsewhere, 1), Code("chap"), &index), plugin_abi::kParamErr);
  EXPECT_EQ(addReference(t[4], nullptr, Code("chap"), &index), plugin_abi::kParamErr);
  // The three refused additions, to itself, to another movie's track and to null, must leave the
  // index output alone.
  EXPECT_EQ(index, kPoison);
  kt->FailAllocation(1);
  EXPECT_EQ(addReference(t[4], t[2], Code("chap"), nullptr), plugin_abi::kMemFullErr);
  kt->FailAllocation(0);
  // Two `chap` references remain, so a null at index 3 shows that the failed addition left no
  // entry behind.
  EXPECT_EQ(reference(t[4], Code("chap"), 3), nullptr);
}

// The name is made anew when it is read, which is why the last read can fail for lack of memory
// although the track already has a name. The movie itself has no such property.
TEST_F(MovieSettingsStandInTest, DisplayNamesAreNewStrings) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  plugin_abi::ObjectRef name = nullptr;
  ASSERT_EQ(ReadTyped(Track(movie, 2), "meta", "dnam", "obst", &name, sizeof name), 0);
  EXPECT_EQ(Text(Keep(name)), "Two");
  EXPECT_EQ(ReadTyped(movie, "meta", "dnam", "obst", &name, sizeof name), kt::kPropertyNotSupported);
  kt->FailAllocation(1);
  EXPECT_EQ(ReadTyped(Track(movie, 1), "meta", "dnam", "obst", &name, sizeof name), plugin_abi::kMemFullErr);
  kt->FailAllocation(0);
}

TEST_F(MovieSettingsStandInTest, FilesHoldTheSettingsAndRefuseWhatCannotBe) {
  plugin_abi::Token movie = LoadMovie(kMovie);
  std::string saved = SavedText(movie);
  plugin_abi::Token again = LoadMovie(saved);
  // Loading a saved movie and saving it again must give the same text, so a setting lost or
  // altered by either step would show here.
  EXPECT_EQ(SavedText(again), saved);
  // A valid opening shared by the cases, so that the load fails because of the fault in the rest
  // of the text.
  const std::string head = R"({"format": "kinetrope-movie", "version": 1, )";
  const struct {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"an unknown visual mode", head + R"("visualMode": "wide", "tracks": []})", "visualMode: expected a visual mode"},
      {"conform not a boolean", head + R"("conform": 1, "tracks": []})", "conform: expected true or false"},
      {"a controller without a type", head + R"("controllers": [{}], "tracks": []})",
       "controllers[0]: missing key \"type\""},
      {"a group number of 0", head + R"("tracks": [{"id": 1, "type": "vide", "alternateGroup": 0}]})",
       "tracks[0].alternateGroup: expected an integer from 1 to 32767"},
      {"a reference to no track", head + R"("tracks": [{"id": 1, "type": "vide",
          "references": [{"type": "chap", "trackId": 2}]}]})",
       "tracks[0].references[0].trackId: expected the id of another track of this movie"},
      {"a reference to itself", head + R"("tracks": [{"id": 1, "type": "vide", "references": [{"type": "chap",
          "trackId": 1}]}, {"id": 2, "type": "text"}]})",
       "tracks[0].references[0].trackId: expected the id of another track"},
      {"an unknown key in a reference", head + R"("tracks": [{"id": 1, "type": "vide",
          "references": [{"type": "chap", "track": 1}]}]})", "tracks[0].references[0].track: unknown key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token none = kPoison;
    char error[512] = "";
    EXPECT_EQ(kt->LoadMovieText(c.text.c_str(), "fixture.json", &none, error, sizeof error), -2044);
    // A failed load must not write the movie token, so a caller's variable keeps the value it had.
    EXPECT_EQ(none, kPoison);
    // Searches for the expected part within the message, so text before or after it does not
    // matter.
    EXPECT_NE(std::string(error).find(c.says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace testhost
