#include "tests/support/panel_tables.h"

#include <iterator>

#include "tests/support/expect.h"

namespace testhost {
namespace {

using namespace plugin_abi;

#define PELLOQUIN_TABLE_ROW(propertyClass, id, type, size, flags, get, set, nullBuffer) \
  {FourCC4(propertyClass), FourCC4(id), FourCC4(type), size, flags, #get, #set, #nullBuffer},

constexpr TableRow kXfrm[] = {
#include "panels/xfrm/properties.def"
};
constexpr TableRow kVisl[] = {
#include "panels/visl/properties.def"
};
constexpr TableRow kAnno[] = {
#include "panels/anno/properties.def"
};
constexpr TableRow kRsrc[] = {
#include "panels/rsrc/properties.def"
};
constexpr TableRow kTaud[] = {
#include "panels/taud/properties.def"
};
constexpr TableRow kMisc[] = {
#include "panels/misc/properties.def"
};
constexpr TableRow kStrm[] = {
#include "panels/strm/properties.def"
};
constexpr TableRow kHint[] = {
#include "panels/hint/properties.def"
};
#undef PELLOQUIN_TABLE_ROW

const PanelTable kTables[] = {
    {"xfrm", kXfrm}, {"visl", kVisl}, {"anno", kAnno}, {"rsrc", kRsrc},
    {"taud", kTaud}, {"misc", kMisc}, {"strm", kStrm}, {"hint", kHint},
};

}  // namespace

std::span<const PanelTable> AllPanelTables() { return kTables; }

std::ostream& operator<<(std::ostream& out, const TableRow& row) {
  return out << RowName(row.propertyClass, row.id);
}

}  // namespace testhost
