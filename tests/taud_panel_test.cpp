// The track audio panel through its entry point: channels listed from stored, expanded and default
// layouts (malformed ones too), roles applied, the roles on offer, solo, the protocol rows, and
// allocation failures in the stand-in and in the library.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "abi/protocol.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

using Json = nlohmann::json;

constexpr uint32_t kMonoTag = 0x00640001;
constexpr uint32_t kStereoTag = 0x00650002;
constexpr uint32_t kSeparator = plugin_abi::kMenuSeparator;
// The label of discrete channel 0. Channel k has kDiscrete + k, so 65545 is channel 9, and the
// last one offered is kDiscrete + 0xFFFF.
constexpr uint32_t kDiscrete = 0x00010000;
// Offered in place of an assigned label that has no name of its own; the label itself is then not
// shown in the options.
constexpr uint32_t kUnknownRole = 0xFFFFFFFF;

// A movie of the given tracks: JSON object bodies without their ids, numbered from 1.
std::string MovieOf(const std::vector<std::string>& tracks, const std::string& movieKeys = "") {
  // Each body gets its opening brace and id in front and its closing brace behind, so
  // MovieOf({kVideo}) holds the single track {"id": 1, "type": "vide"}. movieKeys is put directly
  // before "tracks" and must therefore end in a comma and a space when it is not empty.
  std::string list;
  for (size_t i = 0; i < tracks.size(); ++i)
    list += (i ? ", " : "") + std::string(R"({"id": )") + std::to_string(i + 1) + ", " + tracks[i] + "}";
  return R"({"format": "kinetrope-movie", "version": 1, )" + movieKeys + R"("tracks": [)" + list + "]}";
}
// Gives a track body without its closing brace, which MovieOf adds. Further keys can therefore be
// appended to the result, as the disabled track below does with ", \"enabled\": false".
std::string SoundTrack(const std::string& sound) { return R"("type": "soun", "sound": )" + sound; }
std::string Channels(uint32_t n) { return SoundTrack(R"({"channels": )" + std::to_string(n) + "}"); }
const std::string kVideo = R"("type": "vide")";

// What a panel dictionary says, copied out of the host's objects, so that it can be compared and
// printed after the instance has changed or closed.
struct Listing {
  std::vector<std::string> numbers;  // "chnl", or "optn" for the roles on offer
  std::vector<uint32_t> labels;      // "asgn", or "valu"
  bool operator==(const Listing&) const = default;
};

// Prints Numbered({42}) as [1=42]. The labels drive the loop: a label without a number shows as
// "?", while numbers beyond the last label are not printed.
std::string Show(const Listing& l) {
  std::string s;
  for (size_t i = 0; i < l.labels.size(); ++i)
    s += (i ? ", " : "") + (i < l.numbers.size() ? l.numbers[i] : "?") + "=" + std::to_string(l.labels[i]);
  return "[" + s + "]";
}

// The numbers are positions, not labels: {1, 2, 4} gives the numbers 1, 2, 3 beside the labels 1,
// 2, 4.
Listing Numbered(const std::vector<uint32_t>& labels) {
  Listing l{{}, labels};
  for (size_t i = 0; i < labels.size(); ++i) l.numbers.push_back(std::to_string(i + 1));
  return l;
}

class TrackAudioTest : public PanelTest {
 protected:
  template <class Signature>
  Signature* Op(uint32_t selector) {
    return host->Op<Signature>(selector);
  }

  // The target may be a track, a movie or a token that names nothing. Setting it is expected to
  // answer 0 in each case; the tests below see the refusal later, from the get or set that uses
  // it.
  plugin_abi::ComponentInstance OpenOn(plugin_abi::Token target) {
    plugin_abi::ComponentInstance instance = Open("taud");
    EXPECT_STATUS(SetTarget(instance, target), 0);
    return instance;
  }

  // The two parallel arrays of a panel dictionary.
  Listing Read(plugin_abi::ObjectRef dict, const char* numbersKey, const char* labelsKey) {
    auto get = Op<plugin_abi::sig::ObDictGet>(plugin_abi::sel::ObDictGet);
    auto constant = Op<plugin_abi::sig::ObStringConstant>(plugin_abi::sel::ObStringConstant);
    auto count = Op<plugin_abi::sig::ObArrayCount>(plugin_abi::sel::ObArrayCount);
    auto at = Op<plugin_abi::sig::ObArrayAt>(plugin_abi::sel::ObArrayAt);
    auto numbers = static_cast<plugin_abi::ObjectRef>(get(dict, constant(numbersKey)));
    auto labels = static_cast<plugin_abi::ObjectRef>(get(dict, constant(labelsKey)));
    EXPECT_TRUE(numbers && labels) << "the dictionary has its two arrays";
    EXPECT_EQ(count(numbers), count(labels)) << "the arrays are parallel";
    Listing l;
    // Each loop runs to the count of its own array, so arrays of unequal length are reported above
    // without one being read past its end.
    for (int32_t i = 0; i < count(numbers); ++i) l.numbers.push_back(Text(at(numbers, i)));
    for (int32_t i = 0; i < count(labels); ++i) {
      int32_t v = 0;
      EXPECT_TRUE(Op<plugin_abi::sig::ObNumberGetValue>(plugin_abi::sel::ObNumberGetValue)(
          static_cast<plugin_abi::ObjectRef>(at(labels, i)), plugin_abi::kNumberLong, &v));
      // Labels are stored as signed 32-bit numbers. The cast brings back the bits, so the unknown
      // role, stored as -1, reads as 0xFFFFFFFF again.
      l.labels.push_back(uint32_t(v));
    }
    return l;
  }

  // Gets cust/chnl (or cust/chas) into a poisoned slot; the slot holds the instance's dictionary
  // whatever the get answered.
  plugin_abi::Status GetList(plugin_abi::ComponentInstance instance, const char* id, Listing* out) {
    // A get that fails without writing leaves the poison in place, and the kind check below then
    // reports it. The slot is checked whatever the status, since a refused get must still write
    // its dictionary.
    auto dict = Poisoned<plugin_abi::ObjectRef>();
    plugin_abi::Status status = Get(instance, Code("cust"), Code(id), sizeof dict, &dict);
    EXPECT_EQ(kt->ObjectKind(dict), kObjectDictionary) << "the value slot holds the dictionary";
    // Left as the caller made it when the slot holds no dictionary, so the caller compares an
    // empty listing instead of reading through a bad reference.
    if (kt->ObjectKind(dict) == kObjectDictionary)
      *out = std::string(id) == "chnl" ? Read(dict, "chnl", "asgn") : Read(dict, "optn", "valu");
    return status;
  }
  // Checks the status and hands back the list, so one line in a test covers both. A test of a
  // refused get passes the error it expects and compares the result with an empty Listing.
  Listing ChannelsOf(plugin_abi::ComponentInstance instance, plugin_abi::Status expected = 0) {
    Listing l;
    EXPECT_EQ(GetList(instance, "chnl", &l), expected);
    return l;
  }
  Listing OptionsOf(plugin_abi::ComponentInstance instance, plugin_abi::Status expected = 0) {
    Listing l;
    EXPECT_EQ(GetList(instance, "chas", &l), expected);
    return l;
  }

  // {"chnl": numbers, "asgn": labels}; a null array is left out.
  plugin_abi::ObjectRef Request(plugin_abi::ObjectRef numbers, plugin_abi::ObjectRef labels) {
    auto lookup = Op<plugin_abi::sig::ObLookupConstant>(plugin_abi::sel::ObLookupConstant);
    // The dictionary and the key strings made below go through Keep, so they live until TearDown
    // and one request can be sent many times, as the allocation rounds do.
    plugin_abi::ObjectRef dict = Keep(Op<plugin_abi::sig::ObDictCreateMutable>(plugin_abi::sel::ObDictCreateMutable)(
        nullptr, 0, lookup("kOBTypeDictionaryKeyCallBacks"), lookup("kOBTypeDictionaryValueCallBacks")));
    auto set = Op<plugin_abi::sig::ObDictSet>(plugin_abi::sel::ObDictSet);
    if (numbers) set(dict, Str("chnl"), numbers);
    if (labels) set(dict, Str("asgn"), labels);
    return dict;
  }
  // Channels "1" ... "n" with these labels.
  plugin_abi::ObjectRef Request(const std::vector<uint32_t>& labels) {
    // Request({1, 2}) makes the numbers "1", "2" and the labels 1, 2. An empty list gives two
    // empty arrays, which the panel accepts, unlike a missing array.
    std::vector<plugin_abi::ObjectRef> numbers, values;
    for (size_t i = 0; i < labels.size(); ++i) {
      numbers.push_back(Str(std::to_string(i + 1)));
      values.push_back(Num(labels[i]));
    }
    return Request(Array(numbers), Array(values));
  }
  plugin_abi::Status SetChannels(plugin_abi::ComponentInstance instance, plugin_abi::ObjectRef request) {
    // The value handed over is the reference itself, so the size is a pointer's. A null request
    // still passes a slot, one that holds null.
    return Set(instance, Code("cust"), Code("chnl"), sizeof request, &request);
  }

  // The layout stored with track `index`, as the movie file holds it; null when there is none.
  Json StoredLayout(plugin_abi::Token movie, int index) {
    // Tracks count from 1 and the JSON array from 0. Reading the saved movie checks what was
    // really stored, without going through the panel whose set is under test.
    Json track = Json::parse(SavedText(movie))["tracks"][size_t(index - 1)];
    return track["sound"].contains("channelLayout") ? track["sound"]["channelLayout"] : Json();
  }
  // The form in which the movie is saved: the tag as 0x and eight upper-case digits, a zero
  // bitmap, then the labels. Layout(kStereoTag, {1, 2}) has the tag "0x00650002". The text needs
  // 11 bytes with its end, so 16 are enough.
  static Json Layout(uint32_t tag, const std::vector<uint32_t>& labels) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(tag));
    return {{"tag", text}, {"bitmap", "0x00000000"}, {"labels", labels}};
  }

  // Track property operations take the track's object, not its token, so the token is first turned
  // into the object through a typed property.
  plugin_abi::Track TrackObject(plugin_abi::Token track) {
    plugin_abi::Track object = nullptr;
    EXPECT_STATUS(ReadTyped(track, "objt", "self", "opaq", &object, sizeof object), 0);
    return object;
  }
  // The mute state of each track of the movie, in track order (a track without one reads false).
  std::vector<bool> Muted(plugin_abi::Token movie) {
    std::vector<bool> states;
    auto get = Op<plugin_abi::sig::HostGetTrackProperty>(plugin_abi::sel::HostGetTrackProperty);
    for (int32_t i = 1, n = kt->MovieTrackCount(movie); i <= n; ++i) {
      // Set to 0 for each track, because the status of the get is not looked at: a track whose
      // mute state cannot be read counts as playing.
      uint8_t muted = 0;
      get(TrackObject(Track(movie, i)), Code("audi"), Code("mute"), 1, &muted, nullptr);
      states.push_back(muted != 0);
    }
    return states;
  }
  plugin_abi::Status SetSolo(plugin_abi::ComponentInstance instance, bool on) {
    uint8_t value = on ? 1 : 0;
    return Set(instance, Code("cust"), Code("solo"), 1, &value);
  }
  bool SoloOf(plugin_abi::ComponentInstance instance) {
    // Poisoned instead of 0, so that "off" is read from a byte the get wrote, and not from one it
    // left alone.
    uint8_t value = kPoisonByte;
    EXPECT_STATUS(Get(instance, Code("cust"), Code("solo"), 1, &value), 0);
    EXPECT_TRUE(value == 0 || value == 1);
    return value == 1;
  }
  std::vector<std::string> Stale(plugin_abi::ComponentInstance instance) {
    // Reads the list without emptying it; in these tests just the cler command under pcmd does
    // that. The order of the list is kept.
    plugin_abi::ObjectRef list = nullptr;
    EXPECT_STATUS(Get(instance, Code("pprp"), Code("stal"), sizeof list, &list), 0);
    std::vector<std::string> ids;
    auto at = Op<plugin_abi::sig::ObArrayAt>(plugin_abi::sel::ObArrayAt);
    for (int32_t i = 0, n = Op<plugin_abi::sig::ObArrayCount>(plugin_abi::sel::ObArrayCount)(list); i < n; ++i) {
      int32_t v = 0;
      Op<plugin_abi::sig::ObNumberGetValue>(plugin_abi::sel::ObNumberGetValue)(static_cast<plugin_abi::ObjectRef>(at(list, i)),
                                                                 plugin_abi::kNumberLong, &v);
      ids.push_back(CodeText(uint32_t(v)));
    }
    return ids;
  }
  void OfferEightChannelLayouts(bool on) {
    uint8_t value = on ? 1 : 0;
    kt->SetPreference("OfferEightChannelLayouts", &value, 1);
  }
  // The preference belongs to the host, not to a movie or an instance, so it is taken back here
  // before the base clears up. Otherwise a test that turned it on could change the roles offered
  // in a later one.
  void TearDown() override {
    kt->SetPreference("OfferEightChannelLayouts", nullptr, -1);
    PanelTest::TearDown();
  }
};

// ---- cust/chnl: the get ---------------------------------------------------------------------------

TEST_F(TrackAudioTest, ChannelsAreListedAsTheStoredOrExpandedLayoutSays) {
  struct Case {
    const char* what;
    std::string track;
    Listing expected;
    bool asksTheService;  // for an expansion
  };
  // The expected labels follow from the layout. A bitmap gives label n + 1 for each bit n:
  // 0x0000000B has bits 0, 1 and 3, hence 1, 2, 4. A six-label tag on two channels is cut to the
  // first two. Descriptions are listed without an expansion when they match the channel count or
  // when the tag is 0.
  const Case cases[] = {
      {"stereo, nothing stored: the stereo tag expanded", Channels(2), Numbered({1, 2}), true},
      {"mono, nothing stored: the mono tag expanded", Channels(1), Numbered({42}), true},
      {"six channels, nothing stored: each mono", Channels(6), Numbered({42, 42, 42, 42, 42, 42}), false},
      {"no channels", Channels(0), {}, false},
      {"a stored tag", SoundTrack(R"({"channels": 6, "channelLayout": {"tag": "0x00690006"}})"),
       Numbered({1, 2, 3, 4, 5, 6}), true},
      {"a stored bitmap", SoundTrack(R"({"channels": 3, "channelLayout": {"tag": "0x00010000", "bitmap": "0x0000000B"}})"),
       Numbered({1, 2, 4}), true},
      {"a stored tag whose expansion is longer than the channels",
       SoundTrack(R"({"channels": 2, "channelLayout": {"tag": "0x00690006"}})"), Numbered({1, 2}), true},
      {"descriptions as many as channels: listed as stored, under any tag",
       SoundTrack(R"({"channels": 2, "channelLayout": {"tag": "0x00650002", "labels": [5, 6]}})"),
       Numbered({5, 6}), false},
      {"tag 0 with fewer descriptions than channels: only those",
       SoundTrack(R"({"channels": 4, "channelLayout": {"tag": 0, "labels": [7]}})"), Numbered({7}), false},
      {"a tag the service does not know: its no descriptions",
       SoundTrack(R"({"channels": 3, "channelLayout": {"tag": "0x7FFF0003"}})"), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieOf({c.track}));
    plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
    // The counter keeps running over all the cases, so the value before the get is needed to see
    // whether this one asked. Just the fact is checked, not how many calls it took.
    int32_t asked = kt->OperationCalls(plugin_abi::sel::HostAudioFormatPropertyInfo);
    Listing got = ChannelsOf(instance);
    EXPECT_EQ(got, c.expected) << Show(got);
    EXPECT_EQ(kt->OperationCalls(plugin_abi::sel::HostAudioFormatPropertyInfo) > asked, c.asksTheService);
    EXPECT_EQ(kt->LiveCount(kLiveHandle), 0) << "the sample description is disposed";
    Close(instance);
  }
  // An expansion the service cannot give after all: each channel mono.
  plugin_abi::Token movie = LoadMovie(MovieOf({cases[4].track}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  // The size query still succeeds and the expansion itself fails, once. The panel then has a
  // stored tag it cannot use and falls back to one mono label for each of the six channels.
  kt->AddFailure(plugin_abi::sel::HostAudioFormatProperty, 0, Code("cmpl"), -1, 1);
  EXPECT_EQ(ChannelsOf(instance), Numbered({42, 42, 42, 42, 42, 42}));
}

TEST_F(TrackAudioTest, MalformedStoredLayoutsAreReadWithinTheirBytes) {
  struct Case {
    const char* what;
    std::string track;
    Listing expected;
  };
  // Head: tag, bitmap, count (little-endian words); then 20 bytes per description.
  const std::string oneDescription = "07000000" + std::string(32, '0');
  // The head takes 12 bytes. In the first case e8030000 is a count of 1000, but only 20 bytes
  // follow, so one description is read; its tag is 0, so it is listed alone. In the second, one
  // description is left for two channels under the tag 0x00650002, so the tag is expanded. In the
  // third the count is 0xFFFFFF00, which times 20 no longer fits in 32 bits and must not pass a
  // size check by wrapping.
  const Case cases[] = {
      {"a count of 1000 with bytes for one: the one",
       SoundTrack(R"({"channels": 6, "channelLayout": {"hex": "0000000000000000e8030000)" + oneDescription + R"("}})"),
       Numbered({7})},
      {"a count of 2 with bytes for one: cut to one, and expanded as its tag says",
       SoundTrack(R"({"channels": 2, "channelLayout": {"hex": "020065000000000002000000)" + oneDescription + R"("}})"),
       Numbered({1, 2})},
      {"a count beyond any size, no bytes for any: the tag expanded",
       SoundTrack(R"({"channels": 6, "channelLayout": {"hex": "060069000000000000ffffff"}})"),
       Numbered({1, 2, 3, 4, 5, 6})},
      {"shorter than a head: no stored layout, the stereo default",
       SoundTrack(R"({"channels": 2, "channelLayout": {"hex": "0000000000000000"}})"), Numbered({1, 2})},
      {"empty: no stored layout, the mono default",
       SoundTrack(R"({"channels": 1, "channelLayout": {"hex": ""}})"), Numbered({42})},
      {"billions of channels and nothing stored: the first 65,536, each mono",
       Channels(3000000000u), Numbered(std::vector<uint32_t>(65536, 42))},
      {"one past the most channels listed: the first 65,536",
       Channels(65537), Numbered(std::vector<uint32_t>(65536, 42))},
      {"billions of channels and a stored tag: as many as the tag has",
       SoundTrack(R"({"channels": 3000000000, "channelLayout": {"tag": "0x00650002"}})"), Numbered({1, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieOf({c.track}));
    plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
    Listing got = ChannelsOf(instance);
    // The 65,536 limit applies to channels listed without a layout. With a stored stereo tag,
    // three billion channels still give two entries.
    EXPECT_EQ(got, c.expected) << Show(got);
    Close(instance);
  }
}

TEST_F(TrackAudioTest, SoundThatCannotBeDescribedListsNothingAndTargetsOfAnotherKindAreRefused) {
  const std::string stored = SoundTrack(R"({"channels": 2, "channelLayout": {"tag": 0, "labels": [3, 4]}})");
  plugin_abi::Token movie = LoadMovie(MovieOf({stored, kVideo, R"("type": "soun", "hasMedia": false)"}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  // The list is filled before the first failure, so the empty listings below show that a failed
  // get clears the old channels and does not just leave a list that was empty from the start.
  ASSERT_EQ(ChannelsOf(instance), Numbered({3, 4}));
  struct Failure {
    const char* what;
    uint32_t selector;
    const char* propertyClass;
    const char* id;
  };
  // A null class and id become 0 in the failure, for operations where the selector alone picks the
  // call. The layout read needs both, since the same operation also reads the mute state.
  const Failure failures[] = {
      {"no memory for the description's block", plugin_abi::sel::HostNewHandleClear, nullptr, nullptr},
      {"the media's handler", plugin_abi::sel::HostMediaHandler, nullptr, nullptr},
      {"the handler type", plugin_abi::sel::HostMediaHandlerType, nullptr, nullptr},
      {"the sample description", plugin_abi::sel::HostMediaSampleDescription, nullptr, nullptr},
      {"the stream description", plugin_abi::sel::HostGetSoundDescriptionProperty, nullptr, nullptr},
      {"the stored layout's read", plugin_abi::sel::HostGetTrackProperty, "audi", "tlay"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    // The failure carries -1234 and strikes once. That status must not come through: the get still
    // answers 0, with nothing listed.
    kt->AddFailure(f.selector, f.propertyClass ? Code(f.propertyClass) : 0, f.id ? Code(f.id) : 0, -1234, 1);
    // Counted before the get, to show that a failed allocation stops the panel before it asks for
    // the sample description.
    int32_t described = kt->OperationCalls(plugin_abi::sel::HostMediaSampleDescription);
    EXPECT_EQ(ChannelsOf(instance), Listing{});
    if (f.selector == plugin_abi::sel::HostNewHandleClear) {
      EXPECT_EQ(kt->OperationCalls(plugin_abi::sel::HostMediaSampleDescription), described)
          << "no block is handed on";
    }
    EXPECT_EQ(kt->LiveCount(kLiveHandle), 0);
    // The failure is used up, so this get lists both channels again. It also fills the list for
    // the next round.
    EXPECT_EQ(ChannelsOf(instance), Numbered({3, 4})) << "one failure, one get";
  }
  // Not a sound track, or one without media: nothing to list.
  for (int index : {2, 3}) {
    SCOPED_TRACE("track " + std::to_string(index));
    ASSERT_STATUS(SetTarget(instance, Track(movie, index)), 0);
    EXPECT_EQ(ChannelsOf(instance), Listing{});
  }
  // A movie, or a token that names nothing: refused, the dictionary still written.
  ASSERT_STATUS(SetTarget(instance, movie), 0);
  EXPECT_EQ(ChannelsOf(instance, plugin_abi::kParamErr), Listing{});
  // Setting a token that names nothing is accepted; the error appears at the get, and differs from
  // the one for a movie.
  ASSERT_STATUS(SetTarget(instance, 0x7FFFFFF0), 0);
  EXPECT_EQ(ChannelsOf(instance, -2198), Listing{});
}

// ---- cust/chnl: the set ---------------------------------------------------------------------------

TEST_F(TrackAudioTest, AnAssignmentIsStoredUnderTheTagThatMatchesIt) {
  struct Case {
    const char* what;
    std::vector<uint32_t> labels;
    Json stored;
  };
  // One channel is looked up when it is mono (42) but not when it is left (1). Order counts: {1,
  // 2} is stereo, {2, 1} matches no tag and is stored with tag 0. An empty assignment is stored as
  // a layout without labels, not as the absence of a layout.
  const Case cases[] = {
      {"one channel, mono: the mono tag", {42}, Layout(kMonoTag, {42})},
      {"one channel, left: no tag looked up", {1}, Layout(0, {1})},
      {"left and right: the stereo tag", {1, 2}, Layout(kStereoTag, {1, 2})},
      {"a layout no tag matches", {2, 1}, Layout(0, {2, 1})},
      {"no channels", {}, Layout(0, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The track has two channels in each case, also where the assignment names one or none: the
    // request decides how many labels are stored.
    plugin_abi::Token movie = LoadMovie(MovieOf({Channels(2)}));
    plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
    // Cleared after the open and the choice of target, so the check for notices below covers the
    // set alone.
    kt->ClearLog();
    int32_t lookups = kt->OperationCalls(plugin_abi::sel::HostAudioFormatProperty);
    EXPECT_STATUS(SetChannels(instance, Request(c.labels)), 0);
    EXPECT_EQ(StoredLayout(movie, 1), c.stored);
    // Compares the two pointers, not their text: true for the entry of cases[1] itself.
    if (c.what == cases[1].what) {
      EXPECT_EQ(kt->OperationCalls(plugin_abi::sel::HostAudioFormatProperty), lookups);
    }
    // Nothing else: no notice, nothing stale, the movie not marked.
    EXPECT_TRUE(LogOf(kLogNotification).empty());
    EXPECT_TRUE(Stale(instance).empty());
    EXPECT_FALSE(Json::parse(SavedText(movie))["modified"].get<bool>());
    Close(instance);
  }
}

TEST_F(TrackAudioTest, AnAssignmentTakesOneLabelPerChannelAndRefusesWhatIsMalformed) {
  plugin_abi::Token movie = LoadMovie(MovieOf({Channels(2)}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  // An element that is not a number stores label 0; labels beyond the channels are ignored.
  EXPECT_STATUS(SetChannels(instance, Request(Array({Str("1"), Str("2")}), Array({Str("left"), Num(6), Num(1)}))), 0);
  // Two channel numbers mean two labels are taken. The text "left" becomes 0, then comes 6, and
  // the third label, 1, is dropped.
  EXPECT_EQ(StoredLayout(movie, 1), Layout(0, {0, 6}));
  // The channel numbers are not read: only how many there are.
  EXPECT_STATUS(SetChannels(instance, Request(Array({Num(9), Str("x")}), Array({Num(1), Num(2)}))), 0);
  // The numbers 9 and "x" do no harm, and the labels 1, 2 find the stereo tag. This layout is also
  // what the refused requests below must leave in place.
  EXPECT_EQ(StoredLayout(movie, 1), Layout(kStereoTag, {1, 2}));

  struct Case {
    const char* what;
    plugin_abi::ObjectRef request;
  };
  const Case cases[] = {
      {"fewer labels than channels", Request(Array({Str("1"), Str("2")}), Array({Num(1)}))},
      {"no labels", Request(Array({Str("1")}), nullptr)},
      {"no channels", Request(nullptr, Array({Num(1)}))},
      {"no dictionary", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Refused before anything is written: after each case the stereo layout from above is still
    // stored.
    EXPECT_STATUS(SetChannels(instance, c.request), plugin_abi::kParamErr);
    EXPECT_EQ(StoredLayout(movie, 1), Layout(kStereoTag, {1, 2}));
  }
  ASSERT_STATUS(SetTarget(instance, movie), 0);
  EXPECT_STATUS(SetChannels(instance, Request({3})), plugin_abi::kParamErr);
  // Back to the track, since the sets that follow need a target that can store a layout.
  ASSERT_STATUS(SetTarget(instance, Track(movie, 1)), 0);
  // A failing tag lookup stores tag 0; a failing write is the set's answer, widened with its sign.
  kt->AddFailure(plugin_abi::sel::HostAudioFormatProperty, 0, Code("cmpt"), -1, 1);
  EXPECT_STATUS(SetChannels(instance, Request({42})), 0);
  // The label 42 would have been stored under the mono tag; without the lookup's answer the labels
  // are kept and the tag is 0.
  EXPECT_EQ(StoredLayout(movie, 1), Layout(0, {42}));
  kt->AddFailure(plugin_abi::sel::HostSetTrackProperty, Code("audi"), Code("tlay"), -4000, 1);
  EXPECT_EQ(SetChannels(instance, Request({1})), -4000);
  EXPECT_EQ(StoredLayout(movie, 1), Layout(0, {42}));
  // And the window reads back what was stored.
  EXPECT_STATUS(SetChannels(instance, Request({5, 6})), 0);
  // Two descriptions for two channels are listed as stored, so the labels come back although no
  // tag describes them.
  EXPECT_EQ(ChannelsOf(instance), Numbered({5, 6}));
  EXPECT_TRUE(LogOf(kLogMisuse).empty()) << "no array read beyond its end";
}

// ---- cust/chas ----------------------------------------------------------------------------------

TEST_F(TrackAudioTest, RolesOnOfferFollowThePreferenceTheChannelCountsAndTheAssignment) {
  const std::vector<uint32_t> six = {1, 2, 3, 4, 5, 6};
  const std::vector<uint32_t> eleven = {1, 2, 3, 4, 5, 6, 7, 8, 9, 33, 34};
  // Builds the expected list in the panel's order: named roles, the discrete channels, 0 for no
  // role, then the tail. offered(six, 2) gives 1 to 6, 65536, 65537, 0.
  auto offered = [](std::vector<uint32_t> named, uint32_t discrete, std::vector<uint32_t> tail = {}) {
    for (uint32_t k = 0; k < discrete; ++k) named.push_back(kDiscrete + k);
    named.push_back(0);
    named.insert(named.end(), tail.begin(), tail.end());
    return named;
  };
  const std::string stereo = Channels(2);
  // The channel count and the labels are given apart, as JSON text, so a case can choose both
  // freely.
  auto assigned = [](const std::string& channels, const std::string& labels) {
    return SoundTrack(R"({"channels": )" + channels + R"(, "channelLayout": {"tag": 0, "labels": )" + labels + "}}");
  };
  struct Case {
    const char* what;
    std::vector<std::string> tracks;  // the target is track 1
    std::string movieKeys;
    bool eight;
    std::vector<uint32_t> values;
  };
  // The number of discrete roles is the larger of the device's channels and the sum over the
  // enabled tracks: 2 + 4 gives 6 while the disabled 8 are left out, and a device of 8 outweighs a
  // track of 2. Assigned labels already in the list are not repeated, so [10, 1] adds just 10, and
  // [11, 11, 12] adds 11 once. Label 1000 has no name and is offered as the unknown role.
  const Case cases[] = {
      {"a stereo movie on a stereo device", {stereo}, "", false, offered(six, 2)},
      {"the preference on", {stereo}, "", true, offered(eleven, 2)},
      {"six channels in all on a stereo device: the disabled track does not count",
       {stereo, Channels(4), Channels(8) + R"(, "enabled": false)"}, "", false, offered(six, 6)},
      {"a device with more channels than the movie", {stereo}, R"("deviceChannels": 8, )", false, offered(six, 8)},
      {"a label the list lacks: after one separator", {assigned("2", "[10, 1]")}, "", false,
       offered(six, 2, {kSeparator, 10})},
      {"one missing label on two channels, then another: one separator", {assigned("3", "[11, 11, 12]")}, "",
       false, offered(six, 3, {kSeparator, 11, 12})},
      {"a label without a name: the unknown role", {assigned("2", "[1000, 2]")}, "", false,
       offered(six, 2, {kSeparator, kUnknownRole})},
      {"a discrete label beyond those offered", {assigned("1", "[65545]")}, "", false,
       offered(six, 2, {kSeparator, kDiscrete + 9})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieOf(c.tracks, c.movieKeys));
    OfferEightChannelLayouts(c.eight);
    plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
    Listing got = OptionsOf(instance);
    EXPECT_EQ(got.labels, c.values) << Show(got);
    // Fatal on a mismatch, because the loop reads both arrays by the same index.
    ASSERT_EQ(got.numbers.size(), got.labels.size());
    // Every entry has its name from the audio-format service; the separator is "-".
    for (size_t i = 0; i < got.labels.size(); ++i) {
      if (got.labels[i] == kSeparator) EXPECT_EQ(got.numbers[i], "-");
      else EXPECT_FALSE(got.numbers[i].empty() || got.numbers[i] == "-") << i;
    }
    Close(instance);
  }
  // The names themselves, for a few.
  plugin_abi::Token movie = LoadMovie(MovieOf({SoundTrack(R"({"channels": 2, "channelLayout": {"tag": 0, "labels": [10, 1000]}})")}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  Listing got = OptionsOf(instance);
  // Entries 0 to 5 are the named roles, 6 and 7 the discrete ones, 8 is no role, 9 the separator,
  // and 10 and 11 stand for the assigned labels 10 and 1000.
  ASSERT_EQ(got.numbers.size(), 12u);
  EXPECT_EQ(got.numbers[0], "Left");
  EXPECT_EQ(got.numbers[7], "Discrete 1");
  EXPECT_EQ(got.numbers[8], "No Role");
  EXPECT_EQ(got.numbers[10], "Left Surround Direct");
  EXPECT_EQ(got.numbers[11], "Unknown Role");
  // The get refreshed the channels too.
  auto dict = static_cast<plugin_abi::ObjectRef>(nullptr);
  ASSERT_STATUS(Get(instance, Code("cust"), Code("chas"), sizeof dict, &dict), 0);
  EXPECT_EQ(ChannelsOf(instance), Numbered({10, 1000}));
}

// The device's channels are asked before the tracks are walked; a device that cannot be read
// counts no channels, and the movie's tracks alone decide.
TEST_F(TrackAudioTest, RolesOnOfferAskTheDeviceFirstAndAnUnreadableDeviceCountsNone) {
  plugin_abi::Token movie = LoadMovie(MovieOf({Channels(2), Channels(1)}, R"("deviceChannels": 8, )"));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  kt->ClearLog();
  Listing got = OptionsOf(instance);
  // The tracks have 2 + 1 = 3 channels and the device 8, so eight discrete roles stand between the
  // six named ones and the single 0.
  EXPECT_EQ(got.labels.size(), 6u + 8u + 1u) << Show(got);
  // position counts the logged host calls. Each of the other two keeps the place of the first call
  // of its kind, and -1 means there was none.
  int device = -1, firstTrack = -1, position = 0;
  for (const LogRecord& call : LogOf(kLogHostCall)) {
    if (call.selector == plugin_abi::sel::HostGetMovieProperty && call.b == Code("dasd") && device < 0)
      device = position;
    if (call.selector == plugin_abi::sel::HostGetTypedProperty && call.b == Code("ccnt") && firstTrack < 0)
      firstTrack = position;
    ++position;
  }
  // Both calls must have been found: a device position still at -1 would pass the comparison below
  // without showing an order.
  ASSERT_GE(device, 0);
  ASSERT_GE(firstTrack, 0);
  EXPECT_LT(device, firstTrack) << "the device is read before the tracks are walked";
  // Strikes the next device read alone. The eight channels then drop out and the three in the
  // tracks decide.
  kt->AddFailure(plugin_abi::sel::HostGetMovieProperty, Code("audi"), Code("dasd"), kInjected, 1);
  got = OptionsOf(instance);
  EXPECT_EQ(got.labels, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, kDiscrete, kDiscrete + 1, kDiscrete + 2, 0}))
      << "three channels in the tracks, none on the device";
  EXPECT_TRUE(LogOf(kLogMisuse).empty());
}

// The assigned labels are held against the roles on offer however few those are: a single one
// is compared too, and none at all offers no assigned label, though each has a name.
TEST_F(TrackAudioTest, AssignedLabelsAgainstOneOrNoRoleOnOffer) {
  plugin_abi::Token movie = LoadMovie(MovieOf({SoundTrack(R"({"channels": 2, "channelLayout": {"tag": 0, "labels": [10, 0]}})")}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  // Six named labels and two discrete ones without names: only "no role" is offered.
  kt->AddFailure(plugin_abi::sel::HostAudioFormatProperty, 0, Code("cnam"), -1, 8);
  // The eight failures use up the six named and two discrete lookups, so the ninth, for label 0,
  // succeeds. The assigned 0 is found in that one-entry list and is not repeated; the assigned 10
  // is not found and follows the separator.
  Listing got = OptionsOf(instance);
  EXPECT_EQ(got.labels, (std::vector<uint32_t>{0, kSeparator, 10})) << Show(got);
  EXPECT_EQ(got.numbers, (std::vector<std::string>{"No Role", "-", "Left Surround Direct"}));
  // No label named in the list: the assigned ones, whose names the service now gives, stay out.
  kt->AddFailure(plugin_abi::sel::HostAudioFormatProperty, 0, Code("cnam"), -1, 9);
  // With nine failures even "No Role" is lost. The names of the assigned labels could be had by
  // now, but an empty list takes none of them.
  EXPECT_EQ(OptionsOf(instance), Listing{});
  kt->ClearFailures();
  // Six named, two discrete and no role, then the separator and 10. The assigned 0 is already in
  // the list.
  EXPECT_EQ(OptionsOf(instance).labels.size(), 6u + 2u + 1u + 2u) << "every name given again";
  EXPECT_TRUE(LogOf(kLogMisuse).empty()) << "no array read beyond its end";
}

TEST_F(TrackAudioTest, RolesOnOfferWithoutNamesOrWithoutAnAssignment) {
  plugin_abi::Token movie = LoadMovie(MovieOf({SoundTrack(R"({"channels": 2, "channelLayout": {"tag": 0, "labels": [10, 11]}})")}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  // A service that names no label: nothing offered, and no assigned label either.
  kt->AddFailure(plugin_abi::sel::HostAudioFormatProperty, 0, Code("cnam"), -1, -1);
  // A count of -1 keeps the failure in force until ClearFailures, so the names of the assigned
  // labels fail as well as those of the fixed ones.
  EXPECT_EQ(OptionsOf(instance), Listing{});
  kt->ClearFailures();
  // A channel refresh that fails (here: no channel number can be made): the fixed labels alone,
  // and still 0.
  kt->AddFailure(plugin_abi::sel::ObStringCreateWithFormatList, 0, 0, 1, -1);
  Listing got = OptionsOf(instance);
  // After a good refresh a separator, 10 and 11 would follow. Without the refresh the assignment
  // is not known, so the list ends at 0.
  EXPECT_EQ(got.labels, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, kDiscrete, kDiscrete + 1, 0}));
  // The movie as target: refused, the dictionary still written.
  ASSERT_STATUS(SetTarget(instance, movie), 0);
  EXPECT_EQ(OptionsOf(instance, plugin_abi::kParamErr), Listing{});
}

TEST_F(TrackAudioTest, DiscreteLabelsStopAtTheLastDiscreteChannelWhateverTheCountsClaim) {
  plugin_abi::Token movie = LoadMovie(MovieOf({Channels(2), Channels(3000000000u), Channels(3000000000u)},
                                       R"("deviceChannels": 4294967295, )"));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  Listing got = OptionsOf(instance);
  // The tracks add up to 6,000,000,002 channels, more than 32 bits can hold, and the device claims
  // 4,294,967,295. The list must neither wrap to a small number nor grow with the claim: 65,536
  // discrete roles are the most, 65,543 entries in all.
  ASSERT_EQ(got.labels.size(), 6u + 65536u + 1u);
  EXPECT_EQ(got.labels[6], kDiscrete);
  // Six named roles come first, so the last discrete one is at index 65,541. One label further
  // would leave the discrete range.
  EXPECT_EQ(got.labels[6 + 65535], kDiscrete + 0xFFFF);
  EXPECT_EQ(got.numbers[6 + 65535], "Discrete 65535");
  EXPECT_EQ(got.labels.back(), 0u);
}

// ---- cust/solo ----------------------------------------------------------------------------------

TEST_F(TrackAudioTest, SoloMutesEveryOtherTrackAndOffRestoresEachAsItWas) {
  // Four tracks of distinct states: the restore must put each back in its own place.
  plugin_abi::Token movie = LoadMovie(MovieOf({SoundTrack(R"({"muted": true})"), Channels(2), kVideo,
                                        SoundTrack(R"({"muted": true})"), Channels(1)}));
  // One entry for each track in order. The third is the video track, which has no mute state and
  // reads false throughout.
  const std::vector<bool> before = {true, false, false, true, false};
  ASSERT_EQ(Muted(movie), before);
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  EXPECT_FALSE(SoloOf(instance));
  kt->ClearLog();
  EXPECT_STATUS(SetSolo(instance, true), 0);
  EXPECT_TRUE(SoloOf(instance));
  // The target was muted before and is unmuted by solo, while the three other sound tracks end up
  // muted. The video track still reads false.
  EXPECT_EQ(Muted(movie), (std::vector<bool>{false, true, false, true, true})) << "the target plays alone";
  // Switching on again records nothing anew: a track unmuted meanwhile is not taken as its state.
  auto setMute = Op<plugin_abi::sig::HostSetTrackProperty>(plugin_abi::sel::HostSetTrackProperty);
  const uint8_t off = 0;
  // Track 4 was muted at the start. If the second switch-on took a new record, it would note this
  // track as playing and the restore would leave it so.
  setMute(TrackObject(Track(movie, 4)), Code("audi"), Code("mute"), 1, &off);
  EXPECT_STATUS(SetSolo(instance, true), 0);
  EXPECT_TRUE(SoloOf(instance));
  EXPECT_STATUS(SetSolo(instance, false), 0);
  EXPECT_FALSE(SoloOf(instance));
  // The states come from the record made at the first switch-on, so the target is muted again and
  // track 4 too.
  EXPECT_EQ(Muted(movie), before);
  // Without a record there is nothing to restore. The set still answers 0 and still sends its
  // notice.
  EXPECT_STATUS(SetSolo(instance, false), 0);
  EXPECT_EQ(Muted(movie), before);
  // Every set sends the notice, with the control code 0, and names mute once.
  auto notices = LogOf(kLogNotification);
  // On, on, off, off: one notice for each set of the panel. The mute written directly to track 4
  // adds none, and neither do the gets.
  ASSERT_EQ(notices.size(), 4u);
  for (const auto& n : notices) {
    EXPECT_EQ(CodeText(n.a), "ptel");
    EXPECT_EQ(CodeText(n.b), "rlds");
    EXPECT_EQ(n.controlCode, 0u);
  }
  // Four sets leave one entry: an id already in the stale list is not added again.
  EXPECT_EQ(Stale(instance), std::vector<std::string>{"mute"});
}

TEST_F(TrackAudioTest, CloseWithSoloOnLeavesTheOtherTracksMuted) {
  plugin_abi::Token movie = LoadMovie(MovieOf({Channels(2), Channels(2), Channels(6)}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 2));
  ASSERT_STATUS(SetSolo(instance, true), 0);
  // Closing drops the record of the earlier mute states without writing them back. The tracks keep
  // what solo gave them.
  Close(instance);
  EXPECT_EQ(Muted(movie), (std::vector<bool>{true, false, true}));
  // A new instance knows of no solo: switching off does nothing.
  instance = OpenOn(Track(movie, 2));
  EXPECT_FALSE(SoloOf(instance));
  EXPECT_STATUS(SetSolo(instance, false), 0);
  // The states before the solo went with the first instance, so this one must leave the tracks
  // alone instead of unmuting them by guess.
  EXPECT_EQ(Muted(movie), (std::vector<bool>{true, false, true}));
}

TEST_F(TrackAudioTest, SoloOnATargetThatIsNoTrackMutesNothingAndStillNotifies) {
  plugin_abi::Token movie = LoadMovie(MovieOf({Channels(2), Channels(2)}));
  plugin_abi::ComponentInstance instance = OpenOn(movie);
  kt->ClearLog();
  EXPECT_STATUS(SetSolo(instance, true), plugin_abi::kParamErr);
  EXPECT_FALSE(SoloOf(instance));
  EXPECT_EQ(Muted(movie), (std::vector<bool>{false, false}));
  // The notice goes out although the set was refused and changed nothing.
  EXPECT_EQ(LogOf(kLogNotification).size(), 1u);
  ASSERT_STATUS(SetTarget(instance, 0x7FFFFFF0), 0);
  // The error tells the two bad targets apart: kParamErr for a movie, -2198 for a token that names
  // nothing. Neither turns solo on.
  EXPECT_EQ(SetSolo(instance, true), -2198);
  EXPECT_EQ(LogOf(kLogNotification).size(), 2u);
  // Solo switched off while the target is the movie: refused, and the record of the mute states
  // is kept, so that switching off on the track still restores them.
  ASSERT_STATUS(SetTarget(instance, Track(movie, 2)), 0);
  ASSERT_STATUS(SetSolo(instance, true), 0);
  ASSERT_EQ(Muted(movie), (std::vector<bool>{true, false}));
  ASSERT_STATUS(SetTarget(instance, movie), 0);
  EXPECT_STATUS(SetSolo(instance, false), plugin_abi::kParamErr);
  // A refused switch-off must not touch the tracks, even though the record it would need is there.
  EXPECT_EQ(Muted(movie), (std::vector<bool>{true, false}));
  ASSERT_STATUS(SetTarget(instance, Track(movie, 2)), 0);
  // Solo belongs to the instance, not to its target of the moment, so it is still on after the
  // detour through the movie.
  EXPECT_TRUE(SoloOf(instance));
  EXPECT_STATUS(SetSolo(instance, false), 0);
  EXPECT_EQ(Muted(movie), (std::vector<bool>{false, false}));
}

TEST_F(TrackAudioTest, SoloWhoseRecordCannotBeMadeRestoresTheTracksAndAnswersNoMemory) {
  plugin_abi::Token movie = LoadMovie(MovieOf({Channels(2), SoundTrack(R"({"muted": true})"), Channels(2)}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 3));
  kt->AddFailure(plugin_abi::sel::ObDictCreate, 0, 0, 1, 1);
  // The failure is armed for one dictionary creation. The set must answer no memory, and the check
  // below shows each track as it was before, the muted second one included.
  EXPECT_STATUS(SetSolo(instance, true), plugin_abi::kMemFullErr);
  EXPECT_FALSE(SoloOf(instance));
  EXPECT_EQ(Muted(movie), (std::vector<bool>{false, true, false}));
  // Mute states that cannot be read count as playing; failing writes are not reported.
  kt->AddFailure(plugin_abi::sel::HostGetTrackProperty, Code("audi"), Code("mute"), -5, -1);
  // Since no state can be read, the record says that all three tracks were playing. Solo itself
  // still works: it answers 0.
  EXPECT_STATUS(SetSolo(instance, true), 0);
  // The failing reads have no limit of their own, so they are cleared here; otherwise Muted below
  // would read false for each track.
  kt->ClearFailures();
  kt->AddFailure(plugin_abi::sel::HostSetTrackProperty, Code("audi"), Code("mute"), -5, 1);
  EXPECT_STATUS(SetSolo(instance, false), 0);
  // The single failing write hits track 1, which stays muted. Track 2 started out muted but was
  // recorded as playing, so it now plays. The set answered 0 all the same.
  EXPECT_EQ(Muted(movie), (std::vector<bool>{true, false, false})) << "the first restore failed";
  EXPECT_FALSE(SoloOf(instance));
}

// ---- the protocol rows ---------------------------------------------------------------------------

TEST_F(TrackAudioTest, StaleListCommandsAndTheTargetToken) {
  plugin_abi::Token movie = LoadMovie(MovieOf({Channels(2)}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  ASSERT_STATUS(SetSolo(instance, true), 0);
  ASSERT_EQ(Stale(instance), std::vector<std::string>{"mute"});
  // Poisoned, so that the 0 checked below must have been written by the get.
  uint32_t code = kPoison;
  EXPECT_STATUS(Get(instance, Code("pprp"), Code("ctrl"), 4, &code), 0);
  EXPECT_EQ(code, 0u);
  // pcmd: cler empties the list, any other command does nothing; the base helper hears neither,
  // and the target token is not kept under pcmd.
  kt->ClearLog();
  uint8_t any = 1;
  // The movie serves as a marker: if this token were kept as the target, a get of the channels
  // would be refused. It is used for both the set that must not keep it and the one that must.
  plugin_abi::Token elsewhere = movie;
  EXPECT_STATUS(Set(instance, Code("pcmd"), Code("ttkn"), 4, &elsewhere), 0);
  EXPECT_EQ(Stale(instance), std::vector<std::string>{"mute"});
  EXPECT_STATUS(Set(instance, Code("pcmd"), Code("cler"), 1, &any), 0);
  EXPECT_TRUE(Stale(instance).empty());
  // The log was cleared before the two pcmd sets, so a set recorded for the base helper here would
  // have come from one of them.
  for (const auto& call : CallsTo("base")) EXPECT_NE(call.value, plugin_abi::kSelectorSetProperty);
  EXPECT_EQ(ChannelsOf(instance), Numbered({1, 2})) << "the target is still the track";
  // Under any other class the token is kept and told to the base helper.
  EXPECT_STATUS(Set(instance, Code("cust"), Code("ttkn"), 4, &elsewhere), 0);
  EXPECT_EQ(ChannelsOf(instance, plugin_abi::kParamErr), Listing{});
  // Another pprp id that the base helper's info lets through: 0, nothing written.
  uint32_t word = kPoison;
  EXPECT_STATUS(Get(instance, Code("pprp"), Code("ttkn"), 4, &word), 0);
  EXPECT_EQ(word, kPoison);
}

TEST_F(TrackAudioTest, AGetForTheBaseHelperNeedsAValueSlot) {
  // Opened without a target: the base helper's echo does not need one.
  plugin_abi::ComponentInstance instance = Open("taud");
  uint32_t echo = 77;
  ASSERT_STATUS(Set(instance, Code("base"), Code("echo"), 4, &echo), 0);
  kt->ClearLog();
  EXPECT_STATUS(Get(instance, Code("base"), Code("echo"), 4, nullptr), plugin_abi::kParamErr);
  // The refusal must come from the panel itself, before the base helper is asked.
  for (const auto& call : CallsTo("base")) EXPECT_NE(call.value, plugin_abi::kSelectorGetProperty);
  uint32_t read = 0;
  EXPECT_STATUS(Get(instance, Code("base"), Code("echo"), 4, &read), 0);
  // The echoed value is still there, so the same get works once it has a slot.
  EXPECT_EQ(read, 77u);
}

// ---- allocation failures -------------------------------------------------------------------------

TEST_F(TrackAudioTest, OpenFailingAnyAllocationAnswersNoMemoryAndLeavesNothing) {
  // Each round runs the first function and gives its status to the second, with round.injected
  // telling whether an allocation was made to fail.
  ForEachAllocationFailure(
      StandInAllocations(),
      [&] {
        // The control is called directly: the fixture's Open would record each expected failure as
        // a failure of the test. An instance that did open is closed within the round, so the
        // rounds do not pile up.
        plugin_abi::ComponentInstance instance = nullptr;
        plugin_abi::Status status = kt->OpenComponent(Code("brnd"), Code("taud"), &instance);
        if (status == 0) kt->CloseComponent(instance);
        return status;
      },
      [&](const FailureRound& round, plugin_abi::Status status) {
        EXPECT_STATUS(status, round.injected ? plugin_abi::kMemFullErr : 0);
      });
  // The list or a dictionary that cannot be made: no memory, and no base helper opened.
  for (uint32_t selector : {plugin_abi::sel::ObArrayCreateMutable, plugin_abi::sel::ObDictCreateMutable}) {
    SCOPED_TRACE(selector);
    kt->ClearLog();
    kt->AddFailure(selector, 0, 0, 1, 1);
    plugin_abi::ComponentInstance instance = nullptr;
    EXPECT_STATUS(kt->OpenComponent(Code("brnd"), Code("taud"), &instance), plugin_abi::kMemFullErr);
    // The panel makes its own list and dictionaries before it opens the base helper, so neither
    // failure may leave a call to "base" in the log.
    EXPECT_TRUE(CallsTo("base").empty());
    EXPECT_EQ(kt->LiveTotal(), 0) << LiveReport();
  }
}

TEST_F(TrackAudioTest, GetsAndSetsFailingAnyAllocationAnswerSoundlyAndLeaveNothing) {
  plugin_abi::Token movie = LoadMovie(MovieOf({SoundTrack(R"({"channels": 6, "channelLayout": {"tag": "0x00690006"}})"),
                                        Channels(2)}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  const Listing full = Numbered({1, 2, 3, 4, 5, 6});
  OptionsOf(instance);  // both lists full before the first round, as after each check
  for (const char* id : {"chnl", "chas"}) {
    SCOPED_TRACE(id);
    ForEachAllocationFailure(
        StandInAllocations(),
        [&] {
          // The listing of the failing get is dropped; just its status is judged. What it left
          // behind is checked by the gets that follow the round.
          Listing l;
          return GetList(instance, id, &l);
        },
        [&](const FailureRound& round, plugin_abi::Status status) {
          Listing l;
          if (!round.injected) {
            EXPECT_STATUS(status, 0);
          } else {
            // Both answers are allowed, because not each failure ends a get: a get of the roles
            // whose channel refresh fails still answers 0 with the fixed labels.
            EXPECT_TRUE(status == 0 || status == plugin_abi::kMemFullErr) << status;
          }
          // What a failed round left is listed whole by the next gets.
          EXPECT_STATUS(GetList(instance, "chas", &l), 0);
          EXPECT_STATUS(GetList(instance, "chnl", &l), 0);
          // The channels must be whole again after each round, which shows that a failed get
          // leaves no half-filled list behind.
          EXPECT_EQ(l, full);
        });
  }
  // A set stores the whole assignment or nothing.
  plugin_abi::ObjectRef request = Request({1, 2, 3, 4, 5, 7}), back = Request({1, 2, 3, 4, 5, 6});
  // Both requests were made before the rounds, so the allocations that fail are those of the set,
  // not those of the test's own objects.
  ForEachAllocationFailure(
      StandInAllocations(), [&] { return SetChannels(instance, request); },
      [&](const FailureRound& round, plugin_abi::Status status) {
        Json stored = StoredLayout(movie, 1);
        if (status == 0) {
          // The last label, 7 in place of 6, keeps this assignment from matching a tag, so the tag
          // is 0 and the stored layout tells the two requests apart.
          EXPECT_EQ(stored, Layout(0, {1, 2, 3, 4, 5, 7}));
        } else {
          // No memory is accepted as an answer just in a round where an allocation did fail.
          EXPECT_TRUE(round.injected);
          EXPECT_STATUS(status, plugin_abi::kMemFullErr);
        }
        ASSERT_STATUS(SetChannels(instance, back), 0);  // back for the next round
      });
  // Solo on: on with every track muted but the target, or no memory with nothing muted.
  ForEachAllocationFailure(
      StandInAllocations(), [&] { return SetSolo(instance, true); },
      [&](const FailureRound& round, plugin_abi::Status status) {
        if (status == 0) {
          EXPECT_TRUE(SoloOf(instance));
          EXPECT_EQ(Muted(movie), (std::vector<bool>{false, true}));
          // Switched off in a good round, so that the check after the branches holds for both: no
          // track muted at the end of a round.
          EXPECT_STATUS(SetSolo(instance, false), 0);
        } else {
          EXPECT_TRUE(round.injected);
          EXPECT_STATUS(status, plugin_abi::kMemFullErr);
          EXPECT_FALSE(SoloOf(instance));
        }
        EXPECT_EQ(Muted(movie), (std::vector<bool>{false, false}));
        uint8_t any = 0;
        EXPECT_STATUS(Set(instance, Code("pcmd"), Code("cler"), 1, &any), 0);  // the list as before
      });
}

// The library's own memory (layouts, the solo arrays) failing, in its test build.
class TaudLibraryAllocation : public TrackAudioTest {
 protected:
  void SetUp() override {
    // The base comes first. After a skip the test body does not run but TearDown does, and it
    // needs the host pointers that the base sets.
    TrackAudioTest::SetUp();
    if (!LibraryAllocations()) GTEST_SKIP() << "needs Pelloquin-faults.kpa";
  }
};

TEST_F(TaudLibraryAllocation, LayoutsThatCannotBeMadeListNothingOrRefuseTheSet) {
  plugin_abi::Token movie = LoadMovie(MovieOf({SoundTrack(R"({"channels": 6, "channelLayout": {"tag": "0x00690006"}})"),
                                        Channels(2), Channels(5)}));
  AllocationFaults& library = *LibraryAllocations();
  for (int index : {1, 2, 3}) {  // stored and expanded, a stereo default, a mono default
    SCOPED_TRACE("track " + std::to_string(index));
    plugin_abi::ComponentInstance instance = OpenOn(Track(movie, index));
    // The full list of this track serves as the measure: after each failed round, the next get
    // must give it again.
    Listing whole = ChannelsOf(instance);
    ASSERT_FALSE(whole.labels.empty());
    // A single round may answer 0 or no memory, so the rounds alone would also pass if no memory
    // were never answered. This flag requires it at least once for each track.
    bool sawNoMemory = false;
    ForEachAllocationFailure(
        library, [&] {
          Listing l;
          return GetList(instance, "chnl", &l);
        },
        [&](const FailureRound& round, plugin_abi::Status status) {
          // A stored layout that cannot be read lists nothing and answers 0; a default layout
          // that cannot be made is no memory. The five-channel track's only allocation is its
          // default.
          if (!round.injected || index != 3) {
            // An answer of no memory is accepted just when a failure was injected; a round without
            // one must answer 0. Track 3 is held to more: each injected failure there must be
            // reported.
            EXPECT_TRUE(status == 0 || (round.injected && status == plugin_abi::kMemFullErr)) << status;
          } else {
            EXPECT_STATUS(status, plugin_abi::kMemFullErr);
          }
          sawNoMemory = sawNoMemory || status == plugin_abi::kMemFullErr;
          EXPECT_EQ(ChannelsOf(instance), whole);
        });
    // The stored layout's expansion and the default after it both failing is no memory too.
    EXPECT_TRUE(sawNoMemory);
    Close(instance);
  }
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 2));
  // {1, 2} has the stereo tag and {2, 1} has none, so both the tag and the labels show which of
  // the two is stored.
  plugin_abi::ObjectRef request = Request({2, 1}), back = Request({1, 2});
  ASSERT_STATUS(SetChannels(instance, back), 0);
  ForEachAllocationFailure(
      library, [&] { return SetChannels(instance, request); },
      [&](const FailureRound& round, plugin_abi::Status status) {
        EXPECT_STATUS(status, round.injected ? plugin_abi::kMemFullErr : 0);
        // A failed set leaves the earlier layout whole, and a good one replaces it. The line after
        // puts the stereo layout back, so each round starts from the same place.
        EXPECT_EQ(StoredLayout(movie, 2), round.injected ? Layout(kStereoTag, {1, 2}) : Layout(0, {2, 1}));
        ASSERT_STATUS(SetChannels(instance, back), 0);
      });
}

TEST_F(TaudLibraryAllocation, SoloWithoutMemoryForItsArraysMutesNothing) {
  plugin_abi::Token movie = LoadMovie(MovieOf({Channels(2), SoundTrack(R"({"muted": true})"), Channels(2)}));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 3));
  ASSERT_STATUS(SetSolo(instance, true), 0);  // the stale list names mute before the first round
  // Switched off again, so that the first round starts without a record and must make its arrays.
  ASSERT_STATUS(SetSolo(instance, false), 0);
  ForEachAllocationFailure(
      *LibraryAllocations(), [&] { return SetSolo(instance, true); },
      [&](const FailureRound& round, plugin_abi::Status status) {
        EXPECT_STATUS(status, round.injected ? plugin_abi::kMemFullErr : 0);
        EXPECT_EQ(SoloOf(instance), !round.injected);
        // Track 3 is the target. Solo mutes the first track and leaves the second, muted already,
        // as it is. After a failure the first must still play.
        const std::vector<bool> untouched = {false, true, false}, solo = {true, true, false};
        EXPECT_EQ(Muted(movie), round.injected ? untouched : solo);
        // In a good round this restores the recorded states. In a failed one there is no record,
        // so it changes nothing; both ways the next round starts from the same states.
        EXPECT_STATUS(SetSolo(instance, false), 0);
        EXPECT_EQ(Muted(movie), untouched);
      });
}

// ---- the stand-in's movie files --------------------------------------------------------------------

TEST_F(TrackAudioTest, SoundIsReadFromAndSavedToMovieFiles) {
  const std::string text = MovieOf({
      SoundTrack(R"({"channels": 6, "muted": true, "channelLayout": {"tag": "0x00010000", "bitmap": 63}})"),
      SoundTrack(R"({"channels": 2, "channelLayout": {"hex": "00000000000000000200000001"}})"),
      R"("type": "soun")",
  }, R"("deviceChannels": 6, )");
  plugin_abi::Token movie = LoadMovie(text);
  Json saved = Json::parse(SavedText(movie));
  EXPECT_EQ(saved["deviceChannels"], 6);
  // Saving writes one form whatever was read: the bitmap given as the number 63 comes back as
  // "0x0000003F", and the missing labels as an empty list.
  EXPECT_EQ(saved["tracks"][0]["sound"], Json::parse(R"({"channels": 6, "muted": true,
      "channelLayout": {"tag": "0x00010000", "bitmap": "0x0000003F", "labels": []}})"));
  // 13 bytes: a head whose count is 2, then a single byte where 40 would be needed. It cannot be
  // written as tag, bitmap and labels without loss, so it is saved as hex.
  EXPECT_EQ(saved["tracks"][1]["sound"]["channelLayout"], Json::parse(R"({"hex": "00000000000000000200000001"})"))
      << "bytes that are no whole layout stay as they were";
  // A sound track without a sound object is saved with two channels.
  EXPECT_EQ(saved["tracks"][2]["sound"], Json::parse(R"({"channels": 2})"));
  plugin_abi::Token again = LoadMovie(SavedText(movie));
  // The two saved texts are compared, not the first one with its source, since the first save
  // already changes the form. From then on, loading and saving must change nothing.
  EXPECT_EQ(SavedText(again), SavedText(movie));

  struct Case {
    std::string text;
    const char* says;
  };
  // Each message starts with the path of the key at fault, with tracks counted from 0. Where no
  // wording follows the path here, just the place is checked.
  const Case cases[] = {
      {MovieOf({R"("type": "vide", "sound": {"channels": 2})"}), "tracks[0].sound: only a sound track"},
      {MovieOf({SoundTrack(R"({"channels": -1})")}), "tracks[0].sound.channels: expected an integer from 0 to 4294967295"},
      {MovieOf({SoundTrack(R"({"channelLayout": {"tag": "0x1234567890"}})")}), "tracks[0].sound.channelLayout.tag"},
      {MovieOf({SoundTrack(R"({"channelLayout": {"hex": "00", "tag": 0}})")}), "tracks[0].sound.channelLayout"},
      {MovieOf({SoundTrack(R"({"volume": 1})")}), "tracks[0].sound.volume: unknown key"},
  };
  for (const Case& c : cases) {
    plugin_abi::Token refused = -1;
    char error[512] = "";
    // Called on the control directly, since the fixture's LoadMovie expects 0 and would fail the
    // test. No token is noted for TearDown, as a refused text gives no movie to dispose.
    EXPECT_STATUS(kt->LoadMovieText(c.text.c_str(), "sound.json", &refused, error, sizeof error), plugin_abi::kMovieFormatErr);
    // Looks for the text within the message, so further words may follow; the name passed to the
    // loader must stand in front of the path.
    EXPECT_NE(std::string(error).find(std::string("sound.json: ") + c.says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace testhost
