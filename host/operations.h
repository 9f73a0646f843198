// The host operations as the library calls them: one typed stub per operation of the shared list
// (abi/host_operations.def), e.g. host::HostCloseComponent(instance).
//
// Calling protocol: a stub runs the pre-call hook when it is set (out of line), then continues in a two-instruction
// thunk that loads the selector into EAX and jumps to the bound dispatcher with the caller's
// arguments untouched, so that the dispatcher's answer is the operation's answer. Gated operations
// ask the version gate first; unhooked ones skip the hook; the with-storage call continues in its
// own framework export.
#pragma once

#include "abi/host_operations.h"
#include "host/binding.h"

namespace host {

using namespace plugin_abi;

template <uint32_t Selector, OpForm Form, class Signature, void (*Thunk)()>
struct Stub;

template <uint32_t Selector, OpForm Form, class Result, class... Args, void (*Thunk)()>
struct Stub<Selector, Form, Result(Args...), Thunk> {
  static Result Call(Args... args) {
    if constexpr (Form != OpForm::Unhooked) {
      // Out of line: a call that runs the hook must keep its arguments across it, and the hook is
      // set only until the binding is made.
      if (PelloquinHostBinding.preCallHook) [[unlikely]] return CallAfterHook(args...);
    }
    return Proceed(args...);
  }

 private:
  [[gnu::noinline]] static Result CallAfterHook(Args... args) {
    if (auto hook = PelloquinHostBinding.preCallHook) hook();
    return Proceed(args...);
  }

  [[gnu::always_inline]] static Result Proceed(Args... args) {
    if constexpr (Form == OpForm::Gated) {
      // A closed gate answers the fallback. So does an open one while the dispatcher is still
      // unbound: NotLoaded's status read as an address would be dereferenced by every caller of
      // ObLookupConstant.
      if (!PelloquinHostBinding.selectorGate(Selector) || PelloquinHostBinding.dispatcher == &NotLoaded) {
        if constexpr (Selector == sel::ObLookupConstant) return PelloquinHostBinding.gateFallback;
        else return Result{};
      }
    }
    if constexpr (Form == OpForm::WithStorage) {
      // Through void (*)(): the entry is typed by the operation it serves, not by the table.
      return reinterpret_cast<Result (*)(Args...)>(reinterpret_cast<void (*)()>(
          PelloquinHostBinding.callComponentFunctionWithStorage))(args...);
    } else {
      return reinterpret_cast<Result (*)(Args...)>(Thunk)(args...);
    }
  }
};

extern "C" {
#define PELLOQUIN_HOST_OPERATION(name, selector, form, ownership, result, ...) void name##_Thunk();
#include "abi/host_operations.def"
#undef PELLOQUIN_HOST_OPERATION
}

#define PELLOQUIN_HOST_OPERATION(name, selector, form, ownership, result, ...) \
  inline constexpr auto name = &Stub<selector, OpForm::form, sig::name, &name##_Thunk>::Call;
#include "abi/host_operations.def"
#undef PELLOQUIN_HOST_OPERATION

// The library's own variadic wrapper over ObStringCreateWithFormatList. +1: caller releases.
ObjectRef ObStringCreateWithFormat(ObjectRef allocator, ObjectRef options, ObjectRef format, ...);

// Calls on other components with a parameter block, through HostCallComponent; each answers the
// component's 32-bit result unchanged.
Status BaseSetTarget(ComponentInstance baseHelper, ComponentInstance target);
Status BaseCanDo(ComponentInstance baseHelper, int16_t selector);
Status BaseGetPropertyInfo(ComponentInstance baseHelper, FourCC propertyClass, FourCC id,
                           FourCC* typeOut, uint32_t* sizeOut, uint32_t* flagsOut);
Status BaseGetProperty(ComponentInstance baseHelper, FourCC propertyClass, FourCC id,
                       uint32_t bufferSize, void* buffer, uint32_t* sizeUsedOut);
Status BaseSetProperty(ComponentInstance baseHelper, FourCC propertyClass, FourCC id,
                       uint32_t size, const void* value);
Status BaseNotify(ComponentInstance baseHelper, FourCC propertyClass, FourCC id, int32_t value);
Status HostImporterDraw(ComponentInstance importer);
Status HostImporterSetOffscreen(ComponentInstance importer, OffscreenWorld world, void* device);
Status HostImporterSetBounds(ComponentInstance importer, const Rect16* bounds);
Status HostImporterSetQuality(ComponentInstance importer, int32_t quality);
Status HostMediaSetTransferMode(ComponentInstance handler, int32_t mode, const RGBColor16* color);
Status HostMediaGetTransferMode(ComponentInstance handler, int32_t* modeOut, RGBColor16* colorOut);
Status StreamHandlerGetInfo(ComponentInstance handler, FourCC code, void* value);

}  // namespace host
