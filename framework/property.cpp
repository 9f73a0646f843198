#include "framework/property.h"

#include <cstring>

#include "abi/protocol.h"
#include "host/operations.h"

namespace framework {
namespace {

using plugin_abi::kTargetTokenId;

// The handler outside the table that answers a call, with the width it reads or writes: the
// first off-table entry that matches and has one; null for the base helper.
template <class Handler>
struct Chosen {
  Handler handler;
  uint32_t width;
  NullBuffer nullBuffer;
};

template <class Handler>
Chosen<Handler> ChooseOffTable(const PanelProperties& panel, FourCC propertyClass, FourCC id,
                               Handler OffTableHandler::*offTableHandler) {
  for (int i = 0; i < panel.offTableCount; ++i) {
    const OffTableHandler& h = panel.offTable[i];
    if ((h.id == 0 || h.id == id) && h.classes.Matches(propertyClass) && h.*offTableHandler)
      return {h.*offTableHandler, h.width, h.nullBuffer};
  }
  return {nullptr, 0, kNullRefused};
}

}  // namespace

namespace detail {

Status InfoWithoutRow(const PanelProperties&, PanelInstance* storage, FourCC propertyClass,
                      FourCC id, FourCC* typeOut, uint32_t* sizeOut, uint32_t* flagsOut) {
  if (!storage) return kParamErr;  // no record attached yet, so no base helper to ask
  return host::BaseGetPropertyInfo(storage->baseHelper, propertyClass, id, typeOut, sizeOut, flagsOut);
}

Status GetWithoutRow(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                     FourCC id, uint32_t bufferSize, void* buffer, uint32_t* sizeUsedOut) {
  if (!storage) return kParamErr;  // no record attached yet: no base helper
  uint32_t size = 0, flags = 0;
  if (Status status = host::BaseGetPropertyInfo(storage->baseHelper, propertyClass, id, nullptr,
                                                &size, &flags))
    return status;
  if (size > bufferSize) return kSizeErr;
  if (!(flags & kPropertyGettable)) return kParamErr;

  auto [handler, width, nullBuffer] = ChooseOffTable(panel, propertyClass, id, &OffTableHandler::get);
  if (!handler) return ForwardGet(panel, storage, propertyClass, id, bufferSize, buffer, sizeUsedOut);
  if (handler == &NotImplementedGet) return kSelectorNotImplemented;
  // The handler writes `width` bytes whatever size the base helper reported for the property.
  if (bufferSize < width) return kSizeErr;
  if (!buffer) return NullBufferGet(nullBuffer, size, sizeUsedOut);
  Status status = handler(storage, GetCall{propertyClass, id, buffer});
  if (status == kNoErr && sizeUsedOut) *sizeUsedOut = size;
  return status;
}

Status SetWithoutRow(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                     FourCC id, uint32_t size, const void* value) {
  if (!storage) return kParamErr;
  uint32_t described = 0, flags = 0;
  if (Status status = host::BaseGetPropertyInfo(storage->baseHelper, propertyClass, id, nullptr,
                                                &described, &flags))
    return status;
  if (size < described) return kSizeErr;
  if (!(flags & kPropertySettable)) return kNotSettableErr;

  Chosen<SetHandler> chosen = ChooseOffTable(panel, propertyClass, id, &OffTableHandler::set);
  if (!chosen.handler) return ForwardSet(panel, storage, propertyClass, id, size, value);
  if (chosen.handler == &NotImplementedSet) return kSelectorNotImplemented;
  // The handler reads `width` bytes whatever size the base helper reported for the property.
  if (size < chosen.width) return kSizeErr;
  return chosen.handler(storage, SetCall{propertyClass, id, size, value});
}

Status NullBufferGet(NullBuffer rule, uint32_t rowSize, uint32_t* sizeUsedOut) {
  if (rule != NullBuffer::kAnswersZero) return kParamErr;
  // A success like any other: the size is the row's, though no value was written.
  if (sizeUsedOut) *sizeUsedOut = rowSize;
  return kNoErr;
}

Status ForwardGet(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                  FourCC id, uint32_t bufferSize, void* buffer, uint32_t* sizeUsedOut) {
  if (!buffer && panel.refusesNullBufferForBase) return kParamErr;
  return host::BaseGetProperty(storage->baseHelper, propertyClass, id, bufferSize, buffer, sizeUsedOut);
}

Status ForwardSet(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                  FourCC id, uint32_t size, const void* value) {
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

}  // namespace detail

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
