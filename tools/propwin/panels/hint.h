// The hint track panel as the window shows it: each label beside its value.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace propwin {

// The label and value lines of a hint panel's rows as read (cust/lbls and cust/vals), paired
// line by line; empty when either text is missing.
std::vector<std::pair<std::string, std::string>> HintLines(const nlohmann::json& rows);

// Prints the pairs under the panel's table, the labels in one column.
void PrintHintLines(const nlohmann::json& rows);

}  // namespace propwin
