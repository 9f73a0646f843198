#include "tests/support/allocation_failures.h"

#include <gtest/gtest.h>

#include "tests/support/expect.h"
#include "tests/support/host.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

class StandIn : public AllocationFaults {
 public:
  // The sign carries the mode: allocation 3 alone goes out as 3, allocation 3 and all later ones
  // as -3. Zero has no sign, so it means none in both modes.
  void Fail(int nth, bool repeat) override { Host::Get().kt.FailAllocation(repeat ? -nth : nth); }
  int Injected() override { return Host::Get().kt.AllocationsInjected(); }
};

class Library : public AllocationFaults {
 public:
  bool Bind() { return faults_.Bind(Host::Get()); }
  void Fail(int nth, bool repeat) override { faults_.Fail(repeat ? -nth : nth); }
  int Injected() override { return faults_.Injected(); }

 private:
  LibraryFaults faults_;
};

}  // namespace

AllocationFaults& StandInAllocations() {
  static StandIn standIn;
  return standIn;
}

AllocationFaults* LibraryAllocations() {
  // The lambda runs once, at the first call, so a failed bind is remembered as null and not tried
  // again.
  static Library* library = [] {
    auto* l = new Library;  // kept with the library it binds
    if (l->Bind()) return l;
    delete l;
    return static_cast<Library*>(nullptr);
  }();
  return library;
}

std::string FailureRound::Describe() const {
  if (!injected) return "round " + std::to_string(nth) + (repeat ? " (repeat mode)" : "") + ": nothing failed";
  return repeat ? "allocation " + std::to_string(nth) + " and every later one failing"
                : "allocation " + std::to_string(nth) + " failing";
}

void ForEachAllocationFailure(AllocationFaults& faults, const std::function<plugin_abi::Status()>& scenario,
                              const std::function<void(const FailureRound&, plugin_abi::Status)>& check,
                              int maxRounds) {
  ForEachAllocationFailure(faults, [] {}, scenario, check, maxRounds);
}

void ForEachAllocationFailure(AllocationFaults& faults, const std::function<void()>& prepare,
                              const std::function<plugin_abi::Status()>& scenario,
                              const std::function<void(const FailureRound&, plugin_abi::Status)>& check,
                              int maxRounds) {
  KinetropeControl& kt = Host::Get().kt;
  for (bool repeat : {false, true}) {
    for (int nth = 1;; ++nth) {
      // With three allocations in a scenario, rounds 1 to 3 inject and round 4 ends the mode.
      // Hitting the limit returns outright, so a runaway first mode also skips the repeat mode.
      if (nth > maxRounds) {
        ADD_FAILURE() << "still injecting after " << maxRounds << " rounds";
        return;
      }
      SCOPED_TRACE((FailureRound{nth, repeat, true}.Describe()));
      prepare();
      int32_t liveBefore = kt.LiveTotal();
      faults.Fail(nth, repeat);
      plugin_abi::Status status = scenario();
      FailureRound round{nth, repeat, faults.Injected() > 0};
      // Disarmed before the check runs, so that what the check itself allocates cannot fail.
      faults.Fail(0, false);
      SCOPED_TRACE(round.injected ? "an allocation failed" : "nothing failed in this round");
      check(round, status);
      // Fewer live objects than before is allowed, since a scenario may release something that
      // prepare made.
      EXPECT_LE(kt.LiveTotal(), liveBefore) << LiveReport();
      if (!round.injected) break;
    }
  }
}

plugin_abi::Status OpenAndClose(const char* subtype, bool* baseCalled) {
  KinetropeControl& kt = Host::Get().kt;
  plugin_abi::ComponentInstance instance = nullptr;
  plugin_abi::Status status = kt.OpenComponent(Code("brnd"), Code(subtype), &instance);
  if (baseCalled) {
    *baseCalled = false;
    // Scanned before the instance is closed, so that calls logged by closing are not counted.
    for (int32_t i = 0, n = kt.LogCount(); i < n; ++i) {
      LogRecord record{};
      kt.LogAt(i, &record);
      *baseCalled |= record.kind == kLogComponentCall && record.b == Code("base");
    }
  }
  // The instance is closed only after a successful Open; a failed one leaves nothing here to
  // close.
  if (status == 0) kt.CloseComponent(instance);
  return status;
}

void ExpectMemFullWhenInjected(const FailureRound& round, plugin_abi::Status status) {
  EXPECT_STATUS(status, round.injected ? plugin_abi::kMemFullErr : plugin_abi::kNoErr);
}

}  // namespace testhost
