// The stand-in's dispatcher entered as the library's stubs enter it: the selector in EAX, the
// operation's own arguments untouched.
#include <cstring>
#include <set>

#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"

extern "C" {
uint32_t dispatcherTestSelector = 0;
void* dispatcherTestEntry = nullptr;
}

// Loads the selector into EAX and continues in the dispatcher with the caller's arguments.
#if defined(__x86_64__)
extern "C" __attribute__((naked)) void DispatchWithSelector() {
  asm("movl dispatcherTestSelector(%rip), %eax\n\t"
      "jmp *dispatcherTestEntry(%rip)");
}
#elif defined(__i386__) && defined(_WIN32)
extern "C" __attribute__((naked)) void DispatchWithSelector() {
  asm("movl _dispatcherTestSelector, %eax\n\t"
      "jmp *_dispatcherTestEntry");
}
#else
extern "C" __attribute__((naked)) void DispatchWithSelector() {
  asm("movl dispatcherTestSelector, %eax\n\t"
      "jmp *dispatcherTestEntry");
}
#endif

namespace testhost {
namespace {

class DispatcherTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    dispatcherTestEntry = host->standIn.Symbol("theKinetropeDispatcher");
    ASSERT_NE(dispatcherTestEntry, nullptr);
  }
  template <class Signature>
  Signature* Through(uint32_t selector) {
    dispatcherTestSelector = selector;
    return reinterpret_cast<Signature*>(reinterpret_cast<void (*)()>(&DispatchWithSelector));
  }
};

TEST_F(DispatcherTest, ReachesTheHandlerWithEveryArgumentUntouched) {
  plugin_abi::Token movie = LoadMovie(R"({"format": "kinetrope-movie", "version": 1, "tracks": [
      {"id": 1, "type": "vide", "area": {"naturalWidth": 320, "naturalHeight": 240}}]})");
  plugin_abi::Token track = Track(movie, 1);
  // Nine arguments: the last ones are passed on the stack on every target.
  uint32_t kind = 0;
  auto get = Through<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  EXPECT_STATUS(get(track, Code("objt"), Code("clas"), Code("code"), &kind, 4, 0, 0, 0), 0);
  EXPECT_EQ(CodeText(kind), "trak");
  plugin_abi::Rect16 rect{};
  get = Through<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  EXPECT_STATUS(get(track, Code("area"), Code("rect"), Code("qdrt"), &rect, sizeof rect, 0, 0, 0), 0);
  EXPECT_EQ(rect.right, 320);
  EXPECT_EQ(rect.bottom, 240);
  // A size that is not the property's reaches the handler as given.
  get = Through<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  EXPECT_NE(get(track, Code("area"), Code("rect"), Code("qdrt"), &rect, 2, 0, 0, 0), 0);
  auto multiply = Through<plugin_abi::sig::HostFixedMultiply>(plugin_abi::sel::HostFixedMultiply);
  EXPECT_EQ(multiply(3 << 16, 5 << 15), 15 << 15);
}

TEST_F(DispatcherTest, AnOperationItDoesNotModelAnswersAClearStatusAndIsLogged) {
  // Every operation of the list has a handler now: a selector of no operation at all stands for
  // one that is not modelled.
  kt->ClearLog();
  auto unknown = Through<plugin_abi::Status()>(0x7FFF0001);
  EXPECT_STATUS(unknown(), plugin_abi::kUnimplementedErr);
  std::vector<LogRecord> records = LogOf(kLogUnmodelled);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].selector, 0x7FFF0001u);
}

// The lookup finds the handler of every listed selector, and nothing for a selector beside one.
TEST_F(DispatcherTest, EveryListedSelectorAndNoOtherFindsAHandler) {
  std::set<uint32_t> listed;
  for (const auto& op : plugin_abi::kOperations)
    if (op.form != plugin_abi::OpForm::WithStorage) listed.insert(op.selector);
  for (uint32_t selector : listed) {
    EXPECT_NE(kt->LookupOperation(selector), nullptr) << std::hex << selector;
    for (uint32_t beside : {selector + 1, selector - 1, selector ^ 0x00010000u, selector | 0x80000000u}) {
      if (!listed.count(beside)) {
        EXPECT_EQ(kt->LookupOperation(beside), nullptr) << std::hex << beside;
      }
    }
  }
}

}  // namespace
}  // namespace testhost
