// "theKinetropeDispatcher": the framework's one entry for host operations. The caller loads the
// operation's selector into EAX and calls (or jumps) here with the operation's own arguments; the
// dispatcher finds the handler and continues in it with every argument untouched, so that the
// handler's result goes straight back to the operation's caller.
#include "kinetrope/core/export.h"

#if defined(__x86_64__)
// Argument registers are saved around the lookup (no host operation takes floating-point
// arguments, so only the integer ones matter); stack arguments are never touched.
extern "C" KT_EXPORT __attribute__((naked)) void theKinetropeDispatcher() {
  asm("pushq %rdi\n\t"
      "pushq %rsi\n\t"
      "pushq %rdx\n\t"
      "pushq %rcx\n\t"
      "pushq %r8\n\t"
      "pushq %r9\n\t"
      "subq $8, %rsp\n\t"  // 16-byte alignment for the call
      "movl %eax, %edi\n\t"
      "call KinetropeLookupOperation\n\t"
      "addq $8, %rsp\n\t"
      "popq %r9\n\t"
      "popq %r8\n\t"
      "popq %rcx\n\t"
      "popq %rdx\n\t"
      "popq %rsi\n\t"
      "popq %rdi\n\t"
      "jmp *%rax");
}
#elif defined(__i386__)
// cdecl: every argument is on the stack, above the return address, and stays there.
#if defined(_WIN32)
#define KT_LOOKUP_SYMBOL "_KinetropeLookupOperation"
#else
#define KT_LOOKUP_SYMBOL "KinetropeLookupOperation"
#endif
extern "C" KT_EXPORT __attribute__((naked)) void theKinetropeDispatcher() {
  asm("pushl %eax\n\t"
      "call " KT_LOOKUP_SYMBOL "\n\t"
      "addl $4, %esp\n\t"
      "jmp *%eax");
}
#else
#error "the framework's calling protocol is defined for x86 and x86-64 only"
#endif
