// The stand-in's side of streaming: scripts of measures in movie files (read, refused with the
// place of the mistake, saved back as they were read), and propwin's streaming commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "tests/support/panel_fixture.h"
#include "tools/propwin/validate.h"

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
    abi::Token movie = -1;
    char error[512] = "";
    EXPECT_EQ(kt->LoadMovieText(c.text.c_str(), "script.json", &movie, error, sizeof error), -2044);
    EXPECT_NE(std::string(error).find(c.says), std::string::npos) << error;
  }
}

TEST_F(StreamScripts, AScriptIsSavedAsItWasReadAndItsLengthIsKnown) {
  abi::Token movie = LoadMovie(Movie(R"({"seconds": [
      {"dataRate": -7, "loss": 12.375, "streams": [{"buffered": 250}, {"buffered": 9, "missing": "data"}]},
      {"streams": []}, {}]})"));
  EXPECT_EQ(kt->StreamSeconds(Track(movie, 1)), 3);
  EXPECT_EQ(kt->StreamSeconds(movie), -2198) << "a movie is not a track";
  std::string saved = SavedText(movie);
  abi::Token again = LoadMovie(saved);
  EXPECT_EQ(SavedText(again), saved);
  EXPECT_NE(saved.find("12.375"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"missing\": \"data\""), std::string::npos) << saved;
}

struct Outcome {
  int exitCode = -1;
  std::string output;
};

Outcome Propwin(const std::vector<std::string>& arguments) {
#if defined(_WIN32)
  const std::string program = Host::Get().folder + "propwin.exe";
#else
  const std::string program = Host::Get().folder + "propwin";
#endif
  propwin::validate::ChildOutcome outcome = propwin::validate::RunChild(program, arguments, 60);
  EXPECT_TRUE(outcome.exited) << outcome.output;
  Outcome run{outcome.exitCode, {}};
  for (char c : outcome.output)
    if (c != '\r') run.output += c;
  return run;
}

// The sample movie's stream: every second of its run, with a loss burst (above 10 %) and the
// buffer running low (below 0.25 s) in the middle of it.
TEST(StreamPropwin, TheNumbersOverTheSamplesScriptedRun) {
  Outcome run = Propwin({"stream", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  nlohmann::json document = nlohmann::json::parse(run.output, nullptr, false);
  ASSERT_FALSE(document.is_discarded()) << run.output;
  EXPECT_EQ(document["target"], "track 5");
  const auto& seconds = document["run"];
  ASSERT_EQ(seconds.size(), 40u);
  EXPECT_EQ(seconds[0]["drct"].get<float>(), 480.0f);  // 491520 / 1024
  EXPECT_EQ(seconds[0]["bsct"].get<float>(), 0.45f);
  EXPECT_EQ(seconds[22]["plct"].get<float>(), 17.5f);
  EXPECT_EQ(seconds[39]["plmx"].get<float>(), 17.5f);
  EXPECT_LT(seconds[23]["bsct"].get<float>(), 0.25f);
  Outcome table = Propwin({"stream"});
  ASSERT_EQ(table.exitCode, 0) << table.output;
  EXPECT_NE(table.output.find("strm on the track 5: 40 seconds of its scripted run"), std::string::npos) << table.output;
  // On a movie file whose streaming track has no script the command says so.
  Outcome none = Propwin({"stream", "--track", "1"});
  EXPECT_EQ(none.exitCode, 1) << none.output;
  EXPECT_NE(none.output.find("has no scripted streaming run"), std::string::npos) << none.output;
}

// propwin render writes the graph as a PNG of the picture's size times the scale.
TEST(StreamPropwin, RenderWritesTheGraphAsAPng) {
#if defined(_WIN32)
  int process = _getpid();
#else
  int process = int(getpid());
#endif
  const std::string png = testing::TempDir() + "strm-" + std::to_string(process) + ".png";
  Outcome run = Propwin({"render", "strm", "drgf", "--png", png, "--scale", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::ifstream in(png, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::remove(png.c_str());
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
  auto word = [&](size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
  };
  EXPECT_EQ(word(16), 260u) << "width";
  EXPECT_EQ(word(20), 130u) << "height";
  Outcome wrong = Propwin({"render", "strm", "drct", "--png", png});
  EXPECT_EQ(wrong.exitCode, 4) << wrong.output;
  EXPECT_NE(wrong.output.find("no picture property"), std::string::npos) << wrong.output;
  EXPECT_EQ(Propwin({"render", "strm", "drgf"}).exitCode, 2) << "no --png";
}

}  // namespace
}  // namespace testhost
