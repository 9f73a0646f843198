// The stand-in's trace of host operations, read through its control interface: what a component
// created and its owner still holds, names that go with the objects they name, and the call log
// that keeps recording beside it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

nlohmann::json Held(KinetropeControl& kt) {
  std::string text(size_t(kt.TraceHeld(nullptr, 0)) + 1, '\0');
  kt.TraceHeld(text.data(), int32_t(text.size()));
  return nlohmann::json::parse(text.c_str());
}

std::vector<nlohmann::json> Records(KinetropeControl& kt) {
  std::vector<nlohmann::json> records;
  for (int32_t i = 0, n = kt.TraceCount(); i < n; ++i) {
    std::string text(size_t(kt.TraceAt(i, nullptr, 0)) + 1, '\0');
    kt.TraceAt(i, text.data(), int32_t(text.size()));
    records.push_back(nlohmann::json::parse(text.c_str()));
  }
  return records;
}

class StandInTraceTest : public PanelTest {
 protected:
  void TearDown() override {
    kt->StopTrace();
    PanelTest::TearDown();
  }
};

const char* kMovie = R"({"format": "kinetrope-movie", "version": 1, "name": "notes", "annotations": [],
  "tracks": [{"id": 1, "name": "video", "type": "vide",
              "annotations": [{"form": "metadata", "key": "name", "text": "The title"}]}]})";

TEST_F(StandInTraceTest, WhatAComponentMadeIsHeldUntilItGoesAndItsNameGoesWithIt) {
  plugin_abi::Token track = Track(LoadMovie(kMovie), 1);
  int32_t logged = kt->LogCount();
  kt->StartTrace();
  std::vector<std::string> seen;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    plugin_abi::ComponentInstance instance = Open("anno");
    ASSERT_EQ(SetTarget(instance, track), 0);
    plugin_abi::ObjectRef dictionary = nullptr;  // the panel's own, lent
    ASSERT_EQ(Get(instance, Code("cust"), Code("anno"), sizeof dictionary, &dictionary), 0);
    // Held while the panel is open: what it made, each named by the call that made it, and none
    // under a name of the round before, though the new objects may sit where the old ones were.
    nlohmann::json held = Held(*kt);
    ASSERT_FALSE(held.empty());
    std::vector<nlohmann::json> records = Records(*kt);
    for (const auto& h : held) {
      std::string name = h["name"];
      const nlohmann::json& maker = records.at(h["at"].get<size_t>());
      EXPECT_NE(std::find(maker["created"].begin(), maker["created"].end(), name), maker["created"].end()) << maker;
      EXPECT_EQ(std::find(seen.begin(), seen.end(), name), seen.end()) << name;
      seen.push_back(name);
    }
    ASSERT_EQ(Close(instance), 0);
    EXPECT_EQ(Held(*kt), nlohmann::json::array());
  }

  // The host's calls frame the component's, which are one deeper; every call is answered. The
  // call log kept recording beside the trace.
  std::vector<nlohmann::json> records = Records(*kt);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front()["op"], "Open");
  EXPECT_EQ(records.front()["host"], true);
  EXPECT_EQ(records.front()["depth"], 0);
  EXPECT_EQ(records.at(1)["depth"], 1);
  for (const auto& r : records) EXPECT_FALSE(r.contains("unfinished")) << r;
  EXPECT_GT(kt->LogCount(), logged);

  // Stopped, nothing more is recorded.
  kt->StopTrace();
  int32_t count = kt->TraceCount();
  Close(Open("anno"));
  EXPECT_EQ(kt->TraceCount(), count);
}

}  // namespace
}  // namespace testhost
