// The stand-in's movies: tokens, the movie and track operations, typed properties, and movie
// files (load, save, and the errors of malformed ones).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/expect.h"
#include "tests/support/host.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using plugin_abi::FourCC;
using plugin_abi::FourCC4;
using plugin_abi::Status;
using plugin_abi::Token;

// The stand-in's statuses for these services.
using plugin_abi::kMovieFileErr;
using plugin_abi::kMovieFormatErr;
using plugin_abi::kNoSuchObject;
using plugin_abi::kPropertyBadType;
using plugin_abi::kPropertyBadValueSize;
using plugin_abi::kPropertyNotSupported;
// Outputs are preset to this value before a call, so a later comparison with it shows whether a
// refused call wrote to them anyway. It is the host's own poison word narrowed to the width of a
// token.
constexpr int32_t kPoison = int32_t(testhost::kPoison);  // a token or a word that must stay

// One host serves the whole program, so its control state (log, configured failures, size limit)
// outlives a single test. That is why the fixture resets it both before and after each test.
testhost::Host& H() { return testhost::Host::Get(); }
// Fetches the handler for a selector, typed by the signature the caller names; the selector and
// Sig must belong together, since nothing here compares them. A missing handler is recorded as a
// failure but the null pointer is still returned, so tests that fetch handlers this way assert on
// them before the first call.
template <class Sig>
Sig* Op(uint32_t selector) {
  Sig* fn = H().Op<Sig>(selector);
  EXPECT_NE(fn, nullptr) << "no handler for selector " << std::hex << selector;
  return fn;
}

// Packs four characters with the first in the highest byte: "trak" is 0x74, 0x72, 0x61, 0x6B and
// gives 0x7472616B. The cast to uint8_t keeps a character above 0x7F from being sign-extended over
// the bytes before it. Four characters are read without a length check, so shorter codes are
// padded with spaces, as in "ID  ". It does at run time what FourCC4 does for literals, for codes
// that arrive as pointers.
FourCC Code(const char* s) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// The sample is found relative to this source file as the compiler was given its name. If the
// build passes a relative path, the tests have to run from the directory that path starts in.
std::string SamplePath() {
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of("/\\")) + "/../examples/sample-movie.json";
}

// Binary mode keeps line ends as they are on disk, which the byte-for-byte comparisons with saved
// text need. A file that cannot be opened gives an empty string, the same as an empty file, so
// callers that must tell the two apart check for existence themselves.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Base of every test here. The helpers Load and LoadSample register the movies they make in
// movies_, and TearDown disposes those and then demands that the host has no live object left. A
// test that loads by calling the host directly must dispose the movie itself or add it to the
// list, or the live count fails the test.
class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override { H().kt.ResetControlState(); }
  // The status of DisposeMovie is ignored on purpose: a token the test has already disposed is
  // answered with kNoSuchObject. The second loop then checks that each listed token is dead,
  // whichever side disposed it. The live count comes last, after the movies are gone, so that what
  // it still finds is a leak.
  void TearDown() override {
    for (Token t : movies_) H().kt.DisposeMovie(t);  // those a test did not dispose itself
    for (Token t : movies_) EXPECT_EQ(H().kt.MovieTrackCount(t), -1) << "movie " << t << " alive";
    H().kt.ResetControlState();
    EXPECT_EQ(H().kt.LiveTotal(), 0) << testhost::LiveReport();
  }

  // Loads text that is expected to be valid. "fixture.json" is the name the host puts in front of
  // its error messages. The checks are not fatal: after a failed load the token is still kPoison,
  // is returned and listed all the same, and the later uses of it fail in their turn.
  Token Load(const std::string& text) {
    Token movie = kPoison;
    char error[512] = "";
    EXPECT_EQ(H().kt.LoadMovieText(text.c_str(), "fixture.json", &movie, error, sizeof error), 0) << error;
    movies_.push_back(movie);
    return movie;
  }
  Token LoadSample() {
    Token movie = kPoison;
    char error[512] = "";
    EXPECT_EQ(H().kt.LoadMovieFile(SamplePath().c_str(), &movie, error, sizeof error), 0) << error;
    movies_.push_back(movie);
    return movie;
  }
  // Saves in two calls. The first, with no buffer, returns the length n without the terminator;
  // the second gets n + 1 bytes, because the terminating zero needs room too, and must report the
  // same n. The resize then drops that zero from the string. A length of zero or less ends the
  // helper early, before it could be used as a size.
  std::string SaveText(Token movie) {
    int32_t n = H().kt.SaveMovieText(movie, nullptr, 0);
    EXPECT_GT(n, 0);
    if (n <= 0) return {};
    std::string text(size_t(n) + 1, '\0');
    EXPECT_EQ(H().kt.SaveMovieText(movie, text.data(), n + 1), n);
    text.resize(size_t(n));
    return text;
  }

  // Passes type and size through unchanged, so that tests can hand in a wrong type or a size that
  // is too small. The value must have room for at least size bytes.
  Status Get(Token t, const char* cls, const char* id, const char* type, void* value, uint32_t size) {
    return get_(t, Code(cls), Code(id), Code(type), value, size, 0, 0, 0);
  }
  Status Set(Token t, const char* cls, const char* id, const char* type, const void* value, uint32_t size) {
    return set_(t, Code(cls), Code(id), Code(type), value, size, 0, nullptr, 0);
  }
  // For reads that must succeed. The size passed is that of T, so T has to match the type code:
  // uint8_t for "bool", uint32_t for "ui32" and "code", Matrix for "matr". The value starts
  // zeroed, so a failed read returns zeros and not stray memory.
  template <class T>
  T Read(Token t, const char* cls, const char* id, const char* type) {
    T value{};
    EXPECT_STATUS(Get(t, cls, id, type, &value, sizeof value), 0) << cls << "/" << id;
    return value;
  }

  // Fetched while the fixture is being constructed, before SetUp runs. A missing handler is
  // reported by Op there, but the test body still runs.
  plugin_abi::sig::HostGetTypedProperty* get_ = Op<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  plugin_abi::sig::HostSetTypedProperty* set_ = Op<plugin_abi::sig::HostSetTypedProperty>(plugin_abi::sel::HostSetTypedProperty);
  // Tokens to dispose in TearDown. One that a test disposes itself can stay in the list.
  std::vector<Token> movies_;
};

// ---- Tokens and the movie and track operations -----------------------------------------------------

using MovieTokens = MovieTest;

// Walks the same tree by two routes, tokens and opaque pointers, and requires them to agree at
// each step: the token's "self" property gives the pointer, and tokenFor leads from the movie
// pointer back to the token. Then it disposes the movie and tries both routes again.
TEST_F(MovieTokens, TreeOperationsAndPointersAgree) {
  auto count = Op<plugin_abi::sig::HostCountChildTokens>(plugin_abi::sel::HostCountChildTokens);
  auto child = Op<plugin_abi::sig::HostGetChildToken>(plugin_abi::sel::HostGetChildToken);
  auto parent = Op<plugin_abi::sig::HostGetParentToken>(plugin_abi::sel::HostGetParentToken);
  auto tokenFor = Op<plugin_abi::sig::HostTokenForMovie>(plugin_abi::sel::HostTokenForMovie);
  auto trackCount = Op<plugin_abi::sig::HostMovieTrackCount>(plugin_abi::sel::HostMovieTrackCount);
  auto timeScale = Op<plugin_abi::sig::HostMovieTimeScale>(plugin_abi::sel::HostMovieTimeScale);
  auto trackAt = Op<plugin_abi::sig::HostMovieTrackAt>(plugin_abi::sel::HostMovieTrackAt);
  auto byId = Op<plugin_abi::sig::HostMovieTrackById>(plugin_abi::sel::HostMovieTrackById);
  auto trackMovie = Op<plugin_abi::sig::HostTrackMovie>(plugin_abi::sel::HostTrackMovie);
  auto trackId = Op<plugin_abi::sig::HostTrackId>(plugin_abi::sel::HostTrackId);
  auto media = Op<plugin_abi::sig::HostTrackMedia>(plugin_abi::sel::HostTrackMedia);
  auto enabled = Op<plugin_abi::sig::HostTrackEnabled>(plugin_abi::sel::HostTrackEnabled);
  auto duration = Op<plugin_abi::sig::HostTrackDuration>(plugin_abi::sel::HostTrackDuration);
  // A fatal check, because the calls below would go through a null function pointer if one handler
  // were missing.
  ASSERT_TRUE(count && child && parent && tokenFor && trackCount && timeScale && trackAt && byId &&
              trackMovie && trackId && media && enabled && duration);

  Token movie = LoadSample();
  int32_t n = kPoison;
  ASSERT_EQ(count(&n, movie, FourCC4("trak"), 0), 0);
  ASSERT_EQ(n, 8);
  // The pointer is obtained through the property interface by asking the movie for itself. It is
  // the handle that the pointer-based calls below take in place of a token.
  auto moviePtr = Read<plugin_abi::Movie>(movie, "objt", "self", "opaq");
  ASSERT_NE(moviePtr, nullptr);
  Token again = kPoison;
  EXPECT_EQ(tokenFor(&again, moviePtr), 0);
  EXPECT_EQ(again, movie);
  EXPECT_EQ(trackCount(moviePtr), 8);
  EXPECT_EQ(timeScale(moviePtr), 600);

  // What the sample file holds, by position. Track indices start at 1 and these arrays at 0, hence
  // the i - 1 below: track 4 reads expectEnabled[3], the one disabled track, and track 2 reads
  // expectDuration[1], the one shorter duration.
  const uint8_t expectEnabled[] = {1, 1, 1, 0, 1, 1, 1, 1};
  const int32_t expectDuration[] = {6000, 3000, 6000, 6000, 6000, 6000, 6000, 6000};
  // The set starts with the movie's own token, so the insert in the loop also fails if a track
  // were given the same token as its movie, and not just when two tracks share one.
  std::set<Token> tokens = {movie};
  std::set<plugin_abi::Media> medias;
  std::vector<plugin_abi::Track> tracks;
  for (int i = 1; i <= 8; ++i) {
    SCOPED_TRACE(::testing::Message() << "track " << i);
    Token t = kPoison;
    ASSERT_EQ(child(&t, movie, FourCC4("trak"), 0, FourCC4("indx"), i), 0);
    EXPECT_EQ(t, H().kt.MovieTrackToken(movie, i));
    // 0 and -1 are what the host treats as no object: the tests below pass them where an unknown
    // token is wanted, so a real track must not be given either.
    EXPECT_NE(t, 0);
    EXPECT_NE(t, -1);
    EXPECT_TRUE(tokens.insert(t).second) << "token given twice";
    Token p = kPoison;
    EXPECT_EQ(parent(&p, t), 0);
    EXPECT_EQ(p, movie);

    auto track = Read<plugin_abi::Track>(t, "objt", "self", "opaq");
    tracks.push_back(track);
    EXPECT_EQ(trackAt(moviePtr, i), track);
    EXPECT_EQ(trackMovie(track), moviePtr);
    EXPECT_EQ(trackId(track), i);
    EXPECT_EQ(byId(moviePtr, i), track);
    EXPECT_EQ(enabled(track), expectEnabled[i - 1]);
    EXPECT_EQ(duration(track), expectDuration[i - 1]);
    plugin_abi::Media m = media(track);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(medias.insert(m).second) << "media shared between tracks";
  }
  // Valid indices are 1 to 8, so 0 and 9 are the nearest on either side. Lookup by id is a
  // separate call, and 99 is an id that no track of the sample has.
  EXPECT_EQ(trackAt(moviePtr, 0), nullptr);
  EXPECT_EQ(trackAt(moviePtr, 9), nullptr);
  EXPECT_EQ(byId(moviePtr, 99), nullptr);

  // Once disposed, every pointer and token is refused, never followed.
  ASSERT_EQ(H().kt.DisposeMovie(movie), 0);
  // The calls that take pointers have no status to return, so a dead object is answered with 0 or
  // null. The calls that take tokens answer kNoSuchObject and leave the output as it was.
  EXPECT_EQ(trackCount(moviePtr), 0);
  EXPECT_EQ(timeScale(moviePtr), 0);
  EXPECT_EQ(trackMovie(tracks[0]), nullptr);
  EXPECT_EQ(media(tracks[0]), nullptr);
  again = kPoison;
  EXPECT_STATUS(tokenFor(&again, moviePtr), kNoSuchObject);
  EXPECT_EQ(again, kPoison);
  int32_t clas = kPoison;
  // rbegin is just the largest token of the set. Whether it is the movie's or a track's does not
  // matter here, since the tracks' tokens die with the movie.
  EXPECT_STATUS(Get(*tokens.rbegin(), "objt", "clas", "code", &clas, 4), kNoSuchObject);
  EXPECT_STATUS(H().kt.DisposeMovie(movie), kNoSuchObject);
}

// Runs a table of requests that must fail, each with a freshly poisoned output. The expected
// statuses keep three kinds of fault apart: an index outside the children, a class or key form
// that is not understood, and a token that names nothing.
TEST_F(MovieTokens, RefusedRequestsLeaveTheOutputAlone) {
  auto count = Op<plugin_abi::sig::HostCountChildTokens>(plugin_abi::sel::HostCountChildTokens);
  auto child = Op<plugin_abi::sig::HostGetChildToken>(plugin_abi::sel::HostGetChildToken);
  auto parent = Op<plugin_abi::sig::HostGetParentToken>(plugin_abi::sel::HostGetParentToken);
  ASSERT_TRUE(count && child && parent);
  Token movie = LoadSample();
  Token track = H().kt.MovieTrackToken(movie, 1);
  const FourCC trak = FourCC4("trak"), indx = FourCC4("indx");
  // The lambdas hold references to the tokens and handlers above and are called within this test.
  // Each one receives the output pointer from the loop, so that one loop can poison and check it
  // for requests of different shapes.
  const struct {
    const char* name;
    std::function<Status(Token*)> call;
    Status expected;
  } cases[] = {
      {"index 0", [&](Token* o) { return child(o, movie, trak, 0, indx, 0); }, plugin_abi::kBadIndexErr},
      {"index past the end", [&](Token* o) { return child(o, movie, trak, 0, indx, 9); }, plugin_abi::kBadIndexErr},
      {"children of a track", [&](Token* o) { return child(o, track, trak, 0, indx, 1); }, plugin_abi::kBadIndexErr},
      {"unknown child class", [&](Token* o) { return child(o, movie, FourCC4("xxxx"), 0, indx, 1); }, plugin_abi::kParamErr},
      {"unknown key form", [&](Token* o) { return child(o, movie, trak, 0, FourCC4("name"), 1); }, plugin_abi::kParamErr},
      {"unknown parent", [&](Token* o) { return child(o, 0, trak, 0, indx, 1); }, kNoSuchObject},
      {"parent of a movie", [&](Token* o) { return parent(o, movie); }, plugin_abi::kParamErr},
      {"parent of token 0", [&](Token* o) { return parent(o, 0); }, kNoSuchObject},
      {"parent of token -1", [&](Token* o) { return parent(o, -1); }, kNoSuchObject},
      {"count of an unknown class", [&](Token* o) { return count(o, movie, FourCC4("xxxx"), 0); }, plugin_abi::kParamErr},
      {"count of an unknown parent", [&](Token* o) { return count(o, 12, trak, 0); }, kNoSuchObject},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Token out = kPoison;
    EXPECT_STATUS(c.call(&out), c.expected);
    EXPECT_EQ(out, kPoison);
  }
  // A null output is refused as a bad parameter even though the rest of the request is valid, so
  // these two calls cannot sit in the table, which supplies an output.
  EXPECT_STATUS(child(nullptr, movie, trak, 0, indx, 1), plugin_abi::kParamErr);
  EXPECT_STATUS(parent(nullptr, track), plugin_abi::kParamErr);
  int32_t n = kPoison;
  // Counting is milder than fetching: a track has no child tracks, so the count succeeds with 0,
  // while asking the same track for child 1 is a bad index in the table above.
  EXPECT_EQ(count(&n, track, trak, 0), 0);
  EXPECT_EQ(n, 0);
}

// ---- Typed properties ---------------------------------------------------------------------------

using MovieTypedProperties = MovieTest;

// Reads the identity of each object under the types it can be had in: the class comes back the
// same as "code" and as "ui32". A movie answers "moov" and a track "trak"; what kind of track it
// is sits in the separate "type" property.
TEST_F(MovieTypedProperties, ValuesOfMoviesAndTracks) {
  Token movie = LoadSample();
  EXPECT_EQ(Read<uint32_t>(movie, "objt", "clas", "code"), FourCC4("moov"));
  EXPECT_EQ(Read<uint32_t>(movie, "objt", "clas", "ui32"), FourCC4("moov"));
  // Loading must not count as a modification, so the flag of the sample starts at 0.
  EXPECT_EQ(Read<uint8_t>(movie, "nrml", "drty", "bool"), 0);
  // Media types of the sample's tracks in order; track i is types[i - 1], so track 3 is "soun".
  // The ids in the sample equal the positions, which is why the loop can compare the id with i.
  const char* types[] = {"vide", "vide", "soun", "text", "hint", "strm", "soun", "soun"};
  for (int i = 1; i <= 8; ++i) {
    SCOPED_TRACE(::testing::Message() << "track " << i);
    Token t = H().kt.MovieTrackToken(movie, i);
    EXPECT_EQ(Read<uint32_t>(t, "objt", "clas", "ui32"), FourCC4("trak"));
    EXPECT_EQ(Read<uint32_t>(t, "objt", "type", "code"), Code(types[i - 1]));
    EXPECT_EQ(Read<uint32_t>(t, "nrml", "ID  ", "ui32"), uint32_t(i));
  }
}

// Each row is one refused read or write. Besides the status, the test checks that the caller's
// buffer, the track's matrix, the modified flag and the write log are left as they were, so a
// check that came too late, after a partial write, would show.
TEST_F(MovieTypedProperties, ChecksRefuseBadCallsAndChangeNothing) {
  Token movie = LoadSample();
  Token track = H().kt.MovieTrackToken(movie, 1);
  // The rows lean on two facts. A matrix is nine 4-byte entries, 36 bytes, so 35 is the largest
  // size that is too small. And the width is read and written under different types: reading takes
  // "fixd" and writing takes "ui32", so each is refused where the other belongs.
  const struct {
    const char* name;
    bool set;
    Token token;
    const char *cls, *id, *type;
    uint32_t size;
    bool nullValue;
    Status expected;
  } cases[] = {
      {"unknown class", false, track, "zzzz", "mtrx", "matr", 36, false, kPropertyNotSupported},
      {"media type of a movie", false, movie, "objt", "type", "code", 4, false, kPropertyNotSupported},
      {"track id of a movie", false, movie, "nrml", "ID  ", "ui32", 4, false, kPropertyNotSupported},
      {"matrix as a rectangle", false, track, "area", "mtrx", "qdrt", 36, false, kPropertyBadType},
      {"width read as ui32", false, track, "area", "widt", "ui32", 4, false, kPropertyBadType},
      {"matrix into 35 bytes", false, track, "area", "mtrx", "matr", 35, false, kPropertyBadValueSize},
      {"class into 2 bytes", false, track, "objt", "clas", "code", 2, false, kPropertyBadValueSize},
      {"null value", false, track, "area", "rect", "qdrt", 8, true, plugin_abi::kParamErr},
      {"set the class", true, track, "objt", "clas", "code", 4, false, plugin_abi::kNotSettableErr},
      {"set the rectangle", true, track, "area", "rect", "qdrt", 8, false, plugin_abi::kNotSettableErr},
      {"width written as fixd", true, track, "area", "widt", "fixd", 4, false, kPropertyBadType},
      {"width from 2 bytes", true, track, "area", "widt", "ui32", 2, false, kPropertyBadValueSize},
      {"matrix from 35 bytes", true, track, "area", "mtrx", "matr", 35, false, kPropertyBadValueSize},
      {"set from null", true, movie, "nrml", "drty", "bool", 1, true, plugin_abi::kParamErr},
      {"set an unknown id", true, track, "area", "zzzz", "ui32", 4, false, kPropertyNotSupported},
  };
  // The matrix is kept for a comparison at the end, since two rows aim writes at it. Reading it is
  // a fatal check because without a valid starting value the comparison would prove nothing.
  plugin_abi::Matrix before{};
  ASSERT_STATUS(Get(track, "area", "mtrx", "matr", &before, 36), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Nine words, 36 bytes, cover the largest size in the table, so a call that wrongly went ahead
    // would still stay inside the buffer.
    int32_t buffer[9];
    for (auto& w : buffer) w = 40;  // a width of 40 or a matrix of 40s, if a write got through
    Status s = c.set ? Set(c.token, c.cls, c.id, c.type, c.nullValue ? nullptr : buffer, c.size)
                     : Get(c.token, c.cls, c.id, c.type, c.nullValue ? nullptr : buffer, c.size);
    EXPECT_STATUS(s, c.expected);
    for (auto w : buffer) EXPECT_EQ(w, 40) << "the value was touched";
  }
  plugin_abi::Matrix after{};
  ASSERT_STATUS(Get(track, "area", "mtrx", "matr", &after, 36), 0);
  EXPECT_EQ(std::memcmp(&before, &after, 36), 0);
  EXPECT_EQ(Read<uint8_t>(movie, "nrml", "drty", "bool"), 0);
  // No write in this test succeeds, so the log must hold no write record since SetUp reset the
  // state.
  EXPECT_TRUE(testhost::LogOfKind(kLogTypedPropertyWrite).empty()) << "a refused write was logged";
}

// The flag belongs to the movie but can be reached through a track's token. The test sets it
// through track 2, then reads it through the movie and through track 1, and at last clears it
// through the movie.
TEST_F(MovieTypedProperties, ModifiedFlagIsTheMoviesAndOnlyWrittenOnPurpose) {
  Token movie = LoadSample();
  Token inset = H().kt.MovieTrackToken(movie, 2);
  // Geometry writes leave the flag to the caller.
  uint32_t width = 80;
  ASSERT_STATUS(Set(inset, "area", "widt", "ui32", &width, 4), 0);
  EXPECT_EQ(Read<uint8_t>(movie, "nrml", "drty", "bool"), 0);

  // Drops the record of the width write above, so that the one record counted below is that of the
  // flag.
  H().kt.ClearLog();
  uint8_t on = 1;
  ASSERT_STATUS(Set(inset, "nrml", "drty", "bool", &on, 1), 0);
  EXPECT_EQ(Read<uint8_t>(movie, "nrml", "drty", "bool"), 1);
  EXPECT_EQ(Read<uint8_t>(H().kt.MovieTrackToken(movie, 1), "nrml", "drty", "bool"), 1);
  // The record keeps class, id and type in a, b and c, and the token as the caller gave it: the
  // track's, although the value changed is the movie's.
  std::vector<LogRecord> writes = testhost::LogOfKind(kLogTypedPropertyWrite);
  ASSERT_EQ(writes.size(), 1u);
  const LogRecord& rec = writes[0];
  EXPECT_EQ(rec.selector, plugin_abi::sel::HostSetTypedProperty);
  EXPECT_EQ(rec.a, FourCC4("nrml"));
  EXPECT_EQ(rec.b, FourCC4("drty"));
  EXPECT_EQ(rec.c, FourCC4("bool"));
  EXPECT_EQ(rec.token, inset);
  EXPECT_EQ(rec.value, 1);
  // The flag is also part of the saved text, so it would survive a save and a load.
  EXPECT_EQ(nlohmann::json::parse(SaveText(movie))["modified"], true);

  uint8_t off = 0;
  ASSERT_STATUS(Set(movie, "nrml", "drty", "bool", &off, 1), 0);
  EXPECT_EQ(Read<uint8_t>(movie, "nrml", "drty", "bool"), 0);
}

// A configured failure is matched by selector, class and id, and its last argument is how many
// calls it answers: 1 for a single call, -1 until it is cleared. The failures with -1 stay in
// force to the end of this test and are dropped by the reset in TearDown.
TEST_F(MovieTypedProperties, ConfiguredFailuresAnswerInsteadOfRunning) {
  Token movie = LoadSample();
  Token t = H().kt.MovieTrackToken(movie, 1);
  const FourCC area = FourCC4("area");

  H().kt.AddFailure(plugin_abi::sel::HostGetTypedProperty, area, FourCC4("mtrx"), testhost::kInjected, 1);
  plugin_abi::Matrix m;
  // The matrix is poisoned so that the check after the failing read can show that an injected
  // status leaves the output untouched, just as a real refusal does.
  m = testhost::Poisoned<plugin_abi::Matrix>();
  EXPECT_STATUS(Get(t, "area", "mtrx", "matr", &m, 36), testhost::kInjected);
  EXPECT_TRUE(testhost::IsPoisoned(m));
  EXPECT_STATUS(Get(t, "area", "mtrx", "matr", &m, 36), 0) << "the failure was for one call";

  H().kt.AddFailure(plugin_abi::sel::HostSetTypedProperty, area, FourCC4("widt"), testhost::kInjectedToo, -1);
  H().kt.ClearLog();
  uint32_t width = 100;
  EXPECT_STATUS(Set(t, "area", "widt", "ui32", &width, 4), testhost::kInjectedToo);
  EXPECT_STATUS(Set(t, "area", "widt", "ui32", &width, 4), testhost::kInjectedToo);
  // The writes were answered without being carried out, so the width is still the sample's 320. As
  // 16.16 fixed point that is 320 * 65536 = 20971520; the 100 passed above appears nowhere, and
  // neither write was logged.
  EXPECT_EQ(Read<plugin_abi::Fixed>(t, "area", "widt", "fixd"), 320 << 16);
  EXPECT_TRUE(testhost::LogOfKind(kLogTypedPropertyWrite).empty());

  // A failure is keyed by its selector: the base helper's path does not touch this one.
  H().kt.AddFailure(plugin_abi::sel::HostGetObjectProperty, area, FourCC4("rect"), -3, -1);
  plugin_abi::Rect16 r{};
  EXPECT_STATUS(Get(t, "area", "rect", "qdrt", &r, 8), 0);

  // A call refused by its checks does not use up a counted failure.
  H().kt.AddFailure(plugin_abi::sel::HostGetTypedProperty, area, FourCC4("hght"), -7, 1);
  // Three reads in a row: the first has a wrong type and is refused by the checks, the second uses
  // up the single failure and returns -7, the third runs normally and gives 240 in 16.16. Had the
  // first call consumed the failure, the second would have succeeded.
  plugin_abi::Fixed h = 0;
  EXPECT_STATUS(Get(t, "area", "hght", "ui32", &h, 4), kPropertyBadType);
  EXPECT_EQ(Get(t, "area", "hght", "fixd", &h, 4), -7);
  EXPECT_STATUS(Get(t, "area", "hght", "fixd", &h, 4), 0);
  EXPECT_EQ(h, 240 << 16);
}

// A configured value replaces what a successful read returns. It is matched by class and id with
// no token, so it answers for every object asked, and it counts down only on reads that pass the
// checks.
TEST_F(MovieTypedProperties, ConfiguredReadValuesAnswerInPlaceOfTheTargetsAfterItsChecks) {
  Token movie = LoadSample();
  Token t = H().kt.MovieTrackToken(movie, 1);
  plugin_abi::Rect16 real{};
  ASSERT_EQ(Get(t, "area", "rect", "qdrt", &real, 8), 0);
  const plugin_abi::Rect16 given{-3, 7, 1, -9};  // right of left: no display looks like that
  H().kt.AddReadValue(Code("area"), Code("rect"), &given, sizeof given, 2);
  plugin_abi::Rect16 r{};
  // Checks first: a wrong type is refused and does not use up the value.
  EXPECT_EQ(Get(t, "area", "rect", "ui32", &r, 8), kPropertyBadType);
  for (int i = 0; i < 2; ++i) {
    // Cleared before each read, so that the second pass cannot succeed on bytes left by the first.
    std::memset(&r, 0, sizeof r);
    ASSERT_EQ(Get(t, "area", "rect", "qdrt", &r, 8), 0);
    EXPECT_EQ(std::memcmp(&r, &given, sizeof r), 0) << "read " << i;
  }
  // The third valid read, one more than configured, must give the real rectangle that was read at
  // the start.
  ASSERT_EQ(Get(t, "area", "rect", "qdrt", &r, 8), 0);
  EXPECT_EQ(std::memcmp(&r, &real, sizeof r), 0) << "two reads were configured";
  // Through the movie's token too, and until cleared with the failures when the count is -1.
  const uint32_t other = FourCC4("othr");
  H().kt.AddReadValue(Code("objt"), Code("clas"), &other, 4, -1);
  EXPECT_EQ(Read<uint32_t>(movie, "objt", "clas", "code"), other);
  EXPECT_EQ(Read<uint32_t>(t, "objt", "clas", "code"), other);
  // Configured values are dropped together with configured failures, which is the only way to end
  // one given with -1 short of a full reset of the control state.
  H().kt.ClearFailures();
  EXPECT_EQ(Read<uint32_t>(movie, "objt", "clas", "code"), FourCC4("moov"));
}

// ---- Movie files --------------------------------------------------------------------------------

using MovieJson = MovieTest;

// The shipped sample is kept in the layout a save writes, so that a user's first edit of a copy
// changes the lines of that edit and no others.
TEST_F(MovieJson, SampleSavesAsItLoads) {
  Token movie = LoadSample();
  std::string saved = SaveText(movie);
  EXPECT_EQ(saved, ReadFile(SamplePath())) << "saved:\n" << saved;
  // The saved text must also be a fixed point: loaded and saved again, it gives the same bytes.
  Token reloaded = Load(saved);
  EXPECT_EQ(SaveText(reloaded), saved);
}

// Uses values at the edges of what a movie can hold (2147483647, the largest 32-bit signed
// integer, an empty user data item, a natural size of 0) and tracks that leave out optional keys.
// The text goes through load, save and load before the values are read, so an error in either
// direction shows.
TEST_F(MovieJson, RoundTripKeepsEveryValue) {
  const char* text = R"({
    "format": "kinetrope-movie", "version": 1, "name": "Ünïcødé ☃", "timeScale": 2147483647,
    "duration": 0, "modified": true,
    "area": {"naturalWidth": 10, "naturalHeight": 10,
             "matrix": [[0.5, -0.25, 0.0009765625], [1.5, 2, -0.05], [-100.125, 7.0000152587890625, 1.25]]},
    "userData": [{"type": "©nam", "hex": "00FF10"}, {"type": "abcd", "hex": ""},
                 {"type": "©nam", "base64": "AAEC/w=="}],
    "tracks": [
      {"id": 2147483647, "type": "strm", "enabled": false, "duration": 2147483647},
      {"id": 7, "name": "hints", "type": "hint", "userData": [{"type": "hinf", "base64": "AQID"}],
       "area": {"naturalWidth": 0, "naturalHeight": 0, "defaultMatrix": [[-1, 0, 0], [0, 1, 0], [3, 0, 1]]}}
    ]})";
  Token movie = Load(text);
  // The two saves are compared with each other and not with the text above, because a save writes
  // its own layout: it normalises hex to lower case, turns base64 into hex and groups user data by
  // type.
  std::string saved = SaveText(movie);
  Token reloaded = Load(saved);
  EXPECT_EQ(SaveText(reloaded), saved);

  // Two scales are at work: the first two columns are 16.16 and the third is 2.30. So 0.5 becomes
  // 0.5 * 65536 = 0x8000, while 0.0009765625 in the third column is multiplied by 2^30 and becomes
  // 2^20 = 0x100000. Reading a column in the wrong scale would be off by a factor of 16384.
  plugin_abi::Matrix m = Read<plugin_abi::Matrix>(reloaded, "area", "mtrx", "matr");
  EXPECT_EQ(m.m[0][0], 0x8000);
  EXPECT_EQ(m.m[0][1], -0x4000);
  EXPECT_EQ(m.m[0][2], 0x100000);                // 2^-10 in 2.30
  EXPECT_EQ(m.m[1][2], -53687091);               // -0.05, rounded once
  EXPECT_EQ(m.m[2][0], -6561792);                // -100.125
  // 7.0000152587890625 is 7 + 1/65536, so the lowest bit of a 16.16 entry has to survive being
  // written as decimal text and read back.
  EXPECT_EQ(m.m[2][1], 7 * 65536 + 1);
  EXPECT_EQ(m.m[2][2], 1342177280);              // 1.25 in 2.30
  Token hint = H().kt.MovieTrackToken(reloaded, 2);
  // The track's "defaultMatrix" is a property of its own, "dmtr", apart from the "mtrx" read
  // above.
  plugin_abi::Matrix d = Read<plugin_abi::Matrix>(hint, "area", "dmtr", "matr");
  EXPECT_EQ(d.m[0][0], -65536);
  EXPECT_EQ(d.m[2][0], 3 * 65536);
  EXPECT_EQ(Read<uint32_t>(H().kt.MovieTrackToken(reloaded, 1), "objt", "type", "code"), FourCC4("strm"));
  EXPECT_EQ(Read<uint32_t>(hint, "nrml", "ID  ", "ui32"), 7u);

  // The saved text is parsed again so that these checks look at values and do not depend on
  // spacing or on the order of keys.
  nlohmann::json j = nlohmann::json::parse(saved);
  EXPECT_EQ(j["name"], "Ünïcødé ☃");
  EXPECT_EQ(j["timeScale"], 2147483647);
  EXPECT_EQ(j["modified"], true);
  // User data items keep their order within a type; both encodings read to the same bytes.
  EXPECT_EQ(j["userData"], nlohmann::json::parse(R"([{"type": "abcd", "hex": ""},
      {"type": "©nam", "hex": "00ff10"}, {"type": "©nam", "hex": "000102ff"}])"));
  // "AQID" is the base64 form of the bytes 01 02 03, and a track's user data comes out in hex like
  // the movie's.
  EXPECT_EQ(j["tracks"][1]["userData"], nlohmann::json::parse(R"([{"type": "hinf", "hex": "010203"}])"));
  EXPECT_EQ(j["tracks"][0]["enabled"], false);
  EXPECT_EQ(j["tracks"][0]["id"], 2147483647);
}

// Goes through real files: save, load, compare, and then the failures, where the message has to
// contain the path so that a user can tell which file was meant.
TEST_F(MovieJson, FilesSaveAndLoadAndNameThemselvesInErrors) {
  Token movie = LoadSample();
  std::string path = (std::filesystem::temp_directory_path() /
                      ("kinetrope-movie-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".json"))
                         .string();
  // Starts as "x" so that the check after the save proves a success empties the buffer, and does
  // not merely leave it alone.
  char error[512] = "x";
  ASSERT_EQ(H().kt.SaveMovieFile(movie, path.c_str(), error, sizeof error), 0) << error;
  EXPECT_STREQ(error, "");
  Token loaded = kPoison;
  ASSERT_EQ(H().kt.LoadMovieFile(path.c_str(), &loaded, error, sizeof error), 0) << error;
  movies_.push_back(loaded);
  EXPECT_EQ(SaveText(loaded), SaveText(movie));
  std::remove(path.c_str());

  // The folder in this path does not exist, so the same name makes both the load and the save
  // fail.
  std::string missing = path + ".missing/none.json";
  Token none = kPoison;
  EXPECT_STATUS(H().kt.LoadMovieFile(missing.c_str(), &none, error, sizeof error), kMovieFileErr);
  EXPECT_EQ(none, kPoison);
  EXPECT_NE(std::string(error).find(missing), std::string::npos) << error;
  EXPECT_STATUS(H().kt.SaveMovieFile(movie, missing.c_str(), error, sizeof error), kMovieFileErr);
  EXPECT_NE(std::string(error).find(missing), std::string::npos) << error;
  // The path is a good one here; it is the token that is refused, and the status says so instead
  // of blaming the file.
  EXPECT_STATUS(H().kt.SaveMovieFile(-1, path.c_str(), error, sizeof error), kNoSuchObject);
}

// A folder of its own for the saves of one test, removed with what is left in it.
class SaveFolder {
 public:
  // The folder is named after the running test and emptied first, so files left by a run that was
  // cut short cannot disturb this one. One object per test is the rule: a second one in the same
  // test would have the same path and would wipe the first one's files.
  SaveFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("kinetrope-save-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~SaveFolder() { std::filesystem::remove_all(path_); }
  // With an empty name this gives the folder's own path with a separator at its end, which the
  // test of unreadable paths uses for its folder case.
  std::string File(const char* name) const { return (path_ / name).string(); }
  // The order of a directory listing is not specified. The callers expect one name or none, so
  // they compare the result directly; a test with several files would have to sort first.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// A movie loaded from a file is saved back to it only while the file is the one that was opened:
// changed, replaced or removed by another program since, the save is refused and the file left
// as the other program made it; a knowing save replaces it, and later saves check against that.
TEST_F(MovieJson, ASaveToTheOpenedFileIsRefusedWhenTheFileChangedOnDisk) {
  SaveFolder folder;
  const std::string path = folder.File("movie.json");
  const std::string sample = ReadFile(SamplePath());
  // Each case is a way for another program to alter the file, with a piece of the reason that the
  // message must give.
  const struct {
    const char* name;
    std::function<void()> change;
    const char* what;
  } kCases[] = {
      {"the same size, other bytes",
       [&] {
         // Changes one letter, so the size stays the same. Opening for both reading and writing
         // does not truncate or recreate the file, so it also stays the same file, and what
         // differs is its time and its bytes.
         std::string other = sample;
         other[other.find("Sample")] = 'T';
         std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << other;
       },
       "its "},  // its modification time or its contents, as the clock's grain allows
      {"longer", [&] { std::ofstream(path, std::ios::binary | std::ios::app) << "\n"; }, "its size"},
      {"replaced by another file", [&] {
         // Writes the same bytes to a second file and renames it over the first. Content and size
         // are equal, so what gives the change away is that the path now names a different file.
         std::ofstream(path + ".new", std::ios::binary) << sample;
         std::filesystem::rename(path + ".new", path);
       }, "it names another file"},
      {"removed", [&] { std::filesystem::remove(path); }, "cannot open it"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Written afresh for each case, because the case before has left a saved movie at this path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << sample;
    Token movie = -1;
    char error[512] = "";
    ASSERT_EQ(H().kt.LoadMovieFile(path.c_str(), &movie, error, sizeof error), 0) << error;
    // Three answers are possible: 0 for unchanged, 1 for changed with the reason in the buffer,
    // and -1 for a movie that was not loaded from a file, which the end of the test covers.
    EXPECT_EQ(H().kt.MovieFileChanged(movie, error, sizeof error), 0) << error;
    c.change();
    // What the other program left, taken before the refused save so that the two can be compared
    // afterwards. An absent file counts as empty text here.
    const std::string changed = std::filesystem::exists(path) ? ReadFile(path) : "";
    EXPECT_EQ(H().kt.MovieFileChanged(movie, error, sizeof error), 1);
    EXPECT_NE(std::string(error).find(c.what), std::string::npos) << error;
    EXPECT_STATUS(H().kt.SaveMovieFile(movie, path.c_str(), error, sizeof error), kMovieFileErr);
    EXPECT_NE(std::string(error).find("changed on disk since it was opened"), std::string::npos) << error;
    EXPECT_NE(std::string(error).find(c.what), std::string::npos) << error;
    EXPECT_EQ(std::filesystem::exists(path) ? ReadFile(path) : "", changed);
    // Saved elsewhere, the check does not apply; saved knowingly, the file is the movie's again.
    EXPECT_EQ(H().kt.SaveMovieFile(movie, folder.File("copy.json").c_str(), error, sizeof error), 0) << error;
    // Replaces the file in spite of the change, and puts it back where it was removed. From then
    // on the movie measures changes against what it has just written, so MovieFileChanged answers
    // 0 and the plain save that was refused before goes through.
    ASSERT_EQ(H().kt.SaveMovieFileOver(movie, path.c_str(), error, sizeof error), 0) << error;
    EXPECT_EQ(ReadFile(path), SaveText(movie));
    EXPECT_EQ(H().kt.MovieFileChanged(movie, error, sizeof error), 0) << error;
    EXPECT_EQ(H().kt.SaveMovieFile(movie, path.c_str(), error, sizeof error), 0) << error;
    // These movies are not in movies_, so each pass disposes its own; TearDown would otherwise
    // count them as leaks.
    EXPECT_EQ(H().kt.DisposeMovie(movie), 0);
    std::filesystem::remove(folder.File("copy.json"));
  }
  Token text = -1;  // a movie not loaded from a file
  char what[64] = "";
  ASSERT_EQ(H().kt.LoadMovieText(sample.c_str(), "text", &text, what, sizeof what), 0) << what;
  EXPECT_EQ(H().kt.MovieFileChanged(text, what, sizeof what), -1);
  EXPECT_EQ(H().kt.DisposeMovie(text), 0);
  // After four rounds of saves only the movie's file may remain, so a temporary file that a save
  // left behind would show up here.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"movie.json"});
}

// A save that fails as on a full disk, wherever in the new file: the old file keeps its bytes,
// nothing is left beside it, and the message says so. With room for the whole file it is saved.
TEST_F(MovieJson, ASaveThatFailsKeepsTheOldFileAndLeavesNothingBeside) {
  // Sets a budget of bytes after which the host's file writes fail, and saves over a small
  // existing file. The save may touch the old file only once the new one is complete, which is
  // what the comparison of its bytes checks at every budget.
  Token movie = LoadSample();
  const std::string text = SaveText(movie);
  SaveFolder folder;
  const std::string path = folder.File("movie.json");
  const std::string old = "the old file\n";
  std::ofstream(path, std::ios::binary) << old;
  char error[512] = "";
  // The budgets fail the save at its first byte, after one byte, half way, and on the very last
  // byte. The last is the one that a save checking too early would miss.
  for (int32_t room : {0, 1, int32_t(text.size() / 2), int32_t(text.size()) - 1}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    // Set again on each pass, since every save has to start with its full budget.
    H().kt.FailFileWritesAfter(room);
    EXPECT_EQ(H().kt.SaveMovieFile(movie, path.c_str(), error, sizeof error), kMovieFileErr);
    std::string message = error;
    // rfind with position 0 can match only at the start, so this asks that the message begin with
    // the path.
    EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    EXPECT_NE(message.find("the file is left as it was"), std::string::npos) << message;
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"movie.json"});
  }
  H().kt.FailFileWritesAfter(int32_t(text.size()));  // exactly enough
  ASSERT_EQ(H().kt.SaveMovieFile(movie, path.c_str(), error, sizeof error), 0) << error;
  EXPECT_EQ(ReadFile(path), text);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"movie.json"});

  // No old file: none is made.
  std::filesystem::remove(path);
  // Ten bytes are too few for the movie, and with no old file the message has to differ: there is
  // nothing that could have been left as it was. The folder must then be empty, without even a
  // partial file.
  H().kt.FailFileWritesAfter(10);
  EXPECT_EQ(H().kt.SaveMovieFile(movie, path.c_str(), error, sizeof error), kMovieFileErr);
  EXPECT_NE(std::string(error).find("no file was made"), std::string::npos) << error;
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
  // -1 lifts the limit, and the same save then succeeds, so the failures above left nothing behind
  // that blocks a later one.
  H().kt.FailFileWritesAfter(-1);
  EXPECT_EQ(H().kt.SaveMovieFile(movie, path.c_str(), error, sizeof error), 0) << error;
  EXPECT_EQ(ReadFile(path), text);
}

#if !defined(_WIN32)
// The same with a write that the system itself refuses: a limit on the size of the files this
// process may write, below the movie's size.
TEST_F(MovieJson, ASaveThatTheSystemRefusesKeepsTheOldFile) {
  Token movie = LoadSample();
  const std::string text = SaveText(movie);
  SaveFolder folder;
  const std::string path = folder.File("movie.json");
  const std::string old = "the old file\n";
  std::ofstream(path, std::ios::binary) << old;
  // The limit holds for the whole process, so the old values are kept to be put back.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  // Only the soft limit is lowered. The hard limit stays, because a process without privileges may
  // raise its soft limit again up to the hard one but cannot get a lowered hard limit back.
  limited.rlim_cur = text.size() / 2;
  signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  char error[512] = "";
  Status status = H().kt.SaveMovieFile(movie, path.c_str(), error, sizeof error);
  // Restored right after the save and before the checks, so that nothing else the process writes,
  // a test report for instance, runs into the limit. The ignored signal stays ignored for the rest
  // of the program.
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(status, kMovieFileErr);
  EXPECT_NE(std::string(error).find("File too large"), std::string::npos) << error;
  EXPECT_NE(std::string(error).find("the file is left as it was"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"movie.json"});
}

// A save replaces the file that a link names, and keeps the link and the file's permissions.
TEST_F(MovieJson, ASaveKeepsALinkAndThePermissions) {
  Token movie = LoadSample();
  SaveFolder folder;
  const std::string file = folder.File("movie.json"), link = folder.File("link.json");
  std::ofstream(file, std::ios::binary) << "the old file\n";
  // 0640 is unlike the modes that files are commonly created with, so a new file put in place
  // without copying the mode would be noticed.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  // The target is relative and is resolved from the link's own folder, not from the working
  // directory.
  ASSERT_EQ(symlink("movie.json", link.c_str()), 0);
  char error[512] = "";
  ASSERT_EQ(H().kt.SaveMovieFile(movie, link.c_str(), error, sizeof error), 0) << error;
  struct stat info{};
  // lstat looks at the link itself; had the save renamed its new file over the link, this would
  // find a regular file. The stat below looks at the file that the link names.
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // The mask removes the bits for the kind of file and keeps the permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(file), SaveText(movie));
}
#endif

// What is not a regular file, or is larger than the limit, is refused at once, before any of it
// is read, with what it is: /dev/zero was read until memory ran out, a FIFO waited forever for a
// writer. A file or a text of exactly the limit loads. A zero byte in a file is a fault at its
// place, unless the text before it has one.
TEST_F(MovieJson, FilesThatAreNotRegularOrLargerThanTheLimitAreRefusedAtOnce) {
  // Prepares one file per kind of refusal and compares the whole message, with a small limit of
  // 1000 bytes so that the files stay short.
  SaveFolder folder;
  const std::string movie = R"({"format": "kinetrope-movie", "version": 1, "tracks": []})";
  const int64_t limit = 1000;
  // Spaces after a JSON document are allowed, so padding brings the valid movie to exactly 1000
  // bytes without changing its meaning. The large file gets one space more, 1001.
  const std::string atLimit = movie + std::string(size_t(limit) - movie.size(), ' ');
  const std::string file = folder.File("movie.json"), large = folder.File("large.json");
  std::ofstream(file, std::ios::binary) << atLimit;
  std::ofstream(large, std::ios::binary) << atLimit << ' ';
  const std::string zeroAfter = folder.File("zero-after.json"), zeroInside = folder.File("zero-inside.json"),
                    errorFirst = folder.File("error-first.json");
  // The zero byte is written as a one-character string, because a literal "\0" streamed as a C
  // string would end before it and write nothing.
  std::ofstream(zeroAfter, std::ios::binary) << movie << std::string(1, '\0') << "garbage";
  std::ofstream(zeroInside, std::ios::binary) << R"({"format": "kinetrope-movie",)" << "\n  \"name\"" << std::string(1, '\0')
                                              << R"(: "x", "version": 1, "tracks": []})";
  std::ofstream(errorFirst, std::ios::binary) << "{x" << std::string(1, '\0');
#if !defined(_WIN32)
  const std::string fifo = folder.File("movie.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
#endif
  // Setting the limit returns the one before. The default is 256 << 20, which is 268435456 bytes.
  EXPECT_EQ(H().kt.SetMovieSizeLimit(limit), int64_t(256) << 20);
  struct Case {
    const char* what;
    std::string path;
    Status status;
    std::string says;  // the whole message, or its start
  };
  const Case cases[] = {
      {"a file of the limit's size", file, 0, ""},
      {"a byte more", large, kMovieFileErr,
       large + ": too large: 1001 bytes, more than the limit of 1000 bytes for a movie file"},
      {"a folder", folder.File(""), kMovieFileErr, folder.File("") + ": not a regular file (a folder)"},
      // The library would end the document at a zero byte and take it as whole.
      {"a zero byte after the document", zeroAfter, kMovieFormatErr,
       zeroAfter + ": not valid JSON: a zero byte at line 1, column " + std::to_string(movie.size() + 1)},
      {"a zero byte on a later line", zeroInside, kMovieFormatErr, zeroInside + ": not valid JSON: a zero byte at line 2, column 9"},
      {"a syntax error before a zero byte", errorFirst, kMovieFormatErr,
       errorFirst + ": not valid JSON: parse error at line 1, column 2: syntax error while parsing object key - invalid literal; "
                    "last read: '{x'; expected string literal"},
#if !defined(_WIN32)
      {"a device without end", "/dev/zero", kMovieFileErr, "/dev/zero: not a regular file (a character device)"},
      {"a FIFO without a writer", fifo, kMovieFileErr, fifo + ": not a regular file (a FIFO)"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Token loaded = kPoison;
    char error[512] = "";
    auto start = std::chrono::steady_clock::now();
    EXPECT_STATUS(H().kt.LoadMovieFile(c.path.c_str(), &loaded, error, sizeof error), c.status);
    // Bounds how long a refusal may take, since it should need a look at the file and no reading
    // of it. This catches a slow refusal; a load that blocked for good would hang the test here.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    EXPECT_EQ(std::string(error), c.says);
    // A movie that loaded is handed to TearDown; after a refusal the token must still be the
    // poison value.
    if (c.status == 0) movies_.push_back(loaded);
    else EXPECT_EQ(loaded, kPoison);
  }
  // The same limit holds for a text.
  Token loaded = kPoison;
  char error[512] = "";
  // For a text the excess is a format error, where for a file it is a file error, and the message
  // speaks of a movie and not of a movie file. The length counted leaves out the terminating zero:
  // 1000 characters load just below, 1001 do not.
  EXPECT_STATUS(H().kt.LoadMovieText((atLimit + " ").c_str(), "fixture.json", &loaded, error, sizeof error),
                kMovieFormatErr);
  EXPECT_STREQ(error, "fixture.json: too large: 1001 bytes, more than the limit of 1000 bytes for a movie");
  EXPECT_EQ(loaded, kPoison);
  movies_.push_back(Load(atLimit));
  // 0 sets the default again; ResetControlState does too.
  EXPECT_EQ(H().kt.SetMovieSizeLimit(0), limit);
  // The value returned shows what the 0 before it did: the limit in force was the default again.
  // The 5 set here is then undone by the reset, and the last call confirms that in the same way.
  EXPECT_EQ(H().kt.SetMovieSizeLimit(5), int64_t(256) << 20);
  H().kt.ResetControlState();
  EXPECT_EQ(H().kt.SetMovieSizeLimit(0), int64_t(256) << 20);
}

// Each case must fail with kMovieFormatErr, leave the token alone and name the place of the fault
// as a path into the document. The paths count from 0, as in JSON, while the host's track indices
// count from 1: tracks[1] is the track that MovieTrackToken knows as 2.
TEST_F(MovieJson, MalformedDocumentsNameTheFileThePathAndWhatWasExpected) {
  // A valid document; each case replaces one piece of it.
  const std::string head = R"({"format": "kinetrope-movie", "version": 1, "timeScale": 600, )";
  const std::string tracks = R"("tracks": [{"id": 1, "type": "vide"},
      {"id": 2, "type": "vide", "area": {"naturalWidth": 160, "naturalHeight": 120}}]})";
  // Puts the given area into the second track, so the path in the message has to carry the right
  // index; an index stuck at 0 would not pass.
  auto withArea = [&](const std::string& area) {
    return head + R"("tracks": [{"id": 1, "type": "vide"}, {"id": 2, "type": "vide", "area": )" + area + "}]}";
  };
  auto withUserData = [&](const std::string& items) { return head + "\"userData\": " + items + ", " + tracks; };
  // The number ranges follow from the fixed-point forms. A weight in the third column is 2.30 in
  // 32 signed bits, so 2 would be 2 * 2^30 = 2^31, one past the largest value, while -2 still
  // fits. The other entries are 16.16, where 32768 * 65536 is that same 2^31, and -32768 fits.
  const struct {
    const char* name;
    std::string text;
    const char* expected;  // must appear in the message, after "fixture.json: "
  } cases[] = {
      {"truncated JSON", head, "not valid JSON: parse error at line 1"},
      {"empty text", "", "not valid JSON"},
      {"text after the document", head + tracks + " x", "not valid JSON"},
      {"bytes that are not UTF-8", head + "\"name\": \"\xff\", " + tracks, "not valid JSON"},
      {"an array at the top", "[1]", "top level: expected an object; got an array"},
      {"another format", R"({"format": "kinetrope-film", "version": 1})", "format: expected \"kinetrope-movie\""},
      {"a newer version", R"({"format": "kinetrope-movie", "version": 2})", "version: expected 1"},
      {"no format", R"({"version": 1, )" + tracks, "top level: missing key \"format\""},
      {"a track without a type", head + R"("tracks": [{"id": 1}]})", "tracks[0]: missing key \"type\""},
      {"unknown key", head + "\"colour\": 1, " + tracks, "colour: unknown key; expected one of: format, version"},
      {"unknown key in an area", withArea(R"({"naturalWidth": 1, "naturalHeight": 1, "naturalWidht": 1})"),
       "tracks[1].area.naturalWidht: unknown key"},
      {"string for an integer", R"({"format": "kinetrope-movie", "version": 1, "timeScale": "600", )" + tracks,
       "timeScale: expected an integer from 1 to 2147483647; got the string \"600\""},
      {"zero time scale", R"({"format": "kinetrope-movie", "version": 1, "timeScale": 0, )" + tracks,
       "timeScale: expected an integer from 1 to 2147483647; got 0"},
      {"fraction for an id", head + R"("tracks": [{"id": 1.5, "type": "vide"}]})", "tracks[0].id: expected an integer"},
      {"size out of range", withArea(R"({"naturalWidth": 40000, "naturalHeight": 120})"),
       "tracks[1].area.naturalWidth: expected an integer from 0 to 32767; got 40000"},
      {"negative duration", head + "\"duration\": -1, " + tracks, "duration: expected an integer from 0 to 2147483647; got -1"},
      {"short type code", head + R"("tracks": [{"id": 1, "type": "vid"}]})", "tracks[0].type: expected a four-character code"},
      {"type code beyond one byte a character", head + R"("tracks": [{"id": 1, "type": "vid☃"}]})",
       "tracks[0].type: expected a four-character code"},
      {"a track that is not an object", head + R"("tracks": [5]})", "tracks[0]: expected an object; got 5"},
      {"area without its size", withArea(R"({"matrix": [[1,0,0],[0,1,0],[0,0,1]]})"),
       "tracks[1].area: missing key \"naturalWidth\""},
      {"short matrix row", withArea(R"({"naturalWidth": 1, "naturalHeight": 1, "matrix": [[1,0,0],[0,1],[0,0,1]]})"),
       "tracks[1].area.matrix[1]: expected an array of 3 numbers"},
      {"weight out of range", withArea(R"({"naturalWidth": 1, "naturalHeight": 1, "matrix": [[1,0,0],[0,1,0],[0,0,2]]})"),
       "tracks[1].area.matrix[2][2]: expected a number from -2 to 1.999999999"},
      {"entry out of range", withArea(R"({"naturalWidth": 1, "naturalHeight": 1, "defaultMatrix": [[32768,0,0],[0,1,0],[0,0,1]]})"),
       "tracks[1].area.defaultMatrix[0][0]: expected a number from -32768"},
      {"matrix at infinity", withArea(R"({"naturalWidth": 1, "naturalHeight": 1, "matrix": [[1,0,0],[0,1,0],[0,0,0]]})"),
       "tracks[1].area.matrix: expected a matrix whose third column"},
      {"two tracks with one id", head + R"("tracks": [{"id": 3, "type": "vide"}, {"id": 3, "type": "soun"}]})",
       "tracks[1].id: expected an id that no other track has"},
      {"a key given twice", withArea(R"({"naturalWidth": 1, "naturalHeight": 1, "naturalWidth": 2})"),
       "tracks[1].area.naturalWidth: key given twice"},
      {"user data in both encodings", withUserData(R"([{"type": "abcd", "hex": "00", "base64": "AA=="}])"),
       "userData[0]: expected exactly one of \"hex\" and \"base64\""},
      {"odd hex", withUserData(R"([{"type": "abcd", "hex": "abc"}])"), "userData[0].hex: expected an even number"},
      {"bad base64", withUserData(R"([{"type": "abcd", "base64": "A*=="}])"), "userData[0].base64: expected base64"},
      {"deep nesting", head + "\"name\": " + std::string(100000, '['), "nested deeper than 64 levels"},
      // The first fault in the text is the one named, whichever kind it is.
      {"a key given twice before a syntax error", head + R"("name": "a", "name": "b", "tracks": [}})",
       "name: key given twice"},
      {"a syntax error before a key given twice", head + R"("name": "a" "name": "b", )" + tracks,
       "not valid JSON: parse error at line 1"},
      {"a number too large", head + R"("duration": 1e999, )" + tracks,
       "duration: expected a number from -1.7976931348623157e308 to 1.7976931348623157e308; got 1e999"},
      {"a number too large in an array", withArea(R"({"naturalWidth": 1, "naturalHeight": 1, "matrix": [[1,0,0],[0,-1e400,0],[0,0,1]]})"),
       "tracks[1].area.matrix[1][1]: expected a number from -1.7976931348623157e308 to 1.7976931348623157e308; got -1e400"},
      {"a number too large at the top", "1E+999", "top level: expected a number from"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Token movie = kPoison;
    char error[512] = "";
    EXPECT_STATUS(H().kt.LoadMovieText(c.text.c_str(), "fixture.json", &movie, error, sizeof error), kMovieFormatErr);
    EXPECT_EQ(movie, kPoison);
    // If a case wrongly loads, its movie is disposed here, so that one failure does not also show
    // as a leak in TearDown.
    if (movie != kPoison) H().kt.DisposeMovie(movie);
    std::string message = error;
    EXPECT_EQ(message.rfind("fixture.json: ", 0), 0u) << message;
    // Only a piece of the message is compared, so the rest of its wording can change without
    // touching the table.
    EXPECT_NE(message.find(c.expected), std::string::npos) << "message: " << message;
  }
}

// Tries the error buffer at its limits with a document that is refused for an unknown key. The
// message has to be cut to fit, and a buffer of no size or no address must not change the status
// of the load.
TEST_F(MovieJson, ErrorBufferIsBoundedAndTerminated) {
  const char* bad = R"({"format": "kinetrope-movie", "version": 1, "timeScale": 600, "tracks": [], "colour": 1})";
  char error[32];
  std::memset(error, 'Z', sizeof error);
  Token movie = kPoison;
  // Told 16 bytes of a 32-byte array: 15 characters and the terminator. "fixture.json: " alone
  // takes 14 of them, so the message is surely cut, and bytes 16 to 31 must keep their filler.
  EXPECT_STATUS(H().kt.LoadMovieText(bad, "fixture.json", &movie, error, 16), kMovieFormatErr);
  EXPECT_EQ(std::strlen(error), 15u);
  for (size_t i = 16; i < sizeof error; ++i) EXPECT_EQ(error[i], 'Z') << "overrun at " << i;

  std::memset(error, 'Z', sizeof error);
  // With a size of 0 there is no room even for a terminator, so the first byte must stay as it
  // was.
  EXPECT_STATUS(H().kt.LoadMovieText(bad, "fixture.json", &movie, error, 0), kMovieFormatErr);
  EXPECT_EQ(error[0], 'Z');
  EXPECT_STATUS(H().kt.LoadMovieText(bad, "fixture.json", &movie, nullptr, 100), kMovieFormatErr);
  // A missing text or a missing output token is a fault of the call and not of the document, so
  // the status is kParamErr and not kMovieFormatErr.
  EXPECT_STATUS(H().kt.LoadMovieText(nullptr, "fixture.json", &movie, error, sizeof error), plugin_abi::kParamErr);
  EXPECT_STATUS(H().kt.LoadMovieText(bad, "fixture.json", nullptr, error, sizeof error), plugin_abi::kParamErr);
  EXPECT_EQ(movie, kPoison);
}

// ---- Control functions ------------------------------------------------------------------------------

using MovieControl = MovieTest;

TEST_F(MovieControl, SaveTextIntoAnyBufferAndLookUpTracks) {
  Token movie = LoadSample();
  std::string full = SaveText(movie);
  int32_t n = int32_t(full.size());
  char small[16];
  std::memset(small, 'Z', sizeof small);
  // The return value is the full length even when the text is cut, so a caller can tell that the
  // buffer was too small and how much is needed. Of the 10 bytes given, 9 hold text and the last
  // is the terminator.
  EXPECT_EQ(H().kt.SaveMovieText(movie, small, 10), n);
  EXPECT_EQ(std::string(small), full.substr(0, 9));
  for (size_t i = 10; i < sizeof small; ++i) EXPECT_EQ(small[i], 'Z') << "overrun at " << i;
  EXPECT_LT(H().kt.SaveMovieText(-1, small, sizeof small), 0);

  Token track = H().kt.MovieTrackToken(movie, 1);
  EXPECT_EQ(H().kt.MovieTrackCount(movie), 8);
  // The count answers -1 for what is not a movie, which keeps it apart from a movie without
  // tracks. TearDown relies on this to see that a disposed movie is gone.
  EXPECT_EQ(H().kt.MovieTrackCount(track), -1) << "a track is not a movie";
  EXPECT_EQ(H().kt.MovieTrackCount(0), -1);
  EXPECT_EQ(H().kt.MovieTrackToken(movie, 0), -1);
  EXPECT_EQ(H().kt.MovieTrackToken(movie, 9), -1);
  EXPECT_EQ(H().kt.MovieTrackToken(track, 1), -1);
  // Disposing needs the movie's own token. A track's is refused as no such object, and the count
  // below shows that the movie was not reached through it.
  EXPECT_STATUS(H().kt.DisposeMovie(track), kNoSuchObject);
  EXPECT_EQ(H().kt.MovieTrackCount(movie), 8) << "disposing a track token disposed its movie";
}

// A track token's index in its movie, the way back from MovieTrackToken; nothing for a token that
// is no track of that movie.
TEST_F(MovieControl, TrackIndexIsTheIndexOfTheTrackInItsMovieOnly) {
  Token movie = LoadSample();
  // The same file loaded twice gives two movies whose tracks agree in ids and positions. Only the
  // tokens tell them apart, so the 0 for the other movie's tracks shows that the lookup does not
  // go by position or id.
  Token other = LoadSample();
  for (int32_t i = 1; i <= 8; ++i) {
    EXPECT_EQ(H().kt.TrackIndex(movie, H().kt.MovieTrackToken(movie, i)), i);
    EXPECT_EQ(H().kt.TrackIndex(other, H().kt.MovieTrackToken(other, i)), i);
    EXPECT_EQ(H().kt.TrackIndex(movie, H().kt.MovieTrackToken(other, i)), 0) << "a track of another movie";
  }
  EXPECT_EQ(H().kt.TrackIndex(movie, movie), 0) << "the movie itself";
  EXPECT_EQ(H().kt.TrackIndex(movie, 0), 0);
  EXPECT_EQ(H().kt.TrackIndex(H().kt.MovieTrackToken(movie, 1), H().kt.MovieTrackToken(movie, 2)), 0)
      << "a track as the movie";
  // Taken while the movie is alive, because MovieTrackToken could not give it afterwards.
  Token gone = H().kt.MovieTrackToken(other, 3);
  EXPECT_STATUS(H().kt.DisposeMovie(other), 0);
  EXPECT_EQ(H().kt.TrackIndex(other, gone), 0) << "a track of a disposed movie";
}

// A host that reads no log turns it off: calls then leave nothing in it, until it is on again or
// the control state is reset.
TEST_F(MovieControl, TheCallLogRecordsOnlyWhileKept) {
  Token movie = LoadSample();
  Token track = H().kt.MovieTrackToken(movie, 1);
  uint32_t id = 0;
  // Starts the count at 0, whatever the loading above may have recorded; after that, one property
  // read adds one record.
  H().kt.ClearLog();
  EXPECT_STATUS(Get(track, "nrml", "ID  ", "ui32", &id, sizeof id), 0);
  EXPECT_EQ(H().kt.LogCount(), 1);
  // Turning the log off stops new records but keeps the one already there, so the count stays at 1
  // and goes on to 2 once the log is on again.
  H().kt.KeepLog(0);
  EXPECT_STATUS(Get(track, "nrml", "ID  ", "ui32", &id, sizeof id), 0);
  EXPECT_EQ(H().kt.LogCount(), 1) << "recorded while the log was off";
  H().kt.KeepLog(1);
  EXPECT_STATUS(Get(track, "nrml", "ID  ", "ui32", &id, sizeof id), 0);
  EXPECT_EQ(H().kt.LogCount(), 2);
  H().kt.KeepLog(0);
  // The reset does two things that the last count shows together: it empties the log, or the count
  // would be 3, and it turns recording back on, or the count would be 0.
  H().kt.ResetControlState();
  EXPECT_STATUS(Get(track, "nrml", "ID  ", "ui32", &id, sizeof id), 0);
  EXPECT_EQ(H().kt.LogCount(), 1) << "a reset turns the log on again";
}

}  // namespace
