// The movie settings panel's instance record, its menu lists and its row handlers. The handlers
// are split by subject: movie_settings.cpp (controller, presentation and conform flags, visual
// mode and its menu), track_choices.cpp (the alternate and chapter track menus),
// misc_component.cpp (record, Open and Close, the target checks, the menu lists, the tables).
#pragma once

#include <cstddef>
#include <type_traits>

#include "abi/protocol.h"
#include "abi/types.h"
#include "framework/component.h"
#include "framework/property.h"

namespace panels::misc {

using namespace plugin_abi;
using framework::GetCall;
using framework::SetCall;

// Allocated zero-filled by Open, owned by the instance, freed by Close.
//
// A menu list is a mutable dictionary of two parallel arrays, "valu" (the value of each item, a
// number) and "optn" (its label, a string). It is made empty at Open, emptied and filled again on
// every get of its row, and handed to the caller without a new reference.
struct MovieSettingsInstance {
  framework::PanelInstance head;
  int32_t targetToken;         // set through ttkn; -1 at Open; every call made by token passes it
  ObjectRef alternateChoices;  // menu list of cust/alts; owned until Close
  ObjectRef chapterChoices;    // menu list of cust/chps; owned until Close
  ObjectRef modeChoices;       // menu list of cust/apms; owned until Close
  FourCC controlCode;          // pprp/ctrl: 0 at Open, apmd once an enab or dsab was posted
};

// The framework hands back the record as its head: the head must come first.
static_assert(std::is_standard_layout_v<MovieSettingsInstance> &&
              offsetof(MovieSettingsInstance, head) == 0);

inline constexpr FourCC kMovieClass = FourCC4("moov");
inline constexpr FourCC kTrackClass = FourCC4("trak");

// The class of the object the target token names: 0 when it is `expected`, -50 for another
// class, or the host's status.
Status CheckTargetClass(Token token, FourCC expected);
// The framework object the token names (objt/self): 0 with *object set (possibly null), or the
// host's status with *object left alone.
Status ObjectOf(Token token, void** object);
// Both for the target: its class checked, then its object (possibly null).
Status TargetObject(MovieSettingsInstance* panel, FourCC expected, void** object);

// The two arrays of a menu list, emptied: 0, or -50 when there is no list or it lacks one.
Status BeginChoices(ObjectRef list, ObjectRef* values, ObjectRef* labels);
// Appends one item: its value as a number of `numberType` and its label (borrowed). A label or a
// number that could not be made is -108, with nothing appended.
Status AppendChoice(ObjectRef values, ObjectRef labels, int32_t numberType, int32_t value,
                    ObjectRef label);
// Writes the list into the caller's slot and answers `status`: a get of a menu hands out its list
// whatever the filling answered.
Status HandOutChoices(void* slot, ObjectRef list, Status status);

// movie_settings.cpp: cust/ctrl, fopn, conf, apms, apmd on a movie target.
Status GetControllerType(MovieSettingsInstance* panel, const GetCall& call);
Status SetControllerType(MovieSettingsInstance* panel, const SetCall& call);
Status GetPresentationFlag(MovieSettingsInstance* panel, const GetCall& call);
Status SetPresentationFlag(MovieSettingsInstance* panel, const SetCall& call);
Status GetConformFlag(MovieSettingsInstance* panel, const GetCall& call);
Status SetConformFlag(MovieSettingsInstance* panel, const SetCall& call);
Status GetModeChoices(MovieSettingsInstance* panel, const GetCall& call);
Status GetVisualMode(MovieSettingsInstance* panel, const GetCall& call);
Status SetVisualMode(MovieSettingsInstance* panel, const SetCall& call);
// The step of a new target token: the mode menu is enabled exactly when the new target's conform
// flag reads as set (a target whose flag cannot be read gets no notice).
void EnableModeMenu(framework::PanelInstance* record, const SetCall& call);

// track_choices.cpp: cust/alts, altt, chps, chpt on a track target.
Status GetAlternateChoices(MovieSettingsInstance* panel, const GetCall& call);
Status GetAlternateTrack(MovieSettingsInstance* panel, const GetCall& call);
Status SetAlternateTrack(MovieSettingsInstance* panel, const SetCall& call);
Status GetChapterChoices(MovieSettingsInstance* panel, const GetCall& call);
Status GetChapterTrack(MovieSettingsInstance* panel, const GetCall& call);
Status SetChapterTrack(MovieSettingsInstance* panel, const SetCall& call);

}  // namespace panels::misc
