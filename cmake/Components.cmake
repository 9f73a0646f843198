# The library's components as the build sees them, read from the one list in abi/components.def.
#
# include() this from the top-level CMakeLists.txt. It sets
#   PELLOQUIN_COMPONENT_SUBTYPES   the subtypes, in the list's order (xfrm;visl;...)
#   PELLOQUIN_ENTRY_POINTS         their exported entry points (Brindle_<subtype>_ComponentDispatch)
#   PELLOQUIN_TESTING_EXPORTS      what the test build of the library exports besides them
# and writes the two linker export lists of the ELF build into the build tree:
#   ${PELLOQUIN_EXPORTS_MAP}         the shipped library: the entry points, nothing else
#   ${PELLOQUIN_FAULTS_EXPORTS_MAP}  the test build: the entry points and its fault controls
# and, in ${PELLOQUIN_GENERATED_DIR}, what C++ cannot make from the list itself:
#   panel_property_tables.inc        each component's property table as data (kTable_<subtype>,
#                                    from panels/<subtype>/properties.def), for the tests and
#                                    benchmarks that read every table (tests/support/panel_tables.cpp)
# A change to abi/components.def configures again.
include_guard(GLOBAL)

set(_components_def "${CMAKE_CURRENT_LIST_DIR}/../abi/components.def")
get_filename_component(_components_def "${_components_def}" ABSOLUTE)
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_components_def}")

file(STRINGS "${_components_def}" _component_lines REGEX "^[ \t]*PELLOQUIN_COMPONENT_SUBTYPE[ \t]*\\(")
set(PELLOQUIN_COMPONENT_SUBTYPES "")
set(PELLOQUIN_ENTRY_POINTS "")
foreach(_line IN LISTS _component_lines)
  # A subtype is four characters that make a C name: the entry point's name is pasted from it.
  if(NOT _line MATCHES "^[ \t]*PELLOQUIN_COMPONENT_SUBTYPE\\(([A-Za-z0-9_][A-Za-z0-9_][A-Za-z0-9_][A-Za-z0-9_])\\)[ \t]*$")
    message(FATAL_ERROR "${_components_def}: not one four-character subtype: ${_line}")
  endif()
  set(_subtype "${CMAKE_MATCH_1}")
  if(_subtype IN_LIST PELLOQUIN_COMPONENT_SUBTYPES)
    message(FATAL_ERROR "${_components_def}: the subtype ${_subtype} twice")
  endif()
  list(APPEND PELLOQUIN_COMPONENT_SUBTYPES "${_subtype}")
  list(APPEND PELLOQUIN_ENTRY_POINTS "Brindle_${_subtype}_ComponentDispatch")
endforeach()
if(NOT PELLOQUIN_COMPONENT_SUBTYPES)
  message(FATAL_ERROR "${_components_def}: no PELLOQUIN_COMPONENT_SUBTYPE(subtype) line")
endif()

set(PELLOQUIN_TESTING_EXPORTS PelloquinTesting_FailAllocation PelloquinTesting_AllocationsInjected)

# A version script that exports `names` and hides everything else.
function(_write_export_map file)
  set(text "{\n  global:\n")
  foreach(name IN LISTS ARGN)
    string(APPEND text "    ${name};\n")
  endforeach()
  string(APPEND text "  local:\n    *;\n};\n")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()

set(PELLOQUIN_EXPORTS_MAP "${CMAKE_BINARY_DIR}/exports.map")
set(PELLOQUIN_FAULTS_EXPORTS_MAP "${CMAKE_BINARY_DIR}/exports_faults.map")
_write_export_map("${PELLOQUIN_EXPORTS_MAP}" ${PELLOQUIN_ENTRY_POINTS})
_write_export_map("${PELLOQUIN_FAULTS_EXPORTS_MAP}" ${PELLOQUIN_ENTRY_POINTS} ${PELLOQUIN_TESTING_EXPORTS})

set(PELLOQUIN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
set(_tables "// Made by cmake/Components.cmake from abi/components.def: each component's property table.\n")
foreach(_subtype IN LISTS PELLOQUIN_COMPONENT_SUBTYPES)
  string(APPEND _tables "constexpr TableRow kTable_${_subtype}[] = {\n#include \"panels/${_subtype}/properties.def\"\n};\n")
endforeach()
file(CONFIGURE OUTPUT "${PELLOQUIN_GENERATED_DIR}/panel_property_tables.inc" CONTENT "${_tables}" @ONLY)
