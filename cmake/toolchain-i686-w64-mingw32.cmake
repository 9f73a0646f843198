# Cross toolchain: 32-bit Windows (i686) with Debian's mingw-w64, posix thread
# model (std::thread / std::mutex come from winpthreads).
#
# Everything is linked with -static, so the produced DLLs and EXEs import only
# system DLLs (KERNEL32, msvcrt, ...) and need no libgcc_s_dw2-1.dll,
# libstdc++-6.dll or libwinpthread-1.dll beside them.
#
# Use:  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake ..
# or the "win32" preset.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(_mingw_triple i686-w64-mingw32)

find_program(CMAKE_C_COMPILER   NAMES ${_mingw_triple}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_mingw_triple}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER  NAMES ${_mingw_triple}-windres REQUIRED)
# binutils are used by the export/import checks in Win32Testing.cmake.
find_program(CMAKE_OBJDUMP      NAMES ${_mingw_triple}-objdump)

# Only the mingw sysroot is searched for libraries and headers; programs
# (wine, python, ...) still come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: libgcc, libstdc++ and libwinpthread are linked into every
# image.  --exclude-libs,ALL keeps symbols of those static archives out of a
# DLL's export table.  --exclude-all-symbols turns off ld's auto-export (which
# exports every global symbol of a DLL that marks nothing dllexport), so a DLL
# exports exactly what its own code marks __declspec(dllexport) or lists in a
# .def file.  extern "C" cdecl functions come out undecorated on i686 as they
# are; only __stdcall ones would get an @N suffix (strip it with -Wl,--kill-at).
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -Wl,--exclude-libs,ALL")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,ALL -Wl,--exclude-all-symbols")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,ALL -Wl,--exclude-all-symbols")

# Tests run under Wine: cmake/Win32Testing.cmake sets CMAKE_CROSSCOMPILING_EMULATOR
# to scripts/wine-run.sh with a prefix inside the build tree.
