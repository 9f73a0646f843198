// Media handlers: the component instance HostMediaHandler answers for a track's media. A track
// whose media type has a handler component ('mhlr' with the track type as subtype) gets its
// handler when its movie becomes live, and loses it when the movie is disposed; the instance is
// owned by the media (and counted in the ledger while the movie lives).
//
// The streaming handler ('mhlr'/'strm') answers the information codes of a streaming track
// (StreamHandlerGetInfo, component call 0x0101 with the code and a pointer) from the track's
// scripted measures, second by second of the stand-in's stream clock:
//   dtrt  the second's dataRate word is written; left alone when the second gives none
//   lspc  the second's loss (16.16) is written; left alone when the second gives none
//   stat  with a StreamStatisticsRequest {'qudr', container}: for each stream of the second a
//         top-level 'strm' item (id from 1) with a 'qudr' child holding a 'data' child of 4 bytes,
//         the buffered milliseconds; a stream's `missing` item is left out, with what is below it
// The script repeats: second s answers entry s modulo its length. The clock counts the seconds
// since the stand-in was loaded, unless a host has set it (Kinetrope_SetStreamClock), when it
// stays where it was set. A host can also hold the handlers' answers to other threads
// (Kinetrope_HoldStreamHandlers), to catch a sampler in the middle of a sample.
#pragma once

#include "kinetrope/movie.h"

namespace kt {

// Called by the movie store with its lock held: as the movie becomes live, and before it goes.
void OpenMediaHandler(Track& track);
void CloseMediaHandler(Track& track);

// The clock back to real time and no hold (part of resetting the control state).
void ResetStreamControls();

}  // namespace kt
