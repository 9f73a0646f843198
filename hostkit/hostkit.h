// hostkit: the one host client. Every host of the library (propwin, the tests' support, the
// benchmarks, the fuzzers) drives the components through it, as the framework would:
//
//   hostkit::StandIn standIn;                      // one per process, never moved
//   standIn.Load(folder + "Kinetrope.kts", &message);
//   standIn.LoadComponentLibrary(folder + "Pelloquin.kpa", &message);   // components registered
//   const KinetropeControl& kt = standIn.kt();
//   hostkit::Instance panel = hostkit::OpenPanel(kt, "visl", track, &message);   // Open + ttkn
//   panel.Get(hostkit::Code("cust"), hostkit::Code("widt"), sizeof value, &value, &used);
//   // closed when `panel` goes out of scope
//
// - codes.h: a four-character code from its text and back (Code, ParseCode, CodeText,
//   PrintableCodeText, QuotedCodeText); statuses by their names in abi/statuses.def
//   (StatusIdentifier, StatusWords, StatusText).
// - blocks.h: the parameter block of every call a host makes (Open, Close, CanDo, Version,
//   Target, property info, get, set, the target token), inline, for callers that keep a block or
//   call an entry point themselves.
// - host.h: StandIn (the stand-in by full path and its control interface), ComponentLibrary (a
//   library's entry points by name), the calls through the component service (Call, Info, Get,
//   Set, SetTarget), Instance (an instance that closes itself: movable, not copyable), OpenPanel,
//   DirectCall (entry point and storage, the benchmarks' measured path), and the movie and string
//   calls hosts share.
//
// hostkit includes abi/ and the stand-in's control API (kinetrope/control_api.h), nothing else: a
// host's own knowledge (what a window shows, how a test asserts) stays with the host.
#pragma once

#include "hostkit/blocks.h"
#include "hostkit/codes.h"
#include "hostkit/host.h"
