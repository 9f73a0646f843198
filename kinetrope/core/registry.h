// The stand-in's table of host operations. Each modelled operation registers its handler once,
// type-checked against the signature in the shared operation list:
//   KT_HANDLER(HostCloseComponent, &CloseComponent);
// An operation of the list without a handler answers kUnimplementedErr and is recorded in the call log.
#pragma once

#include "abi/host_operations.h"

namespace kt {

struct OperationRegistrar {
  OperationRegistrar(uint32_t selector, void* handler);
};

// The handler registered for a selector, or null. [any thread, after static initialisation]
void* FindOperation(uint32_t selector);

// How many times the dispatcher was entered with this selector. [any thread]
int32_t OperationCalls(uint32_t selector);

}  // namespace kt

#define KT_HANDLER(name, fn)                                                               \
  static const ::kt::OperationRegistrar kt_registrar_##name(                               \
      ::plugin_abi::sel::name, reinterpret_cast<void*>(static_cast<::plugin_abi::sig::name*>(fn)))
