// The environment variables that stand in, on POSIX systems, for what only Windows has: written
// here once, with what each means. The library's OS layer reads them (host/platform/os_posix.cpp),
// the stand-in reads back the debug output file, and tests and scripts set them. On Windows none
// is read: the library reads the registry key HKEY_LOCAL_MACHINE\Software\Veltz Computer,
// Inc.\Kinetrope and writes debug output with OutputDebugStringA.
#pragma once

namespace plugin_abi::environment {

// The string values of the framework's registry key, each an environment variable.
struct RegistryVariable {
  const char* valueName;  // the registry value
  const char* variable;   // the environment variable that holds it
};
inline constexpr RegistryVariable kRegistryVariables[] = {
    {"KTSysDir", "KINETROPE_KTSYSDIR"},
    {"Kinetrope.kts folder", "KINETROPE_FOLDER"},
    {"KTExtDir", "KINETROPE_KTEXTDIR"},
};

// The system folder; kDefaultSystemFolder when the variable is not set.
inline constexpr char kSystemFolderVariable[] = "KINETROPE_SYSTEM_FOLDER";
inline constexpr char kDefaultSystemFolder[] = "/usr/lib/kinetrope";

// A file to which each line of debug output is appended; lines are dropped when it is not set (as
// OutputDebugString's are when no debugger listens).
inline constexpr char kDebugOutputVariable[] = "PELLOQUIN_DEBUG_OUTPUT";

}  // namespace plugin_abi::environment
