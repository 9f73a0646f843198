// propwin run as a user runs it: the panels of a movie, one property read or edited and saved,
// and the errors and exit codes of what can go wrong.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "tests/support/host.h"
#include "tools/propwin/validate.h"

namespace testhost {
namespace {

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
  EXPECT_TRUE(outcome.exited) << propwin::validate::DescribeEnd(outcome, 60) << "\n" << outcome.output;
  std::string text;  // as the lines read, whatever the platform's line ends
  for (char c : outcome.output)
    if (c != '\r') text += c;
  return {outcome.exitCode, text};
}

std::string SampleText() {
  std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.find_last_of("/\\")) + "/../examples/sample-movie.json");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PropwinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = testing::TempDir() + "propwin-" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".json";
    std::ofstream(file_, std::ios::binary) << SampleText();
  }
  void TearDown() override { std::remove(file_.c_str()); }
  std::string file_;
};

TEST_F(PropwinTest, ShowsEveryPanelOfTheEmbeddedSample) {
  Outcome text = Propwin({});
  EXPECT_EQ(text.exitCode, 0) << text.output;
  for (const char* heading : {"xfrm on the track 1", "visl on the track 1", "anno on the movie",
                              "rsrc on the movie", "taud on the track 3"})
    EXPECT_NE(text.output.find(heading), std::string::npos) << heading << "\n" << text.output;
  Outcome json = Propwin({"--json"});
  ASSERT_EQ(json.exitCode, 0) << json.output;
  nlohmann::json document = nlohmann::json::parse(json.output, nullptr, false);
  ASSERT_FALSE(document.is_discarded()) << json.output;
  ASSERT_EQ(document["panels"].size(), 8u);
  for (const auto& panel : document["panels"]) {
    SCOPED_TRACE(panel["component"].get<std::string>());
    EXPECT_FALSE(panel.contains("error"));
    EXPECT_FALSE(panel["properties"].empty());
  }
}

TEST_F(PropwinTest, ErrorsHaveTheirExitCodesAndSayWhatIsWrong) {
  std::string malformed = testing::TempDir() + "propwin-malformed.json";
  std::ofstream(malformed) << "{\"format\": \"kinetrope-movie\", \"version\": 1, \"tracks\": [";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string says;
  };
  const std::string missing = testing::TempDir() + "no-such-movie.json";
  const Case cases[] = {
      {{"get", missing, "visl", "cust/widt"}, 3, "no-such-movie.json"},
      {{"get", malformed, "visl", "cust/widt"}, 3, "propwin-malformed.json"},
      {{"get", file_, "nope", "cust/widt"}, 4, "unknown component"},
      {{"get", file_, "visl", "cust/zzzz"}, 4, "no property"},
      {{"set", file_, "visl", "cust/aszw", "5"}, 5, "refused"},
      {{"set", file_, "visl", "cust/widt", "wide"}, 2, "cannot read"},
      {{"get", file_, "visl", "cust/widt", "--track", "9"}, 4, "no track 9"},
      {{"frobnicate"}, 2, "unknown command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 2 ? c.arguments[2] : ""));
    Outcome run = Propwin(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  std::remove(malformed.c_str());
  // A refused set leaves the file as it was.
  std::ifstream in(file_, std::ios::binary);
  std::stringstream now;
  now << in.rdbuf();
  EXPECT_EQ(now.str(), SampleText());
}

TEST_F(PropwinTest, AnEditIsSavedAndReadBack) {
  // A quarter turn of the first video track: its display becomes 240 wide.
  Outcome turn = Propwin({"set", file_, "xfrm", "cust/rocw", "1"});
  ASSERT_EQ(turn.exitCode, 0) << turn.output;
  Outcome width = Propwin({"get", file_, "visl", "cust/widt"});
  ASSERT_EQ(width.exitCode, 0) << width.output;
  EXPECT_EQ(width.output, "240.0\n");
  // A size edit under the aspect lock: the window reads again what the stale list names.
  Outcome size = Propwin({"set", file_, "visl", "cust/widt", "160"});
  ASSERT_EQ(size.exitCode, 0) << size.output;
  EXPECT_NE(size.output.find("stale list [ sizw sizh offh offv ]"), std::string::npos) << size.output;
  EXPECT_EQ(Propwin({"get", file_, "visl", "cust/widt"}).output, "160.0\n");
}

TEST_F(PropwinTest, AnnotationsAreListedByNameAndEditedInTheFile) {
  Outcome set = Propwin({"set", file_, "anno", "name", "A new title"});
  ASSERT_EQ(set.exitCode, 0) << set.output;
  Outcome list = Propwin({"get", file_, "anno"});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  EXPECT_NE(list.output.find("Title"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("A new title"), std::string::npos) << list.output;
  Outcome clear = Propwin({"set", file_, "anno", "name", ""});
  ASSERT_EQ(clear.exitCode, 0) << clear.output;
  EXPECT_EQ(Propwin({"get", file_, "anno"}).output.find("A new title"), std::string::npos);
  Outcome resources = Propwin({"get", file_, "rsrc"});
  EXPECT_EQ(resources.exitCode, 0) << resources.output;
}

TEST_F(PropwinTest, TrackAudioChannelsAreListedByRoleAndAssignedInTheFile) {
  Outcome list = Propwin({"get", file_, "taud", "--track", "5"});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  for (const char* line : {"taud on the track 5: 6 channels", "channel 3   Center (3)",
                           "channel 4   Low-Frequency Effects (4)", "Discrete 8 (0x10008), No Role (0)",
                           "solo: off"})
    EXPECT_NE(list.output.find(line), std::string::npos) << line << "\n" << list.output;
  Outcome set = Propwin({"set", file_, "taud", "chnl", "1=R", "2=left", "--track", "3"});
  ASSERT_EQ(set.exitCode, 0) << set.output;
  EXPECT_NE(set.output.find("channel 1   Right (2)\n  channel 2   Left (1)"), std::string::npos) << set.output;
  Outcome json = Propwin({"get", file_, "taud", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.output;
  nlohmann::json document = nlohmann::json::parse(json.output, nullptr, false);
  ASSERT_FALSE(document.is_discarded()) << json.output;
  EXPECT_EQ(document["channels"][0]["label"], 2);
  EXPECT_EQ(document["channels"][1]["role"], "Left");
  // Solo on and off on one instance: every track plays again, as before.
  Outcome solo = Propwin({"set", file_, "taud", "solo", "on", "solo", "off", "--track", "6"});
  ASSERT_EQ(solo.exitCode, 0) << solo.output;
  EXPECT_NE(solo.output.find("stale list [ mute ]"), std::string::npos) << solo.output;
  EXPECT_NE(Propwin({"get", file_, "taud"}).output.find("track 3 playing, track 5 playing, track 6 playing"),
            std::string::npos);
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string says;
  };
  const Case cases[] = {
      {{"set", file_, "taud", "chnl", "3=L"}, 2, "no channel 3"},
      {{"set", file_, "taud", "chnl", "1=Somewhere"}, 2, "no role \"Somewhere\""},
      {{"set", file_, "taud", "chnl", "L"}, 2, "expected CHANNEL=ROLE"},
  };
  for (const Case& c : cases) {
    Outcome run = Propwin(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace testhost
