// Media handlers: each media has one, a component instance of type 'mhlr' whose subtype is the
// media's type, which belongs to the media (HostMediaHandler hands it out without a reference;
// HostCloseComponent refuses it). It is made the first time it is asked for, as though it had
// been made with the media, and ends with the movie.
//
// Every handler keeps the track's transfer mode and its 16-bit RGB colour, as the framework's base
// media handler does for all media (only media that draw use them): what 0x511 sets (handler,
// mode, colour) and 0x512 reads (handler, mode out, colour out; either may be null). Its type
// (HostMediaHandlerType) is the media's, its manufacturer 'ktrp'.
//
// The handler of a streaming track ('mhlr'/'strm') also answers the information codes of a stream
// (StreamHandlerGetInfo, component call 0x0101 with the code and a pointer) from the track's
// scripted measures, second by second of the stand-in's stream clock:
//   dtrt  the second's dataRate word is written; left alone when the second gives none
//   lspc  the second's loss (16.16) is written; left alone when the second gives none
//   stat  with a StreamStatisticsRequest {'qudr', container}: for each stream of the second a
//         top-level 'strm' item (id from 1) with a 'qudr' child holding a 'data' child of 4 bytes,
//         the buffered milliseconds; a stream's `missing` item is left out, with what is below it
// The script repeats: second s answers entry s modulo its length. The clock counts the seconds
// since the stand-in was loaded, unless a host has set it (Kinetrope_SetStreamClock), when it
// stays where it was set. A host can also hold the stream answers to other threads
// (Kinetrope_HoldStreamHandlers), to catch a sampler in the middle of a sample.
#pragma once

#include <cstdint>

namespace kt {

// The clock back to real time and no hold (part of resetting the control state).
void ResetStreamControls();
// The second of the stream clock that the scripts answer from now on; -1: real time again.
void SetStreamClock(int32_t second);
// While on, a call to a streaming handler from any thread but this one waits until it is off.
void HoldStreamHandlers(bool hold);
// How many calls wait on the hold now.
int32_t StreamHandlerCallsHeld();

}  // namespace kt
