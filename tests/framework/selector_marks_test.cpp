// The dispatch and CanDo that every entry point shares, on a selector table of the test's own:
// the marks a row can carry in place of a routine (forward, unimplemented, answer zero), a
// routine, and a routine without its layout word. The framework is a fake here: its dispatcher
// records the operation it was entered for, and its with-storage call records the routine.
#include <gtest/gtest.h>

#include "tests/fakes/fake_dispatcher.h"

#include "abi/host_operations.h"
#include "framework/component.h"
#include "host/binding.h"

// The binding table and the unbound entry, which the library's binding code defines.
host::BindingTable PelloquinHostBinding{};
namespace host {
plugin_abi::Status NotLoaded() { return -2095; }
}  // namespace host


namespace {

using namespace plugin_abi;
using framework::DispatchEntry;
using framework::PanelInstance;
using framework::SelectorTable;

int withStorageCalls = 0;
ComponentRoutine lastRoutine = nullptr;
constexpr Status kRoutineAnswer = 0x1234;
// What the fake framework answers for a call handed to the base helper.
constexpr Status kDelegatedAnswer = -4321;

Status FakeWithStorage(void*, ParameterBlock*, ComponentRoutine routine) {
  ++withStorageCalls;
  lastRoutine = routine;
  return kRoutineAnswer;
}

Status SomeRoutine(void*) { return 0; }

// -1 answer zero, -2 a routine, -3 forward, -4 unimplemented, -5 a routine without its layout;
// the other negative rows forward. Selector 0 answers zero; 1 and above have no row.
const DispatchEntry kNegativeRows[16] = {
    {PELLOQUIN_FORWARD_MARK, 0}, {PELLOQUIN_FORWARD_MARK, 0}, {PELLOQUIN_FORWARD_MARK, 0},
    {PELLOQUIN_FORWARD_MARK, 0}, {PELLOQUIN_FORWARD_MARK, 0}, {PELLOQUIN_FORWARD_MARK, 0},
    {PELLOQUIN_FORWARD_MARK, 0}, {PELLOQUIN_FORWARD_MARK, 0}, {PELLOQUIN_FORWARD_MARK, 0},
    {PELLOQUIN_FORWARD_MARK, 0}, {PELLOQUIN_FORWARD_MARK, 0},
    {reinterpret_cast<ComponentRoutine>(&SomeRoutine), 0},                    // -5
    {PELLOQUIN_UNIMPLEMENTED_MARK, 0},                                         // -4
    {PELLOQUIN_FORWARD_MARK, 0},                                               // -3
    {reinterpret_cast<ComponentRoutine>(&SomeRoutine), framework::kLayoutVersion},  // -2
    {PELLOQUIN_ANSWER_ZERO_MARK, 0},                                           // -1
};
const DispatchEntry kGroupRows[1] = {{PELLOQUIN_ANSWER_ZERO_MARK, 0}};
const SelectorTable kTable = {16, kNegativeRows, 1, kGroupRows};

class SelectorMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    PelloquinHostBinding.preCallHook = nullptr;
    PelloquinHostBinding.dispatcher = reinterpret_cast<Status (*)()>(&FakeDispatcher);
    PelloquinHostBinding.callComponentFunctionWithStorage =
        reinterpret_cast<Status (*)()>(reinterpret_cast<void (*)()>(&FakeWithStorage));
    fakeDispatches = 0;
    fakeLastSelector = 0;
    fakeAnswer = uintptr_t(uint32_t(kDelegatedAnswer));
    withStorageCalls = 0;
    lastRoutine = nullptr;
    record.baseHelper = reinterpret_cast<ComponentInstance>(uintptr_t(0x5000));
  }
  PanelInstance record{};
};

TEST_F(SelectorMarks, DispatchAnswersEachMarkAsItSays) {
  struct Case {
    const char* what;
    int16_t selector;
    Status answer;
    uint32_t operation;  // the framework operation entered, 0 for none
    bool routineRun;
  };
  const Case cases[] = {
      {"answer zero, negative row", -1, 0, 0, false},
      {"answer zero, selector 0", 0, 0, 0, false},
      {"a routine", -2, kRoutineAnswer, 0, true},
      {"forward", -3, kDelegatedAnswer, sel::HostDelegateCall, false},
      {"no row", 1, kDelegatedAnswer, sel::HostDelegateCall, false},
      {"unimplemented", -4, kSelectorNotImplemented, 0, false},
      {"a routine without its layout", -5, kSelectorNotImplemented, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ParameterBlock block{};
    block.selector = c.selector;
    EXPECT_EQ(framework::Dispatch(kTable, &block, &record), c.answer);
    EXPECT_EQ(fakeDispatches, c.operation ? 1 : 0);
    EXPECT_EQ(fakeLastSelector, c.operation);
    EXPECT_EQ(withStorageCalls, c.routineRun ? 1 : 0);
    if (c.routineRun) {
      EXPECT_EQ(lastRoutine, reinterpret_cast<ComponentRoutine>(&SomeRoutine));
    }
  }
}

TEST_F(SelectorMarks, CanDoAnswersOneForAnswerZeroAndAsksTheBaseHelperOnlyForTheRest) {
  struct Case {
    const char* what;
    int16_t selector;
    bool served;  // answered 1 without the base helper
  };
  const Case cases[] = {
      {"answer zero, negative row", -1, true}, {"answer zero, selector 0", 0, true},
      {"a routine", -2, true},                 {"forward", -3, false},
      {"unimplemented", -4, false},            {"no row", 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool withHelper : {true, false}) {
      SCOPED_TRACE(withHelper ? "with a base helper" : "without a base helper");
      SetUp();
      fakeAnswer = 7;  // what the base helper would say
      if (!withHelper) record.baseHelper = nullptr;
      Status expected = c.served ? 1 : (withHelper ? 7 : 0);
      EXPECT_EQ(framework::CanDo(kTable, &record, c.selector), expected);
      EXPECT_EQ(fakeDispatches, !c.served && withHelper ? 1 : 0);
      if (!c.served && withHelper) {
        EXPECT_EQ(fakeLastSelector, sel::HostCallComponent);
      }
      EXPECT_EQ(withStorageCalls, 0);
    }
  }
}

}  // namespace
