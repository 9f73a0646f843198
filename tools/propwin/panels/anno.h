// The annotations and resources panels as the window shows them: annotations by the display name
// of their kind, resources as name and full path; and the edit of one annotation.
//
//   propwin get FILE anno [--track N] [--json]        the annotations, by display name
//   propwin set FILE anno KIND TEXT [--track N]       sets one annotation (empty TEXT clears it),
//                                                     keeps the others, and saves FILE
//   propwin get FILE rsrc [--track N] [--json]        the files the media come from
//
// KIND is a common key (name), a display name (Title) or a user-data type (©nam).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tools/propwin/session/session.h"

namespace propwin {

// The key a user names: a common key (name), a display name (Title) or a user-data type (©nam);
// 0 for none.
uint32_t AnnotationKey(const std::string& text);
// A key's display name ("Title"), or its four characters for a key of no kind.
std::string AnnotationKindName(uint32_t key);
// The kinds a user can name: [{"key": "name", "name": "Title"}, ...].
nlohmann::json AnnotationKinds();
// Why a name is no kind, with the kinds that are.
std::string UnknownAnnotationKind(const std::string& text);

// The panel's rows, read on an open instance: annotations as [{"kind", "key", "value"}],
// resources as [{"name", "path"}]. `*status` is what the get answered; a resources get that
// failed part way still lists the rows it made before.
nlohmann::json ReadAnnotationRows(Window& w, plugin_abi::ComponentInstance instance, plugin_abi::Status* status);
nlohmann::json ReadResourceRows(Window& w, plugin_abi::ComponentInstance instance, plugin_abi::Status* status);
// Sets one annotation on an open anno instance, keeping the others (empty text clears it);
// answers the set's status.
plugin_abi::Status SetAnnotation(Window& w, plugin_abi::ComponentInstance instance, uint32_t key, const std::string& text);

// Runs the command when `words` are one of the three above and answers its exit code; answers -1
// for any other words (the generic get and set handle them).
int RunAnnotationCommand(Window& w, const std::vector<std::string>& words, int32_t track, bool json);

}  // namespace propwin
