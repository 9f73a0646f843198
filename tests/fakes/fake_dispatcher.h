// A fake framework dispatcher for the tests that compile the library's host layer into their own
// executable: entered as the real one is (the selector in EAX, the operation's arguments
// untouched), it records the selector and answers `fakeAnswer`.
#pragma once

#include <cstdint>

extern "C" {
extern uint32_t fakeLastSelector;  // the selector of the latest call
extern int fakeDispatches;         // calls since the test last cleared it
extern uintptr_t fakeAnswer;       // what every call answers
void FakeDispatcher();
}
