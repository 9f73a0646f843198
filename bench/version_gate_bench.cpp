// The version gate's file read on POSIX: the framework library's version note, read by the OS
// layer the library itself uses (compiled into this program), from the stand-in's file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "abi/dynamic_library.h"
#include "bench/harness.h"
#include "host/platform/os.h"

namespace bench {
namespace {

void RegisterVersionGate() {
  CaseInfo info{"posix", "version gate", "posix/version gate"};
  info.measured = "PosixOs::FileVersion";
  info.calls = 100;
  AddCase(info, [](CaseInfo&) -> Body {
    auto* path = new std::string(hostutil::ExecutableFolder() + "Kinetrope.kts");
    uint32_t high = 0, low = 0;
    if (!host::platform::RealOs().FileVersion(path->c_str(), &high, &low)) {
      std::fprintf(stderr, "no version note in %s\n", path->c_str());
      std::exit(1);
    }
    return [path](int64_t n) {
      for (int64_t i = 0; i < n; ++i) {
        uint32_t h = 0, l = 0;
        benchmark::DoNotOptimize(host::platform::RealOs().FileVersion(path->c_str(), &h, &l));
      }
    };
  });
}

const Registrar kRegistrar(&RegisterVersionGate);

}  // namespace
}  // namespace bench
