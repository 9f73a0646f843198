// The stand-in's side of streaming: scripts of measures in movie files, read, refused with the
// place of the mistake, and saved back as they were read; and the streaming handler's statistics
// as the item container it fills shows them.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

// Wraps `streaming` in a movie whose single track has id 1. The text is spliced in unquoted, so it
// must be a complete JSON value; a mistake inside it is then reported under `tracks[0].streaming`.
// Passing another `type` puts the same script on a track of that kind.
std::string Movie(const std::string& streaming, const char* type = "strm") {
  return std::string(R"({"format": "kinetrope-movie", "version": 1, "tracks": [{"id": 1, "type": ")") + type +
         R"(", "streaming": )" + streaming + "}]}";
}

class StreamScripts : public PanelTest {};

TEST_F(StreamScripts, AMalformedScriptIsRefusedWithThePlaceOfTheMistake) {
  const struct {
    std::string text;
    // Only a part of the message, looked for anywhere in it: the range case, for instance, stops
    // after the lower bound -32768.
    const char* says;
  } kCases[] = {
      {Movie(R"({"second": []})"), "tracks[0].streaming.second: unknown key; expected one of: seconds"},
      {Movie(R"({})"), "tracks[0].streaming: missing key \"seconds\""},
      {Movie(R"({"seconds": [{"dataRate": 1.5}]})"), "tracks[0].streaming.seconds[0].dataRate: expected an integer"},
      {Movie(R"({"seconds": [{"loss": 40000}]})"), "tracks[0].streaming.seconds[0].loss: expected a number from -32768"},
      {Movie(R"({"seconds": [{}, {"streams": [{"missing": "strm"}]}]})"),
       "tracks[0].streaming.seconds[1].streams[0].missing: expected \"qudr\" or \"data\""},
      {Movie(R"({"seconds": [{"streams": {}}]})"), "tracks[0].streaming.seconds[0].streams: expected an array of streams"},
      {Movie(R"({"seconds": []})", "vide"), "tracks[0].streaming: only a track of type \"strm\""},
  };
  // Each text is well-formed JSON, so the refusal comes from what the script says and not from its
  // syntax. Both the status and the message are checked, as the status is the same for every case.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    plugin_abi::Token movie = -1;
    char error[512] = "";
    EXPECT_STATUS(kt->LoadMovieText(c.text.c_str(), "script.json", &movie, error, sizeof error), plugin_abi::kMovieFormatErr);
    EXPECT_NE(std::string(error).find(c.says), std::string::npos) << error;
  }
}

TEST_F(StreamScripts, AScriptIsSavedAsItWasReadAndItsLengthIsKnown) {
  plugin_abi::Token movie = LoadMovie(Movie(R"({"seconds": [
      {"dataRate": -7, "loss": 12.375, "streams": [{"buffered": 250}, {"buffered": 9, "missing": "data"}]},
      {"streams": []}, {}]})"));
  // A second counts even when nothing is in it: the one with an empty `streams` array and the bare
  // `{}` make up the three.
  EXPECT_EQ(kt->StreamSeconds(Track(movie, 1)), 3);
  EXPECT_STATUS(kt->StreamSeconds(movie), plugin_abi::kNoSuchObject) << "a movie is not a track";
  std::string saved = SavedText(movie);
  plugin_abi::Token again = LoadMovie(saved);
  // The two saves are compared with each other, not with the text above, whose spacing and key
  // order the writer need not keep. A value lost on the first read would be absent from both saves
  // and go unnoticed here, hence the two searches that follow.
  EXPECT_EQ(SavedText(again), saved);
  EXPECT_NE(saved.find("12.375"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"missing\": \"data\""), std::string::npos) << saved;
}

// Seven streams make 21 items, more than a container keeps beside its own record: every item
// is found by index and by id, in the order the handler added them, with its data.
TEST_F(StreamScripts, TheStatisticsOfManyStreamsAreEveryOneFoundInTheContainer) {
  std::string streams;
  // Stream k buffers 100 * k, so data returned for the wrong stream shows up as a wrong number.
  // The sixth leaves out its data item, which shifts the ids of what comes after it.
  for (int k = 1; k <= 7; ++k)
    streams += std::string(k > 1 ? ", " : "") + R"({"buffered": )" + std::to_string(100 * k) +
               (k == 6 ? R"(, "missing": "data"})" : "}");
  plugin_abi::Token movie = LoadMovie(Movie(R"({"seconds": [{"streams": [)" + streams + "]}]}"));
  kt->SetStreamClock(0);
  plugin_abi::Track track = nullptr;
  // The host calls below take the track itself rather than its token, so it is read from the
  // token's `self` property first.
  ASSERT_EQ(ReadTyped(Track(movie, 1), "objt", "self", "opaq", &track, sizeof track), 0);
  plugin_abi::Media media = host->Op<plugin_abi::sig::HostTrackMedia>(plugin_abi::sel::HostTrackMedia)(track);
  plugin_abi::ComponentInstance handler =
      host->Op<plugin_abi::sig::HostMediaHandler>(plugin_abi::sel::HostMediaHandler)(media);
  ASSERT_NE(handler, nullptr);

  plugin_abi::ItemContainer container = nullptr;
  ASSERT_EQ(host->Op<plugin_abi::sig::HostNewItemContainer>(plugin_abi::sel::HostNewItemContainer)(&container), 0);
  plugin_abi::StreamStatisticsRequest request{Code("qudr"), container, 0, 0};
  // The handler gets the request by address and adds its items to the container named there; the
  // container stays the test's to dispose of.
  ASSERT_EQ(Call(handler, plugin_abi::kSelectorStreamGetInfo, {Code("stat"), W(&request)}), 0);

  auto count = host->Op<plugin_abi::sig::HostCountChildItems>(plugin_abi::sel::HostCountChildItems);
  auto find = host->Op<plugin_abi::sig::HostFindChildItem>(plugin_abi::sel::HostFindChildItem);
  auto findById = host->Op<plugin_abi::sig::HostFindChildItemById>(plugin_abi::sel::HostFindChildItemById);
  auto copy = host->Op<plugin_abi::sig::HostCopyItemData>(plugin_abi::sel::HostCopyItemData);
  EXPECT_EQ(count(container, 0, Code("strm")), 7);
  // Ids run on from 1 without gaps. Streams 1 to 5 start at 1, 4, 7, 10 and 13; the sixth takes
  // just 16 and 17, so the seventh starts at 18 and its data item is 20.
  plugin_abi::ItemId expected = 1;  // each stream, then its qudr and data items
  for (int32_t k = 1; k <= 7; ++k) {
    SCOPED_TRACE("stream " + std::to_string(k));
    int32_t id = 0;
    // Parent 0 is the top level of the container, and indexes start at 1. The lookup by index
    // yields the id and the lookup by id yields the index, so each checks the other.
    plugin_abi::ItemId stream = find(container, 0, Code("strm"), k, &id);
    EXPECT_EQ(stream, expected);
    EXPECT_EQ(id, k);
    int16_t index = 0;
    EXPECT_EQ(findById(container, 0, Code("strm"), k, &index), stream);
    EXPECT_EQ(index, k);
    plugin_abi::ItemId statistics = find(container, stream, Code("qudr"), 1, nullptr);
    EXPECT_EQ(statistics, stream + 1);
    EXPECT_EQ(count(container, stream, Code("qudr")), 1);
    plugin_abi::ItemId data = find(container, statistics, Code("data"), 1, nullptr);
    // Set before the `continue` below, or the seventh stream would be checked against the sixth
    // one's start.
    expected = stream + (k == 6 ? 2 : 3);
    if (k == 6) {
      EXPECT_EQ(data, 0) << "the stream's data item is missing";
      continue;
    }
    EXPECT_EQ(data, stream + 2);
    int32_t milliseconds = 0, size = 0;
    EXPECT_EQ(copy(container, data, 1, sizeof milliseconds, &milliseconds, &size), 0);
    EXPECT_EQ(milliseconds, 100 * k);
    EXPECT_EQ(size, 4);
  }
  EXPECT_EQ(find(container, 0, Code("strm"), 8, nullptr), 0);
  EXPECT_EQ(findById(container, 0, Code("strm"), 8, nullptr), 0);
  // After the loop `expected` is 21, one more than the last item.
  EXPECT_STATUS(copy(container, expected, 1, 4, nullptr, nullptr), plugin_abi::kBadIndexErr) << "past the last item";
  int32_t size = 0;
  // With no buffer and a size of 0 the call still reports the length of the data, 4 bytes.
  EXPECT_EQ(copy(container, expected - 1, 1, 0, nullptr, &size), 0) << "the last item, measured";
  EXPECT_EQ(size, 4);
  EXPECT_EQ(host->Op<plugin_abi::sig::HostDisposeItemContainer>(plugin_abi::sel::HostDisposeItemContainer)(container), 0);
  EXPECT_EQ(kt->LiveCount(kLiveContainer), 0);
  EXPECT_EQ(count(container, 0, Code("strm")), 0) << "a disposed container holds nothing";
}

}  // namespace
}  // namespace testhost
