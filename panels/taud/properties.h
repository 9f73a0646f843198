// The track audio panel's property table.
#pragma once
#include "framework/property_rows.h"

namespace panels::taud {
using framework::kPointerSize;
using framework::Row;
// Declares the class, id, type and value size of the track audio properties; sizes must match
// handler access, as solo moves exactly one byte.
inline constexpr framework::PropertyDescriptor kProperties[] = {
    Row("cust", "chnl", "obmd", kPointerSize, 0x4A),
    Row("cust", "solo", "bool", 1, 0x0A),
    Row("cust", "chas", "obmd", kPointerSize, 0x48),
    Row("pprp", "stal", "obma", kPointerSize, 0x48),
    Row("pprp", "ctrl", "code", 4, 0x08),
};
}  // namespace panels::taud
