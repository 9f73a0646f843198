#include "tests/fakes/fake_dispatcher.h"

extern "C" {
uint32_t fakeLastSelector = 0;
int fakeDispatches = 0;
uintptr_t fakeAnswer = 0;
uintptr_t FakeAnswer() {
  ++fakeDispatches;
  return fakeAnswer;
}
}

// Keeps EAX (the selector) and goes on in FakeAnswer with the caller's arguments untouched.
#if defined(__x86_64__)
extern "C" __attribute__((naked)) void FakeDispatcher() {
  asm("movl %eax, fakeLastSelector(%rip)\n\t"
      "jmp FakeAnswer");
}
#elif defined(__i386__) && defined(_WIN32)
extern "C" __attribute__((naked)) void FakeDispatcher() {
  asm("movl %eax, _fakeLastSelector\n\t"
      "jmp _FakeAnswer");
}
#else
extern "C" __attribute__((naked)) void FakeDispatcher() {
  asm("movl %eax, fakeLastSelector\n\t"
      "jmp FakeAnswer");
}
#endif
