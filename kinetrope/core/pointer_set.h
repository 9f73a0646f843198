// A set of addresses, for the stand-in's registries of what is alive (objects, blocks, ...), which
// every operation asks about the pointers it is given: open addressing over one array, so that a
// lookup in a set of hundreds of thousands reads one or two neighbouring slots instead of a bucket
// and a node of its own, and adding or removing allocates nothing (but when the array grows).
// Not guarded: its owner holds a lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kt {

class PointerSet {
 public:
  size_t size() const { return used_ + (hasNull_ ? 1 : 0); }

  size_t count(const void* p) const {
    if (!p) return hasNull_ ? 1 : 0;
    if (slots_.empty()) return 0;
    for (size_t i = Home(Word(p));; i = (i + 1) & mask_) {
      if (slots_[i] == Word(p)) return 1;
      if (slots_[i] == 0) return 0;
    }
  }

  // True when it was not in the set. Throws std::bad_alloc (nothing changed) when the array
  // cannot grow.
  bool insert(const void* p) {
    if (!p) {
      bool added = !hasNull_;
      hasNull_ = true;
      return added;
    }
    if (count(p)) return false;
    if (2 * (used_ + 1) > slots_.size()) Grow();
    Place(Word(p));
    ++used_;
    return true;
  }

  // True when it was in the set.
  bool erase(const void* p) {
    if (!p) {
      bool removed = hasNull_;
      hasNull_ = false;
      return removed;
    }
    if (slots_.empty()) return false;
    size_t i = Home(Word(p));
    while (slots_[i] != Word(p)) {
      if (slots_[i] == 0) return false;
      i = (i + 1) & mask_;
    }
    // Moves back each later entry of the run that may no longer be found past the gap.
    for (size_t j = (i + 1) & mask_; slots_[j] != 0; j = (j + 1) & mask_) {
      size_t home = Home(slots_[j]);
      bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = 0;
    --used_;
    return true;
  }

 private:
  static uintptr_t Word(const void* p) { return reinterpret_cast<uintptr_t>(p); }
  // Fibonacci hashing: the high bits of the product spread every address over the whole array.
  // (Giving neighbouring addresses neighbouring slots reads the array in order, but the objects
  // made one after another then fill runs of slots with no gap, which a probe that lands inside
  // one walks to its end: a set of 100,000 objects beside others made earlier spent most of its
  // time there.)
  size_t Home(uintptr_t word) const {
    uint64_t w = uint64_t(word) >> 4;  // every address here is aligned to 16 bytes or more
    return size_t((w * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void Place(uintptr_t word) {
    size_t i = Home(word);
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = word;
  }
  void Grow() {
    size_t capacity = slots_.empty() ? 64 : 2 * slots_.size();
    std::vector<uintptr_t> old(capacity, 0);
    old.swap(slots_);
    mask_ = capacity - 1;
    shift_ = 64;
    for (size_t c = capacity; c > 1; c >>= 1) --shift_;
    for (uintptr_t word : old)
      if (word) Place(word);
  }

  std::vector<uintptr_t> slots_;  // 0: empty
  size_t used_ = 0;               // slots in use
  size_t mask_ = 0;
  unsigned shift_ = 64;
  bool hasNull_ = false;
};

}  // namespace kt
