/*
 * Turns a comparison of two statuses or two four-character codes into a gtest result whose failure
 * text names both values. The macros hand over the source text of each argument along with its
 * value; the text of the expected side is repeated only when it adds something to the printed
 * value.
 */
#include "tests/support/expect.h"

#include <cstring>

#include "hostkit/codes.h"

namespace testhost {

std::string StatusText(plugin_abi::Status status) {
  switch (status) {
    case kInjected: return std::to_string(status) + " (injected)";
    case kInjectedToo: return std::to_string(status) + " (injected, the second)";
    default: break;
  }
  const char* name = hostkit::StatusIdentifier(status);
  return name ? std::to_string(status) + " " + name : std::to_string(status);
}

std::string CodeName(plugin_abi::FourCC code) { return hostkit::QuotedCodeText(code); }

std::string RowName(plugin_abi::FourCC propertyClass, plugin_abi::FourCC id) {
  return CodeName(propertyClass) + "/" + CodeName(id);
}

namespace {

// The expected side's text when it says more than its value printed: a variable or an expression,
// not a literal or the status's own name.
std::string Origin(const char* text, const std::string& printed) {
  std::string t = text;
  for (const char* prefix : {"::plugin_abi::", "::testhost::", "testhost::"})
    if (t.rfind(prefix, 0) == 0) t = t.substr(std::strlen(prefix));
  // The first character decides: "ui32" in its quotes, -50 and 0 are literals and add nothing,
  // while row.type is printed after the value in parentheses.
  bool literal = !t.empty() && (t[0] == '"' || t[0] == '-' || (t[0] >= '0' && t[0] <= '9'));
  // Compares the tail of the printed value, so kPropertyNotSupported is not repeated after "-2195
  // kPropertyNotSupported". The size test comes first because the subtraction is unsigned and
  // would wrap for a text longer than the printed value.
  bool named = printed.size() >= t.size() &&
               printed.compare(printed.size() - t.size(), t.size(), t) == 0;
  return literal || named ? "" : " (" + std::string(text) + ")";
}

}  // namespace

::testing::AssertionResult StatusIs(const char* gotText, const char* expectedText, plugin_abi::Status got,
                                    plugin_abi::Status expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << gotText << " answered " << StatusText(got) << ", expected "
                                       << StatusText(expected) << Origin(expectedText, StatusText(expected));
}

::testing::AssertionResult CodeIs(const char* gotText, const char* expectedText, CodeArg got,
                                  CodeArg expected) {
  // Both sides are already numbers here, whichever form the test wrote them in; the letters are
  // made again only for the failure text.
  if (got.code == expected.code) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << gotText << " is " << CodeName(got.code) << ", expected "
                                       << CodeName(expected.code) << Origin(expectedText, CodeName(expected.code));
}

}  // namespace testhost
