// What the tests compare, and how a failure prints it: a status with its name ("-2195
// kPropertyNotSupported"), a four-character code as its letters ('cust'), a property row as its
// class and id ('cust'/'widt'); the statuses a test's own failures answer; the one poison.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "abi/types.h"
#include "abi/poison.h"

namespace testhost {

// The status a test's configured failure answers: none of the framework's, so that an answer of
// it can only have come from the failure.
inline constexpr plugin_abi::Status kInjected = -5555;
// A second one, for a test that injects two failures and tells their answers apart.
inline constexpr plugin_abi::Status kInjectedToo = -5556;

// What a test writes into an output that a call must leave alone (abi/poison.h).
inline constexpr uint32_t kPoison = hostutil::kPoisonWord;
using hostutil::IsPoisoned;
using hostutil::kPoisonByte;
using hostutil::Poisoned;

// A status as a failure prints it: its number and its name from abi/statuses.def, or "injected"
// for a test's own; a number alone for any other.
std::string StatusText(plugin_abi::Status status);
// A four-character code as a failure prints it, in quotes: 'cust'; a byte outside printable
// ASCII as \xNN ('\xA9nam').
std::string CodeName(plugin_abi::FourCC code);
// A property's class and id: 'cust'/'widt'.
std::string RowName(plugin_abi::FourCC propertyClass, plugin_abi::FourCC id);

// A four-character code given as its number or as its four letters (converted implicitly, so
// that EXPECT_CODE takes either).
struct CodeArg {
  CodeArg(plugin_abi::FourCC c) : code(c) {}
  CodeArg(const char (&text)[5]) : code(plugin_abi::FourCC4(text)) {}
  plugin_abi::FourCC code;
};

::testing::AssertionResult StatusIs(const char* gotText, const char* expectedText, plugin_abi::Status got,
                                    plugin_abi::Status expected);
::testing::AssertionResult CodeIs(const char* gotText, const char* expectedText, CodeArg got,
                                  CodeArg expected);

}  // namespace testhost

// EXPECT_STATUS(Get(...), plugin_abi::kSizeErr): a call's status against the one expected, both printed
// with their names on a failure.
#define EXPECT_STATUS(got, expected) EXPECT_PRED_FORMAT2(::testhost::StatusIs, got, expected)
#define ASSERT_STATUS(got, expected) ASSERT_PRED_FORMAT2(::testhost::StatusIs, got, expected)
// EXPECT_CODE(type, "ui32") or EXPECT_CODE(type, row.type): four-character codes, printed as
// their letters on a failure.
#define EXPECT_CODE(got, expected) EXPECT_PRED_FORMAT2(::testhost::CodeIs, got, expected)
