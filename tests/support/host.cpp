#include "tests/support/host.h"

#include <cstdlib>
#include <iterator>

namespace testhost {

Host& Host::Get() {
  static Host* host = [] {
    auto* h = new Host;  // kept for the life of the process, like the libraries it loaded
    h->folder = hostutil::ExecutableFolder();
    std::string framework = h->folder;
    const char* subfolder = std::getenv("PELLOQUIN_TEST_FRAMEWORK_FOLDER");
    if (subfolder && *subfolder) {
#if defined(_WIN32)
      framework += std::string(subfolder) + "\\";
#else
      framework += std::string(subfolder) + "/";
#endif
      h->frameworkFolder = subfolder;
    }
    std::string message;
    if (!h->standIn.Load(framework + "Kinetrope.kts", &message)) {
      ADD_FAILURE() << message;
      // ADD_FAILURE only records the failure, so the process is stopped here; otherwise the tests
      // would run on without a loaded framework.
      std::abort();
    }
    const char* chosen = std::getenv("PELLOQUIN_TEST_LIBRARY");
    h->libraryName = chosen && *chosen ? chosen : "Pelloquin.kpa";
    // Zero counts as a failure as well as a negative answer.
    if (h->standIn.LoadComponentLibrary(h->folder + h->libraryName, &message) <= 0) {
      ADD_FAILURE() << message;
      std::abort();
    }
    return h;
  }();
  return *host;
}

bool LibraryFaults::Bind(const Host& host) {
  // The name is compared first, so no other library is opened or searched for the controls.
  if (host.libraryName != "Pelloquin-faults.kpa" || !library_.Open(host.folder + host.libraryName))
    return false;
  fail_ = reinterpret_cast<void (*)(int)>(library_.Symbol("PelloquinTesting_FailAllocation"));
  injected_ = reinterpret_cast<int (*)()>(library_.Symbol("PelloquinTesting_AllocationsInjected"));
  return bound();
}

plugin_abi::Status Call(plugin_abi::ComponentInstance instance, int16_t selector,
                 std::initializer_list<uintptr_t> words) {
  return hostkit::Call(Host::Get().kt, instance, selector, words);
}

std::string LiveReport() {
  static const char* names[] = {"objects", "handles", "regions", "pictures", "worlds",
                                "containers", "data references", "instances", "movies"};
  // Checks the number of names only. Their order must follow the kind indexes by hand, or counts
  // are printed under the wrong name.
  static_assert(std::size(names) == kLiveKindCount);
  std::string s;
  auto& kt = Host::Get().kt;
  for (int k = 0; k < kLiveKindCount; ++k)
    if (int n = kt.LiveCount(k)) s += std::to_string(n) + " " + names[k] + "; ";
  return s.empty() ? "nothing alive" : s;
}

}  // namespace testhost

namespace testhost {

std::vector<LogRecord> LogOfKind(LogKind kind) {
  KinetropeControl& kt = Host::Get().kt;
  std::vector<LogRecord> out;
  for (int32_t i = 0, n = kt.LogCount(); i < n; ++i) {
    LogRecord record{};
    // A record that cannot be read is skipped, so the result may be shorter than the log's count
    // suggests.
    if (kt.LogAt(i, &record) == 0 && record.kind == kind) out.push_back(record);
  }
  return out;
}

}  // namespace testhost
