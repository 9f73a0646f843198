// Every component's property table as the tests read it, from the panels' own properties.def
// files: the row as info describes it, and whether the panel answers it itself, hands it to the
// base helper, or marks it not built yet.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include "abi/types.h"

namespace testhost {

struct TableRow {
  plugin_abi::FourCC propertyClass;
  plugin_abi::FourCC id;
  plugin_abi::FourCC type;
  uint32_t size;
  uint32_t flags;
  std::string_view get;  // the handler's name as the table writes it
  std::string_view set;
  std::string_view nullBuffer;  // what a get with a null buffer answers: kNullRefused or kNullAnswersZero

  bool Gettable() const { return flags & plugin_abi::kPropertyGettable; }
  bool Settable() const { return flags & plugin_abi::kPropertySettable; }
  bool NullBufferAnswersZero() const { return nullBuffer == "kNullAnswersZero"; }
  static bool Own(std::string_view handler) {
    return handler != "kForward" && handler != "kNotImplemented";
  }
};

struct PanelTable {
  const char* subtype;
  std::span<const TableRow> rows;
};

// A row as a failure prints it: its class and id, 'cust'/'widt'.
std::ostream& operator<<(std::ostream& out, const TableRow& row);

// The eight tables, in the order of the component list.
std::span<const PanelTable> AllPanelTables();

}  // namespace testhost
