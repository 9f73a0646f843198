// The annotations panel through its entry point: the get, the set with its removal and write
// passes, the two stored forms, the language record, the conversion buffer, and allocation
// failures in the stand-in and in the library.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/allocation_failures.h"
#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

using Json = nlohmann::json;

constexpr uint32_t kAlbUserData = 0xA9616C62;  // (c)alb
constexpr uint32_t kNamUserData = 0xA96E616D;  // (c)nam

// A movie whose one track carries the given annotations (a JSON array).
std::string MovieWith(const std::string& trackAnnotations, const std::string& movieAnnotations = "[]") {
  return R"({"format": "kinetrope-movie", "version": 1, "name": "notes", "annotations": )" +
         movieAnnotations +
         R"(, "tracks": [{"id": 1, "name": "video", "type": "vide", "annotations": )" +
         trackAnnotations + "}]}";
}

class AnnoTest : public PanelTest {
 protected:
  template <class Signature>
  Signature* Op(uint32_t selector) {
    return host->Op<Signature>(selector);
  }

  // {"anno": keys, "valu": values}; a null array is left out.
  plugin_abi::ObjectRef Dict(plugin_abi::ObjectRef keys, plugin_abi::ObjectRef values) {
    auto lookup = Op<plugin_abi::sig::ObLookupConstant>(plugin_abi::sel::ObLookupConstant);
    plugin_abi::ObjectRef dict = Keep(Op<plugin_abi::sig::ObDictCreateMutable>(plugin_abi::sel::ObDictCreateMutable)(
        nullptr, 0, lookup("kOBTypeDictionaryKeyCallBacks"), lookup("kOBTypeDictionaryValueCallBacks")));
    auto set = Op<plugin_abi::sig::ObDictSet>(plugin_abi::sel::ObDictSet);
    if (keys) set(dict, Str("anno"), keys);
    if (values) set(dict, Str("valu"), values);
    return dict;
  }
  // A set dictionary from key codes and UTF-8 values.
  plugin_abi::ObjectRef Request(const std::vector<std::pair<uint32_t, std::string>>& entries) {
    std::vector<plugin_abi::ObjectRef> keys, values;
    for (const auto& [key, value] : entries) {
      keys.push_back(Num(key));
      values.push_back(Str(value));
    }
    return Dict(Array(keys), Array(values));
  }

  struct Listing {
    std::vector<std::string> keys;  // the "anno" numbers as four characters
    std::vector<std::string> values;
  };
  Listing List(plugin_abi::ObjectRef dict) {
    Listing l;
    auto get = Op<plugin_abi::sig::ObDictGet>(plugin_abi::sel::ObDictGet);
    auto constant = Op<plugin_abi::sig::ObStringConstant>(plugin_abi::sel::ObStringConstant);
    auto keys = static_cast<plugin_abi::ObjectRef>(get(dict, constant("anno")));
    auto values = static_cast<plugin_abi::ObjectRef>(get(dict, constant("valu")));
    auto count = Op<plugin_abi::sig::ObArrayCount>(plugin_abi::sel::ObArrayCount);
    auto at = Op<plugin_abi::sig::ObArrayAt>(plugin_abi::sel::ObArrayAt);
    EXPECT_EQ(count(keys), count(values)) << "the arrays are parallel";
    for (int32_t i = 0; i < count(keys); ++i) {
      int32_t v = 0;
      EXPECT_TRUE(Op<plugin_abi::sig::ObNumberGetValue>(plugin_abi::sel::ObNumberGetValue)(
          static_cast<plugin_abi::ObjectRef>(at(keys, i)), plugin_abi::kNumberLong, &v));
      l.keys.push_back(CodeText(uint32_t(v)));
    }
    for (int32_t i = 0; i < count(values); ++i) l.values.push_back(Text(static_cast<plugin_abi::ObjectRef>(at(values, i))));
    return l;
  }

  plugin_abi::ComponentInstance OpenOn(plugin_abi::Token target) {
    plugin_abi::ComponentInstance instance = Open("anno");
    EXPECT_STATUS(SetTarget(instance, target), 0);
    return instance;
  }
  plugin_abi::Status GetAnno(plugin_abi::ComponentInstance instance, plugin_abi::ObjectRef* out) {
    return Get(instance, Code("cust"), Code("anno"), sizeof *out, out);
  }
  plugin_abi::Status SetAnno(plugin_abi::ComponentInstance instance, plugin_abi::ObjectRef dict) {
    return Set(instance, Code("cust"), Code("anno"), sizeof dict, &dict);
  }

  // The movie as saved: the stored annotations of the movie (track 0) or of a track.
  Json Saved(plugin_abi::Token movie) { return Json::parse(SavedText(movie)); }
  Json Stored(plugin_abi::Token movie, int track = 1) {
    Json saved = Saved(movie);
    const Json& holder = track == 0 ? saved : saved["tracks"][size_t(track - 1)];
    return holder.contains("annotations") ? holder["annotations"] : Json::array();
  }
  bool Modified(plugin_abi::Token token) {
    uint8_t modified = kPoisonByte;
    EXPECT_STATUS(ReadTyped(token, "objt", "drty", "bool", &modified, 1), 0);
    return modified == 1;
  }
  std::vector<std::string> Removals() {
    std::vector<std::string> out;
    for (const LogRecord& r : LogOf(kLogObjectCommand)) out.push_back(r.text);
    return out;
  }
};

Json Item(const char* form, const char* key, const char* text, const char* locale = nullptr,
          const char* encoding = nullptr) {
  Json j = {{"form", form}, {"key", key}};
  if (locale) j["locale"] = locale;
  j["encoding"] = encoding ? encoding : (std::string(form) == "userData" ? "macRoman" : "utf8");
  j["text"] = text;
  return j;
}

// ---- Get -----------------------------------------------------------------------------------------

TEST_F(AnnoTest, GetListsKindsInTableOrderOnceUnderTheirCommonKey) {
  plugin_abi::Token movie = LoadMovie(MovieWith(R"([
      {"form": "metadata", "key": "name", "text": "The title"},
      {"form": "userData", "key": "\u00a9cmt", "locale": "en", "text": "user-data comment"},
      {"form": "metadata", "key": "cmmt", "text": "framework comment"},
      {"form": "userData", "key": "\u00a9alb", "encoding": "windowsLatin1", "text": "Caf\u00e9"},
      {"form": "userData", "key": "\u00a9xyz", "text": "not a kind"}])",
      R"([{"form": "metadata", "key": "soft", "text": "tool 1.0"}])"));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  plugin_abi::ObjectRef got = Poisoned<plugin_abi::ObjectRef>();
  uint32_t used = 0;
  kt->ClearLog();
  ASSERT_STATUS(Get(instance, Code("cust"), Code("anno"), 16, &got, &used), 0);
  EXPECT_EQ(used, sizeof(void*));
  // Each kind's key is looked up as a string of its four bytes, encoding 0, not external.
  int keys = 0;
  for (const LogRecord& r : LogOf(kLogHostCall)) {
    if (r.selector != plugin_abi::sel::ObStringCreateWithBytes) continue;
    ++keys;
    EXPECT_EQ(r.args[0], 4);
    EXPECT_EQ(r.args[1], 0) << "encoding";
    EXPECT_EQ(r.args[2], 0) << "external";
  }
  EXPECT_GE(keys, 10) << "one for each kind, a second for a kind not under its common key";
  Listing l = List(got);
  EXPECT_EQ(l.keys, (std::vector<std::string>{"albm", "cmmt", "name"}));
  EXPECT_EQ(l.values, (std::vector<std::string>{"Caf\u00e9", "framework comment", "The title"}));

  // Every get empties and refills the same dictionary; the movie's own annotations are its own.
  plugin_abi::ObjectRef again = nullptr;
  plugin_abi::ComponentInstance onMovie = OpenOn(movie);
  ASSERT_STATUS(GetAnno(onMovie, &again), 0);
  EXPECT_EQ(List(again).keys, (std::vector<std::string>{"soft"}));
  ASSERT_STATUS(GetAnno(instance, &again), 0);
  EXPECT_EQ(again, got);
  EXPECT_EQ(List(again).keys.size(), 3u);
}

TEST_F(AnnoTest, GetOfATargetWithoutAnnotationsOrWithAFailingReadHandsOutTheEmptiedDictionary) {
  plugin_abi::Token movie = LoadMovie(MovieWith(R"([{"form": "metadata", "key": "auth", "text": "me"}])"));
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance none = OpenOn(movie);
  plugin_abi::ObjectRef got = nullptr;
  ASSERT_STATUS(GetAnno(none, &got), 0);
  EXPECT_TRUE(List(got).keys.empty());

  plugin_abi::ComponentInstance instance = OpenOn(track);
  ASSERT_STATUS(GetAnno(instance, &got), 0);
  ASSERT_EQ(List(got).keys.size(), 1u);
  kt->AddFailure(plugin_abi::sel::HostGetTypedProperty, Code("meta"), Code("meta"), kInjected, 1);
  plugin_abi::ObjectRef failed = Poisoned<plugin_abi::ObjectRef>();
  EXPECT_STATUS(GetAnno(instance, &failed), kInjected);
  EXPECT_EQ(failed, got);
  EXPECT_TRUE(List(failed).keys.empty());
  EXPECT_TRUE(List(failed).values.empty());

  // A target token that names nothing: the framework's status, the dictionary still handed out.
  plugin_abi::ComponentInstance untargeted = Open("anno");
  failed = nullptr;
  EXPECT_NE(GetAnno(untargeted, &failed), 0);
  EXPECT_NE(failed, nullptr);
  // No value slot.
  EXPECT_STATUS(Get(instance, Code("cust"), Code("anno"), sizeof(void*), nullptr), plugin_abi::kParamErr);
}

// ---- Set -----------------------------------------------------------------------------------------

TEST_F(AnnoTest, MalformedSetsAnswerParamErrAndChangeNothing) {
  const std::string annotations = R"([{"form": "metadata", "key": "albm", "text": "kept"}])";
  plugin_abi::Token movie = LoadMovie(MovieWith(annotations));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  struct Case {
    const char* what;
    plugin_abi::ObjectRef dict;
  };
  const Case cases[] = {
      {"null dictionary", nullptr},
      {"no anno array", Dict(nullptr, Array({Str("x")}))},
      {"no valu array", Dict(Array({Num(Code("albm"))}), nullptr)},
      {"valu shorter than anno", Dict(Array({Num(Code("name")), Num(Code("albm"))}), Array({Str("x")}))},
      {"not a dictionary", Str("anno")},
  };
  Json before = Saved(movie);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kt->ClearLog();
    EXPECT_STATUS(SetAnno(instance, c.dict), plugin_abi::kParamErr);
    EXPECT_EQ(Saved(movie), before);
    EXPECT_TRUE(LogOf(kLogTypedPropertyWrite).empty());
    EXPECT_TRUE(LogOf(kLogObjectCommand).empty());
  }
  // A value shorter than the row is refused by the frame first.
  uint16_t shortValue = 0;
  EXPECT_STATUS(Set(instance, Code("cust"), Code("anno"), 2, &shortValue), plugin_abi::kSizeErr);
}

TEST_F(AnnoTest, ClearedAndAbsentKindsLoseBothFormsAndAClearingSetSucceeds) {
  plugin_abi::Token movie = LoadMovie(MovieWith(R"([
      {"form": "metadata", "key": "albm", "text": "album"},
      {"form": "userData", "key": "\u00a9alb", "locale": "en", "text": "album"},
      {"form": "userData", "key": "\u00a9nam", "text": "title, user data only"},
      {"form": "metadata", "key": "cmmt", "text": "comment kept: its read fails"},
      {"form": "metadata", "key": "desc", "text": "description"},
      {"form": "userData", "key": "\u00a9des", "locale": "fr", "text": "another language"}])"));
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance instance = OpenOn(track);
  kt->AddFailure(plugin_abi::sel::HostGetTypedProperty, Code("meta"), Code("cmmt"), kInjected, 1);
  // albm cleared with an empty string; the others are absent from "anno". soft is on no target,
  // so the last read of the removal pass fails: that is no failure of the set.
  plugin_abi::ObjectRef request = Request({{Code("albm"), ""}});
  EXPECT_STATUS(SetAnno(instance, request), 0);
  Json expected = Json::array({Item("metadata", "cmmt", "comment kept: its read fails"),
                               Item("userData", "\u00a9des", "another language", "fr")});
  EXPECT_EQ(Stored(movie), expected);
  EXPECT_FALSE(Modified(track)) << "removals do not mark the target modified";
  // Each removal names the form, the key format, the locale with its length, and the key.
  std::vector<std::string> removals = Removals();
  ASSERT_EQ(removals.size(), 6u);  // albm, desc, name (table order): two each
  EXPECT_EQ(removals[0], "rmta sfmt=udta keyf=udta loc=en/3 key=\u00a9alb");
  EXPECT_EQ(removals[1], "rmta sfmt=mdta keyf=comn loc=en/3 key=albm");
  EXPECT_EQ(removals[2], "rmta sfmt=udta keyf=udta loc=en/3 key=\u00a9des");
  EXPECT_EQ(removals[5], "rmta sfmt=mdta keyf=comn loc=en/3 key=name");
}

TEST_F(AnnoTest, WritesStoreTheFormsTheKeyNamesAndMarkTheTargetModified) {
  struct Case {
    const char* what;
    uint32_t key;
    const char* value;
    Json stored;  // what the track then holds
    size_t listed = 1;  // kinds a get then lists
  };
  const Case cases[] = {
      {"a user-data key writes the user-data form only", kAlbUserData, "Caf\u00e9",
       Json::array({Item("userData", "\u00a9alb", "Caf\u00e9", "en", "windowsLatin1")})},
      {"a common key writes both forms", Code("albm"), "Caf\u00e9",
       Json::array({Item("userData", "\u00a9alb", "Caf\u00e9", "en", "windowsLatin1"),
                    Item("metadata", "albm", "Caf\u00e9", "en", "utf8")})},
      {"text the language's encoding lacks is kept in UTF-8 only", Code("name"), "\u2603",
       Json::array({Item("metadata", "name", "\u2603", "en", "utf8")})},
      // The user-data conversion ends at the first character the encoding lacks.
      {"text converts up to the first missing character", Code("name"), "ab\u2603c",
       Json::array({Item("userData", "\u00a9nam", "ab", "en", "windowsLatin1"),
                    Item("metadata", "name", "ab\u2603c", "en", "utf8")})},
      {"a user-data key whose text cannot be converted stores nothing", kNamUserData, "\u2603",
       Json::array(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieWith("[]"));
    plugin_abi::Token track = Track(movie, 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    plugin_abi::ObjectRef request = Request({{c.key, c.value}});
    kt->ClearLog();
    EXPECT_STATUS(SetAnno(instance, request), 0);
    // Both conversions, the measure and the bytes, end at a missing character (loss byte 0) and
    // ask for no external representation; so does the metadata form's copy.
    int conversions = 0;
    for (const LogRecord& r : LogOf(kLogHostCall)) {
      if (r.selector == plugin_abi::sel::ObStringGetBytes) {
        ++conversions;
        EXPECT_EQ(r.args[0], 0) << "loss byte";
        EXPECT_EQ(r.args[1], 0) << "external";
      }
      if (r.selector == plugin_abi::sel::ObStringCreateWithBytes) {
        EXPECT_EQ(r.args[2], 0) << "external";
      }
    }
    EXPECT_GE(conversions, 1);
    EXPECT_EQ(Stored(movie), c.stored);
    EXPECT_TRUE(Modified(track));
    // What was written reads back through the panel under the common key.
    plugin_abi::ObjectRef got = nullptr;
    ASSERT_EQ(GetAnno(instance, &got), 0);
    EXPECT_EQ(List(got).keys.size(), c.listed);
    Close(instance);
  }
}

// The key's first byte decides the forms: 0xA9 or 0x40 the user-data form only, any other byte
// both. Keys outside the ten kinds are refused by the stand-in's store, so the stores are counted
// in the call log; the metadata form's refusal is the set's status, the user-data form's is not.
TEST_F(AnnoTest, TheKeysFirstByteDecidesWhichFormsAreStored) {
  struct Case {
    const char* what;
    uint32_t key;
    size_t stores;
    plugin_abi::Status status;
  };
  const Case cases[] = {
      {"0xA9, one of the kinds", kAlbUserData, 1, 0},
      {"0x40", 0x406E616D, 1, 0},
      {"0x41", 0x416E616D, 2, plugin_abi::kPropertyNotSupported},
      {"0x3F", 0x3F6E616D, 2, plugin_abi::kPropertyNotSupported},
      {"a common key of the kinds", Code("albm"), 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieWith("[]"));
    plugin_abi::Token track = Track(movie, 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    kt->ClearLog();
    EXPECT_EQ(SetAnno(instance, Request({{c.key, "x"}})), c.status);
    size_t stores = 0;
    for (const LogRecord& r : LogOf(kLogHostCall))
      if (r.selector == plugin_abi::sel::HostSetTypedProperty && r.a == Code("meta")) {
        ++stores;
        EXPECT_EQ(r.b, c.key);
      }
    EXPECT_EQ(stores, c.stores);
    EXPECT_TRUE(Modified(track));
    Close(instance);
  }
}

// Without the framework's null allocator to name as deallocator, the user-data form is made as a
// copy: wrapping the panel's buffer with no deallocator would let the framework free it.
TEST_F(AnnoTest, WithoutTheNullAllocatorTheUserDataFormIsCopiedNotWrapped) {
  plugin_abi::Token movie = LoadMovie(MovieWith("[]"));
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance instance = OpenOn(track);
  auto request = Request({{kAlbUserData, "Caf\u00e9"}});
  kt->ClearLog();
  kt->AddFailure(plugin_abi::sel::ObLookupConstant, 0, 0, -1, -1);  // every constant lookup finds nothing
  EXPECT_STATUS(SetAnno(instance, request), 0);
  kt->ClearFailures();
  EXPECT_EQ(Stored(movie), Json::array({Item("userData", "\u00a9alb", "Caf\u00e9", "en", "windowsLatin1")}));
  EXPECT_TRUE(LogOf(kLogMisuse).empty()) << LogOf(kLogMisuse)[0].text;
  Close(instance);
}

TEST_F(AnnoTest, AKeyGivenTwiceIsWrittenTwiceTheLaterValueLast) {
  plugin_abi::Token movie = LoadMovie(MovieWith("[]"));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  kt->ClearLog();
  EXPECT_STATUS(SetAnno(instance, Request({{Code("name"), "first"}, {Code("name"), "second"}})), 0);
  EXPECT_EQ(Stored(movie), Json::array({Item("userData", "\u00a9nam", "second", "en", "windowsLatin1"),
                                         Item("metadata", "name", "second", "en", "utf8")}));
  // Two forms and the modified mark, twice.
  std::vector<LogRecord> writes = LogOf(kLogTypedPropertyWrite);
  ASSERT_EQ(writes.size(), 6u);
  const char* ids[] = {"name", "name", "drty", "name", "name", "drty"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(CodeText(writes[size_t(i)].b), ids[i]) << i;
}

TEST_F(AnnoTest, TheSetAnswersTheStatusOfItsLastWrite) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, std::string>> entries;
    plugin_abi::Status expected;
  };
  const Case cases[] = {
      {"a failing metadata-form store as the last write", {{Code("albm"), "a"}}, kInjected},
      {"a user-data key after it", {{Code("albm"), "a"}, {kNamUserData, "b"}}, 0},
      {"a common key after it", {{Code("albm"), "a"}, {Code("name"), "b"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieWith("[]"));
    plugin_abi::Token track = Track(movie, 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    kt->AddFailure(plugin_abi::sel::HostSetTypedProperty, Code("meta"), Code("albm"), kInjected, -1);
    EXPECT_STATUS(SetAnno(instance, Request(c.entries)), c.expected);
    EXPECT_TRUE(Modified(track));
    kt->ClearFailures();
    Close(instance);
  }
}

TEST_F(AnnoTest, ElementsOfTheWrongTypeArePassedOverAndTheirKindsCountAsAbsent) {
  plugin_abi::Token movie = LoadMovie(MovieWith(R"([
      {"form": "metadata", "key": "albm", "text": "album"},
      {"form": "metadata", "key": "name", "text": "title"},
      {"form": "metadata", "key": "auth", "text": "author"},
      {"form": "metadata", "key": "prod", "text": "producer"}])"));
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance instance = OpenOn(track);
  // A key that is a string, a value that is a number, a null key, a key that is not an integer,
  // and one sound entry that keeps auth.
  double fraction = 1.5;
  plugin_abi::ObjectRef real = Keep(Op<plugin_abi::sig::ObNumberCreate>(plugin_abi::sel::ObNumberCreate)(nullptr, 13, &fraction));
  plugin_abi::ObjectRef request = Dict(Array({Str("albm"), Num(Code("name")), nullptr, real, Num(Code("auth"))}),
                                Array({Str("album 2"), Num(7), Str("orphan"), Str("x"), Str("author")}));
  kt->ClearLog();
  EXPECT_STATUS(SetAnno(instance, request), 0);
  // auth is written again; an item stored for every language gives way to the language's.
  EXPECT_EQ(Stored(movie), Json::array({Item("metadata", "auth", "author", "en"),
                                         Item("userData", "\u00a9aut", "author", "en", "windowsLatin1")}));
}

TEST_F(AnnoTest, ASetOnATokenThatNamesNothingAnswersTheFrameworksStatus) {
  plugin_abi::ComponentInstance instance = Open("anno");
  EXPECT_STATUS(SetAnno(instance, Request({{Code("albm"), "x"}})), plugin_abi::kNoSuchObject);
  EXPECT_STATUS(SetAnno(instance, Request({{kAlbUserData, "x"}})), 0);
  EXPECT_STATUS(SetAnno(instance, Request({})), 0);
}

// ---- The conversion buffer -------------------------------------------------------------------------

// Uses the library's test build when this case has its process to itself, so that the library's
// own allocation can be failed.
class AnnoLibraryTest : public AnnoTest {
 protected:
  void SetUp() override {
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1 &&
        !std::getenv("PELLOQUIN_TEST_LIBRARY")) {
#if defined(_WIN32)
      _putenv_s("PELLOQUIN_TEST_LIBRARY", "Pelloquin-faults.kpa");
#else
      setenv("PELLOQUIN_TEST_LIBRARY", "Pelloquin-faults.kpa", 1);
#endif
    }
    AnnoTest::SetUp();
    faults_.Bind(*host);
  }
  void TearDown() override {
    faults_.Fail(0);
    AnnoTest::TearDown();
  }
  LibraryFaults faults_;
};

// A converted text that fits in the shared buffer with its terminating zero takes no allocation of
// the library's; a longer one takes one for each form written (two for a common key, one for a
// user-data key).
TEST_F(AnnoLibraryTest, TextOf1023BytesUsesTheSharedBufferAndOf1024ItsOwn) {
  struct Case {
    size_t bytes;
    uint32_t key;
    int allocations;
  };
  for (const Case& c : {Case{1023, Code("desc"), 0}, Case{1024, Code("desc"), 2}, Case{5000, Code("desc"), 2},
                        Case{1023, kAlbUserData, 0}, Case{1024, kAlbUserData, 1}}) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes, key " + std::to_string(c.key));
    const size_t forms = c.key == kAlbUserData ? 1 : 2;
    std::string text(c.bytes, 'a');
    text[0] = 'Z';
    text[c.bytes - 1] = 'z';
    plugin_abi::Token movie = LoadMovie(MovieWith("[]"));
    plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
    EXPECT_STATUS(SetAnno(instance, Request({{c.key, text}})), 0);
    Json stored = Stored(movie);
    ASSERT_EQ(stored.size(), forms);
    for (const Json& item : stored) EXPECT_EQ(item["text"], text);
    if (!faults_.bound()) continue;
    // Every allocation of the library failing: each one the write asks for is counted, and each
    // form that needed one is not stored.
    plugin_abi::Token other = LoadMovie(MovieWith("[]"));
    ASSERT_STATUS(SetTarget(instance, Track(other, 1)), 0);
    faults_.Fail(-1);
    EXPECT_STATUS(SetAnno(instance, Request({{c.key, text}})), 0);
    int asked = faults_.Injected();
    faults_.Fail(0);
    EXPECT_EQ(asked, c.allocations);
    EXPECT_EQ(Stored(other).size(), c.allocations ? 0u : forms);
  }
  if (!faults_.bound()) GTEST_SKIP() << "allocation failures need Pelloquin-faults.kpa (run under CTest)";
}

// ---- Allocation failures in the stand-in ----------------------------------------------------------

TEST_F(AnnoTest, EveryFailedAllocationDuringGetOrSetLeaksNothing) {
  const std::string annotations = R"([
      {"form": "metadata", "key": "albm", "text": "album"},
      {"form": "userData", "key": "\u00a9nam", "text": "title"},
      {"form": "metadata", "key": "soft", "text": "tool"}])";
  plugin_abi::Token movie = -1;
  plugin_abi::ObjectRef request = nullptr;
  plugin_abi::ComponentInstance instance = nullptr;
  int32_t baseline = 0;
  plugin_abi::Status getStatus = -1;
  plugin_abi::ObjectRef got = nullptr;
  ForEachAllocationFailure(
      StandInAllocations(),
      [&] {
        movie = LoadMovie(MovieWith(annotations));
        request = Request({{Code("albm"), ""}, {Code("cprt"), "(c) 2024"}, {kNamUserData, "new"}});
        baseline = kt->LiveTotal();
        instance = OpenOn(Track(movie, 1));
      },
      [&] {
        got = nullptr;
        getStatus = GetAnno(instance, &got);
        return SetAnno(instance, request);
      },
      [&](const FailureRound& round, plugin_abi::Status setStatus) {
        EXPECT_TRUE(getStatus == 0 || getStatus == plugin_abi::kMemFullErr) << StatusText(getStatus);
        if (got) List(got);  // the arrays stay parallel
        EXPECT_EQ(setStatus, 0);
        Close(instance);
        EXPECT_EQ(kt->LiveTotal(), baseline) << LiveReport();
        if (!round.injected) {
          EXPECT_EQ(getStatus, 0);
          // albm cleared, soft absent: both go; ©nam goes and comes back with its new value.
          EXPECT_EQ(Stored(movie), Json::array({Item("userData", "\u00a9cpy", "(c) 2024", "en", "windowsLatin1"),
                                                 Item("metadata", "cprt", "(c) 2024", "en", "utf8"),
                                                 Item("userData", "\u00a9nam", "new", "en", "windowsLatin1")}));
        }
      });
}

TEST_F(AnnoTest, OpenWithoutMemoryForItsDictionaryAnswersNoMemoryBeforeTheBaseHelper) {
  bool baseOpened = false;
  ForEachAllocationFailure(
      StandInAllocations(), [&] { kt->ClearLog(); },
      [&] { return OpenAndClose("anno", &baseOpened); },
      [&](const FailureRound& round, plugin_abi::Status status) {
        EXPECT_EQ(kt->LiveTotal(), 0) << LiveReport();
        ExpectMemFullWhenInjected(round, status);
        // The stand-in's allocations in order: the instance, then the panel's dictionary and its
        // two arrays, then the base helper's. While the panel's own fail, no base helper is opened.
        if (round.injected && round.nth >= 2 && round.nth <= 4) {
          EXPECT_FALSE(baseOpened);
        }
      },
      50);
}

// ---- The language record, once per process -------------------------------------------------------

struct LanguageCase {
  const char* name;
  int32_t preference;     // for Kinetrope_SetLanguagePreference
  const char* locale;     // the language text
  int length;             // its length with the zero
  const char* encoding;   // of the user-data form
  int copies;             // language items copied: none without a preference or its item
};

class AnnoLanguageTest : public AnnoTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(AnnoLanguageTest, TheFirstRemovalAndEveryWriteCarryTheUsersLanguage) {
  if (::testing::UnitTest::GetInstance()->test_to_run_count() != 1)
    GTEST_SKIP() << "the language record is set up once per process: run this case alone (CTest does)";
  const LanguageCase& c = GetParam();
  kt->SetLanguagePreference(c.preference);
  plugin_abi::Token movie = LoadMovie(MovieWith(R"([{"form": "metadata", "key": "albm", "text": "old"}])"));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  kt->ClearLog();
  int32_t copies = kt->OperationCalls(plugin_abi::sel::HostCopyItemData);
  EXPECT_EQ(SetAnno(instance, Request({{Code("name"), "Caf\u00e9"}})), 0);
  EXPECT_EQ(kt->OperationCalls(plugin_abi::sel::HostCopyItemData) - copies, c.copies);
  // The encoding is asked for the language found (0x7FFF for none), with region and reserved 0.
  std::vector<LogRecord> queries;
  for (const LogRecord& r : LogOf(kLogHostCall))
    if (r.selector == plugin_abi::sel::HostTextEncodingForLanguage) queries.push_back(r);
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].args[0], c.preference < 0 ? 0x7FFF : c.preference);
  EXPECT_EQ(queries[0].args[1], 0);
  EXPECT_EQ(queries[0].args[2], 0);
  std::vector<std::string> removals = Removals();
  ASSERT_EQ(removals.size(), 2u);
  std::string loc = std::string(" loc=") + c.locale + "/" + std::to_string(c.length) + " ";
  EXPECT_NE(removals[0].find(loc), std::string::npos) << removals[0];
  Json stored = Stored(movie);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], Item("userData", "\u00a9nam", "Caf\u00e9", c.length ? c.locale : nullptr, c.encoding));
  EXPECT_EQ(stored[1], Item("metadata", "name", "Caf\u00e9", c.length ? c.locale : nullptr, "utf8"));
  // A later change of the preference is not seen.
  kt->SetLanguagePreference(1);
  EXPECT_STATUS(SetAnno(instance, Request({{Code("auth"), "x"}})), 0);
  EXPECT_EQ(Stored(movie)[0]["encoding"], c.encoding);
  EXPECT_EQ(kt->LiveCount(kLiveContainer), 0);
}

INSTANTIATE_TEST_SUITE_P(
    AnnoLanguage, AnnoLanguageTest,
    ::testing::Values(LanguageCase{"NoPreference", -1, "en", 3, "windowsLatin1", 0},
                      LanguageCase{"NoLanguageItem", -2, "en", 3, "windowsLatin1", 0},
                      LanguageCase{"French", 1, "fr", 3, "macRoman", 1},
                      LanguageCase{"NoEncodingNamed", 12, "ar", 3, "windowsLatin1", 1},
                      LanguageCase{"ThreeLetterCode", 139, "haw", 4, "macRoman", 1},
                      LanguageCase{"UnknownLanguage", 900, "en", 3, "windowsLatin1", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Movie files -----------------------------------------------------------------------------------

TEST_F(AnnoTest, AnnotationsAndDataReferencesRoundTripAndBadOnesAreNamed) {
  const std::string text = R"({"format": "kinetrope-movie", "version": 1, "name": "m",
    "annotations": [{"form": "userData", "key": "\u00a9cmt", "locale": "fra", "encoding": "macRoman", "text": "\u00e9t\u00e9"},
                    {"form": "metadata", "key": "cmmt", "encoding": "utf16", "hex": "00d8"}],
    "tracks": [{"id": 1, "type": "vide", "dataReferences": [{"name": "a", "path": "/m/a", "missing": true}]},
               {"id": 2, "type": "soun", "hasMedia": false}]})";
  plugin_abi::Token movie = LoadMovie(text);
  Json saved = Saved(movie);
  plugin_abi::Token again = LoadMovie(saved.dump());
  EXPECT_EQ(Saved(again), saved);
  EXPECT_EQ(saved["annotations"][0]["text"], "\u00e9t\u00e9");
  EXPECT_EQ(saved["annotations"][1]["hex"], "00d8") << "a lone surrogate is kept as bytes";
  struct Bad {
    const char* json;
    const char* message;
  };
  const Bad bad[] = {
      {R"({"format": "kinetrope-movie", "version": 1, "tracks": [{"id": 1, "type": "vide",
          "dataReferences": [{"name": "a", "path": "/a", "size": 1}]}]})",
       "tracks[0].dataReferences[0].size: unknown key"},
      {R"({"format": "kinetrope-movie", "version": 1, "tracks": [],
          "annotations": [{"form": "userData", "key": "name", "text": "x"}]})",
       "annotations[0].key: expected a user-data type"},
      {R"({"format": "kinetrope-movie", "version": 1, "tracks": [],
          "annotations": [{"form": "metadata", "key": "name", "encoding": "ascii", "text": "\u00e9"}]})",
       "annotations[0].text: expected text that ascii can hold"},
  };
  for (const Bad& b : bad) {
    plugin_abi::Token token = -1;
    char error[512] = "";
    EXPECT_NE(kt->LoadMovieText(b.json, "bad.json", &token, error, sizeof error), 0);
    EXPECT_NE(std::string(error).find(std::string("bad.json: ") + b.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace testhost
