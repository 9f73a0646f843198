// The validator's harness (harness.h): the session, the words of the reports, how a
// check concludes, the ledger's differences, and opening a panel as the window does.
#include "tools/propwin/validate/harness.h"

#include <cstdio>
#include <memory>

namespace propwin::validate {

LoadedLibraries* OpenLibraries(const std::string& library, std::string* message) {
  // Kept for the life of the process, like the libraries they loaded.
  static auto* sessions = new std::vector<std::unique_ptr<LoadedLibraries>>;
  auto session = std::make_unique<LoadedLibraries>();
  if (!session->LoadFramework(message)) return nullptr;
  session->LoadLibrary(library);
  sessions->push_back(std::move(session));
  return sessions->back().get();
}

// ---- words ---------------------------------------------------------------------------------------

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(value));
  return text;
}

std::string FlagsHex(uint32_t flags) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", unsigned(flags));
  return text;
}

std::string RowName(FourCC propertyClass, FourCC id) {
  return hostkit::PrintableCodeText(propertyClass) + "/" + hostkit::PrintableCodeText(id);
}
std::string RowName(const RowInfo& row) { return RowName(row.propertyClass, row.id); }

// Statuses the framework and its components answer: success, the boolean answers, the component
// service's own codes and any negative 16-bit status (the library's, the framework's and the
// stand-in's codes are all of that kind). Anything else is garbage.
bool IsFrameworkStatus(Status status) {
  if (status == 0 || status == 1) return true;
  if (status >= -32768 && status < 0) return true;
  return status == plugin_abi::kBadComponentInstance || status == plugin_abi::kSelectorNotImplemented;
}

// The "not built yet" answer of a row whose behaviour is still to come.
bool IsPending(Status status) { return status == plugin_abi::kSelectorNotImplemented; }

// ---- what one check finds on one component ------------------------------------------------------

std::string Plural(size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Summarise(const std::vector<std::string>& lines) {
  std::string text;
  const size_t shown = 3;
  for (size_t i = 0; i < lines.size() && i < shown; ++i) text += (i ? "; " : "") + lines[i];
  if (lines.size() > shown) text += "; and " + std::to_string(lines.size() - shown) + " more";
  return text;
}

namespace {

constexpr Advice kRowsNotBuilt = {
    "these rows are in the component's table, so the window shows them, but their calls answer "
    "that they are not built: every read of them in the window fails",
    "build the rows' get and set, or leave them out of the component's table until they are built"};

constexpr Advice kTargetRefused = {
    "the window sets the target token on every panel it opens and takes an answer other than 0 for "
    "a panel that cannot show that target; the framework's base helper answers 0 here, so the "
    "component answered a status of its own or changed the call it passed on",
    "store the token, pass the set on to the base helper unchanged and answer the base helper's "
    "status; report a target that a row cannot read from that row's get instead"};

}  // namespace

// Failures fail the component; otherwise calls that all answered "not built yet" skip it, and
// warnings or some rows not built yet make it a warning. Warnings are grouped by their advice.
Result Conclude(const std::string& check, const std::string& component, const Findings& f,
                const std::string& passedDetail) {
  Result r;
  r.check = check;
  r.component = component;
  std::string pendingText;
  for (const auto& row : f.pendingRows) pendingText += (pendingText.empty() ? "" : " ") + row;
  pendingText += f.pendingRows.size() == 1 ? " answers" : " answer";
  pendingText += " " + hostkit::StatusText(plugin_abi::kSelectorNotImplemented);
  std::vector<Warning> warnings = f.warnings;
  if (f.pending > 0 && (f.answered > 0 || !f.warnings.empty()))
    warnings.push_back({pendingText + " (not built yet)", &kRowsNotBuilt});
  std::vector<std::string> seen;
  for (const Warning& w : warnings) {
    seen.push_back(w.seen);
    auto group = std::find_if(r.warnings.begin(), r.warnings.end(),
                              [&](const WarningGroup& g) { return g.meaning == w.advice->meaning; });
    if (group == r.warnings.end()) group = r.warnings.insert(r.warnings.end(), {{}, w.advice->meaning, w.advice->whatToDo});
    group->seen.push_back(w.seen);
  }
  if (!f.failures.empty()) {
    r.verdict = Verdict::kFailed;
    r.detail = Summarise(f.failures);
  } else if (f.pending > 0 && f.answered == 0 && f.warnings.empty()) {
    r.verdict = Verdict::kSkipped;
    r.detail = "not built yet: " + pendingText;
  } else if (!warnings.empty()) {
    r.verdict = Verdict::kWarning;
    r.detail = Summarise(seen);
  } else {
    r.verdict = Verdict::kPassed;
    r.detail = passedDetail;
  }
  r.problems = f.failures;
  for (const Warning& w : f.warnings) r.problems.push_back(w.seen);
  return r;
}

// ---- the live-object ledger ---------------------------------------------------------------------

const char* const kLiveNames[kLiveKindCount] = {"object", "handle", "region", "picture", "world",
                                                "container", "data reference", "instance"};

// "2 objects, 1 instance more" / "1 handle fewer"; empty when the same.
std::string LiveDifference(const Live& before, const Live& after) {
  std::string text;
  for (int k = 0; k < kLiveKindCount; ++k) {
    int32_t d = after.counts[size_t(k)] - before.counts[size_t(k)];
    if (d == 0) continue;
    int32_t n = d < 0 ? -d : d;
    std::string name = kLiveNames[k];
    if (n != 1) name += name.back() == 's' ? "es" : "s";
    text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + name + (d > 0 ? " more" : " fewer");
  }
  return text;
}

// ---- one run of a check --------------------------------------------------------------------------

// Opens a panel on a target as the window does; false (with the failure noted) when it cannot.
bool OpenOn(Env& env, Instance& instance, const PanelLayout& panel, Token target, Findings& f) {
  Status status = instance.Open(panel.subtype);
  if (status != 0) {
    f.Fail("Open answered " + hostkit::StatusText(status) + ", expected 0");
    return false;
  }
  status = env.SetTarget(instance.get(), target);
  if (!IsFrameworkStatus(status)) {
    f.Fail("setting the target token to " + env.Describe(target) + " answered " + hostkit::StatusText(status) +
           ", not a framework status");
  } else if (status != 0) {
    f.Warn("setting the target token to " + env.Describe(target) + " answered " + hostkit::StatusText(status) +
               ", expected 0",
           kTargetRefused);
  }
  return true;
}

size_t CountGettable(const std::vector<RowInfo>& rows) {
  return size_t(std::count_if(rows.begin(), rows.end(), [](const RowInfo& row) { return row.Gettable(); }));
}
std::string GettableRowsText(size_t n) { return Plural(n, "gettable row", "gettable rows"); }

const std::vector<std::string>& ComponentOrder() {
  static const std::vector<std::string> order = [] {
    std::vector<std::string> out;
    for (const auto& panel : Panels()) out.push_back(panel.subtype);
    return out;
  }();
  return order;
}

}  // namespace propwin::validate
