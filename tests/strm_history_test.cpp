// The streaming statistics panel's history arithmetic and graph geometry, as pure helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "abi/types.h"
#include "panels/strm/history.h"

namespace panels::strm {
namespace {

struct History {
  std::vector<float> values = std::vector<float>(kHistoryCapacity, -99.0f);
  SampleHistory h{kHistoryCapacity, 0, 0.0f, 0.0f, 0.0f, values.data(), 0, 10.0f, kAlertByThreshold};
  void Add(float x) { AddValue(h, x); }
};

TEST(StreamHistory, ReadsZeroUntilTheFirstValueThenKeepsTheNewestFirst) {
  History history;
  EXPECT_EQ(CurrentValue(history.h), 0.0f);
  EXPECT_EQ(history.h.average, 0.0f);
  EXPECT_EQ(history.h.maximum, 0.0f);
  for (float x : {3.0f, 9.0f, 6.0f}) history.Add(x);
  EXPECT_EQ(history.h.count, 3u);
  EXPECT_EQ(CurrentValue(history.h), 6.0f);
  EXPECT_EQ(history.h.average, 6.0f);
  EXPECT_EQ(history.h.maximum, 9.0f);
  EXPECT_EQ(std::vector<float>(history.values.begin(), history.values.begin() + 4),
            (std::vector<float>{6.0f, 9.0f, 3.0f, -99.0f}));
}

// From the 129th value on, each new value pushes the oldest out of the values, the sum and the
// maximum: a peak older than 128 samples no longer counts.
TEST(StreamHistory, TheHundredAndTwentyNinthValuePushesTheOldestOut) {
  History history;
  history.Add(1000.0f);  // the peak, first in
  for (int k = 1; k < 128; ++k) history.Add(2.0f);
  ASSERT_EQ(history.h.count, 128u);
  EXPECT_EQ(history.h.maximum, 1000.0f);
  EXPECT_EQ(history.h.average, (1000.0f + 127 * 2.0f) / 128);
  history.Add(4.0f);  // the 129th
  EXPECT_EQ(history.h.count, 128u);
  EXPECT_EQ(history.h.maximum, 4.0f);
  EXPECT_EQ(history.h.sum, 127 * 2.0f + 4.0f);
  EXPECT_EQ(history.h.average, (127 * 2.0f + 4.0f) / 128);
  EXPECT_EQ(history.values[0], 4.0f);
  EXPECT_EQ(history.values[127], 2.0f);
}

TEST(StreamHistory, ANegativeOrZeroSeriesKeepsTheLargestValueHeldAsMaximum) {
  const struct {
    std::vector<float> series;
    float maximum, average;
  } kCases[] = {
      {{-1.0f, -1.0f, -1.0f}, -1.0f, -1.0f},
      {{-4.0f, -2.0f, -3.0f}, -2.0f, -3.0f},
      {{0.0f, 0.0f}, 0.0f, 0.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.series));
    History history;
    for (float x : c.series) history.Add(x);
    EXPECT_EQ(history.h.maximum, c.maximum);
    EXPECT_EQ(history.h.average, c.average);
  }
}

// Rows of the 130 x 65 strip: a value equal to the maximum reaches row 1 whatever the maximum
// (63 / 100 as a float scale left the bar of 100 at row 2), one below maximum / 63 row 64, 0 is a
// dot on row 63; a height that is not a number is a dot too, and one beyond the frame is clamped
// to rows 0 to 65.
TEST(StreamGraphGeometry, BarTopsStayInTheFrame) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float v, maximum;
    int16_t top;
  } kCases[] = {
      {20.0f, 20.0f, 1},   {10.0f, 20.0f, 33},  {0.25f, 20.0f, 64}, {0.0f, 20.0f, 63},
      {-0.0f, 20.0f, 63},  {0.0f, 0.0f, 63},    {-1.0f, -1.0f, 1},  {-2.0f, -1.0f, 0},
      {-3.0f, 5.0f, 65},   {-1.0f, 0.0f, 65},   {nan, 20.0f, 63},   {inf, 20.0f, 0},
      {-inf, 20.0f, 65},   {5.0f, inf, 64},     {100.0f, 100.0f, 1}, {0.3f, 0.3f, 1},
      {7.7f, 7.7f, 1},     {20.0f, 100.0f, 52},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "v " << c.v << ", maximum " << c.maximum);
    EXPECT_EQ(BarTop(c.v, c.maximum), c.top);
  }
}

TEST(StreamGraphGeometry, AlertColoursFollowEachHistorysRule) {
  HistoryCopy loss{};
  loss.alertBelow = 0, loss.threshold = 10.0f, loss.alertMode = kAlertByThreshold;
  HistoryCopy buffer{};
  buffer.alertBelow = 1, buffer.threshold = 0.25f, buffer.alertMode = kAlertByThreshold;
  HistoryCopy rate{};
  rate.alertMode = kNeverAlert;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const HistoryCopy* history;
    float v;
    int32_t colour;
  } kCases[] = {
      {&loss, 10.0f, plugin_abi::kColorGreen},  {&loss, 10.5f, plugin_abi::kColorRed},
      {&loss, nan, plugin_abi::kColorGreen},    {&buffer, 0.25f, plugin_abi::kColorGreen},
      {&buffer, 0.2f, plugin_abi::kColorRed},   {&buffer, nan, plugin_abi::kColorGreen},
      {&rate, 1e9f, plugin_abi::kColorGreen},   {&rate, -1e9f, plugin_abi::kColorGreen},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "v " << c.v);
    EXPECT_EQ(BarColour(*c.history, c.v), c.colour);
  }
}

}  // namespace
}  // namespace panels::strm
