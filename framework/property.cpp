#include "framework/property.h"

#include <cstring>

#include "host/operations.h"

namespace framework {
namespace {

constexpr FourCC kTargetTokenId = FourCC4("ttkn");

// What the info step found: the panel's row, or the base helper's size and flags.
struct Described {
  Status status;
  const PropertyRow* row;
  uint32_t size;
  uint32_t flags;
};

Described Describe(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                   FourCC id) {
  if (panel.beforeInfo) panel.beforeInfo(propertyClass, id);
  if (const PropertyRow* row = FindRow(panel, propertyClass, id))
    return {kNoErr, row, row->descriptor.size, row->descriptor.flags};
  if (!storage) return {kParamErr, nullptr, 0, 0};  // no record attached yet: no base helper
  Described d{kNoErr, nullptr, 0, 0};
  d.status = host::BaseGetPropertyInfo(storage->baseHelper, propertyClass, id, nullptr, &d.size,
                                       &d.flags);
  return d;
}

// The handler that answers a call the checks let through, with the width it reads or writes
// (0 for a row of the table, whose size the checks already held the call to): the row's, else the
// first off-table entry that matches and has one; null for the base helper.
template <class Handler>
struct Chosen {
  Handler handler;
  uint32_t width;
};

template <class Handler>
Chosen<Handler> Choose(const PanelProperties& panel, const Described& d, FourCC propertyClass,
                       FourCC id, Handler PropertyRow::*rowHandler,
                       Handler OffTableHandler::*offTableHandler) {
  if (d.row) return {d.row->*rowHandler, 0};
  for (int i = 0; i < panel.offTableCount; ++i) {
    const OffTableHandler& h = panel.offTable[i];
    if ((h.id == 0 || h.id == id) && h.classes.Matches(propertyClass) && h.*offTableHandler)
      return {h.*offTableHandler, h.width};
  }
  return {nullptr, 0};
}

}  // namespace

const PropertyRow* FindRow(const PanelProperties& panel, FourCC propertyClass, FourCC id) {
  for (int i = 0; i < panel.rowCount; ++i) {
    const PropertyDescriptor& d = panel.rows[i].descriptor;
    if (d.propertyClass == propertyClass && d.id == id) return &panel.rows[i];
  }
  return nullptr;
}

Status GetPropertyInfo(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                       FourCC id, FourCC* typeOut, uint32_t* sizeOut, uint32_t* flagsOut) {
  if (panel.beforeInfo) panel.beforeInfo(propertyClass, id);
  if (const PropertyRow* row = FindRow(panel, propertyClass, id)) {
    if (typeOut) *typeOut = row->descriptor.type;
    if (sizeOut) *sizeOut = row->descriptor.size;
    if (flagsOut) *flagsOut = row->descriptor.flags;
    return kNoErr;
  }
  if (!storage) return kParamErr;  // no record attached yet, so no base helper to ask
  return host::BaseGetPropertyInfo(storage->baseHelper, propertyClass, id, typeOut, sizeOut, flagsOut);
}

Status GetProperty(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                   FourCC id, uint32_t bufferSize, void* buffer, uint32_t* sizeUsedOut) {
  Described d = Describe(panel, storage, propertyClass, id);
  if (d.status != kNoErr) return d.status;
  if (d.size > bufferSize) return kSizeErr;
  if (!(d.flags & kPropertyGettable)) return kParamErr;
  if (!storage) return kParamErr;

  auto [handler, width] =
      Choose(panel, d, propertyClass, id, &PropertyRow::get, &OffTableHandler::get);
  if (!handler) {
    if (!buffer && panel.refusesNullBufferForBase) return kParamErr;
    return host::BaseGetProperty(storage->baseHelper, propertyClass, id, bufferSize, buffer,
                                 sizeUsedOut);
  }
  if (handler == &NotImplementedGet) return kSelectorNotImplemented;
  // The handler writes `width` bytes whatever size the base helper reported for the property.
  if (bufferSize < width) return kSizeErr;
  // No place for the value: refused before anything is read, rather than written through null.
  if (!buffer) return kParamErr;
  Status status = handler(storage, GetCall{propertyClass, id, buffer});
  if (status == kNoErr && sizeUsedOut) *sizeUsedOut = d.size;
  return status;
}

Status SetProperty(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                   FourCC id, uint32_t size, const void* value) {
  if (!value) return kParamErr;
  Described d = Describe(panel, storage, propertyClass, id);
  if (d.status != kNoErr) return d.status;
  if (size < d.size) return kSizeErr;
  if (!(d.flags & kPropertySettable)) return kNotSettableErr;
  if (!storage) return kParamErr;

  auto [handler, width] =
      Choose(panel, d, propertyClass, id, &PropertyRow::set, &OffTableHandler::set);
  if (handler) {
    if (handler == &NotImplementedSet) return kSelectorNotImplemented;
    // The handler reads `width` bytes whatever size the base helper reported for the property.
    if (size < width) return kSizeErr;
    return handler(storage, SetCall{propertyClass, id, size, value});
  }
  if (id == kTargetTokenId && panel.token.classes.Matches(propertyClass)) {
    // A value shorter than a word (possible only where the base helper reports a smaller size
    // for ttkn) leaves the token as it was rather than reading past the value.
    if (size >= sizeof(uint32_t)) {
      int32_t token = int32_t(FirstWord(value));
      std::memcpy(reinterpret_cast<uint8_t*>(storage) + panel.token.offset, &token, sizeof token);
    }
    if (panel.token.step) panel.token.step(storage, SetCall{propertyClass, id, size, value});
  }
  return host::BaseSetProperty(storage->baseHelper, propertyClass, id, size, value);
}

Status NotImplementedGet(PanelInstance*, const GetCall&) { return kSelectorNotImplemented; }
Status NotImplementedSet(PanelInstance*, const SetCall&) { return kSelectorNotImplemented; }

uint32_t FirstWord(const void* value) {
  uint32_t word;
  std::memcpy(&word, value, sizeof word);
  return word;
}

void PutWord(void* buffer, uint32_t value) { std::memcpy(buffer, &value, sizeof value); }

Status AnswerWord(const GetCall& call, uint32_t value) {
  PutWord(call.buffer, value);
  return kNoErr;
}

Status KeepWord(const SetCall& call, uint32_t* field) {
  *field = FirstWord(call.value);
  return kNoErr;
}

void PutObject(void* slot, plugin_abi::ObjectRef object) { std::memcpy(slot, &object, sizeof object); }

plugin_abi::ObjectRef ReadObject(const void* slot) {
  plugin_abi::ObjectRef object;
  std::memcpy(&object, slot, sizeof object);
  return object;
}

}  // namespace framework
