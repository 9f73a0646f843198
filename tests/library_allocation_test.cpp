// The library's own allocations failing, one after another, in the test build of the library
// (Pelloquin-faults.kpa, chosen with PELLOQUIN_TEST_LIBRARY); skipped with the shipped library,
// which cannot be made to fail on purpose.
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

class LibraryAllocation : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    if (host->libraryName != "Pelloquin-faults.kpa") GTEST_SKIP() << "needs Pelloquin-faults.kpa";
    ASSERT_TRUE(faults_.Bind(*host)) << "the test build lacks its allocation controls";
  }
  void TearDown() override {
    faults_.Fail(0);
    PanelTest::TearDown();
  }

  LibraryFaults faults_;
};

TEST_F(LibraryAllocation, OpenWithoutMemoryForItsRecordAnswersNoMemoryAndAttachesNothing) {
  for (const char* subtype : kAllSubtypes) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(subtype) + ", failing the library's allocation " + std::to_string(nth));
      faults_.Fail(nth);
      kt->ClearLog();
      abi::ComponentInstance instance = nullptr;
      abi::Status status = kt->OpenComponent(Code("brnd"), Code(subtype), &instance);
      bool injected = faults_.Injected() > 0;
      faults_.Fail(0);
      if (status == 0) kt->CloseComponent(instance);
      EXPECT_EQ(kt->LiveTotal(), 0) << LiveReport();
      if (!injected) {
        EXPECT_EQ(status, 0);
        break;
      }
      EXPECT_EQ(status, abi::kMemFullErr);
      if (nth == 1) {
        EXPECT_TRUE(CallsTo("base").empty()) << "no base helper without a record";
      }
      ASSERT_LT(nth, 50);
    }
  }
}

}  // namespace
}  // namespace testhost
