// The resources panel's property table.
#pragma once
#include "framework/property_rows.h"

namespace panels::rsrc {
inline constexpr framework::PropertyDescriptor kProperties[] = {
    framework::Row("cust", "rsrc", "obmd", framework::kPointerSize, 0x48),
};
}  // namespace panels::rsrc
