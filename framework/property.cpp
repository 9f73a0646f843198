#include "framework/property.h"

#include <cstring>

#include "host/operations.h"

namespace framework {

const PropertyDescriptor* FindProperty(const PropertyTable& table, FourCC propertyClass, FourCC id) {
  for (int i = 0; i < table.count; ++i)
    if (table.rows[i].propertyClass == propertyClass && table.rows[i].id == id) return &table.rows[i];
  return nullptr;
}

Status GetPropertyInfo(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                       FourCC id, FourCC* typeOut, uint32_t* sizeOut, uint32_t* flagsOut) {
  if (panel.beforeInfo) panel.beforeInfo(propertyClass, id);
  if (const PropertyDescriptor* row = FindProperty(*panel.table, propertyClass, id)) {
    if (typeOut) *typeOut = row->type;
    if (sizeOut) *sizeOut = row->size;
    if (flagsOut) *flagsOut = row->flags;
    return kNoErr;
  }
  if (!storage) return kParamErr;  // no record attached yet, so no base helper to ask
  return host::BaseGetPropertyInfo(storage->baseHelper, propertyClass, id, typeOut, sizeOut, flagsOut);
}

Status GetProperty(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                   FourCC id, uint32_t bufferSize, void* buffer, uint32_t* sizeUsedOut) {
  uint32_t size = 0, flags = 0;
  if (Status status = GetPropertyInfo(panel, storage, propertyClass, id, nullptr, &size, &flags))
    return status;
  if (size > bufferSize) return kSizeErr;
  if (!(flags & kPropertyGettable)) return kParamErr;
  if (!storage) return kParamErr;
  Outcome own = panel.get ? panel.get(storage, propertyClass, id, bufferSize, buffer) : NotMine();
  if (own.handled) {
    if (own.status == kNoErr && sizeUsedOut) *sizeUsedOut = size;
    return own.status;
  }
  return host::BaseGetProperty(storage->baseHelper, propertyClass, id, bufferSize, buffer, sizeUsedOut);
}

Status SetProperty(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                   FourCC id, uint32_t size, const void* value) {
  if (!value) return kParamErr;
  uint32_t rowSize = 0, flags = 0;
  if (Status status = GetPropertyInfo(panel, storage, propertyClass, id, nullptr, &rowSize, &flags))
    return status;
  if (size < rowSize) return kSizeErr;
  if (!(flags & kPropertySettable)) return kNotSettableErr;
  if (!storage) return kParamErr;
  Outcome own = panel.set ? panel.set(storage, propertyClass, id, size, value) : NotMine();
  if (own.handled) return own.status;
  return host::BaseSetProperty(storage->baseHelper, propertyClass, id, size, value);
}

uint32_t FirstWord(const void* value) {
  uint32_t word;
  std::memcpy(&word, value, sizeof word);
  return word;
}

Outcome AnswerWord(uint32_t bufferSize, void* buffer, uint32_t value) {
  if (Status status = CheckValueSize(bufferSize, sizeof value)) return Handled(status);
  if (!buffer) return Handled(kParamErr);  // the frame does not test the buffer
  std::memcpy(buffer, &value, sizeof value);
  return Handled(kNoErr);
}

void StoreTargetToken(int32_t* token, uint32_t size, const void* value) {
  if (size >= sizeof(uint32_t)) *token = int32_t(FirstWord(value));
}

}  // namespace framework
