// The validator's checks. Each meets the library the way the framework's component service does:
// components are opened through the stand-in's component service and called by selector through
// their entry points, on the sample movie. The window's knowledge of each panel's rows
// (propwin::Panels(): class, id and the type of value it expects) says what every component should
// answer; a row's size and flags are what the component's info answers on the open instance, held
// against the protocol's invariants. A check visits the components in order and reports one result
// for each.
//
// The harness that the checks share is in harness.*, the checks in
// checks_<group>.cpp; this file holds their list and runs one.
#include <algorithm>
#include <cstring>

#include "tools/propwin/validate/harness.h"

namespace propwin::validate {

namespace {

// ---- the list -----------------------------------------------------------------------------------

using CheckFunction = Result (*)(Env&, const PanelLayout&);

struct CheckEntry {
  CheckInfo info;
  CheckFunction run;
};

const std::vector<CheckEntry>& Entries() {
  static const std::vector<CheckEntry> entries = {
      {{"exports", "which of the eight entry points the library exports; each answers Version", false}, &CheckExports},
      {{"open-close", "each component opens on a movie and on a track and closes with 0, leaving nothing alive", false}, &CheckOpenClose},
      {{"version", "Version answers a version of interface 1, the same before and after Open", false}, &CheckVersion},
      {{"cando", "CanDo answers 1 for the selectors a component serves, the base helper's answer for the rest", false}, &CheckCanDo},
      {{"table", "the rows answer as the window knows them, with the table's invariants; other ids go to the base helper", false}, &CheckTable},
      {{"frame", "null values, short sizes and the wrong access are refused in the protocol's order, writing nothing", false}, &CheckFrame},
      {{"read-all", "every gettable row on the movie and each track: framework statuses, live values, nothing left alive", false}, &CheckReadAll},
      {{"random-sets", "seeded random sets: framework statuses only, no crash, nothing left alive", true}, &CheckRandomSets},
      {{"oom-open", "allocation 1, 2, 3, ... failing in Open: -108 each time, nothing left alive", false}, &CheckOomOpen},
      {{"oom-read", "allocation 1, 2, 3, ... failing while reading every row: sound statuses, nothing left alive", false}, &CheckOomRead},
      {{"threads", "every thread a component starts has ended soon after Close", false}, &CheckThreads},
  };
  return entries;
}

}  // namespace

const std::vector<CheckInfo>& Checks() {
  static const std::vector<CheckInfo> checks = [] {
    std::vector<CheckInfo> out;
    for (const auto& e : Entries()) out.push_back(e.info);
    return out;
  }();
  return checks;
}

const CheckInfo* FindCheck(const std::string& name) {
  for (const auto& c : Checks())
    if (name == c.name) return &c;
  return nullptr;
}

void RunCheck(LoadedLibraries& session, const CheckInfo& check, const CheckRun& run, ResultSink& sink) {
  if (!session.libraryError.empty()) {
    sink.Report({check.name, "*", Verdict::kFailed, session.libraryError, {}});
    return;
  }
  CheckFunction function = nullptr;
  for (const auto& e : Entries())
    if (std::strcmp(e.info.name, check.name) == 0) function = e.run;
  // Every check starts from the stand-in's first state, but for the movie size limit that the
  // user chose (--max-movie-size), which the reset would take back to its default.
  int64_t movieSizeLimit = session.kt.SetMovieSizeLimit(0);
  session.kt.ResetControlState();
  session.kt.SetMovieSizeLimit(movieSizeLimit);
  session.kt.SetBaseCanDoAnswer(-1);
  Env env(session, check, run);
  std::string message;
  if (!env.LoadMovie(&message)) {
    sink.Report({check.name, "*", Verdict::kFailed, message, {}});
    return;
  }
  const auto& order = ComponentOrder();
  for (size_t k = run.firstComponent; k < order.size(); ++k) {
    if (!run.components.empty() && std::find(run.components.begin(), run.components.end(), order[k]) == run.components.end())
      continue;  // not asked for (--component)
    const PanelLayout* panel = FindPanel(order[k]);
    sink.BeginComponent(order[k]);
    auto hung = std::find_if(run.hung.begin(), run.hung.end(), [&](const auto& h) { return h.first == order[k]; });
    if (hung != run.hung.end())
      sink.Report({check.name, order[k], Verdict::kSkipped,
                   "brnd/" + order[k] + " hung in " + hung->second + ": its other checks are skipped", {}});
    else if (std::strcmp(check.name, "exports") != 0 && !session.entries.count(order[k]))
      sink.Report({check.name, order[k], Verdict::kSkipped, "the library does not carry brnd/" + order[k], {}});
    else
      sink.Report(function(env, *panel));
    session.kt.ClearLog();
    sink.EndComponent(order[k]);
  }
  if (std::strcmp(check.name, "exports") == 0 && session.entries.empty())
    sink.Report({check.name, "*", Verdict::kFailed,
                 "the library exports none of the eight Brindle_<subtype>_ComponentDispatch entry points", {}});
  env.DisposeMovie();
}

}  // namespace propwin::validate
