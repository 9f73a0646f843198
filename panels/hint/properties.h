// The hint track panel's property table.
#pragma once
#include "framework/property_rows.h"

namespace panels::hint {
inline constexpr framework::PropertyDescriptor kProperties[] = {
    framework::Row("cust", "lbls", "obst", framework::kPointerSize, 0x48),
    framework::Row("cust", "vals", "obst", framework::kPointerSize, 0x48),
};
}  // namespace panels::hint
