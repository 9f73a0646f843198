# String resources of a host executable, from one list of lines
#   APPLICATION_STRING(20901, "Average data rate")
# (ASCII texts; printf conversions are kept as written).
#
#   pelloquin_application_strings(<target> <list file>)
#
# On Windows the list becomes a STRINGTABLE resource of the executable, which LoadStringW reads;
# elsewhere it becomes the exported table of host/platform/application_strings.h.
include_guard(GLOBAL)

function(pelloquin_application_strings target list)
  get_filename_component(list "${list}" ABSOLUTE)
  if(WIN32)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_strings.rc")
    file(CONFIGURE OUTPUT "${out}" @ONLY CONTENT [[
#define APPLICATION_STRING(id, text) id, text
STRINGTABLE
BEGIN
#include "@list@"
END
]])
  else()
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_strings.cpp")
    file(CONFIGURE OUTPUT "${out}" @ONLY CONTENT [[
// Made by pelloquin_application_strings() from @list@.
#include "host/platform/application_strings.h"

#define APPLICATION_STRING(id, text) {id, u"" text},
extern "C" __attribute__((visibility("default"), used))
const ApplicationStringEntry ApplicationStringTable[] = {
#include "@list@"
    {0, nullptr}};
]])
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=ApplicationStringTable)
  endif()
  target_sources(${target} PRIVATE "${out}")
  set_property(SOURCE "${out}" APPEND PROPERTY OBJECT_DEPENDS "${list}")
endfunction()
