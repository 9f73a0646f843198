// The menus that panels hand out as dictionaries of two parallel arrays (optn: the labels, valu:
// the values), read in one place for every panel that has them (the movie settings' modes and
// track menus, the track audio panel's roles).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "abi/protocol.h"

namespace propwin {

inline constexpr int64_t kMenuNone = -1;                // a track menu's "none" item

struct MenuItem {
  nlohmann::json value;  // as read: a number, or what the panel put there
  std::string label;     // as the panel hands it out ("#214", a track's name)
  bool IsSeparator() const {
    return value.is_number_integer() && uint32_t(value.get<int64_t>()) == plugin_abi::kMenuSeparator;
  }
  // The value as a number, 0 for one that is not.
  int64_t Number() const { return value.is_number_integer() ? value.get<int64_t>() : 0; }
};

// The items of a menu as a read row's value shows it (the labels under plugin_abi::kMenuLabelsKey,
// the values under kMenuValuesKey), in order; none when the value is no menu.
bool IsMenu(const nlohmann::json& value);
std::vector<MenuItem> MenuItems(const nlohmann::json& value);

// The text of a label the panel hands out ("#214" is "Clean aperture"); others as they are.
std::string MenuLabelText(const std::string& label);

}  // namespace propwin
