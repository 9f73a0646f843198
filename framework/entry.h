// Defines a component's selector table. The panel supplies Open, Close and its property
// behaviour (the frame's three property routines serve it); Version and Target are the shared
// ones, CanDo reads the component's own table. The exported entry points
// `Brindle_<subtype>_ComponentDispatch` are made from the component list (framework/entries.cpp).
//
// Row k of the sixteen negative rows serves selector k - 16; the group for 0..127 has one row, for
// selector 0, unimplemented in every component.
#pragma once

#include "framework/component.h"
#include "framework/property.h"

#define PELLOQUIN_ROUTINE(fn) (reinterpret_cast<::plugin_abi::ComponentRoutine>(fn))

// The selector table of a component, by subtype; each is defined by its panel with
// PELLOQUIN_COMPONENT, and the entry points of framework/entries.cpp read them.
namespace framework::selector_tables {
#define PELLOQUIN_COMPONENT_SUBTYPE(subtype) extern const ::framework::SelectorTable subtype;
#include "abi/components.def"
}  // namespace framework::selector_tables

// Each component's dispatch, defined beside its selector table so that the lookup reads constants;
// the exported entry points hand their calls straight to these.
namespace framework::selector_dispatch {
#define PELLOQUIN_COMPONENT_SUBTYPE(subtype) \
  ::plugin_abi::Status subtype(::plugin_abi::ParameterBlock* block, void* storage);
#include "abi/components.def"
}  // namespace framework::selector_dispatch

// Defines the selector table of a component whose property behaviour is `properties` (a
// framework::PanelProperties constant); `minus15` and `minus14` are the marks of those selectors.
#define PELLOQUIN_COMPONENT(subtype, open, close, properties, minus15, minus14)                  \
  namespace {                                                                                    \
  ::plugin_abi::Status subtype##_CanDo(::framework::PanelInstance* storage, int16_t selector) {          \
    return ::framework::CanDo(::framework::selector_tables::subtype, storage, selector);         \
  }                                                                                              \
  const ::framework::DispatchEntry k_##subtype##_NegativeRows[16] = {                            \
      {PELLOQUIN_FORWARD_MARK, 0},                                  /* -16 */                    \
      {minus15, 0},                                                 /* -15 */                    \
      {minus14, 0},                                                 /* -14 */                    \
      {PELLOQUIN_ROUTINE(&::framework::SetRoutine<properties>),                                  \
       ::framework::kLayoutFourValues},                             /* -13 SetComponentProperty */ \
      {PELLOQUIN_ROUTINE(&::framework::GetRoutine<properties>),                                  \
       ::framework::kLayoutFiveValues},                             /* -12 GetComponentProperty */ \
      {PELLOQUIN_ROUTINE(&::framework::InfoRoutine<properties>),                                 \
       ::framework::kLayoutFiveValues},                             /* -11 GetComponentPropertyInfo */ \
      {PELLOQUIN_UNIMPLEMENTED_MARK, 0},                            /* -10 */                    \
      {PELLOQUIN_UNIMPLEMENTED_MARK, 0},                            /* -9 */                     \
      {PELLOQUIN_UNIMPLEMENTED_MARK, 0},                            /* -8 */                     \
      {PELLOQUIN_UNIMPLEMENTED_MARK, 0},                            /* -7 */                     \
      {PELLOQUIN_ROUTINE(&::framework::Target), ::framework::kLayoutOneValue}, /* -6 Target */   \
      {PELLOQUIN_UNIMPLEMENTED_MARK, 0},                            /* -5 */                     \
      {PELLOQUIN_ROUTINE(&::framework::Version), ::framework::kLayoutVersion}, /* -4 Version */  \
      {PELLOQUIN_ROUTINE(&subtype##_CanDo), ::framework::kLayoutCanDo}, /* -3 CanDo */           \
      {PELLOQUIN_ROUTINE(close), ::framework::kLayoutOneValue},     /* -2 Close */               \
      {PELLOQUIN_ROUTINE(open), ::framework::kLayoutOneValue},      /* -1 Open */                \
  };                                                                                             \
  const ::framework::DispatchEntry k_##subtype##_GroupRows[1] = {                                \
      {PELLOQUIN_UNIMPLEMENTED_MARK, 0},                            /* 0 */                      \
  };                                                                                             \
  }                                                                                              \
  const ::framework::SelectorTable framework::selector_tables::subtype = {                      \
      16, k_##subtype##_NegativeRows, 1, k_##subtype##_GroupRows};                               \
  ::plugin_abi::Status framework::selector_dispatch::subtype(::plugin_abi::ParameterBlock* block,  \
                                                             void* storage) {                    \
    /* The property calls, which a window makes most, go straight to their routines (the same */ \
    /* as the table's rows -13 to -11); every other selector is looked up in the table. */       \
    switch (block->selector) {                                                                   \
      case ::plugin_abi::kSelectorGetProperty:                                                   \
        return ::host::CallComponentFunctionWithStorage(                                         \
            storage, block, PELLOQUIN_ROUTINE(&::framework::GetRoutine<properties>));           \
      case ::plugin_abi::kSelectorSetProperty:                                                   \
        return ::host::CallComponentFunctionWithStorage(                                         \
            storage, block, PELLOQUIN_ROUTINE(&::framework::SetRoutine<properties>));           \
      case ::plugin_abi::kSelectorGetPropertyInfo:                                               \
        return ::host::CallComponentFunctionWithStorage(                                         \
            storage, block, PELLOQUIN_ROUTINE(&::framework::InfoRoutine<properties>));          \
      default:                                                                                   \
        return ::framework::Dispatch(::framework::selector_tables::subtype, block, storage);     \
    }                                                                                            \
  }
