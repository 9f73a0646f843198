// The stand-in's set of live addresses, against std::set: addresses made one after another (as
// the registries see them), addresses whose slots wrap past the end of the array, and far-apart
// regions whose low bits agree, through growth and removals in every order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "kinetrope/core/pointer_set.h"

namespace {

const void* At(uintptr_t address) { return reinterpret_cast<const void*>(address); }

// Every address of `model` is found, and a few that are not in it are not.
void ExpectSame(const kt::PointerSet& set, const std::set<uintptr_t>& model, const std::vector<uintptr_t>& all) {
  ASSERT_EQ(set.size(), model.size());
  for (uintptr_t a : all) ASSERT_EQ(set.count(At(a)), model.count(a)) << std::hex << a;
}

TEST(PointerSet, AnswersAsASetThroughGrowthAndRemovals) {
  struct Layout {
    const char* what;
    std::vector<uintptr_t> addresses;
  };
  std::vector<Layout> layouts(3);
  layouts[0].what = "one after another";
  for (uintptr_t i = 0; i < 5000; ++i) layouts[0].addresses.push_back(0x10000 + 48 * i);
  layouts[1].what = "regions far apart with the same low bits";
  for (uintptr_t region = 0; region < 40; ++region)
    for (uintptr_t i = 0; i < 100; ++i) layouts[1].addresses.push_back((region << 24) + 0x1000 + 16 * i);
  layouts[2].what = "scattered";
  std::mt19937_64 random(17);
  for (std::set<uintptr_t> seen; seen.size() < 4000;) {
    auto a = uintptr_t(random() & ~uint64_t(15)) | 16;
    if (seen.insert(a).second) layouts[2].addresses.push_back(a);
  }

  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    std::vector<uintptr_t> all = layout.addresses;
    all.push_back(8);  // never added
    kt::PointerSet set;
    std::set<uintptr_t> model;
    std::vector<uintptr_t> order = layout.addresses;
    std::shuffle(order.begin(), order.end(), random);
    // Adds everything, removes a random half, adds again, then removes everything, checking the
    // whole set at a few points on the way.
    for (size_t i = 0; i < order.size(); ++i) {
      EXPECT_TRUE(set.insert(At(order[i])));
      model.insert(order[i]);
      if (i % 1000 == 999) ExpectSame(set, model, all);
    }
    EXPECT_FALSE(set.insert(At(order[0]))) << "already there";
    ExpectSame(set, model, all);
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i < order.size() / 2; ++i) {
      EXPECT_TRUE(set.erase(At(order[i])));
      model.erase(order[i]);
    }
    EXPECT_FALSE(set.erase(At(order[0]))) << "already gone";
    ExpectSame(set, model, all);
    for (size_t i = 0; i < order.size() / 4; ++i) {
      set.insert(At(order[i]));
      model.insert(order[i]);
    }
    ExpectSame(set, model, all);
    std::shuffle(order.begin(), order.end(), random);
    for (uintptr_t a : order) {
      EXPECT_EQ(set.erase(At(a)), model.erase(a) == 1);
    }
    ExpectSame(set, model, all);
  }
}

TEST(PointerSet, NullIsAnAddressLikeAnyOther) {
  kt::PointerSet set;
  EXPECT_EQ(set.count(nullptr), 0u);
  EXPECT_FALSE(set.erase(nullptr));
  EXPECT_TRUE(set.insert(nullptr));
  EXPECT_FALSE(set.insert(nullptr));
  EXPECT_TRUE(set.insert(At(16)));
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(set.count(nullptr), 1u);
  EXPECT_TRUE(set.erase(nullptr));
  EXPECT_EQ(set.count(nullptr), 0u);
  EXPECT_EQ(set.count(At(16)), 1u);
  EXPECT_EQ(set.size(), 1u);
}

}  // namespace
