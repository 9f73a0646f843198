// Control interface: the streaming media handlers' clock and hold, and a track's scripted seconds.
#include "kinetrope/components/media_handlers.h"
#include "kinetrope/control/control_export.h"
#include "kinetrope/core/statuses.h"
#include "kinetrope/movie/movie.h"

void Kinetrope_SetStreamClock(int32_t second) { kt::SetStreamClock(second); }
void Kinetrope_HoldStreamHandlers(int32_t hold) { kt::HoldStreamHandlers(hold != 0); }
int32_t Kinetrope_StreamHandlerCallsHeld() { return kt::StreamHandlerCallsHeld(); }

int32_t Kinetrope_StreamSeconds(plugin_abi::Token track) {
  auto lock = kt::LockMovies();
  kt::TokenTarget target;
  if (!kt::ResolveToken(track, &target) || !target.track) return kt::kNoSuchObject;
  return int32_t(target.track->info.streaming.size());
}
