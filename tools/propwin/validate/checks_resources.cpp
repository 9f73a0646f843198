// The validator's checks of memory and threads: oom-open, oom-read, threads.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "tools/propwin/validate/harness.h"

namespace propwin::validate {

namespace {

// Attached to a warning rather than a failure: a 0 from Open after a failed allocation can be
// legitimate, so the check reports it and leaves the decision to the component's author.
constexpr Advice kOpenIgnoredFailure = {
    "Open answered 0 although an allocation it made failed: the instance goes on without what that "
    "memory was for, and the panel may show less or fail later, where the window cannot tell why",
    "answer -108 from Open when an allocation it needs fails (and release what it made); when the "
    "component makes that part again later, or the panel works without it, this may be left as it is"};

// Used just for negative framework statuses other than -108. A positive status or one outside the
// framework is a failure and gets no advice.
constexpr Advice kOpenOtherStatus = {
    "when memory runs out, the framework and the window expect -108 (out of memory) from Open; "
    "another status tells them of another fault, so the user is shown the wrong reason",
    "answer -108 when an allocation in Open fails, passing on the framework's -108 unchanged"};

// Used by the judge lambda in CheckOomRead when a get answers 0 although the injected failure fell
// inside that very get.
constexpr Advice kGetIgnoredFailure = {
    "the get answered 0 although an allocation it made failed: the window shows the value as read, "
    "when it may be empty or cut short",
    "answer -108 from the get when an allocation it needs fails; when the value is whole without it "
    "(a cache that was not filled), this may be left as it is"};

constexpr Advice kThreadsUncounted = {
    "the threads of this process could not be counted here, so it cannot be seen whether a thread "
    "the component starts ends after Close; the check did not run",
    "run the validator where a process can count its threads: on Linux with /proc mounted, on "
    "Windows where it may take a snapshot of its threads"};

}  // namespace

// ---- oom-open -----------------------------------------------------------------------------------

Result CheckOomOpen(Env& env, const PanelLayout& panel) {
  // Sweeps Open by failing its first allocation, then its second and so on, with a fresh instance
  // each round, until a round passes in which no failure was injected. If Open makes 3
  // allocations, rounds 1 to 3 each hit one and round 4 hits none and ends the sweep.
  Findings f;
  int rounds = 0;
  for (int nth = 1;; ++nth) {
    // Bounds the sweep for a component whose number of allocations has no end, for instance one
    // that retries a failed allocation forever.
    if (nth > kMaxSweepRounds) {
      f.Fail("allocations still failing after " + std::to_string(kMaxSweepRounds) + " rounds");
      break;
    }
    std::string round = "round " + std::to_string(nth);
    // The thread count and the live objects are taken before the failure is armed, so that they
    // describe the state that the round has to return to.
    int threads = ThreadCount();
    Live before = env.TakeLive();
    env.kt.FailAllocation(nth);
    ComponentInstance instance = nullptr;
    Status status = env.kt.OpenComponent(FourCC4("brnd"), hostkit::Code(panel.subtype), &instance);
    // Tells whether Open got as far as the nth allocation. It is read before the failure is
    // disarmed, and disarming comes before Close so that Close runs with memory available and has
    // to answer 0.
    bool injected = env.kt.AllocationsInjected() > 0;
    env.kt.FailAllocation(0);
    rounds = nth;
    // Only an Open that answered 0 gave an instance to close. After a refused Open the component
    // must have released everything itself, which the comparison below verifies.
    if (status == 0) {
      if (Status closed = env.kt.CloseComponent(instance))
        f.Fail(round + ": Close answered " + hostkit::StatusText(closed) + ", expected 0");
    }
    std::string left = LiveDifference(before, env.SettledLive(before, threads));
    if (!left.empty()) f.Fail(round + " (allocation " + std::to_string(nth) + " failing): " + left + " after Close");
    // The last round doubles as the control: nothing failed in it, so any status but 0 is a fault
    // of Open itself and not of its handling of memory.
    if (!injected) {
      if (status != 0) f.Fail(round + ": with no allocation failing Open answered " + hostkit::StatusText(status) + ", expected 0");
      break;
    }
    // The expected answer. What was left alive has already been judged above, so a correct -108
    // does not hide a leak.
    if (status == plugin_abi::kMemFullErr) continue;
    if (status == 0) f.Warn(round + ": an allocation failed, yet Open answered 0", kOpenIgnoredFailure);
    else if (IsFrameworkStatus(status) && status < 0) f.Warn(round + ": Open answered " + hostkit::StatusText(status) + ", expected -108", kOpenOtherStatus);
    else f.Fail(round + ": Open answered " + hostkit::StatusText(status) + ", expected -108");
  }
  // The final round injected nothing and is not counted: with 3 allocations the sweep ends at
  // rounds = 4 and reports 3.
  return Conclude(env.check.name, panel.subtype, f,
                  Plural(size_t(rounds - 1), "failing allocation", "failing allocations") +
                      " in Open: -108 each time, nothing left alive");
}

// ---- oom-read -----------------------------------------------------------------------------------

Result CheckOomRead(Env& env, const PanelLayout& panel) {
  // Repeats the sweep for each target, this time arming the failure after Open, so that it falls
  // in setting the target or in one of the gets. All reads of a round share one countdown: the nth
  // allocation may belong to any of the calls.
  Findings f;
  int injectedRounds = 0;
  size_t gettable = 0;
  for (Token target : env.AllTargets()) {
    std::string on = " on " + env.Describe(target);
    for (int nth = 1;; ++nth) {
      if (nth > kMaxSweepRounds) {
        f.Fail("allocations still failing after " + std::to_string(kMaxSweepRounds) + " rounds" + on);
        break;
      }
      std::string round = "round " + std::to_string(nth) + on;
      int threads = ThreadCount();
      Live before = env.TakeLive();
      bool injected = false;
      {
        Instance instance(env);
        Status status = instance.Open(panel.subtype);
        if (status != 0) {
          // Open ran with no failure armed, so this is a plain fault. It ends the sweep for this
          // target, since further rounds would open the same way.
          f.Fail("Open" + on + " answered " + hostkit::StatusText(status) + ", expected 0");
          break;
        }
        const std::vector<RowInfo> rows = env.Rows(instance.get(), panel);  // before any failure
        gettable = CountGettable(rows);
        env.kt.FailAllocation(nth);
        status = env.SetTarget(instance.get(), target);
        // `reportsFailure`: a call that must not answer 0 when an allocation failed in it. The
        // target token set answers the base helper's status whatever the panel's own work on the
        // new target met, so a 0 there is the protocol's answer.
        auto judge = [&](const std::string& what, Status got, int injectedBefore,
                         bool reportsFailure = true) {
          // A status outside the framework's is wrong whether or not an allocation failed in the
          // call, so this comes before the question of which call was hit.
          if (!IsFrameworkStatus(got)) {
            f.Fail(round + ": " + what + " answered " + hostkit::StatusText(got) + ", not a framework status");
          } else if (env.kt.AllocationsInjected() > injectedBefore) {  // the failure hit this call
            // -108, or another status of the component's own; not a success, not a boolean
            if (got == 0 && reportsFailure)
              f.Warn(round + ": an allocation failed in " + what + ", yet it answered 0", kGetIgnoredFailure);
            else if (got > 0)
              f.Fail(round + ": " + what + " answered " + hostkit::StatusText(got) + " after an allocation failed in it");
          }
        };
        // The failure was armed just before this call, hence the 0 as earlier count. With
        // reportsFailure false a 0 is accepted, but a positive status after a failed allocation
        // still fails.
        judge("the target token set", status, 0, false);
        for (const RowInfo& row : rows) {
          if (!row.Gettable()) continue;
          Poisoned buffer;
          // Both counts are taken right before the get, so that an injected failure or a new
          // picture can be laid to this row and not to an earlier one.
          int injectedBefore = env.kt.AllocationsInjected();
          int32_t pictures = env.kt.LiveCount(kLivePicture);
          Status got = env.Get(instance.get(), row.propertyClass, row.id, row.size, buffer.bytes, nullptr);
          if (IsPending(got)) {
            f.Pending(RowName(row));
            continue;
          }
          ++f.answered;
          judge("a get of " + RowName(row), got, injectedBefore);
          if (row.type == FourCC4("pict")) {
            // The handle is copied out of the raw bytes and used only when the get answered 0;
            // otherwise the buffer may still hold poison. A picture that was handed over belongs
            // to the caller and is disposed of here, or it would count as left alive after Close.
            plugin_abi::Handle picture = nullptr;
            std::memcpy(&picture, buffer.bytes, sizeof picture);
            if (got == 0 && picture) env.s.Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
            else if (got != 0 && env.kt.LiveCount(kLivePicture) != pictures)
              f.Fail(round + ": a get of " + RowName(row) + " answered " + hostkit::StatusText(got) + " and left a picture alive");
          }
        }
        injected = env.kt.AllocationsInjected() > 0;
        env.kt.FailAllocation(0);
        if (Status closed = instance.Close()) f.Fail(round + ": Close answered " + hostkit::StatusText(closed) + ", expected 0");
      }
      // Compared outside the block, once the instance object is gone as well, so that nothing it
      // holds is counted.
      std::string left = LiveDifference(before, env.SettledLive(before, threads));
      if (!left.empty()) f.Fail(round + ": " + left + " after Close");
      if (!injected) break;
      // Adds up over all targets: 5 allocations while reading on each of 2 targets give 10, with
      // the uninjected last round of each target left out.
      ++injectedRounds;
    }
  }
  // A component that allocates nothing while reading passes too, but the text says so instead of
  // claiming that failures were handled.
  std::string passed = injectedRounds == 0
      ? "no allocation while reading " + GettableRowsText(gettable) + " on " + Plural(env.AllTargets().size(), "target", "targets")
      : Plural(size_t(injectedRounds), "failing allocation", "failing allocations") + " while reading " +
            GettableRowsText(gettable) + ": sound statuses, nothing left alive";
  return Conclude(env.check.name, panel.subtype, f, passed);
}

// ---- threads ------------------------------------------------------------------------------------

Result CheckThreads(Env& env, const PanelLayout& panel) {
  Findings f;
  // The baseline is taken before Open, because the check is a comparison: threads that the process
  // already had are not the component's. A negative count means that counting is impossible here,
  // which gives a warning.
  int before = ThreadCount();
  if (before < 0) {
    f.Warn("the threads of this process cannot be counted here", kThreadsUncounted);
    return Conclude(env.check.name, panel.subtype, f, "");
  }
  int most = before;
  {
    Instance instance(env);
    if (OpenOn(env, instance, panel, env.NaturalTarget(panel), f)) {
      Findings reads;  // read-all judges the values; here only the threads count
      ReadRows(env, instance.get(), env.Rows(instance.get(), panel), "", reads);
      // Counted after the reads and before Close, so that a thread started only when a value is
      // first asked for is included.
      most = std::max(most, ThreadCount());
      instance.Close();
    }
  }
  // The wait starts once the instance is closed and out of scope. A steady clock keeps the limit
  // right when the system time is changed.
  auto start = std::chrono::steady_clock::now();
  int now = ThreadCount();
  // A thread may need a moment to end after Close, so the count is polled every 10 ms until it is
  // back at the baseline or the limit has passed. When it is back at once, the loop does not sleep
  // at all.
  while (now > before && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kThreadEndMilliseconds)) {
    SleepMilliseconds(10);
    now = ThreadCount();
  }
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char text[200];
  if (now > before) {
    std::snprintf(text, sizeof text, "%d threads run %.1f s after Close, expected %d as before Open: a thread the component started has not ended",
                  now, waited, before);
    f.Fail(text);
  }
  std::snprintf(text, sizeof text, "threads: %d before Open, %d while open, %d again %.2f s after Close",
                before, most, now, waited);
  return Conclude(env.check.name, panel.subtype, f, text);
}

}  // namespace propwin::validate
