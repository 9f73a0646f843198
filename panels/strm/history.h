// The streaming statistics panel's histories and the arithmetic on them: adding a value, the
// current value, and where each bar of a history's graph stands. Pure functions on plain records,
// no host calls and no locks: the panel serialises them (strm_component.cpp).
#pragma once

#include <cstdint>

namespace panels::strm {

inline constexpr uint32_t kHistoryCapacity = 128;

// How a graph colours a value.
enum : int32_t {
  kAlertByThreshold = 0,  // red beyond `threshold`, in the direction `alertBelow` names
  kNeverAlert = 2,        // always green
};

// The fixed-length history of one measure. Allocated by the panel's Open; the record and its
// values are freed with the panel's record.
struct SampleHistory {
  uint32_t capacity;  // number of values kept
  uint32_t count;     // values held, 0 to capacity
  float maximum;      // largest value held; 0.0 before the first value
  float average;      // mean of the values held; 0.0 before the first value
  float sum;          // running sum of the values held
  float* values;      // owned: `capacity` entries, newest first
  uint8_t alertBelow; // 0: a value above threshold is an alert; 1: one below it
  float threshold;
  int32_t alertMode;  // kAlertByThreshold or kNeverAlert
};

// Adds x: the sum and count grow (beyond capacity the oldest value drops out of both), the values
// move up one place with x at index 0, and the average and maximum are those of the values held.
void AddValue(SampleHistory& history, float x);

// values[0] once there is a value, 0.0 before.
inline float CurrentValue(const SampleHistory& history) { return history.count > 0 ? history.values[0] : 0.0f; }

// A history as a graph reads it, copied out so that the drawing needs no lock.
struct HistoryCopy {
  uint32_t count;
  float maximum;
  uint8_t alertBelow;
  float threshold;
  int32_t alertMode;
  float values[kHistoryCapacity];
};
void CopyHistory(const SampleHistory& history, HistoryCopy* copy);

// The graph is 130 x 65 pixels inside a one-pixel frame; bar i (0 is the newest value) is the
// line at x = 128 - i from the base row 63 to row `top`.
inline constexpr int16_t kGraphWidth = 130;
inline constexpr int16_t kGraphHeight = 65;
inline constexpr int16_t kGraphBaseRow = 63;

struct GraphBar {
  int16_t x;
  int16_t top;
  int32_t colour;  // an index of the drawing service's colour model
};

// The row where the bar of value v ends, in a graph whose largest value is `maximum`: 63 for 0,
// else 65 - trunc(v / maximum * 63 + 1), in double precision (v / maximum is exactly 1 for the
// largest value, which so reaches row 1 whatever it is; a maximum of 0 makes every other value
// infinite). A height that is not a number is a dot on the base row; an infinite or too large one
// is clamped to the frame (rows 0 to 65) before the truncation.
int16_t BarTop(float v, float maximum);
// Green, or red where the value is an alert by the history's rule; a value that is not a number
// is green.
int32_t BarColour(const HistoryCopy& history, float v);
GraphBar BarOf(const HistoryCopy& history, uint32_t i);

}  // namespace panels::strm
