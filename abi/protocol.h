// The codes and keys of the property protocol that panels and hosts both read, written once:
// what a value means on both sides, beyond the layouts of abi/types.h. The panels, the stand-in and
// hostkit use these; a host that shows a panel reads its values by them.
#pragma once

#include "abi/types.h"

namespace plugin_abi {

// The target token (pprp/ttkn): the movie or track a panel shows, set by the host before it reads
// the panel.
inline constexpr FourCC kTargetTokenClass = FourCC4("pprp");
inline constexpr FourCC kTargetTokenId = FourCC4("ttkn");

// A menu list is a dictionary of two parallel arrays: each item's value under kMenuValuesKey, its
// label under kMenuLabelsKey. A separator item has the value kMenuSeparator (its label is "-").
inline constexpr char kMenuValuesKey[] = "valu";
inline constexpr char kMenuLabelsKey[] = "optn";
inline constexpr FourCC kMenuSeparator = FourCC4("----");

// The visual panel's size unit (cust/unit): percent, or 0 for pixels.
inline constexpr FourCC kUnitPercent = FourCC4("pcnt");

// Metadata: the typed-property class of a movie's or a track's metadata, its two stored forms
// (user data items, metadata items), and the key formats (a user-data type, a common key).
inline constexpr FourCC kMetadataClass = FourCC4("meta");
inline constexpr FourCC kUserDataForm = FourCC4("udta");  // also the key format of user-data types
inline constexpr FourCC kMetadataItemForm = FourCC4("mdta");
inline constexpr FourCC kCommonKeyFormat = FourCC4("comn");

}  // namespace plugin_abi
