// The constant tables: the property tables' invariants, and the one list of host operations.
#include <algorithm>
#include <iterator>
#include <set>
#include <span>

#include "abi/host_operations.h"
#include "tests/support/expect.h"
#include "tests/support/panel_tables.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

// The size in bytes that a row of this type must declare. An unknown type gives 0, which the test
// rejects by itself, so a row with an unknown type and size 0 cannot pass. Pointer types follow
// the build: 8 bytes on a 64-bit one.
uint32_t SizeOfType(uint32_t type) {
  switch (type) {
    case 0x75693332: return 4;  // ui32
    case 0x75693136: return 2;  // ui16
    case 0x626F6F6C: return 1;  // bool
    case 0x66697864: return 4;  // fixd
    case 0x73696E67: return 4;  // sing
    case 0x636F6465: return 4;  // code
    case 0x70696374: case 0x6F627374: case 0x6F626D64: case 0x6F626D61:
      return sizeof(void*);  // pict, obst, obmd, obma: one pointer
    default: return 0;
  }
}

bool IsObjectType(uint32_t type) {
  return type == Code("obst") || type == Code("obmd") || type == Code("obma");
}

TEST(PropertyTables, RowsAreUniqueSizedByTypeAndFlaggedOnlyAsTheProtocolAllows) {
  // Whole flag words are compared, not single bits, so a mix of valid bits outside these six still
  // fails.
  const std::set<uint32_t> flagWords = {plugin_abi::kFlagsGetSet,    plugin_abi::kFlagsGet,       plugin_abi::kFlagsSet,
                                        plugin_abi::kFlagsObjectSet, plugin_abi::kFlagsObjectGet, plugin_abi::kFlagsObjectGetSet};
  for (const PanelTable& table : AllPanelTables()) {
    SCOPED_TRACE(table.subtype);
    // Made anew for each table: two components may share a class and id, one component may not
    // repeat it.
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (const auto& row : table.rows) {
      SCOPED_TRACE(row);
      EXPECT_TRUE(seen.insert({row.propertyClass, row.id}).second) << "class and id twice";
      EXPECT_NE(SizeOfType(row.type), 0u) << "type " << CodeText(row.type);
      EXPECT_EQ(row.size, SizeOfType(row.type));
      EXPECT_TRUE(flagWords.count(row.flags)) << "flags " << row.flags;
      // Checked both ways: an object type needs the bit, and other types must lack it. A pict is
      // pointer-sized too but does not count as an object here.
      EXPECT_EQ((row.flags & plugin_abi::kPropertyIsObject) != 0, IsObjectType(row.type));
      // A direction the flags offer has a handler or a mark; one they refuse has none.
      if (!row.Gettable()) {
        EXPECT_EQ(row.get, "kForward");
      }
      if (!row.Settable()) {
        EXPECT_EQ(row.set, "kForward");
      }
    }
  }
}

class PropertyTablesThroughEntry : public PanelTest {};

TEST_F(PropertyTablesThroughEntry, EveryRowIsAnsweredByInfoAsWritten) {
  for (const PanelTable& table : AllPanelTables()) {
    SCOPED_TRACE(table.subtype);
    plugin_abi::ComponentInstance instance = Open(table.subtype);
    for (const auto& row : table.rows) {
      SCOPED_TRACE(row);
      // Reset for each row, so an answer left from the row before cannot pass for this one.
      uint32_t type = 0, size = 0, flags = 0;
      EXPECT_STATUS(Info(instance, row.propertyClass, row.id, &type, &size, &flags), 0);
      EXPECT_CODE(type, row.type);
      EXPECT_EQ(size, row.size);
      EXPECT_EQ(flags, row.flags);
    }
    Close(instance);
  }
}

TEST(PropertyTables, EveryComponentOfTheListHasItsTable) {
  std::vector<std::string> listed;
#define PELLOQUIN_COMPONENT_SUBTYPE(subtype) listed.push_back(#subtype);
#include "abi/components.def"
  // Fatal on a mismatch, because the loop below indexes both lists by the same number.
  ASSERT_EQ(listed.size(), AllPanelTables().size());
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i], AllPanelTables()[i].subtype);
}

TEST(HostOperations, OneHundredThirtyThreeSelectorsEachOnceInTheirGroups) {
  std::set<uint32_t> selectors, groups;
  int withStorage = 0;
  for (const auto& op : plugin_abi::kOperations) {
    // Counted apart and skipped, so its selector is not among the 133.
    if (op.form == plugin_abi::OpForm::WithStorage) {
      ++withStorage;
      continue;
    }
    EXPECT_TRUE(selectors.insert(op.selector).second) << op.name << " selector twice";
    // The upper 16 bits are the group: 0x00030007 would fall in group 3.
    groups.insert(op.selector >> 16);
    std::string name = op.name;
    bool gated = name == "ObStringConstant" || name == "ObLookupConstant";
    bool unhooked = name == "HostAudioFormatPropertyInfo" || name == "HostAudioFormatProperty";
    // An equality of two truths: the named operations must have the form, and the others must not.
    EXPECT_EQ(op.form == plugin_abi::OpForm::Gated, gated) << name;
    EXPECT_EQ(op.form == plugin_abi::OpForm::Unhooked, unhooked) << name;
  }
  EXPECT_EQ(selectors.size(), 133u);
  EXPECT_EQ(groups.size(), 13u);
  EXPECT_EQ(withStorage, 1);
}

}  // namespace
}  // namespace testhost
