// The transform panel's property table.
#pragma once
#include "framework/property_rows.h"

namespace panels::xfrm {
using framework::Row;
inline constexpr framework::PropertyDescriptor kProperties[] = {
    Row("test", "test", "ui32", 4, 0x0A),
    Row("cust", "rocw", "ui32", 4, 0x0A),
    Row("cust", "rocc", "ui32", 4, 0x0A),
};
}  // namespace panels::xfrm
