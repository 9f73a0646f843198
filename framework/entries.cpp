// The exported entry points, one per component of the component list: each hands the call to its
// component's dispatch (framework/entry.h), beside the component's selector table.
#include "framework/entry.h"
#include "framework/export.h"

#define PELLOQUIN_COMPONENT_SUBTYPE(subtype)                                                   \
  extern "C" PELLOQUIN_EXPORT ::plugin_abi::Status Brindle_##subtype##_ComponentDispatch(             \
      ::plugin_abi::ParameterBlock* block, void* storage) {                                           \
    return ::framework::selector_dispatch::subtype(block, storage);                          \
  }
#include "abi/components.def"
