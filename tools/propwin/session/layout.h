// What a host session needs to know of a panel to open it and to ask it about its rows: its
// subtype, the rows the window shows and the kind of track it shows. The layouts themselves are
// the panels' (panels/<subtype>.cpp); this is their shape.
#pragma once

#include <cstdint>
#include <span>

#include "abi/types.h"

namespace propwin {

// A row the window shows: its class and id, and the type of value the window expects of it. That
// is the window's own knowledge; the size and flags it learns from the component (RowInfo).
struct ShownRow {
  plugin_abi::FourCC propertyClass, id, type;
  // What the window titles the row with for people ("Preserve aspect ratio"); null: its codes.
  const char* label = nullptr;
  constexpr ShownRow(const char (&c)[5], const char (&i)[5], const char (&t)[5], const char* l = nullptr)
      : propertyClass(plugin_abi::FourCC4(c)), id(plugin_abi::FourCC4(i)), type(plugin_abi::FourCC4(t)), label(l) {}
};

// A panel the window knows: its component subtype, the rows it shows, and its target.
struct PanelLayout {
  const char* subtype;
  const char* entryPoint;  // the name the component's entry point is exported under
  std::span<const ShownRow> rows;
  const char* targetTrackType;  // the type of track it shows, or null for the movie itself
};

// The choice of --track that names the movie itself.
inline constexpr int32_t kMovieTarget = -1;

// The row of `panel` with this class and id (any class when `propertyClass` is 0), or null.
inline const ShownRow* FindShownRow(const PanelLayout& panel, plugin_abi::FourCC propertyClass,
                                    plugin_abi::FourCC id) {
  for (const auto& row : panel.rows)
    if (row.id == id && (propertyClass == 0 || row.propertyClass == propertyClass)) return &row;
  return nullptr;
}

}  // namespace propwin
