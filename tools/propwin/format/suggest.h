// "Did you mean": the valid names nearest to one a user mistyped, for the messages that answer
// an unknown option, component, property or annotation kind.
#pragma once

#include <string>
#include <vector>

namespace propwin {

// The edit distance (insertions, deletions, substitutions and swaps of two neighbours; case
// ignored) between two names.
size_t EditDistance(const std::string& a, const std::string& b);

// The names of `valid` nearest to `typed`, in their order, when they are near enough to be a
// slip of the keyboard (at most a third of the longer name, and at least one edit allowed);
// empty when none is.
std::vector<std::string> NearestNames(const std::string& typed, const std::vector<std::string>& valid);

// " (did you mean --json?)" or " (did you mean name or Title?)", or "" when none is near.
std::string DidYouMean(const std::string& typed, const std::vector<std::string>& valid);

}  // namespace propwin
