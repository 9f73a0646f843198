// Entry and selector dispatch, as the framework's component service meets every component.
#include "kinetrope/statuses.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

using plugin_abi::kSelectorNotImplemented;

class DispatchTest : public PanelTest, public ::testing::WithParamInterface<const char*> {};

// Calls on the instance's own base helper with this selector, in the call log.
int BaseCallsWith(const std::vector<LogRecord>& calls, int16_t selector) {
  int n = 0;
  for (const auto& c : calls) n += c.value == selector;
  return n;
}

TEST_P(DispatchTest, SelectorsAreForwardedRefusedOrServedAsTheTableSays) {
  const char* subtype = GetParam();
  const bool isTransform = std::string(subtype) == "xfrm";
  struct Case {
    int16_t selector;
    bool forwarded;  // else answered kSelectorNotImplemented without reaching the base helper
  };
  const Case cases[] = {
      {-17, true}, {1, true}, {127, true}, {128, true}, {32767, true}, {-32768, true}, {-16, true},
      {0, false}, {-5, false}, {-10, false}, {-9, false}, {-8, false}, {-7, false},
      {-15, !isTransform}, {-14, !isTransform},
  };
  plugin_abi::ComponentInstance instance = Open(subtype);
  for (const Case& c : cases) {
    SCOPED_TRACE("selector " + std::to_string(c.selector));
    kt->ClearLog();
    plugin_abi::Status status = Call(instance, c.selector, {1, 2, 3});
    int reached = BaseCallsWith(CallsTo("base"), c.selector);
    if (c.forwarded) {
      EXPECT_EQ(reached, 1);
      // the base helper's own answer for a call it does not know, passed on unchanged
      EXPECT_STATUS(status, kSelectorNotImplemented);
    } else {
      EXPECT_EQ(reached, 0);
      EXPECT_STATUS(status, kSelectorNotImplemented);
    }
  }
}

TEST_P(DispatchTest, VersionAnswersTheComponentVersion) {
  plugin_abi::ComponentInstance instance = Open(GetParam());
  EXPECT_EQ(Call(instance, plugin_abi::kSelectorVersion), 0x00010001);
}

TEST_P(DispatchTest, CanDoAnswersServedSelectorsItselfAndAsksTheBaseHelperForTheRest) {
  plugin_abi::ComponentInstance instance = Open(GetParam());
  const int16_t served[] = {-1, -2, -3, -4, -6, -11, -12, -13};
  const int16_t asked[] = {0, -5, -7, -10, -16, -17, 1, 200};
  for (int answer : {0, 1}) {
    kt->SetBaseCanDoAnswer(answer);
    for (int16_t s : served) {
      kt->ClearLog();
      EXPECT_EQ(Call(instance, plugin_abi::kSelectorCanDo, {W(s)}), 1) << "selector " << s;
      EXPECT_EQ(BaseCallsWith(CallsTo("base"), plugin_abi::kSelectorCanDo), 0) << s;
    }
    for (int16_t s : asked)
      EXPECT_EQ(Call(instance, plugin_abi::kSelectorCanDo, {W(s)}), answer) << "selector " << s;
    // The transform component refuses -15 and -14 but still passes the question on; the other
    // seven forward them, so they pass it on too.
    EXPECT_EQ(Call(instance, plugin_abi::kSelectorCanDo, {W(int16_t(-14))}), answer);
    EXPECT_EQ(Call(instance, plugin_abi::kSelectorCanDo, {W(int16_t(-15))}), answer);
  }
}

TEST_P(DispatchTest, TargetStoresTheTargetEvenWhenTheBaseHelperRefusesIt) {
  plugin_abi::ComponentInstance instance = Open(GetParam());
  auto* head = static_cast<plugin_abi::ComponentInstance*>(kt->InstanceStorage(instance));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head[0], instance);  // self
  EXPECT_EQ(head[1], instance);  // target
  auto other = reinterpret_cast<plugin_abi::ComponentInstance>(uintptr_t(0x1234));
  kt->AddFailure(kt::BaseHelperCallSelector(plugin_abi::kSelectorTarget), 0, 0, kInjected, 1);
  EXPECT_STATUS(Call(instance, plugin_abi::kSelectorTarget, {W(other)}), kInjected);
  EXPECT_EQ(head[1], other);
  EXPECT_STATUS(Call(instance, plugin_abi::kSelectorTarget, {W(instance)}), 0);
  EXPECT_EQ(head[1], instance);
}

// Open opens the base helper and makes the instance its target, before any other call reaches it.
TEST_P(DispatchTest, OpenMakesTheInstanceTheBaseHelpersTarget) {
  plugin_abi::ComponentInstance instance = Open(GetParam());
  auto* head = static_cast<plugin_abi::ComponentInstance*>(kt->InstanceStorage(instance));
  ASSERT_NE(head, nullptr);
  std::vector<LogRecord> calls = CallsTo("base");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].value, plugin_abi::kSelectorOpen);
  EXPECT_EQ(calls[0].args[0], int64_t(uintptr_t(head[2])));  // the base helper kept in the head
  EXPECT_EQ(calls[1].value, plugin_abi::kSelectorTarget);
  EXPECT_EQ(calls[1].args[0], int64_t(uintptr_t(instance)));
}

TEST_P(DispatchTest, AFailingBaseHelperOpenIsAnsweredAndNothingStaysAlive) {
  kt->AddFailure(kt::BaseHelperCallSelector(plugin_abi::kSelectorOpen), 0, 0, kInjected, 1);
  plugin_abi::ComponentInstance instance = nullptr;
  EXPECT_STATUS(kt->OpenComponent(Code("brnd"), Code(GetParam()), &instance), kInjected);
  EXPECT_EQ(instance, nullptr);
}

TEST_P(DispatchTest, EveryFailedAllocationDuringOpenAnswersNoMemoryAndLeaksNothing) {
  ForEachAllocationFailure(
      StandInAllocations(),
      [&] { return OpenAndClose(GetParam()); },
      [&](const FailureRound& round, plugin_abi::Status status) {
        EXPECT_EQ(kt->LiveTotal(), 0) << LiveReport();
        // The resources panel goes on without its dictionary when that cannot be made.
        if (std::string(GetParam()) == "rsrc" && round.injected && status == 0) return;
        ExpectMemFullWhenInjected(round, status);
      },
      100);
}

INSTANTIATE_TEST_SUITE_P(AllComponents, DispatchTest, ::testing::ValuesIn(kAllSubtypes),
                         [](const auto& info) { return std::string(info.param); });

// The head of every record, as the framework hands it back: self, target, base helper.
struct RecordHead {
  plugin_abi::ComponentInstance self, target, baseHelper;
};

// Calls that arrive before Open has attached a record: the entry points must not touch the
// missing record.
class EntryWithoutRecordTest : public PanelTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EntryWithoutRecordTest, AnswersWithoutARecord) {
  hostkit::ComponentLibrary library;
  std::string message;
  ASSERT_TRUE(library.Open(host->folder + host->libraryName, &message)) << message;
  plugin_abi::ComponentEntry entry = library.Entry(GetParam());
  ASSERT_NE(entry, nullptr);
  plugin_abi::ParameterBlock canDo = Block(plugin_abi::kSelectorCanDo, {W(int16_t(-5))});
  EXPECT_STATUS(entry(&canDo, nullptr), 0);  // no base helper to ask
  plugin_abi::ParameterBlock canDoOwn = Block(plugin_abi::kSelectorCanDo, {W(int16_t(-13))});
  EXPECT_EQ(entry(&canDoOwn, nullptr), 1);
  // A record whose base helper could not be opened: CanDo of a forwarded selector answers 0.
  RecordHead record{};
  plugin_abi::ParameterBlock canDoNoHelper = Block(plugin_abi::kSelectorCanDo, {W(int16_t(0))});
  EXPECT_STATUS(entry(&canDoNoHelper, &record), 0);
  plugin_abi::ParameterBlock close = Block(plugin_abi::kSelectorClose, {0});
  EXPECT_STATUS(entry(&close, nullptr), 0);  // Close with no storage still detaches and answers 0
  plugin_abi::ParameterBlock forwarded = Block(1, {});
  // No base helper: the stand-in's answer for a call on no instance, passed on unchanged.
  EXPECT_STATUS(entry(&forwarded, nullptr), plugin_abi::kBadComponentInstance);
  uint32_t value = 0;
  plugin_abi::ParameterBlock set = Block(plugin_abi::kSelectorSetProperty, {Code("base"), Code("echo"), 4, W(&value)});
  EXPECT_STATUS(entry(&set, nullptr), plugin_abi::kParamErr);
}

INSTANTIATE_TEST_SUITE_P(AllComponents, EntryWithoutRecordTest, ::testing::ValuesIn(kAllSubtypes),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace testhost
