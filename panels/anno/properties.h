// The annotations panel's property table.
#pragma once
#include "framework/property_rows.h"

namespace panels::anno {
inline constexpr framework::PropertyDescriptor kProperties[] = {
    framework::Row("cust", "anno", "obmd", framework::kPointerSize, 0x4A),
};
}  // namespace panels::anno
