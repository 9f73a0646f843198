// The validator's checks of the entry points and the selectors: exports, open-close, version,
// cando.
#include "tools/propwin/validate/harness.h"

namespace propwin::validate {

namespace {

// Goes with a warning in CheckOpenClose, not a failure, because Open has already answered 0 when
// the helper is found missing.
constexpr Advice kNoBaseHelper = {
    "a component hands every call and property it does not answer itself to a base helper "
    "(brnd/base) that it opens in Open; one opened later, or not at all, leaves the calls of the "
    "window that go to it unanswered until then",
    "open the base helper in Open with the framework's default component of brnd/base, tell it the "
    "target, and close it in Close"};

constexpr Advice kOtherRevision = {
    "the component speaks interface 1 (the high 16 bits) but answers another revision than the "
    "one the framework and this validator know; the framework loads it, and what the other "
    "revision adds is not checked here",
    "answer 0x00010001 from Version, unless the component needs that other revision: then check it "
    "with a validator that knows it"};

}  // namespace

// ---- exports ------------------------------------------------------------------------------------

Result CheckExports(Env& env, const PanelLayout& panel) {
  // RunCheck passes over components the library lacks for all checks but this one, so a missing
  // entry is dealt with here, as skipped.
  Result r{env.check.name, panel.subtype, Verdict::kPassed, "", {}};
  const std::string name = panel.entryPoint;
  auto found = env.s.entries.find(panel.subtype);
  if (found == env.s.entries.end()) {
    r.verdict = Verdict::kSkipped;
    r.detail = "does not export " + name + ": the library does not carry this component";
    return r;
  }
  // Version before any Open, as a component service asks it of a newly found component.
  plugin_abi::ParameterBlock block = hostkit::VersionBlock();
  // No instance exists yet, so the second argument is null. Zero and negative answers are refused:
  // a version is positive, an error such as -108 is not.
  Status version = found->second(&block, nullptr);
  if (version <= 0) {
    r.verdict = Verdict::kFailed;
    r.detail = "exports " + name + ", but Version answered " + hostkit::StatusText(version) + ", expected a version";
  } else {
    r.detail = "exports " + name + "; Version answers " + Hex(uint32_t(version));
  }
  return r;
}

// ---- open-close ---------------------------------------------------------------------------------

Result CheckOpenClose(Env& env, const PanelLayout& panel) {
  Findings f;
  std::vector<Token> targets{env.movie, env.TrackTarget(panel)};
  for (Token target : targets) {
    std::string on = " on " + env.Describe(target);
    // Both readings come before Open: they are the base that the state after Close is held
    // against, so nothing may be opened above them in the round.
    int threads = ThreadCount();
    Live before = env.TakeLive();
    // The log must be empty here, since BaseCalls below is to count what this Open did and not
    // what the round on the movie did before it.
    env.kt.ClearLog();
    {
      // In a block of its own so that the instance object is gone before the live things are read
      // again; kept longer, what it holds could be counted as left over.
      Instance instance(env);
      Status status = instance.Open(panel.subtype);
      if (status != 0) {
        f.Fail("Open" + on + " answered " + hostkit::StatusText(status) + ", expected 0");
      } else {
        if (env.BaseCalls(plugin_abi::kSelectorOpen) == 0) f.Warn("Open" + on + " opened no base helper", kNoBaseHelper);
        Status targetStatus = env.SetTarget(instance.get(), target);
        if (targetStatus != 0)
          f.Fail("the target token set" + on + " answered " + hostkit::StatusText(targetStatus) + ", expected 0");
        status = instance.Close();
        if (status != 0) f.Fail("Close" + on + " answered " + hostkit::StatusText(status) + ", expected 0");
      }
    }
    std::string left = LiveDifference(before, env.SettledLive(before, threads));
    if (!left.empty()) f.Fail("after Close" + on + ": " + left + " than before Open, expected nothing of the instance's");
  }
  return Conclude(env.check.name, panel.subtype, f,
                  "opens and closes with 0 on " + env.Describe(targets[0]) + " and " +
                      env.Describe(targets[1]) + "; nothing left alive");
}

// ---- version ------------------------------------------------------------------------------------

Result CheckVersion(Env& env, const PanelLayout& panel) {
  Findings f;
  Instance instance(env);
  if (!OpenOn(env, instance, panel, env.movie, f)) return Conclude(env.check.name, panel.subtype, f, "");
  Status version = env.Call(instance.get(), plugin_abi::kSelectorVersion);
  plugin_abi::ParameterBlock block = hostkit::VersionBlock();
  // Asked of the entry point directly, with null as in CheckExports, to compare with the open
  // instance's answer. RunCheck has skipped components without an entry, so the lookup finds one.
  Status before = env.s.entries[panel.subtype](&block, nullptr);
  // The high 16 bits are the interface and must match: against 0x00010001 an answer of 0x00020001
  // fails, while 0x00010002 is interface 1 in another revision and gets a warning.
  if (uint32_t(version) >> 16 != uint32_t(plugin_abi::kComponentVersion) >> 16 || version <= 0)
    f.Fail("Version answered " + Hex(uint32_t(version)) + ", expected " + Hex(uint32_t(plugin_abi::kComponentVersion)) +
           " (a version of interface 1)");
  else if (version != plugin_abi::kComponentVersion)
    f.Warn("Version answered " + Hex(uint32_t(version)) + ", expected " + Hex(uint32_t(plugin_abi::kComponentVersion)),
           kOtherRevision);
  if (before != version)
    f.Fail("Version answered " + Hex(uint32_t(before)) + " before Open and " + Hex(uint32_t(version)) +
           " on an open instance");
  return Conclude(env.check.name, panel.subtype, f, "Version answers " + Hex(uint32_t(version)));
}

// ---- cando --------------------------------------------------------------------------------------

Result CheckCanDo(Env& env, const PanelLayout& panel) {
  Findings f;
  Instance instance(env);
  if (!OpenOn(env, instance, panel, env.NaturalTarget(panel), f))
    return Conclude(env.check.name, panel.subtype, f, "");
  // The selectors every component serves itself (a routine of its own); all others are the base
  // helper's to answer, also those that the dispatch refuses.
  const int16_t served[] = {-1, -2, -3, -4, -6, -11, -12, -13};
  // Together with the served list this takes each selector from -17 to 2 once, and beyond them
  // both ends of the 16-bit range, -32768 and 32767.
  const int16_t asked[] = {-32768, -17, -16, -15, -14, -10, -9, -8, -7, -5, 0, 1, 2, 127, 128, 200, 32767};
  // Two rounds, because one could not tell a passed-on answer from a fixed one: a component that
  // answers 1 to everything gets the right answers in the first round and fails in the second.
  for (int answer : {1, 0}) {
    env.kt.SetBaseCanDoAnswer(answer);
    std::string with = " with the base helper answering " + std::to_string(answer);
    for (int16_t s : served) {
      env.kt.ClearLog();
      Status got = env.Call(instance.get(), plugin_abi::kSelectorCanDo, {Env::W(s)});
      if (got != 1) f.Fail("CanDo(" + std::to_string(s) + ") answered " + hostkit::StatusText(got) + with + ", expected 1");
      if (int n = env.BaseCalls(plugin_abi::kSelectorCanDo))
        f.Fail("CanDo(" + std::to_string(s) + ") asked the base helper " + std::to_string(n) +
               " times, expected the component to answer it itself");
    }
    for (int16_t s : asked) {
      env.kt.ClearLog();
      Status got = env.Call(instance.get(), plugin_abi::kSelectorCanDo, {Env::W(s)});
      if (got != answer)
        f.Fail("CanDo(" + std::to_string(s) + ") answered " + hostkit::StatusText(got) + with + ", expected " +
               std::to_string(answer));
      // The right answer is not enough: it must come from exactly one question to the helper,
      // counted from the ClearLog above.
      if (int n = env.BaseCalls(plugin_abi::kSelectorCanDo); n != 1)
        f.Fail("CanDo(" + std::to_string(s) + ") asked the base helper " + std::to_string(n) + " times, expected once");
    }
  }
  // RunCheck sets -1 once for a check, not for each component, so without this line the next
  // component would start with the 0 of the last round.
  env.kt.SetBaseCanDoAnswer(-1);
  // The 8 and 17 in the text are the lengths of served and asked, written out by hand; they change
  // with the lists.
  return Conclude(env.check.name, panel.subtype, f,
                  "answers 1 for its 8 own selectors and the base helper's answer for 17 others, with 1 and 0");
}

}  // namespace propwin::validate
