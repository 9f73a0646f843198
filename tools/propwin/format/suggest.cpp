/*
 * Finds likely corrections for a mistyped name. DidYouMean words the list that NearestNames picks
 * by EditDistance.
 */
#include "tools/propwin/format/suggest.h"

#include <algorithm>
#include <cctype>

namespace propwin {

size_t EditDistance(const std::string& a, const std::string& b) {
  auto same = [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); };
  // d[i][j]: the distance between the first i characters of a and the first j of b.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  // Against an empty name, every character is one insertion or deletion.
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      // Two neighbours typed the other way round (anon, Titel) are one slip.
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

std::vector<std::string> NearestNames(const std::string& typed, const std::vector<std::string>& valid) {
  size_t best = std::string::npos;
  std::vector<std::string> nearest;
  for (const std::string& name : valid) {
    size_t d = EditDistance(typed, name);
    // For "titel" and "Title" the limit is 5 / 3 = 1, and the swap costs 1, so the name is
    // offered. Names of one or two characters would get 0 and are raised to 1.
    size_t allowed = std::max<size_t>(1, std::max(typed.size(), name.size()) / 3);
    if (d > allowed || d > best) continue;
    // A closer name throws out those found before; an equal one joins them. `best` starts at the
    // largest size_t, so the first name within its limit gets in.
    if (d < best) nearest.clear();
    best = d;
    if (std::find(nearest.begin(), nearest.end(), name) == nearest.end()) nearest.push_back(name);
  }
  return nearest;
}

std::string DidYouMean(const std::string& typed, const std::vector<std::string>& valid) {
  std::vector<std::string> nearest = NearestNames(typed, valid);
  if (nearest.empty()) return "";
  std::string text = " (did you mean ";
  // Three names read as "a, b or c".
  for (size_t i = 0; i < nearest.size(); ++i)
    text += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + nearest[i];
  return text + "?)";
}

}  // namespace propwin
