// The stand-in's side of streaming: scripts of measures in movie files, read, refused with the
// place of the mistake, and saved back as they were read.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

std::string Movie(const std::string& streaming, const char* type = "strm") {
  return std::string(R"({"format": "kinetrope-movie", "version": 1, "tracks": [{"id": 1, "type": ")") + type +
         R"(", "streaming": )" + streaming + "}]}";
}

class StreamScripts : public PanelTest {};

TEST_F(StreamScripts, AMalformedScriptIsRefusedWithThePlaceOfTheMistake) {
  const struct {
    std::string text;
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
  EXPECT_EQ(kt->StreamSeconds(Track(movie, 1)), 3);
  EXPECT_STATUS(kt->StreamSeconds(movie), plugin_abi::kNoSuchObject) << "a movie is not a track";
  std::string saved = SavedText(movie);
  plugin_abi::Token again = LoadMovie(saved);
  EXPECT_EQ(SavedText(again), saved);
  EXPECT_NE(saved.find("12.375"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"missing\": \"data\""), std::string::npos) << saved;
}

}  // namespace
}  // namespace testhost
