/*
 * Turns the property rows into constant tables by including the same lists under macros defined
 * here. Each row macro builds a TableRow, and kTables then pairs each listed subtype with its
 * rows.
 */
#include "tests/support/panel_tables.h"

#include <iterator>

#include "tests/support/expect.h"

namespace testhost {
namespace {

using namespace plugin_abi;

// Handler names are kept as text, so tests can compare them without linking the handlers.
#define PELLOQUIN_TABLE_ROW(propertyClass, id, type, size, flags, get, set, nullBuffer) \
  {FourCC4(propertyClass), FourCC4(id), FourCC4(type), size, flags, #get, #set, #nullBuffer},

#include "panel_property_tables.inc"  // kTable_<subtype>, one for each line of abi/components.def
#undef PELLOQUIN_TABLE_ROW

const PanelTable kTables[] = {
#define PELLOQUIN_COMPONENT_SUBTYPE(subtype) {#subtype, kTable_##subtype},
#include "abi/components.def"
};

}  // namespace

std::span<const PanelTable> AllPanelTables() { return kTables; }

std::ostream& operator<<(std::ostream& out, const TableRow& row) {
  return out << RowName(row.propertyClass, row.id);
}

}  // namespace testhost
