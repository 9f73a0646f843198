// The string resources of a host application on POSIX systems, where executables carry no
// resource section. A host that offers string resources defines one exported table in its
// executable:
//
//   extern "C" const ApplicationStringEntry ApplicationStringTable[] = {
//       {20901, u"Average data rate"},
//       ...
//       {0, nullptr}};   // the end: the first entry whose text is null
//
// and exports the symbol from the executable (with GNU ld: -Wl,--export-dynamic-symbol=
// ApplicationStringTable; cmake/ApplicationStrings.cmake does both from a list of strings). The
// library looks the symbol up in the process's global scope, where the executable comes first, and
// reads entry `id` as Windows' LoadStringW reads a STRINGTABLE entry of the executable: a missing
// table or id is a missing string. Texts are UTF-16 and end with a zero unit; an id that is listed
// twice answers its first entry.
#pragma once

#include <cstdint>

struct ApplicationStringEntry {
  uint32_t id;
  const char16_t* text;  // null ends the table
};

#define APPLICATION_STRING_TABLE_SYMBOL "ApplicationStringTable"
