/*
 * Pairs the two parallel arrays of a menu dictionary into items; turning label codes into display
 * text is a separate call, left to the caller.
 */
#include "tools/propwin/panels/menus.h"

#include <utility>

#include "tools/propwin/format/values.h"

namespace propwin {

bool IsMenu(const nlohmann::json& value) {
  return value.is_object() && value.contains(plugin_abi::kMenuLabelsKey) && value.contains(plugin_abi::kMenuValuesKey);
}

std::vector<MenuItem> MenuItems(const nlohmann::json& value) {
  std::vector<MenuItem> items;
  // Without both keys, the const lookups below would be undefined behaviour in nlohmann::json.
  if (!IsMenu(value)) return items;
  const nlohmann::json& labels = value[plugin_abi::kMenuLabelsKey];
  const nlohmann::json& values = value[plugin_abi::kMenuValuesKey];
  // Stops at the shorter array: three labels and two values give two items, the third label
  // dropped.
  for (size_t i = 0; i < labels.size() && i < values.size(); ++i)
    items.push_back({values[i], ValueText(labels[i])});
  return items;
}

// The texts of the labels the panel hands out; they are the window's own.
std::string MenuLabelText(const std::string& label) {
  static const std::pair<const char*, const char*> kTexts[] = {
      {"#213", "Classic"},        {"#214", "Clean aperture"}, {"#215", "Production aperture"},
      {"#216", "Encoded pixels"}, {"#514", "None"},           {"-", "----"},
  };
  for (const auto& [code, text] : kTexts)
    if (label == code) return text;
  return label;
}

}  // namespace propwin
