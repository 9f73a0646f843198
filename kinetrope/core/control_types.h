// Plain C types of the stand-in's control interface, shared by the stand-in and its hosts.
#pragma once

#include <cstdint>

#include "abi/types.h"

enum LiveKind : int32_t {
  kLiveObject = 0,       // object library objects
  kLiveHandle,           // relocatable memory blocks (regions and pictures are counted apart)
  kLiveRegion,
  kLivePicture,
  kLiveWorld,
  kLiveContainer,
  kLiveDataRef,
  kLiveInstance,         // open component instances
  kLiveMovie,            // movies loaded and not yet disposed
  kLiveKindCount
};

// Kinds of object-library objects, as Kinetrope_ObjectKind answers them.
enum ObjectKindCode : int32_t {
  kObjectNone = 0,  // not a live object
  kObjectArray,
  kObjectDictionary,
  kObjectString,
  kObjectNumber,
  kObjectAllocator,
};

enum LogKind : int32_t {
  kLogNotification = 0,  // BaseNotify: a = class, b = event, value, controlCode at posting time
  kLogTypedPropertyWrite,  // a = class, b = id, c = type, token, value = first word of the value
  kLogComponentCall,     // selector, a = component type, b = subtype
  kLogUnmodelled,        // an operation the stand-in does not model: selector
  kLogObjectCommand,     // a = command class, b = command, token
  kLogMisuse,            // a call the stand-in refused as misuse (a dead object released...): text
  kLogHostCall,          // a host operation with the arguments a test checks: selector, args
                         // (integers as passed, a pointer as 1 when given and 0 when null);
                         // typed-property calls also a = class, b = id, c = type, token
};

struct LogRecord {
  LogKind kind;
  uint32_t selector;
  plugin_abi::FourCC a, b, c;
  int32_t token;
  int32_t value;
  uint32_t controlCode;
  char text[256];
  // kLogHostCall: the operation's arguments (see there). kLogComponentCall: the block's first
  // parameter words, pointers as their address.
  int64_t args[4];
};
