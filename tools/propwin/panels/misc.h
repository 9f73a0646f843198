// The movie settings panel as the window shows it: the movie's settings with the visual modes by
// name, and for each track the menus of its alternate and chapter tracks, the chosen item marked;
// and the choice of an alternate or chapter track by track number or name.
//
//   propwin get FILE misc [--track N] [--json]            the settings and the track menus
//   propwin set FILE misc alternate TRACK [--track N]     the alternate of track N (default 1)
//   propwin set FILE misc chapter TRACK [--track N]       its chapter track; saves FILE
//
// TRACK is a track number, a track's name, or "none"; it must be an item of that menu. The movie
// settings themselves are set as any row is (propwin set FILE misc conf off, apmd prod, ...).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tools/propwin/session/session.h"

namespace propwin {

// Runs the command when `words` are one of the three above and answers its exit code; answers -1
// for any other words (the generic get and set handle them).
int RunMovieSettingsCommand(Window& w, const std::vector<std::string>& words, int32_t track, bool json);

// The text of a label the panel hands out ("#214" is "Clean aperture"); others as they are.
std::string MenuLabelText(const std::string& label);

// The track menus of every track of the movie, as the listing of all panels shows them.
nlohmann::json MovieSettingsMenus(Window& w, plugin_abi::Token movie);
void PrintMovieSettingsMenus(const nlohmann::json& menus);

}  // namespace propwin
