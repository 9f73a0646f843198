// Control interface: the framework's preferences.
#include "kinetrope/control/control_export.h"
#include "kinetrope/movie/preferences.h"

// language >= 0: the 'lang' preference names that language; -1: there is no language preference;
// -2: the preference's container holds no language item.
void Kinetrope_SetLanguagePreference(int32_t language) { kt::SetLanguagePreference(language); }

// size < 0 or no value removes the preference.
void Kinetrope_SetPreference(const char* name, const void* value, int32_t size) {
  kt::SetPreference(name, value, size);
}
