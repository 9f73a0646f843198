// The library's own allocations failing, one after another, in the test build of the library
// (Pelloquin-faults.kpa, chosen with PELLOQUIN_TEST_LIBRARY); skipped with the shipped library,
// which cannot be made to fail on purpose.
#include "tests/support/allocation_failures.h"
#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

class LibraryAllocation : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    if (host->libraryName != "Pelloquin-faults.kpa") GTEST_SKIP() << "needs Pelloquin-faults.kpa";
    faults_ = LibraryAllocations();
    ASSERT_NE(faults_, nullptr) << "the test build lacks its allocation controls";
  }
  void TearDown() override {
    if (faults_) faults_->Fail(0, false);
    PanelTest::TearDown();
  }

  AllocationFaults* faults_ = nullptr;
};

TEST_F(LibraryAllocation, OpenWithoutMemoryForItsRecordAnswersNoMemoryAndAttachesNothing) {
  for (const char* subtype : kAllSubtypes) {
    SCOPED_TRACE(subtype);
    bool baseCalled = false;
    ForEachAllocationFailure(
        *faults_, [&] { kt->ClearLog(); },
        [&] { return OpenAndClose(subtype, &baseCalled); },
        [&](const FailureRound& round, plugin_abi::Status status) {
          EXPECT_EQ(kt->LiveTotal(), 0) << LiveReport();
          ExpectMemFullWhenInjected(round, status);
          if (round.injected && round.nth == 1) {
            EXPECT_FALSE(baseCalled) << "no base helper without a record";
          }
        },
        50);
  }
}

}  // namespace
}  // namespace testhost
