// propwin run as a user runs it: the panels of a movie, one property read or edited and saved,
// and the errors and exit codes of what can go wrong.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#if defined(_WIN32)
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "pelloquin_version.h"
#include "tests/support/host.h"
#include "tests/support/images.h"
#include "tests/support/propwin_run.h"

namespace testhost {
namespace {

// propwin with `arguments`, expected to exit with `exitCode` and to say `says`; the command line is
// the failure's context. The outcome, for checks of its own.
Outcome ExpectCommand(const std::vector<std::string>& arguments, int exitCode, const std::string& says) {
  std::string line;
  for (const auto& word : arguments) line += word + " ";
  SCOPED_TRACE(line);
  Outcome run = Propwin(arguments);
  EXPECT_EQ(run.exitCode, exitCode) << run.output;
  EXPECT_NE(run.output.find(says), std::string::npos) << says << "\n" << run.output;
  return run;
}

std::string SampleText() {
  std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.find_last_of("/\\")) + "/../examples/sample-movie.json");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An environment variable for the child processes started while it lives.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
  }
  ~ScopedEnvironment() {
#if defined(_WIN32)
    _putenv_s(name_, "");
#else
    unsetenv(name_);
#endif
  }

 private:
  const char* name_;
};

class PropwinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = TempFile(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".json");
    std::ofstream(file_, std::ios::binary) << SampleText();
  }
  void TearDown() override { std::remove(file_.c_str()); }
  // Files of the folder that were made by a save of the movie file and left behind.
  std::vector<std::string> LeftBeside() const {
    std::vector<std::string> left;
    std::filesystem::path movie(file_);
    for (const auto& entry : std::filesystem::directory_iterator(movie.parent_path())) {
      std::string name = entry.path().filename().string();
      if (name != movie.filename().string() && name.rfind(movie.filename().string(), 0) == 0)
        left.push_back(name);
    }
    return left;
  }
  std::string file_;
};

TEST_F(PropwinTest, ShowsEveryPanelOfTheEmbeddedSample) {
  Outcome text = Propwin({});
  EXPECT_EQ(text.exitCode, 0) << text.output;
  for (const char* heading : {"xfrm on the track 1", "visl on the track 1", "anno on the movie",
                              "rsrc on the movie", "taud on the track 3", "strm on the track 6"})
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
  std::string malformed = TempFile("malformed.json");
  std::ofstream(malformed) << "{\"format\": \"kinetrope-movie\", \"version\": 1, \"tracks\": [";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string says;
  };
  const std::string missing = testing::TempDir() + "no-such-movie.json";
  const Case cases[] = {
      {{"get", missing, "visl", "cust/widt"}, 3, "no-such-movie.json"},
      {{"get", malformed, "visl", "cust/widt"}, 3, "malformed.json"},
      {{"get", file_, "nope", "cust/widt"}, 4, "unknown component"},
      {{"get", file_, "visl", "cust/zzzz"}, 4, "no property"},
      {{"set", file_, "visl", "cust/aszw", "5"}, 5, "refused"},
      {{"set", file_, "visl", "cust/widt", "wide"}, 2, "cannot read"},
      {{"get", file_, "visl", "cust/widt", "--track", "9"}, 4, "no track 9"},
      {{"frobnicate"}, 2, "unknown command"},
  };
  for (const auto& c : cases) ExpectCommand(c.arguments, c.exitCode, c.says);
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
  // The saved layout is stable and compact: a second quarter turn changes one line, the
  // track's matrix, written on that line whole.
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  const std::vector<std::string> once = lines(FileText(file_));
  ASSERT_EQ(Propwin({"set", file_, "xfrm", "cust/rocw", "1"}).exitCode, 0);
  const std::vector<std::string> twice = lines(FileText(file_));
  ASSERT_EQ(once.size(), twice.size());
  std::vector<std::string> changed;
  for (size_t i = 0; i < once.size(); ++i)
    if (once[i] != twice[i]) changed.push_back(twice[i]);
  ASSERT_EQ(changed.size(), 1u) << FileText(file_);
  EXPECT_NE(changed[0].find("\"matrix\": [[-1, 0, 0], [0, -1, 0], ["), std::string::npos) << changed[0];
  ASSERT_EQ(Propwin({"set", file_, "xfrm", "cust/rocc", "1"}).exitCode, 0);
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

  // A data reference that cannot be read: the rows read before it are shown, and where the list
  // stopped.
  std::string text = SampleText();
  const std::string narration = "\"path\": \"/media/sample/narration.aif\"";
  ASSERT_NE(text.find(narration), std::string::npos);
  text.replace(text.find(narration), narration.size(), narration + ", \"missing\": true");
  std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
  Outcome partial = Propwin({"get", file_, "rsrc"});
  EXPECT_EQ(partial.exitCode, 1) << partial.output;
  EXPECT_NE(partial.output.find("sample-video.mov         /media/sample/sample-video.mov\n"), std::string::npos)
      << partial.output;
  EXPECT_NE(partial.output.find("status -43 (file not found): a data reference could not be read after these"),
            std::string::npos) << partial.output;
}

// The mask of the first video track made from a file, saved with the movie, drawn into a PNG;
// then its transfer mode set to 32 anew, which makes the window read the level again.
TEST_F(PropwinTest, TheMaskIsMadeFromAFileAndDrawnAsAPngAndTheModeIsSet) {
  const std::string image = TempFile("checker.png");
  std::ofstream(image, std::ios::binary) << PngFile(4, 3, 1, [](int x, int y) {
    return (x + y) % 2 == 0 ? Rgba{0, 0, 0} : Rgba{255, 255, 255};
  });
  Outcome set = Propwin({"set", file_, "visl", "mskf", image});
  std::remove(image.c_str());
  ASSERT_EQ(set.exitCode, 0) << set.output;
  EXPECT_NE(set.output.find("stale list [ mask ]"), std::string::npos) << set.output;
  const std::string png = TempFile("mask.png");
  Outcome render = Propwin({"render", "visl", "mask", "--png", png, "--movie", file_});
  ASSERT_EQ(render.exitCode, 0) << render.output;
  EXPECT_NE(render.output.find("320 x 240"), std::string::npos) << render.output;
  int width = 0, height = 0;
  std::vector<uint8_t> levels = ReadPngGray(png, &width, &height);
  std::remove(png.c_str());
  ASSERT_EQ(width, 320);
  ASSERT_EQ(height, 240);
  size_t wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      wrong += (levels[size_t(y * width + x)] == 0) != ((x / 80 + y / 80) % 2 == 0);
  EXPECT_EQ(wrong, 0u) << "pixels of the PNG that are not the checkerboard's";

  // The sample's track is in mode 32 already: out of it, and back in at half level.
  Outcome mode = Propwin({"set", file_, "visl", "trns", "0", "trns", "32"});
  ASSERT_EQ(mode.exitCode, 0) << mode.output;
  EXPECT_NE(mode.output.find("stale list [ trnl ]"), std::string::npos) << mode.output;
  EXPECT_NE(mode.output.find("cust/trnl: 32767"), std::string::npos) << mode.output;
  // The embedded sample's mask, and errors of the command.
  EXPECT_EQ(Propwin({"render", "visl", "mask", "--png", png}).exitCode, 0);
  std::remove(png.c_str());
  EXPECT_EQ(Propwin({"render", "visl", "widt", "--png", png}).exitCode, 4);
  EXPECT_EQ(Propwin({"render", "visl", "mask"}).exitCode, 2);
  EXPECT_EQ(Propwin({"render", "visl", "mask", "--png", png, "--track", "2", "--movie", file_}).exitCode, 1)
      << "the inset track has no mask";
}

// The stand-in's limits as the command line meets them: a movie file larger than the limit that
// --max-movie-size sets is refused with its size, and a mask image refused over what it is says why.
TEST_F(PropwinTest, FilesBeyondTheStandInsLimitsAreRefusedWithTheReason) {
  std::string large = SampleText();
  large.insert(large.rfind('}'), std::string(size_t(3) << 19, ' '));  // 1.5 MiB of white space
  std::ofstream(file_, std::ios::binary | std::ios::trunc) << large;
  Outcome loaded = Propwin({"get", file_, "visl", "widt"});
  EXPECT_EQ(loaded.exitCode, 0) << loaded.output;
  Outcome refused = Propwin({"--max-movie-size", "1", "get", file_, "visl", "widt"});
  EXPECT_EQ(refused.exitCode, 3) << refused.output;
  EXPECT_NE(refused.output.find(std::to_string(large.size())), std::string::npos) << refused.output;
  EXPECT_EQ(Propwin({"--max-movie-size", "0", "get", file_, "visl", "widt"}).exitCode, 2);

  const std::string image = TempFile("wide.png");
  std::ofstream(image, std::ios::binary) << PngFile(40000, 1, 1, [](int, int) { return Rgba{0, 0, 0}; });
  Outcome mask = Propwin({"set", file_, "visl", "mskf", image});
  std::remove(image.c_str());
  EXPECT_EQ(mask.exitCode, 5) << mask.output;
  EXPECT_NE(mask.output.find("refused the set of mskf: status -108"), std::string::npos) << mask.output;
  EXPECT_NE(mask.output.find("40000 x 1 pixels, too large"), std::string::npos) << mask.output;
  EXPECT_EQ(FileText(file_), large) << "a refused set saves nothing";
}

TEST_F(PropwinTest, MovieSettingsAndTrackMenusAreShownAndChosenInTheFile) {
  Outcome all = Propwin({});
  ASSERT_EQ(all.exitCode, 0) << all.output;
  EXPECT_NE(all.output.find("misc menus of track 1 (Video)\n"
                            "  alternate: None | ---- | [Inset video] | Sound | Captions | Hint | Live stream | Surround mix | Narration\n"
                            "  chapter:   None | ---- | [Captions]\n"), std::string::npos) << all.output;
  Outcome shown = Propwin({"get", file_, "misc"});
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  for (const char* line : {"controller (ctrl): play", "presentation flag (fopn): true",
                           "visual mode (apmd): clea  Classic | [Clean aperture] | Production aperture"})
    EXPECT_NE(shown.output.find(line), std::string::npos) << line << "\n" << shown.output;

  Outcome none = Propwin({"set", file_, "misc", "chapter", "none", "--track", "1"});
  ASSERT_EQ(none.exitCode, 0) << none.output;
  EXPECT_NE(none.output.find("chapter:   [None] | ---- | Captions"), std::string::npos) << none.output;
  Outcome alternate = Propwin({"set", file_, "misc", "alternate", "4", "--track", "3"});
  ASSERT_EQ(alternate.exitCode, 0) << alternate.output;
  Outcome refused = Propwin({"set", file_, "misc", "chapter", "Sound", "--track", "2"});
  EXPECT_EQ(refused.exitCode, 4) << refused.output;
  EXPECT_NE(refused.output.find("not in the chapter menu of track 2"), std::string::npos) << refused.output;
  Outcome off = Propwin({"set", file_, "misc", "conf", "off"});
  ASSERT_EQ(off.exitCode, 0) << off.output;

  // All of it is in the file.
  std::ifstream in(file_, std::ios::binary);
  nlohmann::json saved = nlohmann::json::parse(in);
  EXPECT_FALSE(saved["tracks"][0].contains("references"));
  EXPECT_EQ(saved["tracks"][2]["alternateGroup"], saved["tracks"][3]["alternateGroup"]);
  EXPECT_FALSE(saved.contains("conform"));
  EXPECT_EQ(Propwin({"get", file_, "misc", "apmd"}).output, "clas\n");
  Outcome track3 = Propwin({"get", file_, "misc", "--track", "3"});
  EXPECT_NE(track3.output.find("alternate: None | ---- | Video | Inset video | [Captions]"), std::string::npos)
      << track3.output;
}

TEST_F(PropwinTest, TheHintTrackShowsEachLabelBesideItsValueFromTheWindowsOwnTexts) {
  // The sample's hint track carries one record of every type; the labels and formats are
  // propwin's string resources.
  Outcome text = Propwin({});
  ASSERT_EQ(text.exitCode, 0) << text.output;
  const char* lines[] = {"hint on the track 5 (Hint, hint)\n",
                         "  Average bit rate         1200000 bits/s\n"
                         "  Peak bit rate            1800000 bits/s\n"
                         "  Packets                  1200\n"
                         "  Payload type             H264/90000\n"
                         "  Largest packet           1450 bytes\n"
                         "  Longest packet duration  40 ms\n"};
  for (const char* line : lines) EXPECT_NE(text.output.find(line), std::string::npos) << line << text.output;
  // get of the whole panel prints the same labelled table.
  Outcome panel = Propwin({"get", file_, "hint"});
  ASSERT_EQ(panel.exitCode, 0) << panel.output;
  for (const char* line : lines) EXPECT_NE(panel.output.find(line), std::string::npos) << line << panel.output;
  Outcome values = Propwin({"get", file_, "hint", "vals"});
  ASSERT_EQ(values.exitCode, 0) << values.output;
  EXPECT_EQ(values.output, "1200000 bits/s\n1800000 bits/s\n1200\nH264/90000\n1450 bytes\n40 ms\n\n");
}

// A save that fails part way, as on a full disk, keeps the movie file as it was, leaves nothing
// beside it and says so; the same edit saves once there is room. Both kinds of set save the same
// way: a panel property and an annotation.
TEST_F(PropwinTest, ASaveThatFailsLeavesTheFileWholeAndSaysSo) {
  const struct {
    std::vector<std::string> arguments;
    const char* fullAfter;  // bytes of the new file that fit on the disk
  } kCases[] = {
      {{"set", file_, "xfrm", "cust/rocw", "1"}, "100"},
      {{"set", file_, "anno", "name", "A title too long for the disk"}, "1000"},
      {{"set", file_, "visl", "cust/widt", "160"}, "0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments[2] + " with room for " + c.fullAfter + " bytes");
    std::ofstream(file_, std::ios::binary) << SampleText();
    {
      ScopedEnvironment full("KINETROPE_FULL_DISK_AFTER", c.fullAfter);
      Outcome failed = Propwin(c.arguments);
      EXPECT_EQ(failed.exitCode, 3) << failed.output;
      EXPECT_NE(failed.output.find("No space left on device"), std::string::npos) << failed.output;
      EXPECT_NE(failed.output.find("left as it was"), std::string::npos) << failed.output;
      EXPECT_EQ(failed.output.find("saved to"), std::string::npos) << failed.output;
    }
    EXPECT_EQ(FileText(file_), SampleText());
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
    Outcome saved = Propwin(c.arguments);
    EXPECT_EQ(saved.exitCode, 0) << saved.output;
    EXPECT_NE(FileText(file_), SampleText());
    EXPECT_EQ(Propwin({"get", file_, "rsrc"}).exitCode, 0);  // the saved file loads
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
  }
}

// A value that lives only as long as the panel's instance changes nothing in the movie: the file
// is not rewritten (its bytes, laid out unlike a saved file, stay as they were) and the output
// says that the value lasts for this run only.
TEST_F(PropwinTest, ASetThatChangesNothingInTheMovieLeavesTheFileAlone) {
  const std::vector<std::string> kSets[] = {
      {"visl", "cust/paro", "1"},
      {"visl", "cust/unit", "1"},
      {"xfrm", "test/test", "5"},
  };
  for (const auto& set : kSets) {
    SCOPED_TRACE(set[0] + " " + set[1]);
    std::vector<std::string> arguments = {"set", file_};
    arguments.insert(arguments.end(), set.begin(), set.end());
    Outcome run = Propwin(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("saved"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("lasts for this run only"), std::string::npos) << run.output;
    EXPECT_EQ(FileText(file_), SampleText());
  }
  // An annotation set to the value the movie holds already: the file, saved once and given a
  // blank line at its end that a save would not write, keeps its bytes.
  ASSERT_EQ(Propwin({"set", file_, "anno", "name", "Kept"}).exitCode, 0);
  const std::string saved = FileText(file_) + "\n";
  std::ofstream(file_, std::ios::binary) << saved;
  Outcome same = Propwin({"set", file_, "anno", "name", "Kept"});
  EXPECT_EQ(same.exitCode, 0) << same.output;
  EXPECT_NE(same.output.find("nothing in the movie changed"), std::string::npos) << same.output;
  EXPECT_EQ(FileText(file_), saved);
}


// What a new user meets first: each command's help on standard output with what it needs, the
// version, names that are not a component, property or annotation kind answered with those that
// are, statuses and flags by name, and --track checked against the movie in every mode.
TEST_F(PropwinTest, HelpNamesAndTrackChoicesAreWhatANewUserNeeds) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<const char*> says;
  } kHelp[] = {
      {{"--help"}, {"get", "set", "list", "validate", "stream", "render", "Exit codes:", "6  the libraries", "Values, by"}},
      {{"get", "--help"}, {"propwin get --movie FILE COMPONENT [PROPERTY]", "--track N|movie", "Exit codes:"}},
      {{"set", "--help"}, {"PROPERTY VALUE", "anno KIND TEXT", "misc alternate TRACK", "fixd",
                           "in the user's language,"}},
      {{"list", "--help"}, {"COMPONENT", "--movie"}},
      {{"validate", "--help"}, {"--include", "--timeout", "--in-process"}},
      {{"render", "--help"}, {"--png", "PROPERTY", "--scale"}},
      {{"stream", "--help"}, {"--movie", "--track N|movie"}},
      {{"--version"}, {"propwin " PELLOQUIN_VERSION ", ", "component version 1.1"}},
  };
  for (const auto& c : kHelp) {
    SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    Outcome run = Propwin(c.arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* text : c.says) EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    EXPECT_EQ(run.output.find("--run-one"), std::string::npos) << "the check processes' own option is hidden";
  }

  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string says;
  } kCases[] = {
      {{"get", file_, "nope", "widt"}, 4, "(the components are xfrm visl anno rsrc taud misc strm hint)"},
      {{"get", file_, "visl", "zzzz"}, 4, "its rows: cust/test cust/aszw"},
      {{"set", file_, "anno", "Titel", "x"}, 4, "unknown annotation kind \"Titel\" (did you mean Title?) (the kinds are albm (Album)"},
      {{"get", file_, "visl", "cust/test"}, 1, "status -2195 (property not supported)"},
      {{"set", file_, "visl", "widt", "wide"}, 2, "cannot read \"wide\" as fixd: not a number"},
      {{"set", file_, "visl", "trnl", "1e9"}, 2, "cannot read \"1e9\" as ui16"},
      {{"get", file_, "visl", "widt", "--track", "0"}, 2, "--track: not a track number (1, 2, ...) or movie: 0"},
      {{"--movie", file_, "--track", "9"}, 4, "no track 9 (its tracks are 1 to 8, or movie)"},
      {{"list", "visl", "--track", "9"}, 4, "no track 9"},
      {{"render", "visl", "mask", "--png", "x.png", "--track", "9"}, 4, "no track 9"},
      {{"get", file_, "misc", "--track", "9"}, 4, "no track 9"},
      {{"get", file_, "anno", "--track", "9"}, 4, "no track 9"},
      {{"get", file_, "taud", "--track", "9"}, 4, "no track 9"},
      {{"stream", "--track", "9"}, 4, "no track 9"},
      {{"list", "anno", "--track", "movie"}, 0, "anno on the movie\n"},
      {{"list", "visl"}, 0, "cust/mskf  obst     " + std::to_string(sizeof(void*)) + "  set object"},
      {{"list", "xfrm", "--track", "3"}, 0, "xfrm on the track 3 (Sound, soun): not a vide track"},
      {{"get", file_, "visl", "--track", "movie"}, 0, "visl on the movie: not a track"},
      {{"get", file_, "visl", "widt", "extra"}, 2, "get takes --movie FILE COMPONENT [PROPERTY]"},
  };
  for (const auto& c : kCases) ExpectCommand(c.arguments, c.exitCode, c.says);
  // The window view names each target, statuses and flags.
  Outcome all = Propwin({"--track", "3"});
  EXPECT_EQ(all.exitCode, 0) << all.output;
  for (const char* text : {"taud on the track 3 (Sound, soun)\n", "visl on the track 3 (Sound, soun): not a vide track",
                           "status -50 (param error)", " get set object "})
    EXPECT_NE(all.output.find(text), std::string::npos) << text << "\n" << all.output;
  EXPECT_EQ(FileText(file_), SampleText());
}

// One way to name the movie file in every command, --movie FILE, and the older spellings beside
// it: each command reads the same file (a title set in it shows), whichever spelling names it.
TEST_F(PropwinTest, EveryCommandNamesTheMovieFileTheSameWay) {
  ASSERT_EQ(Propwin({"set", file_, "anno", "name", "Spelled"}).exitCode, 0);
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string says;
  } kCases[] = {
      {{"get", "--movie", file_, "anno"}, 0, "Spelled"},
      {{"get", file_, "anno"}, 0, "Spelled"},
      {{"get", "--movie", file_, "visl", "widt"}, 0, "320.0"},
      {{"get", file_, "visl", "widt"}, 0, "320.0"},
      {{"set", "--movie", file_, "anno", "cmmt", "By option"}, 0, "By option"},
      {{"set", file_, "anno", "cmmt", "By position"}, 0, "By position"},
      {{"list", "--movie", file_}, 0, "targets of " + file_},
      {{"list", file_}, 0, "targets of " + file_},
      {{"list", "--movie", file_, "anno"}, 0, "anno on the movie"},
      {{"list", file_, "anno"}, 0, "anno on the movie"},
      {{"stream", "--movie", file_, "--json"}, 0, "["},
      {{"stream", file_, "--json"}, 0, "["},
      {{"--movie", file_}, 0, "Spelled"},
      // A movie named twice, or not at all where one is needed.
      {{"list", "--movie", file_, file_, "anno"}, 2, "a FILE and --movie FILE both name the movie"},
      {{"stream", "--movie", file_, file_}, 2, "a FILE and --movie FILE both name the movie"},
      {{"get", "anno"}, 2, "no movie file: name it with --movie FILE"},
  };
  for (const auto& c : kCases) ExpectCommand(c.arguments, c.exitCode, c.says);
  // render draws the same picture from either spelling (the mask: the streaming graphs follow
  // their sampler's clock, so two runs need not draw the same).
  const std::string a = TempFile("spelled-a.png"), b = TempFile("spelled-b.png");
  ASSERT_EQ(Propwin({"render", "--movie", file_, "visl", "mask", "--png", a}).exitCode, 0);
  ASSERT_EQ(Propwin({"render", file_, "visl", "mask", "--png", b}).exitCode, 0);
  EXPECT_FALSE(FileText(a).empty());
  EXPECT_EQ(FileText(a), FileText(b));
  std::remove(a.c_str());
  std::remove(b.c_str());
}

// propwin list alone: every component with its panel's name and the targets of the movie, as a
// table and as JSON.
TEST_F(PropwinTest, ListWithoutAComponentNamesTheComponentsAndTheTargets) {
  Outcome table = Propwin({"list"});
  EXPECT_EQ(table.exitCode, 0) << table.output;
  for (const char* text : {"xfrm  transform", "visl  visual settings", "anno  annotations", "strm  streaming statistics",
                           "hint  hint track", "targets of sample-movie.json (embedded)", "  movie\n",
                           "  track 1 (Video, vide)\n", "  track 8 (Narration, soun)\n"})
    EXPECT_NE(table.output.find(text), std::string::npos) << text << "\n" << table.output;
  Outcome json = Propwin({"list", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.output;
  nlohmann::json document = nlohmann::json::parse(json.output);
  EXPECT_EQ(document["components"].size(), 8u);
  EXPECT_EQ(document["components"][6]["component"], "strm");
  ASSERT_EQ(document["targets"].size(), 9u);
  EXPECT_EQ(document["targets"][3]["name"], "Sound");
  EXPECT_EQ(document["targets"][3]["type"], "soun");
}

// A mistyped name is answered with the nearest valid ones, and nothing is changed: options of a
// command and of propwin, commands, components, properties and annotation kinds. An annotation
// kind that the panel does not hold is refused instead of a set that changes nothing.
TEST_F(PropwinTest, MistypedNamesGetTheNearestValidOnes) {
  const std::string before = FileText(file_);
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string says;
  } kCases[] = {
      {{"get", file_, "anno", "--jsn"}, 2, "(did you mean --json?)"},
      {{"list", "--trak", "1"}, 2, "(did you mean --track?)"},
      {{"--jsn"}, 2, "(did you mean --json?)"},
      {{"lst"}, 2, "(did you mean list?)"},
      {{"get", file_, "vsl", "widt"}, 4, "unknown component \"vsl\" (did you mean visl?)"},
      {{"list", "anon"}, 4, "(did you mean anno?)"},
      {{"get", file_, "visl", "wdt"}, 4, "no property \"wdt\" (did you mean widt?)"},
      {{"get", file_, "visl", "cust/widd"}, 4, "(did you mean cust/widt?)"},
      {{"set", file_, "anno", "Titel", "x"}, 4, "(did you mean Title?)"},
      {{"set", file_, "anno", "\xC2\xA9xyz", "x"}, 4, "unknown annotation kind \"\xC2\xA9xyz\""},
      {{"set", file_, "anno", "\xC2\xA9xyz", "x"}, 4, "the kinds are albm (Album)"},
      // Nothing near: no guess.
      {{"get", file_, "zzzzzzzz", "widt"}, 4, "unknown component \"zzzzzzzz\" (the components are"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ExpectCommand(c.arguments, c.exitCode, c.says).output.find("left alone"), std::string::npos);
  EXPECT_EQ(FileText(file_), before);
  // The user-data type of a kind names that kind.
  Outcome set = Propwin({"set", file_, "anno", "\xC2\xA9nam", "By its type"});
  EXPECT_EQ(set.exitCode, 0) << set.output;
  EXPECT_NE(Propwin({"get", file_, "anno"}).output.find("Title        name  By its type"), std::string::npos);
}

// The current folder of the test process, and so of the propwin it starts, while it lives.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

// A value that does not parse and a set the component refuses name the property and what it
// takes; a failed set, of one pair or of several, says that nothing was saved and prints no
// value as if it stood. A mask image is named relative to the current folder, a file that is not
// an image is said to be none, and so is a library of the other platform.
TEST_F(PropwinTest, ErrorsNameThePropertyAndWhatItTakes) {
  const std::string image = TempFile("relative-checker.png"), notImage = TempFile("notes.png");
  std::ofstream(image, std::ios::binary) << PngFile(4, 3, 1, [](int x, int) {
    return x % 2 ? Rgba{0, 0, 0} : Rgba{255, 255, 255};
  });
  std::ofstream(notImage, std::ios::binary) << "shopping list\n";
  ScopedCurrentFolder here(std::filesystem::path(image).parent_path());
  const std::string imageName = std::filesystem::path(image).filename().string();
  const std::string notImageName = std::filesystem::path(notImage).filename().string();
  const std::string notImageWhole = (std::filesystem::current_path() / notImageName).string();
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string says;
  } kSets[] = {
      {{"set", file_, "visl", "widt", "abc"}, 2,
       "cust/widt: cannot read \"abc\" as fixd: not a number (cust/widt takes a width of 1 to 32767 whole pixels"},
      {{"set", file_, "visl", "trnl", "70000"}, 2,
       "cust/trnl: cannot read \"70000\" as ui16: above 65535 (cust/trnl takes a level from 0 to 65535"},
      {{"set", file_, "xfrm", "rocw", "-1"}, 2, "(cust/rocw takes a whole number from 0 to 4294967295"},
      {{"set", file_, "visl", "widt", "0"}, 5,
       "refused the set of widt: status -50 (param error); cust/widt takes a width of 1 to 32767 whole pixels"},
      {{"set", file_, "misc", "apmd", "wide"}, 5,
       "cust/apmd takes one of the visual modes: clas (Classic), clea (Clean aperture), prod (Production aperture), "
       "enco (Encoded pixels)"},
      {{"set", file_, "visl", "aszw", "5"}, 5, "cust/aszw can only be read (its flags: get): the set is refused"},
      {{"set", file_, "visl", "mskf", notImageName}, 5, notImageWhole + " is not an image we can read: PNG, BMP, GIF"},
      // Several pairs: the first stood on the panel, the second was refused or did not parse.
      {{"set", file_, "visl", "widt", "160", "widt", "0"}, 5, "the sets before it on this panel are not kept"},
      {{"set", file_, "visl", "widt", "160", "trnl", "x"}, 2, "cust/trnl: cannot read \"x\" as ui16"},
  };
  for (const auto& c : kSets) {
    Outcome run = ExpectCommand(c.arguments, c.exitCode, c.says);
    EXPECT_NE(run.output.find("nothing was saved: " + file_ + " is left as it was"), std::string::npos) << run.output;
    for (const char* stood : {"stale list", "cust/widt: 160", "after the edit"})
      EXPECT_EQ(run.output.find(stood), std::string::npos) << stood << "\n" << run.output;
    EXPECT_EQ(FileText(file_), SampleText());
  }
  Outcome mask = Propwin({"set", file_, "visl", "mskf", imageName});
  EXPECT_EQ(mask.exitCode, 0) << mask.output;
  EXPECT_NE(mask.output.find("stale list [ mask ]"), std::string::npos) << mask.output;
  std::remove(image.c_str());
  std::remove(notImage.c_str());

  // A library of the other platform, told by its first bytes.
  const std::string library = TempFile("other-platform.kpa");
#if defined(_WIN32)
  std::ofstream(library, std::ios::binary) << std::string("\x7f" "ELF\x01\x01\x01", 7) << std::string(64, '\0');
  const std::string says = library + " is a Linux library: load it with the native propwin, not propwin.exe";
#else
  std::ofstream(library, std::ios::binary) << "MZ" << std::string(126, '\0');
  const std::string says = library + " is a Windows DLL: load it with propwin.exe under Wine";
#endif
  ExpectCommand({"--library", library, "list"}, 6, says);
  std::remove(library.c_str());
}

// Under --json every command prints one JSON document and nothing else, on a failure too
// ({"error": message, "exit": code}); a set says whether it saved the file, render what it
// wrote; flags are names, annotation keys text, and 32-bit values the shortest decimals that
// read back to them.
TEST_F(PropwinTest, JsonIsOneDocumentInEveryCommand) {
  auto document = [](const Outcome& run) {
    nlohmann::json d = nlohmann::json::parse(run.output, nullptr, false);
    EXPECT_FALSE(d.is_discarded()) << "not one JSON document:\n" << run.output;
    return d;
  };
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    std::string says;
  } kFailures[] = {
      {{"--json", "frobnicate"}, 2, "unknown command \"frobnicate\""},
      {{"--json", "--jsn"}, 2, "did you mean --json?"},
      {{"render", "visl", "mask", "--json"}, 2, "--png"},
      {{"get", file_, "visl", "widt", "--track", "9", "--json"}, 4, "no track 9"},
      {{"get", testing::TempDir() + "no-such-movie.json", "anno", "--json"}, 3, "no-such-movie.json"},
      {{"set", file_, "visl", "widt", "0", "--json"}, 5, "cust/widt takes a width of 1 to 32767"},
      {{"--json", "--library", "no-such-library.kpa", "list"}, 6, "no-such-library.kpa"},
  };
  for (const auto& c : kFailures) {
    std::string line;
    for (const auto& word : c.arguments) line += word + " ";
    SCOPED_TRACE(line);
    Outcome run = Propwin(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    nlohmann::json d = document(run);
    ASSERT_TRUE(d.is_object()) << run.output;
    EXPECT_EQ(d.size(), 2u) << run.output;
    EXPECT_EQ(d["exit"], c.exitCode);
    ASSERT_TRUE(d["error"].is_string()) << run.output;
    EXPECT_NE(d["error"].get<std::string>().find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(d["error"].get<std::string>().find("propwin: "), std::string::npos) << run.output;
  }
  EXPECT_EQ(FileText(file_), SampleText());

  // A set: whether the file was saved, and the panel as read after it, its flags by name.
  nlohmann::json saved = document(Propwin({"set", file_, "visl", "unit", "pcnt", "widt", "33.3", "--json"}));
  EXPECT_EQ(saved["saved"], true);
  EXPECT_EQ(saved["file"], file_);
  nlohmann::json again = document(Propwin({"set", file_, "visl", "paro", "true", "--json"}));
  EXPECT_EQ(again["saved"], false);
  EXPECT_NE(again.value("left alone", ""), "");
  std::map<std::string, nlohmann::json> rows;
  for (const auto& row : saved["panel"]) rows[row["id"].get<std::string>()] = row;
  EXPECT_EQ(rows["widt"]["flags"], nlohmann::json({"get", "set"}));
  EXPECT_EQ(rows["mskf"]["flags"], nlohmann::json({"set", "object"}));
  // 107 pixels of 320 in percent, as a 16.16 value: 33.43811, not the 33.4381103515625 it holds.
  EXPECT_EQ(rows["widt"]["value"].get<double>(), 33.43811);
  // A float of the stream: 0.45, not 0.44999998807907104.
  EXPECT_EQ(document(Propwin({"stream", "--movie", file_, "--json"}))["run"][0]["bsct"].get<double>(), 0.45);
  // Annotation keys as their four characters.
  nlohmann::json keys;
  const nlohmann::json view = document(Propwin({"--movie", file_, "--json"}));
  for (const auto& panel : view["panels"])
    for (const auto& row : panel["properties"])
      if (panel["component"] == "anno" && row["id"] == "anno") keys = row["value"]["anno"];
  EXPECT_EQ(keys, nlohmann::json({"cprt", "name"}));

  // render: the file written, its size and format.
  const std::string png = TempFile("json-mask.png");
  nlohmann::json drawn = document(Propwin({"render", "--movie", file_, "visl", "mask", "--png", png, "--json"}));
  EXPECT_EQ(drawn["file"], png);
  EXPECT_EQ(drawn["format"], "png");
  EXPECT_EQ(drawn["width"], 320);
  EXPECT_EQ(drawn["height"], 240);
  EXPECT_EQ(drawn["bytes"], FileText(png).size());
  EXPECT_EQ(FileText(png).substr(1, 3), "PNG");
  std::remove(png.c_str());
}

// A word that begins with a slash is a path, not a Windows-style option, in every build: a file
// that does not exist is said to be missing.
TEST_F(PropwinTest, APathThatBeginsWithASlashIsAFile) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"get", "/no-such-movie.json", "xfrm"}, {"get", "--movie", "/no-such-movie.json", "xfrm"},
        {"list", "--movie", "/no-such-movie.json"}, {"--movie", "/no-such-movie.json"}}) {
    SCOPED_TRACE(arguments[1]);
    Outcome run = Propwin(arguments);
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("no-such-movie.json: cannot open"), std::string::npos) << run.output;
  }
}

TEST_F(PropwinTest, TrackAudioChannelsAreListedByRoleAndAssignedInTheFile) {
  Outcome list = Propwin({"get", file_, "taud", "--track", "7"});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  for (const char* line : {"taud on the track 7 (Surround mix, soun): 6 channels", "channel 3   Center (3)",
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
  Outcome solo = Propwin({"set", file_, "taud", "solo", "on", "solo", "off", "--track", "8"});
  ASSERT_EQ(solo.exitCode, 0) << solo.output;
  EXPECT_NE(solo.output.find("stale list [ mute ]"), std::string::npos) << solo.output;
  EXPECT_NE(Propwin({"get", file_, "taud"}).output.find("track 3 (Sound, soun) playing, track 7 (Surround mix, soun) playing, track 8 (Narration, soun) playing"),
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
  for (const auto& c : cases) ExpectCommand(c.arguments, c.exitCode, c.says);
}

// The sample movie's stream: every second of its run, with a loss burst (above 10 %) and the
// buffer running low (below 0.25 s) in the middle of it.
TEST(PropwinStream, TheNumbersOverTheSamplesScriptedRun) {
  Outcome run = Propwin({"stream", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  nlohmann::json document = nlohmann::json::parse(run.output, nullptr, false);
  ASSERT_FALSE(document.is_discarded()) << run.output;
  EXPECT_EQ(document["target"], "track 6 (Live stream, strm)");
  const auto& seconds = document["run"];
  ASSERT_EQ(seconds.size(), 40u);
  EXPECT_EQ(seconds[0]["drct"].get<float>(), 480.0f);  // 491520 / 1024
  EXPECT_EQ(seconds[0]["bsct"].get<float>(), 0.45f);
  EXPECT_EQ(seconds[22]["plct"].get<float>(), 17.5f);
  EXPECT_EQ(seconds[39]["plmx"].get<float>(), 17.5f);
  EXPECT_LT(seconds[23]["bsct"].get<float>(), 0.25f);
  Outcome table = Propwin({"stream"});
  ASSERT_EQ(table.exitCode, 0) << table.output;
  EXPECT_NE(table.output.find("strm on the track 6 (Live stream, strm): 40 seconds of its scripted run"), std::string::npos) << table.output;
  // On a movie file whose streaming track has no script the command says so.
  Outcome none = Propwin({"stream", "--track", "1"});
  EXPECT_EQ(none.exitCode, 1) << none.output;
  EXPECT_NE(none.output.find("has no scripted streaming run"), std::string::npos) << none.output;
}

// The streaming panel's values are those after its track's scripted run in every command: the
// window view, get of the panel or of one row, and the last second of propwin stream; the tables
// say which moment they show. (The averages count the samples its sampler thread takes on the
// wall clock's beat as well, so they are compared in no two runs.)
TEST_F(PropwinTest, EveryCommandReadsTheStreamingPanelAfterItsRun) {
  Outcome view = Propwin({"--movie", file_, "--json"});
  Outcome panel = Propwin({"get", "--movie", file_, "strm", "--json"});
  Outcome run = Propwin({"stream", "--movie", file_, "--json"});
  for (const Outcome* o : {&view, &panel, &run}) ASSERT_EQ(o->exitCode, 0) << o->output;
  nlohmann::json viewRows;
  const nlohmann::json viewDocument = nlohmann::json::parse(view.output);
  for (const auto& p : viewDocument["panels"])
    if (p["component"] == "strm") viewRows = p["properties"];
  const nlohmann::json panelRows = nlohmann::json::parse(panel.output);
  const nlohmann::json last = nlohmann::json::parse(run.output)["run"].back();
  auto valueOf = [](const nlohmann::json& rows, const std::string& id) {
    for (const auto& row : rows)
      if (row["id"] == id) return row.value("value", nlohmann::json());
    return nlohmann::json();
  };
  for (const char* id : {"drct", "drmx", "plct", "plmx", "bsct", "bsmx"}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(last[id].is_number()) << run.output;
    EXPECT_NE(last[id].get<double>(), 0.0) << "the run moves every number";
    EXPECT_EQ(valueOf(panelRows, id), last[id]);
    EXPECT_EQ(valueOf(viewRows, id), last[id]);
  }
  Outcome one = Propwin({"get", "--movie", file_, "strm", "plmx"});
  EXPECT_EQ(one.output, "17.5\n");
  Outcome table = Propwin({"get", "--movie", file_, "strm"});
  EXPECT_NE(table.output.find("strm on the track 6 (Live stream, strm), after the track's scripted run\n"),
            std::string::npos) << table.output;
}

// propwin render writes the graph as a colour PNG of the picture's size times the scale.
TEST(PropwinStream, RenderWritesTheGraphAsAPng) {
  const std::string png = TempFile("graph.png");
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
  EXPECT_EQ(bytes[25], 6) << "a colour PNG (red, green, blue, alpha): the bars are in their alert colours";
  Outcome wrong = Propwin({"render", "strm", "drct", "--png", png});
  EXPECT_EQ(wrong.exitCode, 4) << wrong.output;
  EXPECT_NE(wrong.output.find("no picture property"), std::string::npos) << wrong.output;
  EXPECT_EQ(Propwin({"render", "strm", "drgf"}).exitCode, 2) << "no --png";
}

// Two edits of one file at once: both land, or the one that cannot is refused and says why (the
// file changed on disk since it was opened); an edit is never reported saved and then lost.
TEST_F(PropwinTest, TwoSetsOfOneFileAtOnceBothLandOrOneIsRefused) {
  const std::vector<std::string> kEdits[] = {
      {"set", file_, "anno", "name", "AAA"},
      {"set", file_, "--track", "2", "anno", "cmmt", "BBB"},
  };
  const char* kValues[] = {"AAA", "BBB"};
  int bothLanded = 0;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << SampleText();
    Outcome outcomes[2];
    std::thread first([&] { outcomes[0] = Propwin(kEdits[0]); });
    std::thread second([&] { outcomes[1] = Propwin(kEdits[1]); });
    first.join();
    second.join();
    std::string saved = FileText(file_);
    int landed = 0;
    for (int k = 0; k < 2; ++k) {
      if (outcomes[k].exitCode == 0) {
        EXPECT_NE(saved.find(kValues[k]), std::string::npos) << "reported saved, then lost:\n" << outcomes[k].output;
        ++landed;
      } else {
        EXPECT_EQ(outcomes[k].exitCode, 3) << outcomes[k].output;
        EXPECT_NE(outcomes[k].output.find("the file is left as it was"), std::string::npos) << outcomes[k].output;
      }
    }
    EXPECT_GE(landed, 1);
    bothLanded += landed == 2;
    EXPECT_EQ(Propwin({"get", file_, "rsrc"}).exitCode, 0);  // the file loads
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
  }
  std::printf("both edits landed in %d rounds of 10\n", bothLanded);
}

// Text from a movie file reaches the terminal with its control characters escaped (ESC as
// \033): a track name, an annotation or an unknown key holding escape sequences neither retitles
// nor clears the user's terminal, in the window view, get, list, stream and the load's errors.
// JSON output is JSON, its strings escaped as JSON escapes them.
TEST_F(PropwinTest, ControlCharactersFromAMovieFileAreEscapedOnTheTerminal) {
  nlohmann::json movie = nlohmann::json::parse(SampleText());
  movie["tracks"][0]["name"] = "\x1b[2Jclear";
  movie["tracks"][5]["name"] = "\x1b]0;PWNED\x07live";
  movie["annotations"][0]["text"] = "A\xc2\x9b" "31mB\r\bC";  // CSI as a C1 character, CR, BS
  std::ofstream(file_, std::ios::binary | std::ios::trunc) << movie.dump();
  nlohmann::json unknown = nlohmann::json::parse(SampleText());
  unknown["tracks"][0]["\x1b]0;PWNED\x07\x1b[2J"] = 1;
  const std::string badFile = TempFile("unknown-key.json");
  std::ofstream(badFile, std::ios::binary) << unknown.dump();
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    const char* shown;  // the escaped text that must be there
  } kCases[] = {
      {{"--movie", file_}, 0, "\\033[2Jclear"},
      {{"get", file_, "anno"}, 0, "A\\302\\23331mB\\015\\010C"},
      {{"get", file_, "xfrm", "--track", "1"}, 0, "\\033[2Jclear"},
      {{"list", "visl", "--movie", file_, "--track", "1"}, 0, "\\033[2Jclear"},
      {{"stream", "--movie", file_, "--track", "6"}, 0, "\\033]0;PWNED\\007live"},
      {{"get", badFile, "anno"}, 3, "\\033]0;PWNED\\007\\033[2J"},
      {{"set", badFile, "anno", "name", "x"}, 3, "\\033]0;PWNED\\007\\033[2J"},
  };
  for (const auto& c : kCases) {
    Outcome outcome = ExpectCommand(c.arguments, c.exitCode, c.shown);
    for (const char* raw : {"\x1b", "\x07", "\xc2\x9b", "\b"})
      EXPECT_EQ(outcome.output.find(raw), std::string::npos) << c.arguments[0] << ": " << outcome.output;
  }
  Outcome json = Propwin({"--movie", file_, "--json"});
  EXPECT_EQ(json.exitCode, 0) << json.output;
  EXPECT_NE(json.output.find("\\u001b[2Jclear"), std::string::npos) << json.output;
  std::remove(badFile.c_str());
}

#if !defined(_WIN32)
// A file's user and permissions: a file its user may not write is refused (the folder would let
// the save replace it); a saved file keeps its mode, and its owner and group where the saver may
// keep them. Rows run as root and, when the tests run as root, as nobody.
TEST_F(PropwinTest, ASaveKeepsTheFilesModeAndOwnerAndRefusesAFileItsUserMayNotWrite) {
  const bool root = geteuid() == 0;
  const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const bool canBeNobody = root && access(kAsNobody[0].c_str(), X_OK) == 0;
  const struct {
    const char* name;
    bool asNobody;   // else as the tests' own user
    mode_t mode;
    bool ownedByNobody;
    bool saved;      // else refused, the file left as it was
  } kCases[] = {
      {"read-only, as its owner", false, 0444, false, root},  // root may write any file
      {"read-only to others, as nobody", true, 0644, false, false},
      {"read-only, as nobody who owns it", true, 0444, true, false},
      {"writable to all, as nobody", true, 0666, false, true},
      {"group and others without rights, as its owner", false, 0600, false, true},
      {"owned by nobody, saved by root", false, 0640, true, true},
  };
  char folderTemplate[] = "/tmp/propwin-modes-XXXXXX";
  ASSERT_NE(mkdtemp(folderTemplate), nullptr);
  const std::string folder = folderTemplate;
  chmod(folder.c_str(), 0777);  // nobody may make the new file beside the old one
  for (const auto& c : kCases) {
    if (c.asNobody && !canBeNobody) continue;
    if (c.ownedByNobody && !root) continue;
    SCOPED_TRACE(c.name);
    const std::string file = folder + "/m.json";
    std::remove(file.c_str());
    std::ofstream(file, std::ios::binary) << SampleText();
    if (c.ownedByNobody) {
      ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    Outcome outcome = Propwin({"set", file, "anno", "name", "Renamed"}, c.asNobody ? kAsNobody : std::vector<std::string>{});
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    if (c.saved) {
      EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
      EXPECT_NE(FileText(file).find("Renamed"), std::string::npos);
      EXPECT_NE(after.st_ino, before.st_ino) << "replaced whole";
      if (!c.asNobody) {  // the saver may keep them
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
      }
    } else {
      EXPECT_EQ(outcome.exitCode, 3) << outcome.output;
      EXPECT_NE(outcome.output.find("you may not write it"), std::string::npos) << outcome.output;
      EXPECT_EQ(FileText(file), SampleText());
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename() != "m.json") left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
  }
  std::filesystem::remove_all(folder);
}
#endif

// What a save killed in the middle left beside the file is removed by the next save, once the
// process that made it no longer runs; the new file of a save that runs is left to it.
TEST_F(PropwinTest, TheNextSaveRemovesWhatASaveOfAProcessThatEndedLeftBeside) {
#if defined(_WIN32)
  const int running = _getpid();
#else
  const int running = int(getpid());
#endif
  const struct {
    std::string suffix;
    bool removed;
  } kCases[] = {
      {".saving-999999999-0", true},            // of a process that ended, in the old names
      {".saving-999999998-k3j9x0q2mz7a", true},  // and in the new ones
      {".saving-" + std::to_string(running) + "-0", false},  // of a process that runs
      {".saving-notanumber-0", false},
      {".saved", false},                        // not a save's
  };
  for (const auto& c : kCases) std::ofstream(file_ + c.suffix) << std::string(100000, 'x');
  Outcome outcome = Propwin({"set", file_, "anno", "name", "Renamed"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.suffix);
    EXPECT_EQ(!std::filesystem::exists(file_ + c.suffix), c.removed);
    std::remove((file_ + c.suffix).c_str());
  }
  EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
}

}  // namespace
}  // namespace testhost
