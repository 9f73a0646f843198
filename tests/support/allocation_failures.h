// The one allocation-failure loop that every scenario uses. Round n fails the n-th allocation of
// the scenario, first once and then (the repeat mode) with every later allocation failing too,
// until a round injects nothing. After each round the injection is off, the test's check runs on
// the round's status, and the stand-in holds no more live objects than before the round.
#pragma once

#include <functional>
#include <string>

#include "abi/types.h"

namespace testhost {

// Where a round injects: the stand-in's allocations, or the library's own (its test build).
class AllocationFaults {
 public:
  virtual ~AllocationFaults() = default;
  // nth > 0: that allocation from now fails; with `repeat`, every later one too. 0: none.
  virtual void Fail(int nth, bool repeat) = 0;
  virtual int Injected() = 0;
};

// The stand-in's allocations (objects, blocks, instances ...).
AllocationFaults& StandInAllocations();
// The library's own allocations; null unless the host loaded the test build of the library.
AllocationFaults* LibraryAllocations();

struct FailureRound {
  int nth;        // the allocation that failed first
  bool repeat;    // every later allocation failed too
  bool injected;  // an allocation did fail in this round
  std::string Describe() const;
};

// Runs `scenario` in rounds as above and `check`(round, status) after each; the last round of
// each mode, which injected nothing, is checked too (round.injected false). What the round made
// is released by the time its check returns (by the scenario, or by the check once it has looked
// at it). Fails the test when a mode needs more than `maxRounds`.
void ForEachAllocationFailure(AllocationFaults& faults, const std::function<plugin_abi::Status()>& scenario,
                              const std::function<void(const FailureRound&, plugin_abi::Status)>& check,
                              int maxRounds = 200);

// The same, with `prepare` run at the start of each round before the injection is armed: what it
// makes (a movie, an open instance) does not fail, and the live count of the round is taken after
// it, so what it leaves for the end of the test is not counted against the round.
void ForEachAllocationFailure(AllocationFaults& faults, const std::function<void()>& prepare,
                              const std::function<plugin_abi::Status()>& scenario,
                              const std::function<void(const FailureRound&, plugin_abi::Status)>& check,
                              int maxRounds = 200);

// The scenario of a component's Open: opens brnd/`subtype` and closes what it opened. Answers
// Open's status; `baseCalled`, when given, says whether the call log shows a call on a base
// helper by the end of Open (clear the log in `prepare`).
plugin_abi::Status OpenAndClose(const char* subtype, bool* baseCalled = nullptr);

// What most rounds expect: kMemFullErr when an allocation failed, 0 when none did.
void ExpectMemFullWhenInjected(const FailureRound& round, plugin_abi::Status status);

}  // namespace testhost
