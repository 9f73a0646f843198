// The binding at the edges of its buffers and with a framework that lacks its dispatcher, on the
// in-memory OS. Each case runs in a process of its own (the binding is process-wide state).
#include <gtest/gtest.h>

#include "host/binding.h"
#include "host/operations.h"
#include "tests/binding/fake_os.h"

namespace bindingtest {
namespace {

#if defined(_WIN32)
constexpr char S = '\\';
#else
constexpr char S = '/';
#endif

extern "C" {
uint32_t edgeLastSelector = 0;
uintptr_t EdgeAnswer() { return 0; }
}

#if defined(__x86_64__)
extern "C" __attribute__((naked)) void EdgeDispatcher() {
  asm("movl %eax, edgeLastSelector(%rip)\n\t"
      "jmp EdgeAnswer");
}
#elif defined(__i386__) && defined(_WIN32)
extern "C" __attribute__((naked)) void EdgeDispatcher() {
  asm("movl %eax, _edgeLastSelector\n\t"
      "jmp _EdgeAnswer");
}
#else
extern "C" __attribute__((naked)) void EdgeDispatcher() {
  asm("movl %eax, edgeLastSelector\n\t"
      "jmp EdgeAnswer");
}
#endif
extern "C" abi::Status ReviewCallWithStorage() { return 0; }
extern "C" abi::Status ReviewCallComponent() { return 0; }

LibraryFile Framework() {
  LibraryFile file;
  file.exports = {{"theKinetropeDispatcher", reinterpret_cast<void*>(&EdgeDispatcher)},
                  {"_CallComponent", reinterpret_cast<void*>(&ReviewCallComponent)},
                  {"_CallComponentFunctionWithStorage", reinterpret_cast<void*>(&ReviewCallWithStorage)}};
  file.version = {{0x00070000, 0x00020000}};  // 7.0.2.0: the gate opens
  return file;
}

class BindingEdges : public ::testing::Test {
 protected:
  void SetUp() override { host::platform::SetOsForTesting(&os); }
  void TearDown() override { host::platform::SetOsForTesting(nullptr); }
  FakeOs os;
};

// A string value is read into the whole buffer (260 - 13 bytes here), its terminator included.
// A folder of 246 characters that already ends in a separator fills it exactly and leaves room for
// the file name: 246 + 13 characters and the terminator make 260.
TEST_F(BindingEdges, ARegistryFolderThatFillsTheBufferWithItsTerminatorIsUsed) {
  std::string folder = std::string(245, 'x') + S;
  os.registry = {{"KTSysDir", folder + '\0'}};  // as a string value is stored, terminator and all
  os.folders = {folder};
  os.files[folder + "Kinetrope.kts"] = Framework();
  EXPECT_EQ(host::HostCloseComponent(nullptr), 0);
  EXPECT_EQ(os.loadAttempts, std::vector<std::string>{folder + "Kinetrope.kts"});
  EXPECT_EQ(PelloquinHostBinding.preCallHook, nullptr);
}

// The framework library is loaded but lacks its dispatcher, and its version opens the gate: a
// constant looked up then must not be an address that cannot be read, since the library's own
// callers read the allocator through it.
TEST_F(BindingEdges, ALookedUpConstantIsReadableWhileTheDispatcherIsUnbound) {
  os.systemFolder = "C:\\Windows";
  os.folders = {"C:\\Windows"};
  LibraryFile partial = Framework();
  partial.exports.erase("theKinetropeDispatcher");
  os.files[std::string("C:\\Windows") + S + "Kinetrope.kts"] = partial;
  ASSERT_EQ(host::HostCloseComponent(nullptr), abi::kHostNotLoadedErr);
  const void* slot = host::ObLookupConstant("kOBAllocatorDefault");
  EXPECT_TRUE(slot == nullptr || slot == PelloquinHostBinding.gateFallback)
      << "got " << slot << ", which is NotLoaded's status read as an address";
}

}  // namespace
}  // namespace bindingtest
