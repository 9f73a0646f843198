// The visual settings panel's property table, searched in this order.
#pragma once
#include "framework/property_rows.h"

namespace panels::visl {
using framework::kPointerSize;
using framework::Row;
// Declares class, id, type and value size for the visual settings properties. Sizes must match
// what the handlers move: mask hands out a pointer-sized handle, while widt and hght carry one
// 16.16 word in either unit, so 50 percent travels as 0x00320000. The turn, mirror, reset, mski
// and mskx rows declare four bytes, though their handlers ignore the value.
inline constexpr framework::PropertyDescriptor kProperties[] = {
    Row("cust", "test", "ui32", 4, 0x0A),
    Row("cust", "aszw", "ui32", 4, 0x08),
    Row("cust", "aszh", "ui32", 4, 0x08),
    Row("cust", "roCW", "ui32", 4, 0x02),
    Row("cust", "roCC", "ui32", 4, 0x02),
    Row("cust", "flpH", "ui32", 4, 0x02),
    Row("cust", "flpV", "ui32", 4, 0x02),
    Row("cust", "rset", "ui32", 4, 0x02),
    Row("cust", "paro", "bool", 1, 0x0A),
    Row("cust", "widt", "fixd", 4, 0x0A),
    Row("cust", "hght", "fixd", 4, 0x0A),
    Row("cust", "unit", "ui32", 4, 0x0A),
    Row("cust", "mask", "pict", kPointerSize, 0x08),
    Row("cust", "mskf", "obst", kPointerSize, 0x42),
    Row("cust", "mski", "ui32", 4, 0x02),
    Row("cust", "mskx", "ui32", 4, 0x02),
    Row("cust", "trns", "ui32", 4, 0x0A),
    Row("cust", "trnl", "ui16", 2, 0x0A),
    Row("pcmd", "cler", "bool", 1, 0x02),
    Row("pprp", "stal", "obma", kPointerSize, 0x48),
    Row("pprp", "ctrl", "code", 4, 0x08),
};
}  // namespace panels::visl
