#include "host/platform/os.h"

namespace host::platform {
namespace {
Os* current = nullptr;
}

Os& CurrentOs() { return current ? *current : RealOs(); }
void SetOsForTesting(Os* os) { current = os; }

}  // namespace host::platform
