// Defines a component: its selector table and its exported entry point
// `Brindle_<subtype>_ComponentDispatch`. The panel supplies Open, Close and the three property
// routines; Version and Target are the shared ones, CanDo reads the component's own table.
//
// Row k of the sixteen negative rows serves selector k - 16; the group for 0..127 has one row, for
// selector 0, unimplemented in every component.
#pragma once

#include "framework/component.h"
#include "framework/export.h"

#define PELLOQUIN_ROUTINE(fn) (reinterpret_cast<::abi::ComponentRoutine>(fn))

#define PELLOQUIN_COMPONENT(subtype, open, close, info, get, set, minus15, minus14)             \
  namespace {                                                                                    \
  extern const ::framework::SelectorTable k_##subtype##_SelectorTable;                           \
  ::abi::Status subtype##_CanDo(::framework::PanelInstance* storage, int16_t selector) {          \
    return ::framework::CanDo(k_##subtype##_SelectorTable, storage, selector);                   \
  }                                                                                              \
  const ::framework::DispatchEntry k_##subtype##_NegativeRows[16] = {                            \
      {PELLOQUIN_FORWARD_MARK, 0},                                  /* -16 */                    \
      {minus15, 0},                                                 /* -15 */                    \
      {minus14, 0},                                                 /* -14 */                    \
      {PELLOQUIN_ROUTINE(set), ::framework::kLayoutFourValues},     /* -13 SetComponentProperty */ \
      {PELLOQUIN_ROUTINE(get), ::framework::kLayoutFiveValues},     /* -12 GetComponentProperty */ \
      {PELLOQUIN_ROUTINE(info), ::framework::kLayoutFiveValues},    /* -11 GetComponentPropertyInfo */ \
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
  const ::framework::SelectorTable k_##subtype##_SelectorTable = {                               \
      16, k_##subtype##_NegativeRows, 1, k_##subtype##_GroupRows};                               \
  }                                                                                              \
  extern "C" PELLOQUIN_EXPORT ::abi::Status Brindle_##subtype##_ComponentDispatch(               \
      ::abi::ParameterBlock* block, void* storage) {                                             \
    return ::framework::Dispatch(k_##subtype##_SelectorTable, block, storage);                   \
  }
