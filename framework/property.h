// The property protocol all panels share, written once: the frame owns the row.
//
// A panel describes its properties as constant data: a table of rows (class, id, type, size,
// flags, and the row's get and set handlers), a short list of handlers it answers outside its
// table, and how it keeps the target token. The frame does everything else: the search, the info,
// size and flag checks in their fixed order, the null-buffer and short-value rules, the target
// token, the fall-back to the base helper, and the call of the row's handler with the panel's
// typed record. A handler never re-checks what the frame checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "abi/types.h"
#include "framework/component.h"

namespace framework {

// A property as the protocol describes it; what info answers for a row of the table.
struct PropertyDescriptor {
  FourCC propertyClass;
  FourCC id;
  FourCC type;
  uint32_t size;
  uint32_t flags;
};

// A get that passed the frame's checks: `buffer` is not null and holds at least the row's size
// (for a handler outside the table, at least the width it writes).
struct GetCall {
  FourCC propertyClass;
  FourCC id;
  void* buffer;
};

// A set that passed the frame's checks: `value` is not null and holds at least the row's size
// (outside the table, at least the width the handler reads); `size` is what the caller passed.
struct SetCall {
  FourCC propertyClass;
  FourCC id;
  uint32_t size;
  const void* value;
};

using GetHandler = Status (*)(PanelInstance* record, const GetCall& call);
using SetHandler = Status (*)(PanelInstance* record, const SetCall& call);

// What a get of a row the panel handles answers when the caller gives no buffer, once the
// info, size and flag checks have passed. The handler is not called either way.
enum class NullBuffer : uint8_t {
  kRefused,      // -50, nothing written: every row whose behaviour says nothing else
  kAnswersZero,  // 0, nothing read, drawn or written into; size-used gets the row's size
};
inline constexpr NullBuffer kNullRefused = NullBuffer::kRefused;
inline constexpr NullBuffer kNullAnswersZero = NullBuffer::kAnswersZero;

// One row of a panel's property table. A null handler hands the call to the base helper.
struct PropertyRow {
  PropertyDescriptor descriptor;
  GetHandler get;
  SetHandler set;
  NullBuffer nullBuffer;
};

// Which classes a handler outside the table, or the target token, answers under.
struct ClassPattern {
  enum Kind : uint8_t { kAny, kOnly, kAnyExcept };
  Kind kind;
  FourCC first;
  FourCC second;  // kAnyExcept only: a second class left out; 0 for none

  constexpr bool Matches(FourCC propertyClass) const {
    switch (kind) {
      case kAny: return true;
      case kOnly: return propertyClass == first;
      case kAnyExcept: return propertyClass != first && (second == 0 || propertyClass != second);
    }
    return false;
  }
};
constexpr ClassPattern AnyClass() { return {ClassPattern::kAny, 0, 0}; }
constexpr ClassPattern OnlyClass(FourCC propertyClass) { return {ClassPattern::kOnly, propertyClass, 0}; }
constexpr ClassPattern AnyClassExcept(FourCC first, FourCC second = 0) {
  return {ClassPattern::kAnyExcept, first, second};
}

// A property a panel answers outside its table, after the info step (whose type, size and flags
// are then the base helper's): by id (0 = any id) under the classes of the pattern. `width` is
// the number of bytes the handler reads or writes; a smaller size than that is refused with -210
// before the handler runs. The first entry that matches and has a handler for the call wins.
struct OffTableHandler {
  ClassPattern classes;
  FourCC id;
  uint32_t width;
  GetHandler get;  // null: gets go on to the next entry, then to the base helper
  SetHandler set;
  NullBuffer nullBuffer = kNullRefused;  // a get's answer to a null buffer, as a row's
};

// How a panel keeps the target token that the window sets through id ttkn (the base helper's
// property). Under the classes of the pattern the first word of the value is stored at `offset`
// in the record, `step` (may be null) runs, and the set goes on to the base helper.
struct TokenRule {
  size_t offset;
  ClassPattern classes;
  void (*step)(PanelInstance* record, const SetCall& call);
};

// ---- the row index ---------------------------------------------------------------------------

// A table's rows with a perfect hash of their (class, id) pairs, made at compile time: each row's
// pair lands on a slot of its own, so that the search is one hash, one slot and one comparison,
// whatever the table's length. A pair that is in no row lands on an empty slot or on a row whose
// pair differs. Where a table lists a pair twice, the slot holds the first such row.
struct RowLookup {
  const PropertyRow* rows;
  int count;
  const uint8_t* slots;  // row number + 1 per slot; 0 for an empty slot
  uint32_t multiplier;
  uint8_t shift;  // 32 - log2(the number of slots)
};

namespace detail {
constexpr uint32_t PairHash(FourCC propertyClass, FourCC id, uint32_t multiplier, uint8_t shift) {
  return (((propertyClass * 0x9E3779B1u) ^ id) * multiplier) >> shift;
}
constexpr int SlotBits(size_t rowCount) {
  int bits = 2;  // at least four slots per row, so that a perfect multiplier is found quickly
  while ((size_t(1) << bits) < 4 * rowCount) ++bits;
  return bits;
}

template <size_t RowCount>
struct RowIndex {
  static constexpr int kBits = SlotBits(RowCount);
  uint8_t slots[size_t(1) << kBits] = {};
  uint32_t multiplier = 0;
  uint8_t shift = uint8_t(32 - kBits);
};

// Tries odd multipliers in turn until every distinct pair of the table has a slot of its own.
template <size_t RowCount>
constexpr RowIndex<RowCount> MakeRowIndex(const PropertyRow (&rows)[RowCount]) {
  static_assert(RowCount > 0 && RowCount < 255, "a table has 1 to 254 rows");
  RowIndex<RowCount> index;
  for (uint32_t attempt = 0; attempt < 100000; ++attempt) {
    index = RowIndex<RowCount>{};
    index.multiplier = 0x85EBCA6Bu + 2u * attempt;
    bool perfect = true;
    for (size_t r = 0; r < RowCount && perfect; ++r) {
      const PropertyDescriptor& d = rows[r].descriptor;
      uint32_t slot = PairHash(d.propertyClass, d.id, index.multiplier, index.shift);
      if (index.slots[slot] == 0) {
        index.slots[slot] = uint8_t(r + 1);
      } else {
        const PropertyDescriptor& held = rows[index.slots[slot] - 1].descriptor;
        // The same pair again keeps the first row; another pair on the slot: try the next one.
        perfect = held.propertyClass == d.propertyClass && held.id == d.id;
      }
    }
    if (perfect) return index;
  }
  throw "no perfect multiplier for this table";  // fails the constant evaluation
}

template <const auto& Rows>
inline constexpr auto kRowIndexOf = MakeRowIndex(Rows);
}  // namespace detail

// The lookup of a panel's table (a constexpr array of rows): framework::RowsOf<kRows>().
template <const auto& Rows>
constexpr RowLookup RowsOf() {
  constexpr const auto& index = detail::kRowIndexOf<Rows>;
  return {Rows, int(std::size(Rows)), index.slots, index.multiplier, index.shift};
}

// The first row with this class and id, or null.
inline const PropertyRow* FindRow(const RowLookup& table, FourCC propertyClass, FourCC id) {
  uint8_t slot = table.slots[detail::PairHash(propertyClass, id, table.multiplier, table.shift)];
  if (slot == 0) return nullptr;
  const PropertyRow* row = &table.rows[slot - 1];
  return row->descriptor.propertyClass == propertyClass && row->descriptor.id == id ? row : nullptr;
}

// One panel's property behaviour, given to the frame as constant data.
struct PanelProperties {
  RowLookup rows;
  const OffTableHandler* offTable;
  int offTableCount;
  TokenRule token;
  // Runs before every info step (the transform panel's debug line); may be null.
  void (*beforeInfo)(FourCC propertyClass, FourCC id);
  // A get that would go on to the base helper with a null buffer is refused with -50 instead
  // (after the info, size and flag checks), as the panel's own rows are.
  bool refusesNullBufferForBase = false;
};

Status NotImplementedGet(PanelInstance*, const GetCall&);
Status NotImplementedSet(PanelInstance*, const SetCall&);

// The calls that leave the table's fast path, out of line: a property in no row (the base
// helper's info, then the off-table handlers), and a row whose handler is the base helper's.
// The info step's hook has run already.
namespace detail {
Status InfoWithoutRow(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                      FourCC id, FourCC* typeOut, uint32_t* sizeOut, uint32_t* flagsOut);
Status GetWithoutRow(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                     FourCC id, uint32_t bufferSize, void* buffer, uint32_t* sizeUsedOut);
Status SetWithoutRow(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                     FourCC id, uint32_t size, const void* value);
// A get of a row the panel handles, with no buffer: the row's answer, after the frame's checks.
Status NullBufferGet(NullBuffer rule, uint32_t rowSize, uint32_t* sizeUsedOut);
// The base helper's get (a null buffer refused first where the panel says so).
Status ForwardGet(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                  FourCC id, uint32_t bufferSize, void* buffer, uint32_t* sizeUsedOut);
// The target-token rule, then the base helper's set.
Status ForwardSet(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                  FourCC id, uint32_t size, const void* value);
}  // namespace detail

// The three property routines, in the order of the protocol's checks. Written inline so that
// each component's routines are compiled against its own constant table.
[[gnu::always_inline]] inline Status GetPropertyInfo(const PanelProperties& panel, PanelInstance* storage,
                                                     FourCC propertyClass, FourCC id, FourCC* typeOut,
                                                     uint32_t* sizeOut, uint32_t* flagsOut) {
  if (panel.beforeInfo) panel.beforeInfo(propertyClass, id);
  const PropertyRow* row = FindRow(panel.rows, propertyClass, id);
  if (!row)
    return detail::InfoWithoutRow(panel, storage, propertyClass, id, typeOut, sizeOut, flagsOut);
  if (typeOut) *typeOut = row->descriptor.type;
  if (sizeOut) *sizeOut = row->descriptor.size;
  if (flagsOut) *flagsOut = row->descriptor.flags;
  return kNoErr;
}

[[gnu::always_inline]] inline Status GetProperty(const PanelProperties& panel, PanelInstance* storage,
                                                 FourCC propertyClass, FourCC id, uint32_t bufferSize,
                                                 void* buffer, uint32_t* sizeUsedOut) {
  if (panel.beforeInfo) panel.beforeInfo(propertyClass, id);
  const PropertyRow* row = FindRow(panel.rows, propertyClass, id);
  if (!row)
    return detail::GetWithoutRow(panel, storage, propertyClass, id, bufferSize, buffer, sizeUsedOut);
  if (row->descriptor.size > bufferSize) return kSizeErr;
  if (!(row->descriptor.flags & kPropertyGettable)) return kParamErr;
  if (!storage) return kParamErr;
  GetHandler handler = row->get;
  if (!handler)
    return detail::ForwardGet(panel, storage, propertyClass, id, bufferSize, buffer, sizeUsedOut);
  // No place for the value: the handler is not called; the row says what the get answers (a row
  // not built yet answers 0x80008002 first, as its handler, NotImplementedGet, would).
  if (!buffer) {
    if (handler == &NotImplementedGet) return kSelectorNotImplemented;
    return detail::NullBufferGet(row->nullBuffer, row->descriptor.size, sizeUsedOut);
  }
  Status status = handler(storage, GetCall{propertyClass, id, buffer});
  if (status == kNoErr && sizeUsedOut) *sizeUsedOut = row->descriptor.size;
  return status;
}

[[gnu::always_inline]] inline Status SetProperty(const PanelProperties& panel, PanelInstance* storage,
                                                 FourCC propertyClass, FourCC id, uint32_t size,
                                                 const void* value) {
  if (!value) return kParamErr;  // before the info step: nothing to describe a value by
  if (panel.beforeInfo) panel.beforeInfo(propertyClass, id);
  const PropertyRow* row = FindRow(panel.rows, propertyClass, id);
  if (!row) return detail::SetWithoutRow(panel, storage, propertyClass, id, size, value);
  if (size < row->descriptor.size) return kSizeErr;
  if (!(row->descriptor.flags & kPropertySettable)) return kNotSettableErr;
  if (!storage) return kParamErr;
  SetHandler handler = row->set;
  if (!handler) return detail::ForwardSet(panel, storage, propertyClass, id, size, value);
  // A row not built yet answers 0x80008002 from its handler, NotImplementedSet.
  return handler(storage, SetCall{propertyClass, id, size, value});
}

// The three property routines of a component's selector table, for one panel's properties.
template <const PanelProperties& Panel>
Status InfoRoutine(PanelInstance* storage, FourCC propertyClass, FourCC id, FourCC* typeOut,
                   uint32_t* sizeOut, uint32_t* flagsOut) {
  return GetPropertyInfo(Panel, storage, propertyClass, id, typeOut, sizeOut, flagsOut);
}
template <const PanelProperties& Panel>
Status GetRoutine(PanelInstance* storage, FourCC propertyClass, FourCC id, uint32_t bufferSize,
                  void* buffer, uint32_t* sizeUsedOut) {
  return GetProperty(Panel, storage, propertyClass, id, bufferSize, buffer, sizeUsedOut);
}
template <const PanelProperties& Panel>
Status SetRoutine(PanelInstance* storage, FourCC propertyClass, FourCC id, uint32_t size,
                  const void* value) {
  return SetProperty(Panel, storage, propertyClass, id, size, value);
}

// ---- writing tables ------------------------------------------------------------------------

// Marks in place of a handler: the base helper answers (a row the panel lists but does not
// handle), or the row is not built yet and answers 0x80008002.
struct ForwardMark {};
struct NotImplementedMark {};
inline constexpr ForwardMark kForward{};
inline constexpr NotImplementedMark kNotImplemented{};

namespace detail {
template <class Fn>
struct HandlerTraits;
template <class R, class C>
struct HandlerTraits<Status (*)(R*, const C&)> {
  using Record = R;
  using Call = C;
};

template <class R>
constexpr bool kIsPanelRecord = std::is_same_v<R, PanelInstance> || std::is_standard_layout_v<R>;

template <auto Fn>
Status Thunk(PanelInstance* record, const typename HandlerTraits<decltype(Fn)>::Call& call) {
  using Record = typename HandlerTraits<decltype(Fn)>::Record;
  static_assert(kIsPanelRecord<Record>, "a panel record begins with its PanelInstance head");
  return Fn(reinterpret_cast<Record*>(record), call);
}
}  // namespace detail

// A handler written against the panel's own record type, `Status (Record*, const GetCall&)`, as
// the frame calls it; or a mark.
template <auto Fn>
constexpr GetHandler Get() {
  if constexpr (std::is_same_v<std::remove_cv_t<decltype(Fn)>, ForwardMark>) return nullptr;
  else if constexpr (std::is_same_v<std::remove_cv_t<decltype(Fn)>, NotImplementedMark>) return &NotImplementedGet;
  else return &detail::Thunk<Fn>;
}
template <auto Fn>
constexpr SetHandler Set() {
  if constexpr (std::is_same_v<std::remove_cv_t<decltype(Fn)>, ForwardMark>) return nullptr;
  else if constexpr (std::is_same_v<std::remove_cv_t<decltype(Fn)>, NotImplementedMark>) return &NotImplementedSet;
  else return &detail::Thunk<Fn>;
}

// A table row from a line of a panel's properties.def.
constexpr PropertyRow MakeRow(const char (&propertyClass)[5], const char (&id)[5],
                              const char (&type)[5], uint32_t size, uint32_t flags,
                              GetHandler get, SetHandler set, NullBuffer nullBuffer = kNullRefused) {
  return {{FourCC4(propertyClass), FourCC4(id), FourCC4(type), size, flags}, get, set, nullBuffer};
}

// Expands one line of a panel's properties.def into a row of its table. The last column says
// what a get with no buffer answers: kNullRefused or kNullAnswersZero.
#define PELLOQUIN_TABLE_ROW(propertyClass, id, type, size, flags, get, set, nullBuffer)  \
  ::framework::MakeRow(propertyClass, id, type, size, flags, ::framework::Get<get>(),    \
                       ::framework::Set<set>(), ::framework::nullBuffer),

// ---- values --------------------------------------------------------------------------------

// The first 32-bit word of a value, read without alignment assumptions.
uint32_t FirstWord(const void* value);
// Writes a value of a plain type into a buffer, without alignment assumptions.
void PutWord(void* buffer, uint32_t value);
// The two halves of a row whose value is one 32-bit word of the record: the get answers it, the
// set keeps the value's first word. Both answer 0.
Status AnswerWord(const GetCall& call, uint32_t value);
Status KeepWord(const SetCall& call, uint32_t* field);
void PutObject(void* slot, plugin_abi::ObjectRef object);
plugin_abi::ObjectRef ReadObject(const void* slot);

}  // namespace framework
