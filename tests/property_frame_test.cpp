// The property frame every component wraps around its own code: search, fall-back to the base
// helper, and the size and flag checks in their fixed order.
#include <cstring>

#include "kinetrope/core/statuses.h"
#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"
#include "tests/support/panel_tables.h"

namespace testhost {
namespace {

class PropertyFrameTest : public PanelTest {};

TEST_F(PropertyFrameTest, RefusalsComeInTheProtocolsOrderAndWriteNothing) {
  plugin_abi::ComponentInstance visual = Open("visl");
  plugin_abi::ComponentInstance transform = Open("xfrm");
  struct Case {
    const char* what;
    plugin_abi::ComponentInstance instance;
    bool isSet;
    const char* propertyClass;
    const char* id;
    uint32_t size;  // buffer size for a get, value size for a set
    bool nullValue;
    plugin_abi::Status expected;
  };
  const Case cases[] = {
      {"set with a null value, unknown id", visual, true, "zzzz", "zzzz", 4, true, plugin_abi::kParamErr},
      {"set with a null value, own row", transform, true, "test", "test", 4, true, plugin_abi::kParamErr},
      {"set of an unknown id: the base helper's info", visual, true, "zzzz", "zzzz", 4, false, plugin_abi::kPropertyNotSupported},
      {"get of an unknown id: the base helper's info", transform, false, "zzzz", "zzzz", 4, false, plugin_abi::kPropertyNotSupported},
      {"get, buffer one byte short", transform, false, "test", "test", 3, false, plugin_abi::kSizeErr},
      {"get of a set-only row, short buffer: size first", visual, false, "cust", "roCW", 2, false, plugin_abi::kSizeErr},
      {"get of a set-only row", visual, false, "cust", "roCW", 4, false, plugin_abi::kParamErr},
      {"set of a get-only row, short: size first", visual, true, "cust", "aszw", 3, false, plugin_abi::kSizeErr},
      {"set of a get-only row", visual, true, "cust", "aszw", 4, false, plugin_abi::kNotSettableErr},
      {"set of an own row, short", transform, true, "cust", "rocw", 3, false, plugin_abi::kSizeErr},
      {"set of a base row, short", transform, true, "base", "echo", 3, false, plugin_abi::kSizeErr},
      {"get of a base-only set row", transform, false, "pcmd", "cler", 4, false, plugin_abi::kParamErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t value[2] = {kPoison, kPoison};
    uint32_t used = kPoison;
    plugin_abi::Status status =
        c.isSet ? Set(c.instance, Code(c.propertyClass), Code(c.id), c.size, c.nullValue ? nullptr : value)
                : Get(c.instance, Code(c.propertyClass), Code(c.id), c.size, value, &used);
    EXPECT_STATUS(status, c.expected);
    EXPECT_EQ(value[0], kPoison);
    EXPECT_EQ(used, kPoison);
  }
}

// Every row of every component's table meets the frame's checks, in their order, before any
// handler runs: nothing is written on a refusal.
TEST_F(PropertyFrameTest, EveryRowOfEveryTableIsRefusedByTheFrameAsItsFlagsAndSizeSay) {
  for (const PanelTable& table : AllPanelTables()) {
    plugin_abi::ComponentInstance instance = Open(table.subtype);
    for (const TableRow& row : table.rows) {
      SCOPED_TRACE(::testing::Message() << table.subtype << " " << row);
      uint32_t value[4] = {kPoison, kPoison, kPoison, kPoison};
      uint32_t used = kPoison;
      auto untouched = [&] {
        EXPECT_EQ(value[0], kPoison);
        EXPECT_EQ(used, kPoison);
      };
      EXPECT_STATUS(Set(instance, row.propertyClass, row.id, row.size, nullptr), plugin_abi::kParamErr);
      if (row.Gettable()) {
        EXPECT_STATUS(Get(instance, row.propertyClass, row.id, row.size - 1, value, &used), plugin_abi::kSizeErr);
        untouched();
        if (TableRow::Own(row.get)) {
          // A null buffer: the row's own answer, the handler not called (on an instance with no
          // target it would answer the failed read of its target).
          if (row.NullBufferAnswersZero()) {
            EXPECT_STATUS(Get(instance, row.propertyClass, row.id, row.size, nullptr, &used), 0);
            EXPECT_EQ(used, row.size);
            used = kPoison;
          } else {
            EXPECT_STATUS(Get(instance, row.propertyClass, row.id, row.size, nullptr, &used), plugin_abi::kParamErr);
          }
        } else if (row.get == "kNotImplemented") {
          EXPECT_STATUS(Get(instance, row.propertyClass, row.id, sizeof value, value, &used),
                    plugin_abi::kSelectorNotImplemented);
        }
        untouched();
      } else {
        EXPECT_STATUS(Get(instance, row.propertyClass, row.id, sizeof value, value, &used), plugin_abi::kParamErr);
        untouched();
      }
      if (row.Settable()) {
        EXPECT_STATUS(Set(instance, row.propertyClass, row.id, row.size - 1, value), plugin_abi::kSizeErr);
        if (row.set == "kNotImplemented") {
          EXPECT_STATUS(Set(instance, row.propertyClass, row.id, row.size, value),
                    plugin_abi::kSelectorNotImplemented);
        }
      } else {
        EXPECT_STATUS(Set(instance, row.propertyClass, row.id, sizeof value, value), plugin_abi::kNotSettableErr);
      }
    }
    Close(instance);
  }
}

// The rows that answer a null buffer with 0 do so on a real target without reading it, drawing
// or posting anything: the frame answers before the handler runs.
TEST_F(PropertyFrameTest, ANullBufferThatARowAnswersWithZeroReadsAndDrawsNothing) {
  plugin_abi::Token movie = LoadMovie(R"({"format": "kinetrope-movie", "version": 1, "name": "n",
    "tracks": [{"id": 1, "name": "video", "type": "vide",
                "area": {"naturalWidth": 320, "naturalHeight": 240}}]})");
  plugin_abi::Token track = Track(movie, 1);
  int rows = 0;
  for (const PanelTable& table : AllPanelTables()) {
    plugin_abi::ComponentInstance instance = Open(table.subtype);
    ASSERT_STATUS(SetTarget(instance, track), 0);
    // The streaming panel's sampler reads its target on its own thread: only its drawing counts.
    const bool sampled = std::string(table.subtype) == "strm";
    for (const TableRow& row : table.rows) {
      if (!row.NullBufferAnswersZero()) continue;
      SCOPED_TRACE(::testing::Message() << table.subtype << " " << row);
      ++rows;
      int32_t reads = kt->OperationCalls(plugin_abi::sel::HostGetTypedProperty);
      int32_t pictures = kt->OperationCalls(plugin_abi::sel::HostOpenPicture);
      kt->ClearLog();
      uint32_t used = kPoison;
      EXPECT_STATUS(Get(instance, row.propertyClass, row.id, row.size, nullptr, &used), 0);
      EXPECT_EQ(used, row.size);
      EXPECT_EQ(kt->OperationCalls(plugin_abi::sel::HostOpenPicture), pictures);
      EXPECT_EQ(kt->LiveCount(kLivePicture), 0);
      if (!sampled) {
        EXPECT_EQ(kt->OperationCalls(plugin_abi::sel::HostGetTypedProperty), reads);
        EXPECT_TRUE(LogOf(kLogNotification).empty());
      }
      // Without a place for size-used as well.
      EXPECT_STATUS(Get(instance, row.propertyClass, row.id, row.size, nullptr, nullptr), 0);
      if (sampled) {
        // The panel's ids are its own under a class the base helper's info lets through.
        kt->AddBaseProperty(Code("othr"), row.id, row.type, row.size, row.flags);
        used = kPoison;
        EXPECT_STATUS(Get(instance, Code("othr"), row.id, row.size, nullptr, &used), 0);
        EXPECT_EQ(used, row.size);
        EXPECT_EQ(kt->OperationCalls(plugin_abi::sel::HostOpenPicture), pictures);
      }
    }
    Close(instance);
  }
  EXPECT_EQ(rows, 6);  // the mask, the transfer mode and level, the three graphs
}

// A property of the base helper's own is the base helper's to answer with a null buffer too: the
// get goes on to it unchanged. The track audio panel alone refuses it first.
TEST_F(PropertyFrameTest, ANullBufferGetOfABaseHelperPropertyIsForwardedExceptByTheTrackAudioPanel) {
  for (const char* subtype : kAllSubtypes) {
    SCOPED_TRACE(subtype);
    plugin_abi::ComponentInstance instance = Open(subtype);
    const bool refuses = std::string(subtype) == "taud";
    kt->AddFailure(kt::BaseHelperCallSelector(plugin_abi::kSelectorGetProperty), 0, 0, kInjected, 1);
    kt->ClearLog();
    uint32_t used = kPoison;
    EXPECT_STATUS(Get(instance, Code("base"), Code("echo"), 4, nullptr, &used),
                  refuses ? plugin_abi::kParamErr : kInjected);
    EXPECT_EQ(used, kPoison);
    std::vector<LogRecord> gets;
    for (const LogRecord& call : CallsTo("base"))
      if (call.value == plugin_abi::kSelectorGetProperty) gets.push_back(call);
    if (refuses) {
      EXPECT_TRUE(gets.empty());
    } else {
      ASSERT_EQ(gets.size(), 1u);
      EXPECT_EQ(gets[0].args[0], int64_t(Code("base")));
      EXPECT_EQ(gets[0].args[1], int64_t(Code("echo")));
      EXPECT_EQ(gets[0].args[2], 4);
      EXPECT_EQ(gets[0].args[3], 0) << "the buffer as the caller gave it";
    }
    kt->ClearFailures();
    Close(instance);
  }
}

TEST_F(PropertyFrameTest, InfoWritesOnlyTheOutputsGiven) {
  plugin_abi::ComponentInstance visual = Open("visl");
  EXPECT_STATUS(Info(visual, Code("cust"), Code("paro"), nullptr, nullptr, nullptr), 0);
  uint32_t type = kPoison, size = kPoison, flags = kPoison;
  EXPECT_STATUS(Info(visual, Code("cust"), Code("paro"), nullptr, &size, nullptr), 0);
  EXPECT_EQ(size, 1u);
  EXPECT_STATUS(Info(visual, Code("cust"), Code("paro"), &type, nullptr, &flags), 0);
  EXPECT_CODE(type, "bool");
  EXPECT_EQ(flags, uint32_t(plugin_abi::kFlagsGetSet));
  // A property only the base helper knows: its answer with the caller's pointers.
  type = size = flags = kPoison;
  EXPECT_STATUS(Info(visual, Code("base"), Code("echo"), &type, &size, &flags), 0);
  EXPECT_CODE(type, "ui32");
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(flags, uint32_t(plugin_abi::kFlagsGetSet));
}

TEST_F(PropertyFrameTest, BaseHelperPropertiesPassThroughWithTheCallersArguments) {
  // The forwarded call as the base helper received it: class, id, size, value or buffer.
  auto forwarded = [&](int16_t selector) {
    std::vector<LogRecord> out;
    for (const LogRecord& call : CallsTo("base"))
      if (call.value == selector) out.push_back(call);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? LogRecord{} : out[0];
  };
  for (const char* subtype : {"xfrm", "visl"}) {
    SCOPED_TRACE(subtype);
    plugin_abi::ComponentInstance instance = Open(subtype);
    // a larger value than the row: accepted, and forwarded with the size given
    uint32_t value[2] = {77, kPoison};
    kt->ClearLog();
    EXPECT_EQ(Set(instance, Code("base"), Code("echo"), 8, value), 0);
    LogRecord set = forwarded(plugin_abi::kSelectorSetProperty);
    EXPECT_EQ(set.args[0], int64_t(Code("base")));
    EXPECT_EQ(set.args[1], int64_t(Code("echo")));
    EXPECT_EQ(set.args[2], 8);
    EXPECT_EQ(set.args[3], int64_t(uintptr_t(value)));
    uint32_t read[2] = {kPoison, kPoison};
    uint32_t used = kPoison;
    kt->ClearLog();
    EXPECT_EQ(Get(instance, Code("base"), Code("echo"), 8, read, &used), 0);
    LogRecord get = forwarded(plugin_abi::kSelectorGetProperty);
    EXPECT_EQ(get.args[2], 8);  // the buffer's size, not the row's
    EXPECT_EQ(get.args[3], int64_t(uintptr_t(read)));
    EXPECT_EQ(read[0], 77u);
    EXPECT_EQ(read[1], kPoison);
    EXPECT_EQ(used, 4u);  // the row's size, not the buffer's
    Close(instance);
  }
  plugin_abi::ComponentInstance transform = Open("xfrm");
  uint32_t read[2] = {kPoison, kPoison};
  uint32_t used = kPoison;
  // A failing base helper: its status, unchanged.
  kt->AddFailure(kt::BaseHelperCallSelector(plugin_abi::kSelectorGetProperty), 0, 0, kInjected, 1);
  EXPECT_STATUS(Get(transform, Code("base"), Code("echo"), 4, read, &used), kInjected);
}

TEST_F(PropertyFrameTest, OwnRowWithLargerBufferReportsTheRowSize) {
  plugin_abi::ComponentInstance transform = Open("xfrm");
  uint32_t value[4] = {kPoison, kPoison, kPoison, kPoison};
  uint32_t used = kPoison;
  EXPECT_STATUS(Get(transform, Code("cust"), Code("rocw"), sizeof value, value, &used), 0);
  EXPECT_EQ(value[0], 1u);
  EXPECT_EQ(value[1], kPoison);
  EXPECT_EQ(used, 4u);
  EXPECT_STATUS(Get(transform, Code("cust"), Code("rocc"), 4, value, nullptr), 0);
}

TEST_F(PropertyFrameTest, TargetTokenIsStoredEvenWhenTheBaseHelperRefusesIt) {
  for (const char* subtype : kAllSubtypes) {
    SCOPED_TRACE(subtype);
    plugin_abi::ComponentInstance instance = Open(subtype);
    auto* record = static_cast<uint8_t*>(kt->InstanceStorage(instance));
    int32_t token = 0;
    // Seven keep the token directly behind the head; taud behind its stale list and control code.
    const size_t offset = 3 * sizeof(void*) + (std::string(subtype) == "taud" ? sizeof(void*) + 4 : 0);
    std::memcpy(&token, record + offset, 4);
    EXPECT_EQ(token, -1);
    kt->AddFailure(kt::BaseHelperCallSelector(plugin_abi::kSelectorSetProperty), 0, 0, kInjected, 1);
    plugin_abi::Token fresh = 4242;
    EXPECT_STATUS(Set(instance, Code("anyc"), Code("ttkn"), 4, &fresh), kInjected);
    std::memcpy(&token, record + offset, 4);
    EXPECT_EQ(token, 4242);
    Close(instance);
  }
}

// ---- Rows a panel matches outside its table --------------------------------------------------

// A track whose display a quarter turn or a mirror would change.
const char* const kOneTrackMovie = R"({"format": "kinetrope-movie", "version": 1, "name": "short",
  "tracks": [{"id": 1, "name": "video", "type": "vide",
              "area": {"naturalWidth": 320, "naturalHeight": 240}}]})";

class ShortValueTest : public PanelTest {
 protected:
  // The base helper reports this size for the class and id from now on (and nothing else added).
  void BaseReports(const char* propertyClass, const char* id, uint32_t size) {
    kt->ResetControlState();
    kt->AddBaseProperty(Code(propertyClass), Code(id), Code("ui32"), size, 0x0A);
  }
  int BaseCalls(int16_t selector) {
    int n = 0;
    for (const LogRecord& call : CallsTo("base")) n += call.value == selector;
    return n;
  }
  int32_t RecordToken(plugin_abi::ComponentInstance instance) {
    int32_t token = 0;
    std::memcpy(&token, static_cast<uint8_t*>(kt->InstanceStorage(instance)) + 3 * sizeof(void*), 4);
    return token;
  }
};

// Such a row passed the frame's size check against the base helper's size, which may be below
// what the row reads or writes: a given size below that is refused with -210, before anything is
// read, written or turned, and the base helper sees neither the get nor the set.
TEST_F(ShortValueTest, ASizeBelowWhatTheRowReadsOrWritesIsRefusedWithNothingTouched) {
  plugin_abi::Token movie = LoadMovie(kOneTrackMovie);
  plugin_abi::Token track = Track(movie, 1);
  struct Row {
    const char* subtype;
    const char* propertyClass;
    const char* id;
    bool settable;  // the panel handles a set of it too
  };
  const Row rows[] = {
      {"xfrm", "base", "rocw", true}, {"xfrm", "base", "rocc", true}, {"xfrm", "othr", "test", true},
      {"visl", "othr", "test", true}, {"visl", "pcmd", "test", false},
      {"anno", "othr", "anno", true}, {"rsrc", "othr", "rsrc", false},
  };
  for (const Row& row : rows) {
    plugin_abi::ComponentInstance instance = Open(row.subtype);
    ASSERT_EQ(SetTarget(instance, track), 0);
    plugin_abi::Matrix before{};
    ASSERT_EQ(ReadTyped(track, "area", "mtrx", "matr", &before, sizeof before), 0);
    for (uint32_t size = 0; size < 4; ++size) {
      SCOPED_TRACE(std::string(row.subtype) + " " + row.propertyClass + "/" + row.id + ", size " +
                   std::to_string(size));
      BaseReports(row.propertyClass, row.id, size);
      uint32_t buffer[2] = {kPoison, kPoison};
      uint32_t used = kPoison;
      EXPECT_EQ(Get(instance, Code(row.propertyClass), Code(row.id), size, buffer, &used), plugin_abi::kSizeErr);
      EXPECT_EQ(buffer[0], kPoison);
      EXPECT_EQ(buffer[1], kPoison);
      EXPECT_EQ(used, kPoison);
      if (row.settable) {
        uint32_t value[2] = {0x01010101, 0x01010101};
        EXPECT_EQ(Set(instance, Code(row.propertyClass), Code(row.id), size, value), plugin_abi::kSizeErr);
      }
      EXPECT_EQ(BaseCalls(plugin_abi::kSelectorGetProperty) + BaseCalls(plugin_abi::kSelectorSetProperty), 0);
      EXPECT_TRUE(LogOf(kLogTypedPropertyWrite).empty());
      EXPECT_TRUE(LogOf(kLogObjectCommand).empty());
    }
    plugin_abi::Matrix after{};
    ASSERT_EQ(ReadTyped(track, "area", "mtrx", "matr", &after, sizeof after), 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof after), 0) << row.subtype << " turned the display";
    Close(instance);
  }
}

// The same rows with a size the base helper reports as a whole word are the panel's own.
TEST_F(ShortValueTest, AWholeWordReachesThePanelsOwnValue) {
  struct Row {
    const char* subtype;
    const char* propertyClass;
    const char* id;
    uint32_t value;  // what the get answers after the set
  };
  const Row rows[] = {{"xfrm", "base", "rocw", 1}, {"xfrm", "othr", "test", 7}, {"visl", "othr", "test", 7}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.subtype) + " " + row.propertyClass + "/" + row.id);
    plugin_abi::ComponentInstance instance = Open(row.subtype);
    BaseReports(row.propertyClass, row.id, 4);
    if (std::string(row.id) == "test") {
      uint32_t seven = 7;
      EXPECT_EQ(Set(instance, Code(row.propertyClass), Code(row.id), 4, &seven), 0);
    }
    uint32_t buffer[2] = {kPoison, kPoison};
    uint32_t used = kPoison;
    EXPECT_EQ(Get(instance, Code(row.propertyClass), Code(row.id), 4, buffer, &used), 0);
    EXPECT_EQ(buffer[0], row.value);
    EXPECT_EQ(buffer[1], kPoison);
    EXPECT_EQ(used, 4u);
    EXPECT_EQ(BaseCalls(plugin_abi::kSelectorGetProperty) + BaseCalls(plugin_abi::kSelectorSetProperty), 0);
    Close(instance);
  }
}

// The target token is the exception: a value shorter than a word leaves the token as it was and
// the set still goes to the base helper, with the size given.
TEST_F(ShortValueTest, AShortTargetTokenIsLeftAsItWasAndStillForwarded) {
  for (const char* subtype : {"xfrm", "visl", "anno", "rsrc"}) {
    for (uint32_t size = 0; size < 4; ++size) {
      SCOPED_TRACE(std::string(subtype) + ", size " + std::to_string(size));
      plugin_abi::ComponentInstance instance = Open(subtype);
      BaseReports("othr", "ttkn", size);
      plugin_abi::Token fresh = 4242;
      EXPECT_EQ(Set(instance, Code("othr"), Code("ttkn"), size, &fresh), 0);
      EXPECT_EQ(RecordToken(instance), -1);
      std::vector<LogRecord> sets;
      for (const LogRecord& call : CallsTo("base"))
        if (call.value == plugin_abi::kSelectorSetProperty) sets.push_back(call);
      ASSERT_EQ(sets.size(), 1u);
      EXPECT_EQ(sets[0].args[0], int64_t(Code("othr")));
      EXPECT_EQ(sets[0].args[1], int64_t(Code("ttkn")));
      EXPECT_EQ(sets[0].args[2], int64_t(size));
      Close(instance);
    }
  }
}

}  // namespace
}  // namespace testhost
