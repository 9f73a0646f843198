// The row index every property table is searched by: each row's (class, id) finds that row, a
// pair the table lists twice finds the first, and a pair in no row finds nothing, whichever slot
// it lands on.
#include <gtest/gtest.h>

#include <random>

#include "framework/property.h"

namespace {

using framework::MakeRow;
using framework::PropertyRow;

constexpr PropertyRow kRows[] = {
    MakeRow("cust", "test", "ui32", 4, 0, nullptr, nullptr),
    MakeRow("cust", "widt", "fixd", 4, 0, nullptr, nullptr),
    MakeRow("cust", "hght", "fixd", 4, 0, nullptr, nullptr),
    MakeRow("pprp", "stal", "obma", 8, 0, nullptr, nullptr),
    MakeRow("pprp", "ctrl", "code", 4, 0, nullptr, nullptr),
    MakeRow("cust", "widt", "ui32", 2, 0, nullptr, nullptr),  // listed again: the first one answers
    MakeRow("pcmd", "cler", "bool", 1, 0, nullptr, nullptr),
    MakeRow("test", "test", "ui32", 4, 0, nullptr, nullptr),
};

TEST(RowIndex, EveryPairFindsItsFirstRowAndNoOtherPairFindsOne) {
  constexpr framework::RowLookup table = framework::RowsOf<kRows>();
  for (const PropertyRow& row : kRows) {
    const PropertyRow* found = framework::FindRow(table, row.descriptor.propertyClass, row.descriptor.id);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->descriptor.propertyClass, row.descriptor.propertyClass);
    EXPECT_EQ(found->descriptor.id, row.descriptor.id);
  }
  EXPECT_EQ(framework::FindRow(table, plugin_abi::FourCC4("cust"), plugin_abi::FourCC4("widt")), &kRows[1]);

  // Pairs in no row, among them a listed class with another id and a listed id under another class.
  EXPECT_EQ(framework::FindRow(table, plugin_abi::FourCC4("cust"), plugin_abi::FourCC4("stal")), nullptr);
  EXPECT_EQ(framework::FindRow(table, plugin_abi::FourCC4("pprp"), plugin_abi::FourCC4("test")), nullptr);
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    plugin_abi::FourCC propertyClass = random(), id = random();
    const PropertyRow* found = framework::FindRow(table, propertyClass, id);
    if (found) {
      EXPECT_EQ(found->descriptor.propertyClass, propertyClass);
      EXPECT_EQ(found->descriptor.id, id);
    }
  }
}

}  // namespace
