#include "tests/support/stale_ids.h"

#include "tests/support/panel_fixture.h"

namespace testhost {

std::vector<std::string> StaleIds(abi::ComponentInstance instance) {
  Host& host = Host::Get();
  abi::ObjectRef list = nullptr;
  EXPECT_EQ(Call(instance, abi::kSelectorGetProperty, {Code("pprp"), Code("stal"), sizeof list, W(&list), 0}), 0);
  auto count = host.Op<abi::sig::ObArrayCount>(abi::sel::ObArrayCount);
  auto at = host.Op<abi::sig::ObArrayAt>(abi::sel::ObArrayAt);
  auto value = host.Op<abi::sig::ObNumberGetValue>(abi::sel::ObNumberGetValue);
  std::vector<std::string> ids;
  for (int32_t i = 0, n = count(list); i < n; ++i) {
    int32_t id = 0;
    EXPECT_TRUE(value(static_cast<abi::ObjectRef>(at(list, i)), abi::kNumberLong, &id));
    ids.push_back(CodeText(uint32_t(id)));
  }
  return ids;
}

}  // namespace testhost
