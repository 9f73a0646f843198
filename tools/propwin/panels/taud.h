// The track audio panel as the window shows it: each channel with the name of its role, the roles
// on offer, solo, and the mute state of each sound track of the movie; and the edit of roles.
//
//   propwin get FILE taud [--track N] [--json]                 the channels and roles
//   propwin set FILE taud chnl CH=ROLE [CH=ROLE ...] [--track N]  assigns roles and saves FILE
//
// CH is a channel number as listed (from 1). ROLE is a label number (5, 0x10002), a short name (L R
// C LFE Ls Rs Lc Rc Cs Rls Rrs M, D0 D1 ... for the discrete channels, none), or a name the panel
// offers ("Left Surround", in any case). Solo is the generic `set FILE taud solo on` (or `solo on
// solo off` on one instance).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tools/propwin/session/session.h"

namespace propwin {

// The panel on an open instance as the window shows it: {"channels": [{channel, label, role}],
// "offered": [{label, role}], "solo"}; null with a message when a get fails.
nlohmann::json ReadTrackAudio(Window& w, plugin_abi::ComponentInstance instance, std::string* message);
// Gives channel `channel` (from 0, as listed) the role `label`, keeping the others' roles;
// answers the set's status, or a status with a message when the panel cannot be read.
plugin_abi::Status AssignChannelRole(Window& w, plugin_abi::ComponentInstance instance, size_t channel, uint32_t label,
                              std::string* message);

// Runs the command when `words` are one of the two above and answers its exit code; answers -1
// for any other words (the generic get and set handle them).
int RunTrackAudioCommand(Window& w, const std::vector<std::string>& words, int32_t track, bool json);

}  // namespace propwin
