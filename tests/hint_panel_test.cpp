// The hint track panel through its entry point: the records of a track's hinf item as label and
// value lines (the labels and formats are the test host's string resources,
// tests/support/application_strings.def), the walk's ends, the failures that leave both texts
// null, the texts' ownership, and allocation failures.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kinetrope/core/statuses.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

std::string Word(uint32_t value) {
  return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// A record with a size field of its own choosing.
std::string Raw(uint32_t size, const char* type, const std::string& data = "") {
  return Word(size) + type + data;
}

// A well-formed record of 32-bit numbers.
std::string Record(const char* type, const std::vector<uint32_t>& numbers) {
  std::string data;
  for (uint32_t n : numbers) data += Word(n);
  return Raw(uint32_t(8 + data.size()), type, data);
}

// A payt record: 4 bytes that the panel does not read, the length byte, the characters.
std::string Payload(const std::string& text, int claimed = -1) {
  std::string data = Word(0) + char(claimed < 0 ? text.size() : size_t(claimed)) + text;
  return Raw(uint32_t(8 + data.size()), "payt", data);
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// A movie of one hint track whose hinf item holds `item`.
std::string HintMovie(const std::string& item, int32_t duration = 6000, int32_t timeScale = 600) {
  return R"({"format": "kinetrope-movie", "version": 1, "timeScale": )" + std::to_string(timeScale) +
         R"(, "tracks": [{"id": 1, "type": "hint", "duration": )" + std::to_string(duration) +
         R"(, "userData": [{"type": "hinf", "hex": ")" + Hex(item) + R"("}]}]})";
}

struct Texts {
  bool labelsNull = true, valuesNull = true;
  std::string labels, values;
  bool operator==(const Texts&) const = default;
};

Texts Lines(const std::string& labels, const std::string& values) {
  return {false, false, labels, values};
}

void PrintTo(const Texts& t, std::ostream* os) {
  *os << (t.labelsNull ? "null" : "\"" + t.labels + "\"") << " / "
      << (t.valuesNull ? "null" : "\"" + t.values + "\"");
}

class HintPanelTest : public PanelTest {
 protected:
  // The two texts as the window reads them.
  Texts Read(plugin_abi::ComponentInstance instance) {
    Texts t;
    plugin_abi::ObjectRef labels = nullptr, values = nullptr;
    EXPECT_EQ(Get(instance, Code("cust"), Code("lbls"), sizeof labels, &labels), 0);
    EXPECT_EQ(Get(instance, Code("cust"), Code("vals"), sizeof values, &values), 0);
    t.labelsNull = labels == nullptr;
    t.valuesNull = values == nullptr;
    if (labels) t.labels = Text(labels);
    if (values) t.values = Text(values);
    return t;
  }
  // The texts of a panel targeted at track 1 of the movie.
  Texts TextsFor(const std::string& movieText) {
    plugin_abi::Token movie = LoadMovie(movieText);
    plugin_abi::ComponentInstance instance = Open("hint");
    EXPECT_EQ(SetTarget(instance, Track(movie, 1)), 0);
    Texts t = Read(instance);
    Close(instance);
    return t;
  }
};

TEST_F(HintPanelTest, EachRecordTheWalkReachesGivesALabelLineAndAValueLine) {
  const std::string npck = Record("npck", {1234});
  struct Case {
    const char* what;
    std::string movie;
    Texts expected;
  };
  const Case cases[] = {
      {"an empty item", HintMovie(""), Lines("", "")},
      {"an item of a header only", HintMovie(Raw(8, "npck")), Lines("", "")},
      {"npck", HintMovie(npck), Lines("Packets\n", "1234\n")},
      {"npck beyond the signed range", HintMovie(Record("npck", {0xFFFFFFFF})), Lines("Packets\n", "-1\n")},
      {"maxr over 500 ms", HintMovie(Record("maxr", {500, 64000})), Lines("", "")},
      {"maxr over a second", HintMovie(Record("maxr", {1000, 64000})), Lines("Peak rate\n", "64000 bit/s\n")},
      {"maxr without its rate", HintMovie(Record("maxr", {1000})), Lines("", "")},
      {"payt", HintMovie(Payload("RTP/H264")), Lines("Payload\n", "RTP/H264\n")},
      {"payt overlong, then npck", HintMovie(Payload("abc", 4) + npck), Lines("Packets\n", "1234\n")},
      {"payt without a length byte", HintMovie(Raw(12, "payt", Word(0))), Lines("", "")},
      {"payt of characters beyond ASCII, then npck", HintMovie(Payload("caf\xE9") + npck),
       Lines("Packets\n", "1234\n")},
      {"pmax", HintMovie(Record("pmax", {1450})), Lines("Largest packet\n", "1450 bytes\n")},
      // The label resource 20906 is missing: an empty label line. The format resource holds %s.
      {"dmax", HintMovie(Record("dmax", {25})), Lines("\n", "25 ms\n")},
      {"a number record too short", HintMovie(Raw(11, "pmax", "abc")), Lines("", "")},
      {"an unknown type, then npck", HintMovie(Record("what", {1, 2}) + npck), Lines("Packets\n", "1234\n")},
      // 10 seconds.
      {"totl", HintMovie(Record("totl", {75000})), Lines("Average rate\n", "60000 bit/s\n")},
      {"totl: the bit count within 32 bits", HintMovie(Record("totl", {0x20000001})),
       Lines("Average rate\n", "0 bit/s\n")},
      // Half a second: 0xFFFFFFF0 bits over 0.5 s is 8589934560 bits per second, whose low 32 bits
      // are -32.
      {"totl: a rate beyond 32 bits", HintMovie(Record("totl", {0xFFFFFFFE}), 1, 2),
       Lines("Average rate\n", "-32 bit/s\n")},
      {"totl of a track of zero duration", HintMovie(Record("totl", {75000}), 0), Lines("", "")},
      // The walk's ends: a record that does not fit stops it, the lines before it stay.
      {"size 0", HintMovie(npck + Raw(0, "npck", Word(6)) + npck), Lines("Packets\n", "1234\n")},
      {"past the end", HintMovie(npck + Raw(17, "npck", Word(6))), Lines("Packets\n", "1234\n")},
      // 12 + 0xFFFFFFF8 wraps to 4 in 32 bits, back inside the item.
      {"a size that would wrap the offset", HintMovie(npck + Raw(0xFFFFFFF8, "npck", Word(6))),
       Lines("Packets\n", "1234\n")},
      // The 4-byte record's type is the next record's size field; the next is sought at 4.
      {"smaller than its header", HintMovie(Word(4) + npck), Lines("Packets\n", "1234\n")},
      {"a last record of 8 bytes is not read", HintMovie(npck + Raw(8, "npck")), Lines("Packets\n", "1234\n")},
      {"every type in one item, npck twice",
       HintMovie(Record("totl", {75000}) + Record("maxr", {1000, 90000}) + npck + Payload("RTP") +
                 Record("pmax", {1450}) + Record("dmax", {25}) + Record("npck", {7})),
       Lines("Average rate\nPeak rate\nPackets\nPayload\nLargest packet\n\nPackets\n",
             "60000 bit/s\n90000 bit/s\n1234\nRTP\n1450 bytes\n25 ms\n7\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TextsFor(c.movie), c.expected);
  }
}

TEST_F(HintPanelTest, AZeroTimeScaleGivesATotalLineOnlyForAPositiveDuration) {
  // Seconds are the duration over the time scale in double precision: over 0 that is no number
  // for a zero duration, an infinity (and a rate of 0) otherwise.
  const std::string item = Record("totl", {75000}) + Record("npck", {1});
  struct Case {
    int32_t duration;
    Texts expected;
  };
  const Case cases[] = {
      {0, Lines("Packets\n", "1\n")},
      {6000, Lines("Average rate\nPackets\n", "0 bit/s\n1\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    kt->AddFailure(plugin_abi::sel::HostMovieTimeScale, 0, 0, -1, 1);  // answers a time scale of 0
    EXPECT_EQ(TextsFor(HintMovie(item, c.duration)), c.expected);
  }
}

TEST_F(HintPanelTest, ABuildThatFailsLeavesBothTextsNullAndTheSetAnswersTheBaseHelper) {
  plugin_abi::Token movie = LoadMovie(R"({"format": "kinetrope-movie", "version": 1, "tracks": [
      {"id": 1, "type": "hint", "duration": 600,
       "userData": [{"type": "hinf", "hex": ")" + Hex(Record("npck", {3})) + R"("}]},
      {"id": 2, "type": "hint"}]})");
  plugin_abi::ComponentInstance instance = Open("hint");
  EXPECT_EQ(Read(instance), Texts{}) << "before any target";

  struct Case {
    const char* what;
    plugin_abi::Token target;
    uint32_t failing;  // an operation made to fail once, or 0
  };
  const Case cases[] = {
      {"the movie", movie, 0},
      {"a track without a hinf item", Track(movie, 2), 0},
      {"a token that names nothing", 0x7FFF0000, 0},
      {"no user data", Track(movie, 1), plugin_abi::sel::HostTrackUserData},
      {"the item read fails", Track(movie, 1), plugin_abi::sel::HostGetUserDataItem},
      {"no block", Track(movie, 1), plugin_abi::sel::HostNewHandle},
      {"no mutable string", Track(movie, 1), plugin_abi::sel::ObMutableStringCreate},
      {"no copy", Track(movie, 1), plugin_abi::sel::ObStringCopy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The texts of a good target first, so that each failure is seen replacing them.
    ASSERT_EQ(SetTarget(instance, Track(movie, 1)), 0);
    ASSERT_EQ(Read(instance), Lines("Packets\n", "3\n"));
    if (c.failing) kt->AddFailure(c.failing, 0, 0, -1999, 1);
    EXPECT_EQ(SetTarget(instance, c.target), 0) << "the base helper's status";
    kt->ClearFailures();
    EXPECT_EQ(Read(instance), Texts{});
    plugin_abi::Token kept = 0;
    ASSERT_EQ(Get(instance, Code("pprp"), Code("ttkn"), sizeof kept, &kept), 0);
    EXPECT_EQ(kept, c.target) << "the base helper has the new target";
  }
  // A failing read of the target ends the build there: nothing is asked of a track not read.
  for (const char* id : {"clas", "self"}) {
    SCOPED_TRACE(std::string("the target's ") + id + " read fails");
    ASSERT_EQ(SetTarget(instance, Track(movie, 1)), 0);
    int32_t reads = kt->OperationCalls(plugin_abi::sel::HostGetTypedProperty);
    int32_t userData = kt->OperationCalls(plugin_abi::sel::HostTrackUserData);
    kt->AddFailure(plugin_abi::sel::HostGetTypedProperty, Code("objt"), Code(id), -1999, 1);
    EXPECT_EQ(SetTarget(instance, Track(movie, 1)), 0);
    EXPECT_EQ(Read(instance), Texts{});
    EXPECT_EQ(kt->OperationCalls(plugin_abi::sel::HostGetTypedProperty) - reads, std::string(id) == "clas" ? 1 : 2);
    EXPECT_EQ(kt->OperationCalls(plugin_abi::sel::HostTrackUserData), userData);
  }
  // The base helper's refusal is the set's answer; the texts are built first all the same.
  kt->AddFailure(::kt::BaseHelperCallSelector(plugin_abi::kSelectorSetProperty), 0, Code("ttkn"), -1234, 1);
  EXPECT_EQ(SetTarget(instance, Track(movie, 1)), -1234);
  EXPECT_EQ(Read(instance), Lines("Packets\n", "3\n"));
}

TEST_F(HintPanelTest, TheTextsAreTheInstancesOwnUntilTheNextTarget) {
  plugin_abi::Token movie = LoadMovie(HintMovie(Record("npck", {9})));
  plugin_abi::ComponentInstance instance = Open("hint");
  ASSERT_EQ(SetTarget(instance, Track(movie, 1)), 0);
  plugin_abi::ObjectRef first = nullptr, again = nullptr;
  ASSERT_EQ(Get(instance, Code("cust"), Code("lbls"), sizeof first, &first), 0);
  ASSERT_EQ(Get(instance, Code("cust"), Code("lbls"), sizeof again, &again), 0);
  EXPECT_EQ(first, again) << "lent, not copied";
  int32_t live = kt->LiveCount(kLiveObject);
  ASSERT_EQ(SetTarget(instance, Track(movie, 1)), 0);
  EXPECT_EQ(kt->LiveCount(kLiveObject), live) << "the old texts are released when new ones are built";
  // Another id of class cust that the base helper knows writes nothing and succeeds with the
  // size of the info step; under its own class the base helper answers it.
  uint32_t value = 0xDEADBEEF, used = 0;
  EXPECT_EQ(Get(instance, Code("cust"), Code("ttkn"), sizeof value, &value, &used), 0);
  EXPECT_EQ(value, 0xDEADBEEFu);
  EXPECT_EQ(used, 4u);
  EXPECT_EQ(Get(instance, Code("pprp"), Code("ttkn"), sizeof value, &value), 0);
  EXPECT_EQ(plugin_abi::Token(value), Track(movie, 1));
  // The rows cannot be set; Close releases the texts (the fixture checks nothing is left).
  EXPECT_EQ(Set(instance, Code("cust"), Code("lbls"), sizeof first, &first), plugin_abi::kNotSettableErr);
}

TEST_F(HintPanelTest, WithoutMemoryTheTextsAreWholeOrNull) {
  plugin_abi::Token movie = LoadMovie(HintMovie(Record("totl", {75000}) + Record("maxr", {1000, 90000}) +
                                         Record("npck", {12}) + Payload("RTP") +
                                         Record("pmax", {1450}) + Record("dmax", {25})));
  const Texts whole = Lines("Average rate\nPeak rate\nPackets\nPayload\nLargest packet\n\n",
                            "60000 bit/s\n90000 bit/s\n12\nRTP\n1450 bytes\n25 ms\n");
  Texts seen;
  plugin_abi::Status open = 0;
  ForEachAllocationFailure(
      StandInAllocations(),
      [&] {
        plugin_abi::ComponentInstance instance = nullptr;
        open = kt->OpenComponent(Code("brnd"), Code("hint"), &instance);
        if (open != 0) return open;
        plugin_abi::Token token = Track(movie, 1);
        plugin_abi::Status set = Set(instance, Code("pprp"), Code("ttkn"), sizeof token, &token);
        seen = Read(instance);
        kt->CloseComponent(instance);
        return set;
      },
      [&](const FailureRound& round, plugin_abi::Status status) {
        SCOPED_TRACE(round.Describe());
        if (open != 0) {
          EXPECT_EQ(open, plugin_abi::kMemFullErr);
          return;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(seen.labelsNull, seen.valuesNull);
        if (!round.injected) {
          EXPECT_EQ(seen, whole);
        } else if (!seen.labelsNull) {
          // A record whose lines could not be made is left out of both texts.
          auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
          EXPECT_EQ(lines(seen.labels), lines(seen.values)) << ::testing::PrintToString(seen);
        }
      });
}

}  // namespace
}  // namespace testhost
