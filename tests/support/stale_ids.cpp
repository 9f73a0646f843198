/*
 * Reads a panel's stale list through its entry point and turns each number in the returned array
 * into its four-letter text, keeping the array's order. Failed calls are recorded as test
 * failures.
 */
#include "tests/support/stale_ids.h"

#include "tests/support/panel_fixture.h"

namespace testhost {

std::vector<std::string> StaleIds(plugin_abi::ComponentInstance instance) {
  Host& host = Host::Get();
  plugin_abi::ObjectRef list = nullptr;
  EXPECT_EQ(Call(instance, plugin_abi::kSelectorGetProperty, {Code("pprp"), Code("stal"), sizeof list, W(&list), 0}), 0);
  auto count = host.Op<plugin_abi::sig::ObArrayCount>(plugin_abi::sel::ObArrayCount);
  auto at = host.Op<plugin_abi::sig::ObArrayAt>(plugin_abi::sel::ObArrayAt);
  auto value = host.Op<plugin_abi::sig::ObNumberGetValue>(plugin_abi::sel::ObNumberGetValue);
  std::vector<std::string> ids;
  for (int32_t i = 0, n = count(list); i < n; ++i) {
    int32_t id = 0;
    EXPECT_TRUE(value(static_cast<plugin_abi::ObjectRef>(at(list, i)), plugin_abi::kNumberLong, &id));
    // The id travels as a signed number; the cast restores the code's bits.
    ids.push_back(CodeText(uint32_t(id)));
  }
  return ids;
}

}  // namespace testhost
