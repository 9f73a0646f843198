// Capture of the debug output lines that components write (kinetrope/core/debug_capture.cpp).
#pragma once

#include <string>
#include <vector>

namespace kt {

// The lines written so far, each with its line end, in order. [any thread]
std::vector<std::string> DebugLines();
void ClearDebugLines();

}  // namespace kt
