# Test and Windows-image helpers shared by the native and the win32 build.
#
# include() this from the top-level CMakeLists.txt right after project() and
# enable_testing(), before any target is created: CMAKE_CROSSCOMPILING_EMULATOR
# is read when a target is created.
#
#   provide_nlohmann_json()         nlohmann_json::nlohmann_json, native or cross
#   provide_gtest()                 GTest::gtest, GTest::gtest_main, GTest::gmock,
#                                   GTest::gmock_main, native or built from source
#   discover_tests(<target> ...)    gtest_discover_tests() that also works under Wine
#   tests_need_wine(<test>...)      plain add_test() tests that run a Windows program
#   add_version_resource(<target> VERSION a.b.c.d [DESCRIPTION text]
#                        [PRODUCT_NAME text] [PRODUCT_VERSION a.b.c.d])
#                                   VERSIONINFO resource for a Windows image
#   add_pe_check(<target> EXPORTS name...)
#                                   test: the image exports exactly these names and
#                                   imports only system DLLs
#
# Run with -P, this file is the checker behind add_pe_check().

# --------------------------------------------------------------------------
# Script mode: check a PE image's import and export tables with objdump.
#   cmake -DOBJDUMP=... -DIMAGE=... [-DEXPORTS=a,b] -P Win32Testing.cmake
# --------------------------------------------------------------------------
if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND "${OBJDUMP}" -p "${IMAGE}"
                  OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump -p ${IMAGE} failed (${rc})")
  endif()

  # Imports: every "DLL Name:" must be a system DLL, which Windows always has,
  # never a compiler runtime that would have to ship beside the image.
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  set(bad "")
  foreach(line IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
    string(TOLOWER "${dll}" dll_lc)
    if(dll_lc MATCHES "^(libgcc|libstdc\\+\\+|libwinpthread|libgomp|libssp)")
      list(APPEND bad "${dll}")
    endif()
  endforeach()
  if(bad)
    message(FATAL_ERROR "${IMAGE} needs non-system DLLs: ${bad}")
  endif()

  # Exports: the names in the "[Ordinal/Name Pointer] Table" of objdump -p.
  set(found "")
  string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
  if(at GREATER -1)
    string(SUBSTRING "${dump}" ${at} -1 tail)
    string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\r\n]+" rows "${tail}")
    foreach(row IN LISTS rows)
      string(REGEX REPLACE "^\n\t\\[ *[0-9]+\\] " "" name "${row}")
      list(APPEND found "${name}")
    endforeach()
  endif()
  if(DEFINED EXPORTS)
    string(REPLACE "," ";" want "${EXPORTS}")
    list(SORT want)
    list(SORT found)
    if(NOT want STREQUAL found)
      message(FATAL_ERROR "${IMAGE} exports [${found}], expected [${want}]")
    endif()
  endif()
  message(STATUS "${IMAGE}: imports ok (${imports}); exports [${found}]")
  return()
endif()

include_guard(GLOBAL)

set(TESTING_SCRIPTS_DIR "${CMAKE_CURRENT_LIST_DIR}/../scripts")
get_filename_component(TESTING_SCRIPTS_DIR "${TESTING_SCRIPTS_DIR}" ABSOLUTE)

# --------------------------------------------------------------------------
# Wine as the emulator for a Windows cross build.
# --------------------------------------------------------------------------
set(RUN_UNDER_WINE OFF)
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(WINE_PREFIX_DIR "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH
      "Private Wine prefix shared by every test process of this build tree")
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        "${TESTING_SCRIPTS_DIR}/wine-run.sh;--prefix;${WINE_PREFIX_DIR}")
  endif()
  set(RUN_UNDER_WINE ON)

  if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
    # The prefix is made by the first wine process anyway (under a lock); this
    # test only makes that happen up front, so prefix creation (~10 s) is not
    # charged to whichever test happens to start first.
    add_test(NAME wine_prefix_setup
             COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --init)
    set_tests_properties(wine_prefix_setup PROPERTIES
                         FIXTURES_SETUP wine_prefix TIMEOUT 300)
    # Stops the prefix's wineserver once the last wine test is done, so
    # nothing is left running after ctest returns.
    add_test(NAME wine_server_shutdown
             COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --kill)
    set_tests_properties(wine_server_shutdown PROPERTIES
                         FIXTURES_CLEANUP wine_prefix)
  endif()
endif()

# --------------------------------------------------------------------------
# GoogleTest: Debian's libgtest-dev is built for the build machine only, so a
# cross build compiles the sources from the googletest package.
# --------------------------------------------------------------------------
set(GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
    "GoogleTest sources used by cross builds (Debian package googletest)")

macro(provide_gtest)
  if(CMAKE_CROSSCOMPILING)
    if(NOT TARGET GTest::gtest)
      if(NOT EXISTS "${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
        message(FATAL_ERROR
          "No GoogleTest sources in ${GOOGLETEST_SOURCE_DIR}: install the "
          "'googletest' package (scripts/install-deps.sh) or set GOOGLETEST_SOURCE_DIR")
      endif()
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
      # gtest_disable_pthreads: GoogleTest uses Win32 threads on Windows anyway;
      # this keeps it from also probing for pthreads in the mingw sysroot.
      set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
      add_subdirectory("${GOOGLETEST_SOURCE_DIR}"
                       "${CMAKE_BINARY_DIR}/_deps/googletest" EXCLUDE_FROM_ALL SYSTEM)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
endmacro()

# --------------------------------------------------------------------------
# nlohmann_json::nlohmann_json.  It is header-only, so a cross build uses the
# build machine's headers, but not through its package config: that would add
# -isystem /usr/include and put glibc's headers in front of mingw's.  Only the
# nlohmann/ directory is exposed, through a link in the build tree.
# --------------------------------------------------------------------------
macro(provide_nlohmann_json)
  if(CMAKE_CROSSCOMPILING)
    if(NOT TARGET nlohmann_json::nlohmann_json)
      set(_json_src "/usr/include/nlohmann")
      if(NOT EXISTS "${_json_src}/json.hpp")
        message(FATAL_ERROR "No ${_json_src}/json.hpp: install nlohmann-json3-dev (scripts/install-deps.sh)")
      endif()
      set(_json_inc "${CMAKE_BINARY_DIR}/_deps/nlohmann_json/include")
      file(MAKE_DIRECTORY "${_json_inc}")
      file(CREATE_LINK "${_json_src}" "${_json_inc}/nlohmann" SYMBOLIC)
      add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
      set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                            INTERFACE_INCLUDE_DIRECTORIES "${_json_inc}")
      set(nlohmann_json_FOUND TRUE)
    endif()
  else()
    find_package(nlohmann_json 3 REQUIRED)
  endif()
endmacro()

# --------------------------------------------------------------------------
# gtest_discover_tests() with the settings a Wine run needs.
# Extra arguments are passed through to gtest_discover_tests().
# --------------------------------------------------------------------------
function(discover_tests target)
  include(GoogleTest)
  if(RUN_UNDER_WINE)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
    # Listing runs the exe through the emulator at ctest time (not at build
    # time, so building needs no Wine).  The first listing may have to wait
    # for the prefix to be created (~8 s), longer than the default 5 s; a
    # DISCOVERY_TIMEOUT given by the caller comes later and wins.
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 300
      ${arg_UNPARSED_ARGUMENTS}
      PROPERTIES ${arg_PROPERTIES} FIXTURES_REQUIRED wine_prefix)
  else()
    gtest_discover_tests(${target} ${ARGN})
  endif()
endfunction()

# --------------------------------------------------------------------------
# For tests added with add_test() whose command is a Windows program (it runs
# through the emulator): ties them to the wine_prefix fixture, so that they run
# after wine_prefix_setup and before wine_server_shutdown.  No-op natively.
# --------------------------------------------------------------------------
function(tests_need_wine)
  if(RUN_UNDER_WINE AND ARGN)
    set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED wine_prefix)
  endif()
endfunction()

# --------------------------------------------------------------------------
# VERSIONINFO resource.  FILEVERSION/PRODUCTVERSION are the four 16-bit parts
# of VERSION (e.g. 7.0.2.0 -> 7,0,2,0); the string table carries the same
# numbers.  No-op for non-Windows targets.
# --------------------------------------------------------------------------
function(add_version_resource target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
                        "VERSION;PRODUCT_VERSION;DESCRIPTION;PRODUCT_NAME;COMPANY" "")
  if(NOT arg_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "add_version_resource(${target}): VERSION must be a.b.c.d, got '${arg_VERSION}'")
  endif()
  if(NOT arg_PRODUCT_VERSION)
    set(arg_PRODUCT_VERSION "${arg_VERSION}")
  endif()
  foreach(v IN ITEMS VERSION PRODUCT_VERSION)
    string(REPLACE "." ";" parts "${arg_${v}}")
    foreach(p IN LISTS parts)
      if(p GREATER 65535)
        message(FATAL_ERROR "add_version_resource(${target}): part ${p} of ${arg_${v}} exceeds 65535")
      endif()
    endforeach()
    string(REPLACE "." "," RC_${v}_COMMAS "${arg_${v}}")
    set(RC_${v}_DOTS "${arg_${v}}")
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(RC_FILETYPE "VFT_APP")
  else()
    set(RC_FILETYPE "VFT_DLL")
  endif()
  # Double quotes inside an .rc string literal are written as "".
  foreach(v IN ITEMS DESCRIPTION PRODUCT_NAME COMPANY)
    string(REPLACE "\"" "\"\"" RC_${v} "${arg_${v}}")
  endforeach()
  if(NOT RC_PRODUCT_NAME)
    set(RC_PRODUCT_NAME "${target}")
  endif()
  set(RC_ORIGINAL_FILENAME "$<TARGET_FILE_NAME:${target}>")

  set(rc_in "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc.in")
  set(rc    "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  file(CONFIGURE OUTPUT "${rc_in}" @ONLY CONTENT [[
#include <winver.h>

VS_VERSION_INFO VERSIONINFO
FILEVERSION     @RC_VERSION_COMMAS@
PRODUCTVERSION  @RC_PRODUCT_VERSION_COMMAS@
FILEFLAGSMASK   VS_FFI_FILEFLAGSMASK
FILEFLAGS       0
FILEOS          VOS_NT_WINDOWS32
FILETYPE        @RC_FILETYPE@
FILESUBTYPE     VFT2_UNKNOWN
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904b0"
    BEGIN
      VALUE "CompanyName",      "@RC_COMPANY@"
      VALUE "FileDescription",  "@RC_DESCRIPTION@"
      VALUE "FileVersion",      "@RC_VERSION_DOTS@"
      VALUE "OriginalFilename", "@RC_ORIGINAL_FILENAME@"
      VALUE "ProductName",      "@RC_PRODUCT_NAME@"
      VALUE "ProductVersion",   "@RC_PRODUCT_VERSION_DOTS@"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0409, 1200
  END
END
]])
  # The target's file name is only known at generate time.
  file(GENERATE OUTPUT "${rc}" INPUT "${rc_in}" TARGET ${target})
  target_sources(${target} PRIVATE "${rc}")
endfunction()

# --------------------------------------------------------------------------
# A test that the Windows image of <target> exports exactly EXPORTS (undecorated
# names, nothing leaked from static runtime archives) and imports no compiler
# runtime DLL.  No-op unless cross-building for Windows.
# --------------------------------------------------------------------------
function(add_pe_check target)
  if(NOT (CMAKE_CROSSCOMPILING AND WIN32))
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXPORTS")
  if(NOT CMAKE_OBJDUMP)
    message(FATAL_ERROR "add_pe_check: no objdump (CMAKE_OBJDUMP) for the target")
  endif()
  set(cmd "${CMAKE_COMMAND}" "-DOBJDUMP=${CMAKE_OBJDUMP}" "-DIMAGE=$<TARGET_FILE:${target}>")
  if(DEFINED arg_EXPORTS OR "EXPORTS" IN_LIST ARGN)
    # Comma-joined: a ';' would split the test's command line.
    list(JOIN arg_EXPORTS "," exp)
    list(APPEND cmd "-DEXPORTS=${exp}")
  endif()
  add_test(NAME ${target}_pe_check
           COMMAND ${cmd} -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
endfunction()
