// The property frame every component wraps around its own code: search, fall-back to the base
// helper, and the size and flag checks in their fixed order.
#include <cstring>

#include "tests/support/panel_fixture.h"
#include "tests/support/panel_tables.h"

namespace testhost {
namespace {

constexpr uint32_t kPoison = 0xDEADBEEF;

class PropertyFrameTest : public PanelTest {};

TEST_F(PropertyFrameTest, RefusalsComeInTheProtocolsOrderAndWriteNothing) {
  abi::ComponentInstance visual = Open("visl");
  abi::ComponentInstance transform = Open("xfrm");
  struct Case {
    const char* what;
    abi::ComponentInstance instance;
    bool isSet;
    const char* propertyClass;
    const char* id;
    uint32_t size;  // buffer size for a get, value size for a set
    bool nullValue;
    abi::Status expected;
  };
  const Case cases[] = {
      {"set with a null value, unknown id", visual, true, "zzzz", "zzzz", 4, true, abi::kParamErr},
      {"set with a null value, own row", transform, true, "test", "test", 4, true, abi::kParamErr},
      {"set of an unknown id: the base helper's info", visual, true, "zzzz", "zzzz", 4, false, -2195},
      {"get of an unknown id: the base helper's info", transform, false, "zzzz", "zzzz", 4, false, -2195},
      {"get, buffer one byte short", transform, false, "test", "test", 3, false, abi::kSizeErr},
      {"get of a set-only row, short buffer: size first", visual, false, "cust", "roCW", 2, false, abi::kSizeErr},
      {"get of a set-only row", visual, false, "cust", "roCW", 4, false, abi::kParamErr},
      {"set of a get-only row, short: size first", visual, true, "cust", "aszw", 3, false, abi::kSizeErr},
      {"set of a get-only row", visual, true, "cust", "aszw", 4, false, abi::kNotSettableErr},
      {"set of an own row, short", transform, true, "cust", "rocw", 3, false, abi::kSizeErr},
      {"set of a base row, short", transform, true, "base", "echo", 3, false, abi::kSizeErr},
      {"get of a base-only set row", transform, false, "pcmd", "cler", 4, false, abi::kParamErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t value[2] = {kPoison, kPoison};
    uint32_t used = kPoison;
    abi::Status status =
        c.isSet ? Set(c.instance, Code(c.propertyClass), Code(c.id), c.size, c.nullValue ? nullptr : value)
                : Get(c.instance, Code(c.propertyClass), Code(c.id), c.size, value, &used);
    EXPECT_EQ(status, c.expected);
    EXPECT_EQ(value[0], kPoison);
    EXPECT_EQ(used, kPoison);
  }
}

// Every row of every component's table meets the frame's checks, in their order, before any
// handler runs: nothing is written on a refusal.
TEST_F(PropertyFrameTest, EveryRowOfEveryTableIsRefusedByTheFrameAsItsFlagsAndSizeSay) {
  for (const PanelTable& table : AllPanelTables()) {
    abi::ComponentInstance instance = Open(table.subtype);
    for (const TableRow& row : table.rows) {
      SCOPED_TRACE(std::string(table.subtype) + " " + CodeText(row.propertyClass) + "/" +
                   CodeText(row.id));
      uint32_t value[4] = {kPoison, kPoison, kPoison, kPoison};
      uint32_t used = kPoison;
      auto untouched = [&] {
        EXPECT_EQ(value[0], kPoison);
        EXPECT_EQ(used, kPoison);
      };
      EXPECT_EQ(Set(instance, row.propertyClass, row.id, row.size, nullptr), abi::kParamErr);
      if (row.Gettable()) {
        EXPECT_EQ(Get(instance, row.propertyClass, row.id, row.size - 1, value, &used), abi::kSizeErr);
        untouched();
        if (TableRow::Own(row.get)) {
          EXPECT_EQ(Get(instance, row.propertyClass, row.id, row.size, nullptr, &used), abi::kParamErr);
        } else if (row.get == "kNotImplemented") {
          EXPECT_EQ(Get(instance, row.propertyClass, row.id, sizeof value, value, &used),
                    abi::kSelectorNotImplemented);
        }
        untouched();
      } else {
        EXPECT_EQ(Get(instance, row.propertyClass, row.id, sizeof value, value, &used), abi::kParamErr);
        untouched();
      }
      if (row.Settable()) {
        EXPECT_EQ(Set(instance, row.propertyClass, row.id, row.size - 1, value), abi::kSizeErr);
        if (row.set == "kNotImplemented") {
          EXPECT_EQ(Set(instance, row.propertyClass, row.id, row.size, value),
                    abi::kSelectorNotImplemented);
        }
      } else {
        EXPECT_EQ(Set(instance, row.propertyClass, row.id, sizeof value, value), abi::kNotSettableErr);
      }
    }
    Close(instance);
  }
}

TEST_F(PropertyFrameTest, InfoWritesOnlyTheOutputsGiven) {
  abi::ComponentInstance visual = Open("visl");
  EXPECT_EQ(Info(visual, Code("cust"), Code("paro"), nullptr, nullptr, nullptr), 0);
  uint32_t type = kPoison, size = kPoison, flags = kPoison;
  EXPECT_EQ(Info(visual, Code("cust"), Code("paro"), nullptr, &size, nullptr), 0);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(Info(visual, Code("cust"), Code("paro"), &type, nullptr, &flags), 0);
  EXPECT_EQ(CodeText(type), "bool");
  EXPECT_EQ(flags, 0x0Au);
  // A property only the base helper knows: its answer with the caller's pointers.
  type = size = flags = kPoison;
  EXPECT_EQ(Info(visual, Code("base"), Code("echo"), &type, &size, &flags), 0);
  EXPECT_EQ(CodeText(type), "ui32");
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(flags, 0x0Au);
}

TEST_F(PropertyFrameTest, BaseHelperPropertiesPassThroughWithTheCallersArguments) {
  abi::ComponentInstance transform = Open("xfrm");
  // a larger value than the row: accepted, and forwarded with the size given
  uint32_t value[2] = {77, kPoison};
  EXPECT_EQ(Set(transform, Code("base"), Code("echo"), 8, value), 0);
  uint32_t read[2] = {kPoison, kPoison};
  uint32_t used = kPoison;
  EXPECT_EQ(Get(transform, Code("base"), Code("echo"), 8, read, &used), 0);
  EXPECT_EQ(read[0], 77u);
  EXPECT_EQ(read[1], kPoison);
  EXPECT_EQ(used, 4u);  // the row's size, not the buffer's
  // A failing base helper: its status, unchanged.
  kt->AddFailure(0xB0000000u | uint16_t(abi::kSelectorGetProperty), 0, 0, -4321, 1);
  EXPECT_EQ(Get(transform, Code("base"), Code("echo"), 4, read, &used), -4321);
}

TEST_F(PropertyFrameTest, OwnRowWithLargerBufferReportsTheRowSize) {
  abi::ComponentInstance transform = Open("xfrm");
  uint32_t value[4] = {kPoison, kPoison, kPoison, kPoison};
  uint32_t used = kPoison;
  EXPECT_EQ(Get(transform, Code("cust"), Code("rocw"), sizeof value, value, &used), 0);
  EXPECT_EQ(value[0], 1u);
  EXPECT_EQ(value[1], kPoison);
  EXPECT_EQ(used, 4u);
  EXPECT_EQ(Get(transform, Code("cust"), Code("rocc"), 4, value, nullptr), 0);
}

TEST_F(PropertyFrameTest, TargetTokenIsStoredEvenWhenTheBaseHelperRefusesIt) {
  for (const char* subtype : kAllSubtypes) {
    SCOPED_TRACE(subtype);
    abi::ComponentInstance instance = Open(subtype);
    auto* record = static_cast<uint8_t*>(kt->InstanceStorage(instance));
    int32_t token = 0;
    // Seven keep the token directly behind the head; taud behind its stale list and control code.
    const size_t offset = 3 * sizeof(void*) + (std::string(subtype) == "taud" ? sizeof(void*) + 4 : 0);
    std::memcpy(&token, record + offset, 4);
    EXPECT_EQ(token, -1);
    kt->AddFailure(0xB0000000u | uint16_t(abi::kSelectorSetProperty), 0, 0, -777, 1);
    abi::Token fresh = 4242;
    EXPECT_EQ(Set(instance, Code("anyc"), Code("ttkn"), 4, &fresh), -777);
    std::memcpy(&token, record + offset, 4);
    EXPECT_EQ(token, 4242);
    Close(instance);
  }
}

// The panels whose behaviour comes later answer 0x80008002 for their own rows.
TEST_F(PropertyFrameTest, RowsOfPanelsStillToComeAnswerNotImplemented) {
  struct Case {
    const char* subtype;
    const char* propertyClass;
    const char* id;
  };
  const Case cases[] = {{"misc", "cust", "fopn"}, {"strm", "cust", "drct"}, {"hint", "cust", "lbls"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtype);
    abi::ComponentInstance instance = Open(c.subtype);
    uint8_t buffer[16] = {};
    EXPECT_EQ(Get(instance, Code(c.propertyClass), Code(c.id), sizeof buffer, buffer),
              abi::kSelectorNotImplemented);
    Close(instance);
  }
}

}  // namespace
}  // namespace testhost
