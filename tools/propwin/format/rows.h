// A panel's rows read on an open instance, as the JSON documents that the window view, get, set
// and the page show: class, id, type, size and flags, and "status" with "value" when read.
#pragma once

#include <nlohmann/json.hpp>

#include "tools/propwin/session/session.h"

namespace propwin {

// Reads one described row into a JSON row: class, id, type, size and flags, and "status" with
// "value" when it was read. A row whose info failed has that status and no value. A picture the
// get hands out is disposed of: the row says its size.
nlohmann::json ReadRow(HostSession& s, plugin_abi::ComponentInstance instance, const RowInfo& row);
// Describes the row first, then reads it.
nlohmann::json ReadShownRow(HostSession& s, plugin_abi::ComponentInstance instance, const ShownRow& row);
// Reads every row of the panel, in the window's order, into a JSON array of rows.
nlohmann::json ReadRows(HostSession& s, plugin_abi::ComponentInstance instance, const PanelLayout& panel);

// The read row of `rows` with this class and id, or null.
const nlohmann::json* FindRead(const nlohmann::json& rows, const char* propertyClass, const char* id);

}  // namespace propwin
