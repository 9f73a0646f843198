// The operation thunks and the parameter-block calls on other components.
#include "host/operations.h"

#include <cstdarg>
#include <type_traits>

// Each thunk loads its selector into EAX and jumps through the dispatcher entry of the binding
// table; the arguments stay as the stub's caller left them.
#if defined(__x86_64__)
#define PELLOQUIN_DISPATCH_JUMP "jmp *(PelloquinHostBinding+24)(%rip)"
#elif defined(__i386__) && defined(_WIN32)
// 32-bit Windows puts an underscore before C symbol names, and assembly has to spell it out.
#define PELLOQUIN_DISPATCH_JUMP "jmp *(_PelloquinHostBinding+12)"
#elif defined(__i386__)
#define PELLOQUIN_DISPATCH_JUMP "jmp *(PelloquinHostBinding+12)"
#else
#error "the framework's calling protocol is defined for x86 and x86-64 only"
#endif
// The jumps above hold the offset as a bare literal that the compiler cannot check. These asserts
// stop the build if a field is added or moved ahead of `dispatcher`: three pointers precede it, 24
// bytes on x86-64 and 12 on 32-bit x86.
static_assert(offsetof(host::BindingTable, dispatcher) == host::kDispatcherOffset);
static_assert(host::kDispatcherOffset == 3 * sizeof(void*));
#if defined(__x86_64__)
static_assert(host::kDispatcherOffset == 24);
#else
static_assert(host::kDispatcherOffset == 12);
#endif

// Naked, so no prologue moves the stack pointer or touches an argument register, and the jump
// pushes no return address: the dispatcher returns straight to the thunk's caller. The selector is
// pasted into the assembly as text, so the list must spell it as a number, not as a C++ constant.
#define PELLOQUIN_THUNK_Plain(name, selector)                               \
  extern "C" __attribute__((naked)) void name##_Thunk() {                   \
    asm("movl $" #selector ", %eax\n\t" PELLOQUIN_DISPATCH_JUMP);           \
  }
// Stub deals with the gate and the hook before it enters the thunk, so these forms need no code of
// their own.
#define PELLOQUIN_THUNK_Gated PELLOQUIN_THUNK_Plain
#define PELLOQUIN_THUNK_Unhooked PELLOQUIN_THUNK_Plain
// Expands to nothing, since a with-storage stub calls its own table entry and never enters a
// thunk.
#define PELLOQUIN_THUNK_WithStorage(name, selector)
#define PELLOQUIN_HOST_OPERATION(name, selector, form, ownership, result, ...) PELLOQUIN_THUNK_##form(name, selector)
#include "abi/host_operations.def"
#undef PELLOQUIN_HOST_OPERATION

namespace host {

ObjectRef ObStringCreateWithFormat(ObjectRef allocator, ObjectRef options, ObjectRef format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ObjectRef result = ObStringCreateWithFormatList(allocator, options, format, arguments);
  va_end(arguments);
  return result;
}

namespace {

template <class T>
uintptr_t Word(T value) {
  // A signed value is sign-extended: int32_t -1 fills all 64 bits on x86-64, while a uint32_t
  // leaves the upper half zero.
  if constexpr (std::is_pointer_v<T>) return reinterpret_cast<uintptr_t>(value);
  else return static_cast<uintptr_t>(value);
}

// Builds the block (flags 0, a word per parameter) and calls the instance.
template <class... Args>
Status CallWithBlock(ComponentInstance instance, int16_t selector, Args... args) {
  ParameterBlock block{};
  block.selector = selector;
  // BaseGetProperty, with five parameters, gives 40 bytes on x86-64 and 20 on 32-bit x86.
  block.paramBytes = uint8_t(sizeof...(Args) * sizeof(uintptr_t));
  // The comma fold runs left to right, so the argument order is the order of the parameter words;
  // for HostImporterDraw it is empty.
  int n = 0;
  ((block.params[n++] = Word(args)), ...);
  (void)n;
  return HostCallComponent(instance, &block);
}

}  // namespace

Status BaseSetTarget(ComponentInstance baseHelper, ComponentInstance target) {
  return CallWithBlock(baseHelper, kSelectorTarget, target);
}
Status BaseCanDo(ComponentInstance baseHelper, int16_t selector) {
  // The selector asked about travels as a parameter; the block's own selector stays
  // kSelectorCanDo.
  return CallWithBlock(baseHelper, kSelectorCanDo, int32_t(selector));
}
Status BaseGetPropertyInfo(ComponentInstance baseHelper, FourCC propertyClass, FourCC id,
                           FourCC* typeOut, uint32_t* sizeOut, uint32_t* flagsOut) {
  return CallWithBlock(baseHelper, kSelectorGetPropertyInfo, propertyClass, id, typeOut, sizeOut,
                       flagsOut);
}
Status BaseGetProperty(ComponentInstance baseHelper, FourCC propertyClass, FourCC id,
                       uint32_t bufferSize, void* buffer, uint32_t* sizeUsedOut) {
  return CallWithBlock(baseHelper, kSelectorGetProperty, propertyClass, id, bufferSize, buffer,
                       sizeUsedOut);
}
Status BaseSetProperty(ComponentInstance baseHelper, FourCC propertyClass, FourCC id,
                       uint32_t size, const void* value) {
  return CallWithBlock(baseHelper, kSelectorSetProperty, propertyClass, id, size, value);
}
Status BaseNotify(ComponentInstance baseHelper, FourCC propertyClass, FourCC id, int32_t value) {
  return CallWithBlock(baseHelper, kSelectorBaseNotify, propertyClass, id, value);
}
Status HostImporterDraw(ComponentInstance importer) {
  return CallWithBlock(importer, kSelectorImporterDraw);
}
Status HostImporterSetOffscreen(ComponentInstance importer, OffscreenWorld world, void* device) {
  return CallWithBlock(importer, kSelectorImporterSetOffscreen, world, device);
}
Status HostImporterSetBounds(ComponentInstance importer, const Rect16* bounds) {
  return CallWithBlock(importer, kSelectorImporterSetBounds, bounds);
}
Status HostImporterSetQuality(ComponentInstance importer, int32_t quality) {
  return CallWithBlock(importer, kSelectorImporterSetQuality, quality);
}
Status HostMediaSetTransferMode(ComponentInstance handler, int32_t mode, const RGBColor16* color) {
  return CallWithBlock(handler, kSelectorMediaSetTransferMode, mode, color);
}
Status HostMediaGetTransferMode(ComponentInstance handler, int32_t* modeOut, RGBColor16* colorOut) {
  return CallWithBlock(handler, kSelectorMediaGetTransferMode, modeOut, colorOut);
}
// No size travels with `value`, so caller and handler must agree on what it points to from `code`
// alone.
Status StreamHandlerGetInfo(ComponentInstance handler, FourCC code, void* value) {
  return CallWithBlock(handler, kSelectorStreamGetInfo, code, value);
}

}  // namespace host
