// Calls at the edges of the property frame that the window may make: a get of a component's own
// row with no buffer to write into.
#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

class TransformNullBufferTest : public PanelTest {};

// The frame does not test the buffer pointer, so a row that writes its value must not write
// through a null one: the transform panel's three rows, which all write a 32-bit number, refuse
// it as a missing argument.
TEST_F(TransformNullBufferTest, TransformRowsWithANullBufferDoNotWriteThroughIt) {
  plugin_abi::ComponentInstance transform = Open("xfrm");
  const char* const rows[][2] = {{"cust", "rocw"}, {"cust", "rocc"}, {"test", "test"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row[0]) + "/" + row[1]);
    uint32_t used = kPoison;
    EXPECT_EQ(Get(transform, Code(row[0]), Code(row[1]), 4, nullptr, &used), plugin_abi::kParamErr);
    EXPECT_EQ(used, kPoison);  // a refusal leaves size-used alone
  }
  // The instance still answers afterwards.
  uint32_t value = 0;
  EXPECT_STATUS(Get(transform, Code("cust"), Code("rocw"), 4, &value), 0);
  EXPECT_EQ(value, 1u);
}

}  // namespace
}  // namespace testhost
