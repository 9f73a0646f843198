/*
 * Reads property rows from an open component instance into JSON. ReadRows and ReadShownRow first
 * have the rows described, then pass each description to ReadRow, which stops early when the info
 * failed, the row cannot be got or the get fails. Flags stay a number here; PrintableJson names
 * them later.
 */
#include "tools/propwin/format/rows.h"

#include <algorithm>
#include <cstring>

#include "abi/host_operations.h"
#include "tools/propwin/format/values.h"

namespace propwin {

using plugin_abi::FourCC4;

nlohmann::json ReadRow(HostSession& s, plugin_abi::ComponentInstance instance, const RowInfo& row) {
  // A failed info leaves no reported type to show, so the expected one stands in.
  nlohmann::json out = {{"class", hostkit::PrintableCodeText(row.propertyClass)}, {"id", hostkit::PrintableCodeText(row.id)},
                        {"type", hostkit::PrintableCodeText(row.info == 0 ? row.type : row.expectedType)},
                        {"size", row.size}, {"flags", row.flags}};
  if (row.info != 0) {
    out["status"] = row.info;
    return out;
  }
  if (!row.Gettable()) return out;
  // Zeroed and aligned for a pointer, since some types hand back a reference. The size passed on
  // below is capped at these 64 bytes, even if the row claims more.
  alignas(8) uint8_t buffer[64] = {};
  uint32_t used = 0;
  plugin_abi::Status status = s.GetProperty(instance, row.propertyClass, row.id, sizeof buffer, buffer, &used);
  out["status"] = status;
  if (status != 0) return out;
  out["value"] = ValueToJson(s.kt(), row.type, buffer, std::min<uint32_t>(row.size, sizeof buffer));
  // Comes after ValueToJson, which still asks the handle for its size.
  if (row.type == FourCC4("pict")) {  // the caller owns a picture it gets
    plugin_abi::Handle picture = nullptr;
    std::memcpy(&picture, buffer, sizeof picture);
    if (picture) s.Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
  }
  return out;
}

nlohmann::json ReadShownRow(HostSession& s, plugin_abi::ComponentInstance instance, const ShownRow& row) {
  return ReadRow(s, instance, s.DescribeRow(instance, row));
}

nlohmann::json ReadRows(HostSession& s, plugin_abi::ComponentInstance instance, const PanelLayout& panel) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& row : DescribeRows(s.kt(), instance, panel)) rows.push_back(ReadRow(s, instance, row));
  return rows;
}

// The result points into `rows` and holds only while that array is unchanged.
const nlohmann::json* FindRead(const nlohmann::json& rows, const char* propertyClass, const char* id) {
  for (const auto& row : rows)
    if (row.value("class", "") == propertyClass && row.value("id", "") == id) return &row;
  return nullptr;
}

}  // namespace propwin
