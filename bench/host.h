// The stand-in and the library as every benchmark uses them: loaded once per process, the
// components' entry points found by name, calls made through them exactly as the framework makes
// them (block and instance storage).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "abi/dynamic_library.h"
#include "abi/types.h"
#include "kinetrope/control/control_api.h"

namespace bench {

struct Host {
  hostutil::DynamicLibrary kinetrope, library;
  KinetropeControl kt{};

  // The framework's own call of a routine with an instance's storage.
  plugin_abi::Status (*callWithStorage)(void*, plugin_abi::ParameterBlock*, plugin_abi::ComponentRoutine) = nullptr;

  // An open instance of one component, its storage and its entry point.
  struct Instance {
    plugin_abi::ComponentInstance instance = nullptr;
    void* storage = nullptr;
    plugin_abi::ComponentEntry entry = nullptr;
    // Through the entry point, as the framework calls a component.
    plugin_abi::Status operator()(plugin_abi::ParameterBlock* block) const { return entry(block, storage); }
  };

  // Opens `subtype`; with a target token other than 0 sets it through pprp/ttkn. Exits on failure.
  Instance Open(const char* subtype, plugin_abi::Token target = 0);
  void Close(Instance& instance);
  // Loads a movie from its text; exits with the reason when it does not load.
  plugin_abi::Token Load(const std::string& json);
  plugin_abi::ComponentEntry Entry(const char* subtype);
};

// The process's one host (made on first use, never torn down: cases may run in any order).
Host& TheHost();

// A property call's block: get (class, id, size, buffer, size used), set (class, id, size, value),
// info (class, id, type, size, flags).
plugin_abi::ParameterBlock GetBlock(const char* propertyClass, const char* id, uint32_t size, void* buffer,
                                    uint32_t* used);
plugin_abi::ParameterBlock SetBlock(const char* propertyClass, const char* id, uint32_t size, const void* value);
plugin_abi::ParameterBlock InfoBlock(const char* propertyClass, const char* id, plugin_abi::FourCC* type,
                                     uint32_t* size, uint32_t* flags);

plugin_abi::FourCC Code(const char* text);

}  // namespace bench
