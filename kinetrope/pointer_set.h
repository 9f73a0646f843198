// A set of addresses kept by open addressing (linear probing, backward-shift erase). Its table
// only grows, to twice the members at most: once it has held as many members as it holds now,
// adding and removing one allocates nothing. The live-object accounting adds and removes an
// address for every object made and freed, many of them on paths that are otherwise free of
// allocations (a statistics container each sample), so that it adds none of its own there.
// Not synchronised: the owner locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kt {

class PointerSet {
 public:
  // False when the address was there already.
  bool Insert(const void* p) {
    if (!p) {
      if (hasNull_) return false;
      hasNull_ = true;
      ++size_;
      return true;
    }
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(p);
    for (; slots_[i]; i = Next(i))
      if (slots_[i] == p) return false;
    slots_[i] = p;
    ++size_;
    return true;
  }

  // False when the address was not there.
  bool Erase(const void* p) {
    if (!p) {
      if (!hasNull_) return false;
      hasNull_ = false;
      --size_;
      return true;
    }
    if (slots_.empty()) return false;
    size_t i = Home(p);
    for (; slots_[i] != p; i = Next(i))
      if (!slots_[i]) return false;
    // Moves back every later member of the run whose home does not lie between the hole and it,
    // so that no probe from its home meets an empty slot before reaching it.
    for (size_t j = Next(i); slots_[j]; j = Next(j)) {
      size_t home = Home(slots_[j]);
      bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = nullptr;
    --size_;
    return true;
  }

  bool Contains(const void* p) const {
    if (!p) return hasNull_;
    if (slots_.empty()) return false;
    for (size_t i = Home(p); slots_[i]; i = Next(i))
      if (slots_[i] == p) return true;
    return false;
  }

  size_t Size() const { return size_; }

 private:
  size_t Home(const void* p) const {
    // Fibonacci hashing: the high bits of the product spread addresses that differ in their
    // low bits (allocations a few words apart) over the table.
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> (64 - shift_));
  }
  size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void Grow() {
    std::vector<const void*> old;
    old.swap(slots_);
    shift_ = old.empty() ? 4 : shift_ + 1;
    slots_.assign(size_t(1) << shift_, nullptr);
    for (const void* p : old)
      if (p) {
        size_t i = Home(p);
        while (slots_[i]) i = Next(i);
        slots_[i] = p;
      }
  }

  std::vector<const void*> slots_;  // null: empty; a power of two long
  unsigned shift_ = 0;              // slots_.size() == 1 << shift_
  size_t size_ = 0;                 // members, the null address included
  bool hasNull_ = false;
};

}  // namespace kt
