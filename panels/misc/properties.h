// The movie settings panel's property table.
#pragma once
#include "framework/property_rows.h"

namespace panels::misc {
using framework::kPointerSize;
using framework::Row;
// The alts and chps rows hand out menus as object references, hence the pointer size. Their items'
// values are the track tokens that altt and chpt take, where none, -1, travels as 0xFFFFFFFF.
inline constexpr framework::PropertyDescriptor kProperties[] = {
    Row("cust", "ctrl", "code", 4, 0x0A),
    Row("cust", "fopn", "bool", 1, 0x0A),
    Row("cust", "conf", "bool", 1, 0x0A),
    Row("cust", "apms", "obmd", kPointerSize, 0x48),
    Row("cust", "apmd", "code", 4, 0x0A),
    Row("cust", "alts", "obmd", kPointerSize, 0x48),
    Row("cust", "altt", "ui32", 4, 0x0A),
    Row("cust", "chps", "obmd", kPointerSize, 0x48),
    Row("cust", "chpt", "ui32", 4, 0x0A),
    Row("pprp", "ctrl", "code", 4, 0x08),
};
}  // namespace panels::misc
