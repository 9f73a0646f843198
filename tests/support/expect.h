// What the tests compare, named once: the statuses a test's own configured failures answer.
#pragma once

#include "abi/types.h"

namespace testhost {

// The status a test's configured failure answers: none of the framework's, so that an answer of
// it can only have come from the failure.
inline constexpr abi::Status kInjected = -5555;
// A second one, for a test that injects two failures and tells their answers apart.
inline constexpr abi::Status kInjectedToo = -5556;

}  // namespace testhost
