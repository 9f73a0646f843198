// The streaming statistics panel's property table.
#pragma once
#include "framework/property_rows.h"

namespace panels::strm {
using framework::kPointerSize;
using framework::Row;
// Three groups of four rows each serve one history: three floats read under the history lock, then
// a picture drawn from a copy, which the caller owns. Setting brfs samples at once and ignores the
// value passed.
inline constexpr framework::PropertyDescriptor kProperties[] = {
    Row("cust", "drct", "sing", 4, 0x08),
    Row("cust", "drav", "sing", 4, 0x08),
    Row("cust", "drmx", "sing", 4, 0x08),
    Row("cust", "drgf", "pict", kPointerSize, 0x08),
    Row("cust", "plct", "sing", 4, 0x08),
    Row("cust", "plav", "sing", 4, 0x08),
    Row("cust", "plmx", "sing", 4, 0x08),
    Row("cust", "plgf", "pict", kPointerSize, 0x08),
    Row("cust", "bsct", "sing", 4, 0x08),
    Row("cust", "bsav", "sing", 4, 0x08),
    Row("cust", "bsmx", "sing", 4, 0x08),
    Row("cust", "bsgf", "pict", kPointerSize, 0x08),
    Row("cust", "brfs", "ui32", 4, 0x02),
};
}  // namespace panels::strm
