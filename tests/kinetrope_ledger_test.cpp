// The stand-in's call log, kept in chunks (the set of live addresses has its own test).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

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
