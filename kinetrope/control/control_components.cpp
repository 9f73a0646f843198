// Control interface: the component service, the base helper's settings, the operation table and
// the library's lifetime.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "kinetrope/components/base_helper.h"
#include "kinetrope/components/component_service.h"
#include "kinetrope/core/file_read.h"
#include "kinetrope/control/control_export.h"
#include "kinetrope/core/library_lifetime.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/control/trace.h"

using namespace plugin_abi;

namespace {
void CopyError(char* error, int32_t size, const std::string& text) {
  if (!error || size <= 0) return;
  size_t n = std::min(text.size(), size_t(size - 1));
  std::memcpy(error, text.data(), n);
  error[n] = '\0';
}
}  // namespace

int32_t Kinetrope_LoadComponentLibrary(const char* fullPath, char* error, int32_t errorSize) {
  std::string message;
  int32_t registered = kt::LoadComponentLibrary(fullPath, &message);
  if (!message.empty()) CopyError(error, errorSize, message);
  return registered;
}

int32_t Kinetrope_ReleaseComponentLibrary(const char* fullPath) { return kt::ReleaseComponentLibrary(fullPath); }

// Each recorded in a trace, when one records, as the frame of the component's own calls.
Status Kinetrope_OpenComponent(FourCC type, FourCC subtype, ComponentInstance* out) {
  kt::HostCallScope scope("Open", nullptr, nullptr, type, subtype);
  Status status = kt::OpenComponent(type, subtype, out);
  scope.Answer(status, out ? *out : nullptr);
  return status;
}
Status Kinetrope_CloseComponent(ComponentInstance instance) {
  kt::HostCallScope scope("Close", instance, nullptr);
  Status status = kt::CloseComponent(instance);
  scope.Answer(status);
  return status;
}
Status Kinetrope_CallComponent(ComponentInstance instance, ParameterBlock* block) {
  kt::HostCallScope scope("Call", instance, block);
  Status status = kt::CallComponent(instance, block);
  scope.Answer(status);
  return status;
}
void* Kinetrope_InstanceStorage(ComponentInstance instance) { return kt::InstanceStorage(instance); }
void Kinetrope_SetBaseCanDoAnswer(int32_t answer) { kt::SetBaseCanDoAnswer(answer); }
void Kinetrope_AddBaseProperty(FourCC propertyClass, FourCC id, FourCC type, uint32_t size,
                               uint32_t flags) {
  kt::AddBaseProperty(propertyClass, id, type, size, flags);
}
void* Kinetrope_LookupOperation(uint32_t selector) { return kt::FindOperation(selector); }
int32_t Kinetrope_OperationCalls(uint32_t selector) { return kt::OperationCalls(selector); }
void Kinetrope_SetCanReleaseLibrary(int32_t answer) { kt::SetCanReleaseLibrary(answer != 0); }

int32_t Kinetrope_FileRefusal(char* buffer, int32_t bufferSize) {
  try {
    std::string text = kt::FileRefusal();
    CopyError(buffer, bufferSize, text);
    return int32_t(text.size());
  } catch (const std::bad_alloc&) {
    return plugin_abi::kMemFullErr;
  }
}

void Kinetrope_ClearFileRefusal() { kt::SetFileRefusal(""); }
