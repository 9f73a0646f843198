// propwin trace run as a user runs it: the host calls of one edit held against a golden trace, a
// build of the library with one argument changed found by --against, the window view of every
// component with nothing left held, and the errors of bad input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/host.h"
#include "tests/support/propwin_run.h"

namespace testhost {
namespace {

std::string SourceFolder() {
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of("/\\"));
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string lines;
  for (char c : text.str())
    if (c != '\r') lines += c;
  return lines;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

class PropwinTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    movie_ = TempFile("movie.json");
    std::ofstream(movie_, std::ios::binary) << FileText(SourceFolder() + "/../examples/sample-movie.json");
  }
  void TearDown() override {
    std::remove(movie_.c_str());
    for (const auto& file : written_) std::remove(file.c_str());
  }
  std::string Written(const std::string& name, const std::string& text) {
    std::string path = TempFile(name);
    std::ofstream(path, std::ios::binary) << text;
    written_.push_back(path);
    return path;
  }
  // The edit the golden trace holds: the width of the video track's display with the aspect lock on.
  std::vector<std::string> LockedWidthEdit(std::vector<std::string> more = {}) const {
    std::vector<std::string> words = {"trace", movie_, "visl", "--track", "1", "set", "paro", "true", "widt", "200"};
    words.insert(words.end(), more.begin(), more.end());
    return words;
  }
  std::string movie_;
  std::vector<std::string> written_;
};

const std::string kGolden = SourceFolder() + "/fixtures/visl-width-locked.trace.jsonl";

TEST_F(PropwinTraceTest, TheLockedWidthEditMakesTheCallsOfTheGoldenTrace) {
  // Line for line: the calls, their decoded arguments and answers, and the names of the objects,
  // which are the same from run to run.
  Outcome run = Propwin(LockedWidthEdit({"--json"}));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, FileText(kGolden));

  // What the edit is made of, said in the trace's own terms: the width asked for, the height the
  // lock keeps in the default ratio (320 x 240), both written to the base helper's area.
  EXPECT_NE(run.output.find(R"("id":"'widt'","type":"'ui32'","size":"4","value":"200")"), std::string::npos);
  EXPECT_NE(run.output.find(R"("id":"'hght'","type":"'ui32'","size":"4","value":"150")"), std::string::npos);
  EXPECT_NE(run.output.find(R"({"held":[],"calls":)"), std::string::npos);

  Outcome same = Propwin(LockedWidthEdit({"--against", kGolden}));
  EXPECT_EQ(same.exitCode, 0) << same.output;
  EXPECT_NE(same.output.find("the same as"), std::string::npos) << same.output;
}

TEST_F(PropwinTraceTest, AgainstNamesTheOneCallThatABuildChanged) {
  // The test build writes the height one pixel off: the first call that differs is that write.
  Outcome run = Propwin(LockedWidthEdit({"--library", "Pelloquin-changed-height.kpa", "--against", kGolden}));
  EXPECT_EQ(run.exitCode, 1) << run.output;
  std::string golden = FileText(kGolden);
  size_t line = golden.find(R"("id":"'hght'","type":"'ui32'")");
  ASSERT_NE(line, std::string::npos);
  nlohmann::json expected = nlohmann::json::parse(golden.substr(golden.rfind('\n', line) + 1,
                                                                golden.find('\n', line) - golden.rfind('\n', line) - 1));
  EXPECT_NE(run.output.find("call " + std::to_string(expected["i"].get<int>()) + " differs"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("expected:   HostSetObjectProperty(instance=instance#2, reserved=0, propertyClass='area', "
                            "id='hght', type='ui32', size=4, value=150"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("got:        HostSetObjectProperty(instance=instance#2, reserved=0, propertyClass='area', "
                            "id='hght', type='ui32', size=4, value=151"),
            std::string::npos)
      << run.output;
}

TEST_F(PropwinTraceTest, NamesAloneNeverMakeADifference) {
  // The same objects under other numbers, consistently: the same trace. One object used where
  // another was: a difference.
  std::string golden = FileText(kGolden);
  std::string renumbered = Replaced(Replaced(golden, "instance#2", "instance#9"), "array#1", "array#4");
  Outcome same = Propwin(LockedWidthEdit({"--against", Written("renumbered.jsonl", renumbered)}));
  EXPECT_EQ(same.exitCode, 0) << same.output;

  size_t close = golden.find(R"("op":"HostCloseComponent","args":{"instance":"instance#2"})");
  ASSERT_NE(close, std::string::npos);
  std::string swapped = golden;
  swapped.replace(close, std::string(R"("op":"HostCloseComponent","args":{"instance":"instance#2"})").size(),
                  R"("op":"HostCloseComponent","args":{"instance":"instance#1"})");
  Outcome differs = Propwin(LockedWidthEdit({"--against", Written("swapped.jsonl", swapped)}));
  EXPECT_EQ(differs.exitCode, 1) << differs.output;
  EXPECT_NE(differs.output.find("HostCloseComponent(instance=instance#1)"), std::string::npos) << differs.output;
}

TEST_F(PropwinTraceTest, TheWindowViewOfEveryComponentLeavesNothingHeld) {
  for (const char* subtype : kAllSubtypes) {
    SCOPED_TRACE(subtype);
    Outcome run = Propwin({"trace", "--movie", movie_, subtype, "window", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<nlohmann::json> lines;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front()["component"], subtype);
    EXPECT_EQ(lines.back()["held"], nlohmann::json::array()) << lines.back();
    // The component was opened and closed, and every call it made is in the trace, answered.
    size_t calls = 0, created = 0, released = 0;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
      EXPECT_FALSE(lines[i].contains("unfinished")) << lines[i];
      calls += lines[i]["depth"] != 0;
      created += lines[i].value("created", nlohmann::json::array()).size();
      released += lines[i].value("released", nlohmann::json::array()).size();
    }
    EXPECT_EQ(lines[1]["op"], "Open");
    EXPECT_GT(calls, 0u);
    EXPECT_GT(created, 0u);
    EXPECT_GT(released, 0u);
  }
}

TEST_F(PropwinTraceTest, BadInputIsToldAsOtherCommandsTellIt) {
  // Unknown names: the words and exit code of propwin get.
  struct Case {
    std::vector<std::string> trace, get;
  };
  for (const Case& c : std::vector<Case>{
           {{"trace", movie_, "nope"}, {"get", "--movie", movie_, "nope"}},
           {{"trace", movie_, "visl", "get", "nope"}, {"get", "--movie", movie_, "visl", "nope"}},
           {{"trace", movie_, "visl", "set", "nope", "1"}, {"get", "--movie", movie_, "visl", "nope"}},
       }) {
    SCOPED_TRACE(c.trace[2] + " " + c.trace.back());
    Outcome traced = Propwin(c.trace), got = Propwin(c.get);
    EXPECT_EQ(traced.exitCode, 4) << traced.output;
    EXPECT_EQ(traced.exitCode, got.exitCode);
    EXPECT_EQ(traced.output, got.output);
  }

  // Trace files are untrusted: each fault is named with its line, with the exit code of a bad file.
  std::string golden = FileText(kGolden);
  std::string firstLines = golden.substr(0, golden.find('\n', golden.find('\n') + 1) + 1);
  struct FileCase {
    const char* name;
    std::string text;
    const char* says;
  };
  for (const FileCase& f : std::vector<FileCase>{
           {"cut", firstLines, "cut short"},
           {"not-json", firstLines + "{\"op\": \n", "line 3: not a JSON object"},
           {"no-op", firstLines + "{\"depth\": 0, \"args\": {}}\n", "line 3: a call without \"op\""},
           {"args", firstLines + "{\"op\": \"ObRelease\", \"depth\": 1, \"args\": [1]}\n", "line 3: \"args\" is not an object"},
           {"count", firstLines + "{\"held\": [], \"calls\": 7}\n", "the summary counts 7 calls, the file holds 1"},
           {"version", "{\"trace\": 2}\n", "line 1: a trace of another version"},
           {"after", golden + "{\"op\": \"ObRelease\", \"depth\": 1}\n", "a line after the summary line"},
       }) {
    SCOPED_TRACE(f.name);
    Outcome run = Propwin(LockedWidthEdit({"--against", Written(std::string(f.name) + ".jsonl", f.text)}));
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("is not a trace: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(f.says), std::string::npos) << run.output;
  }
  // What is not a regular file is refused before a byte is read: a device would be read without end.
  std::vector<std::pair<std::string, const char*>> unreadable = {
      {TempFile("no-such-trace.jsonl"), ""}, {testing::TempDir(), ": not a regular file"}};
#if !defined(_WIN32)
  unreadable.push_back({"/dev/zero", ": not a regular file"});
#endif
  for (const auto& [path, says] : unreadable) {
    SCOPED_TRACE(path);
    Outcome run = Propwin(LockedWidthEdit({"--against", path}));
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("cannot read the trace " + path + says), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace testhost
