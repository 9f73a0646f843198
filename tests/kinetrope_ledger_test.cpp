// The stand-in's accounting: the set of live addresses, and the call log kept in chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "kinetrope/pointer_set.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

// Random insertions, removals and look-ups against an ordered set: few distinct addresses, so
// that runs of colliding members form, wrap around the table's end and are broken by removals;
// the null address is one of them.
TEST(KinetropeLedger, TheSetOfLiveAddressesAgreesWithAnOrderedSet) {
  for (unsigned seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    kt::PointerSet set;
    std::set<const void*> expected;
    const unsigned distinct = 1 + seed * 7;
    const uintptr_t stride = seed % 2 ? 16 : 4096;
    for (int step = 0; step < 5000; ++step) {
      const void* p = reinterpret_cast<const void*>(uintptr_t(random() % distinct) * stride);
      switch (random() % 3) {
        case 0: ASSERT_EQ(set.Insert(p), expected.insert(p).second) << step; break;
        case 1: ASSERT_EQ(set.Erase(p), expected.erase(p) != 0) << step; break;
        default: ASSERT_EQ(set.Contains(p), expected.count(p) != 0) << step; break;
      }
      ASSERT_EQ(set.Size(), expected.size()) << step;
    }
    for (const void* p : expected) EXPECT_TRUE(set.Contains(p));
  }
}

class KinetropeLog : public PanelTest {};

// Thousands of records, some with a text, read back as they were given: across the log's chunks,
// and again after a clear, when the log refills the room it kept.
TEST_F(KinetropeLog, EveryRecordReadsBackAsItWasGivenAcrossChunksAndAfterAClear) {
  auto toFixed = host->Op<plugin_abi::sig::HostIntegerToFixed>(plugin_abi::sel::HostIntegerToFixed);
  auto dispose = host->Op<plugin_abi::sig::HostDisposeItemContainer>(plugin_abi::sel::HostDisposeItemContainer);
  const int32_t kRecords = 5000;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    kt->ClearLog();
    for (int32_t i = 0; i < kRecords; ++i) {
      if (i % 7 == 3) dispose(nullptr);  // refused as misuse, with a text
      else toFixed(i + round);
    }
    ASSERT_EQ(kt->LogCount(), kRecords);
    for (int32_t i = 0; i < kRecords; ++i) {
      LogRecord r{};
      ASSERT_EQ(kt->LogAt(i, &r), 0);
      if (i % 7 == 3) {
        ASSERT_EQ(r.kind, kLogMisuse) << i;
        ASSERT_EQ(r.selector, plugin_abi::sel::HostDisposeItemContainer) << i;
        ASSERT_STREQ(r.text, "HostDisposeItemContainer of a dead container") << i;
      } else {
        ASSERT_EQ(r.kind, kLogHostCall) << i;
        ASSERT_EQ(r.selector, plugin_abi::sel::HostIntegerToFixed) << i;
        ASSERT_EQ(r.args[0], i + round) << i;
        ASSERT_EQ(r.text[0], 0) << i;
      }
    }
    LogRecord none{};
    EXPECT_EQ(kt->LogAt(kRecords, &none), -1);
    EXPECT_EQ(kt->LogAt(-1, &none), -1);
  }
  kt->ClearLog();
}

}  // namespace
}  // namespace testhost
