/*
 * Keeps a sliding window of samples and turns it into graph bars. AddValue updates the live
 * history, CopyHistory takes a snapshot, and BarOf works from that snapshot alone, joining
 * BarTop's row with BarColour's colour.
 */
#include "panels/strm/history.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "abi/types.h"

namespace panels::strm {

void AddValue(SampleHistory& h, float x) {
  h.sum += x;
  if (h.count < h.capacity) ++h.count;
  else h.sum -= h.values[h.capacity - 1];  // the oldest value drops out below
  // With a nonzero capacity, count is at least 1 here, so count - 1 below cannot wrap.
  h.average = h.sum / float(h.count);
  std::memmove(h.values + 1, h.values, (h.count - 1) * sizeof(float));
  h.values[0] = x;
  h.maximum = h.values[0];
  // A full rescan, because the value that dropped out may have been the maximum.
  for (uint32_t k = 1; k < h.count; ++k)
    if (h.values[k] > h.maximum) h.maximum = h.values[k];
}

void CopyHistory(const SampleHistory& h, HistoryCopy* copy) {
  // A history never holds more than its capacity; the copy holds at most kHistoryCapacity.
  uint32_t count = h.count < kHistoryCapacity ? h.count : kHistoryCapacity;
  copy->count = count;
  copy->maximum = h.maximum;
  copy->alertBelow = h.alertBelow;
  copy->threshold = h.threshold;
  copy->alertMode = h.alertMode;
  std::memcpy(copy->values, h.values, count * sizeof(float));
}

int16_t BarTop(float v, float maximum) {
  if (v == 0.0f) return kGraphBaseRow;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double share = maximum == 0.0f ? (v > 0.0f ? kInfinity : v < 0.0f ? -kInfinity : double(v))
                                 : double(v) / double(maximum);
  double height = share * 63.0 + 1.0;
  // NaN fails both clamp comparisons below and would reach the int16_t conversion.
  if (std::isnan(height)) return kGraphBaseRow;
  if (height < 0.0) height = 0.0;
  if (height > double(kGraphHeight)) height = double(kGraphHeight);
  // Half the maximum gives 0.5 * 63 + 1 = 32.5, cut to 32, so row 33.
  return int16_t(kGraphHeight - int16_t(std::trunc(height)));
}

int32_t BarColour(const HistoryCopy& h, float v) {
  if (h.alertMode == kNeverAlert) return plugin_abi::kColorGreen;
  bool alert = h.alertBelow == 0 ? v > h.threshold : v < h.threshold;  // false for NaN
  return alert ? plugin_abi::kColorRed : plugin_abi::kColorGreen;
}

GraphBar BarOf(const HistoryCopy& h, uint32_t i) {
  float v = h.values[i];
  return {int16_t(128 - int32_t(i)), BarTop(v, h.maximum), BarColour(h, v)};
}

}  // namespace panels::strm
