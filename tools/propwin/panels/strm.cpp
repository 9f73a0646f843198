#include "tools/propwin/panels/strm.h"

#include <cstdio>
#include <iostream>

#include "abi/host_operations.h"
#include "tools/propwin/format/values.h"

namespace propwin {
namespace {

constexpr const char* kNumbers[] = {"drct", "drav", "drmx", "plct", "plav", "plmx", "bsct", "bsav", "bsmx"};

plugin_abi::Status Call(Window& w, plugin_abi::ComponentInstance instance, int16_t selector,
                 std::initializer_list<uintptr_t> words) {
  plugin_abi::ParameterBlock block{};
  block.selector = selector;
  for (uintptr_t word : words) block.params[block.paramBytes / sizeof(uintptr_t)] = word, block.paramBytes += sizeof(uintptr_t);
  return w.kt().CallComponent(instance, &block);
}

plugin_abi::FourCC Code(const char* text) { return plugin_abi::FourCC4({text[0], text[1], text[2], text[3], '\0'}); }

// The stream clock at `second` and a sample there (brfs).
plugin_abi::Status RefreshAt(Window& w, plugin_abi::ComponentInstance instance, int second) {
  w.kt().SetStreamClock(second);
  uint32_t any = 0;
  return Call(w, instance, plugin_abi::kSelectorSetProperty,
              {Code("cust"), Code("brfs"), sizeof any, reinterpret_cast<uintptr_t>(&any)});
}

// The panel opened on its target of the movie (track N, or its kind's first track), or null with
// the reason said.
plugin_abi::ComponentInstance OpenOnTarget(Window& w, const PanelLayout& panel, plugin_abi::Token movie,
                                    int32_t trackIndex, plugin_abi::Token* targetOut) {
  *targetOut = w.TargetFor(panel, movie, trackIndex);
  std::string message;
  plugin_abi::ComponentInstance instance = w.OpenPanel(panel, *targetOut, &message);
  if (!instance) std::cerr << "propwin: " << message << "\n";
  return instance;
}

}  // namespace

int PlayStreamRun(Window& w, plugin_abi::ComponentInstance instance, plugin_abi::Token target) {
  int seconds = w.kt().StreamSeconds(target);
  for (int second = 0; second < seconds; ++second) RefreshAt(w, instance, second);
  return seconds > 0 ? seconds : 0;
}

int RunStreamCommand(Window& w, plugin_abi::Token movie, int32_t trackIndex, bool json) {
  plugin_abi::Token target = -1;
  plugin_abi::ComponentInstance instance = OpenOnTarget(w, *FindPanel("strm"), movie, trackIndex, &target);
  if (!instance) return kExitFailure;
  int seconds = w.kt().StreamSeconds(target);
  if (seconds <= 0) {
    std::cerr << "propwin: the " << w.DescribeTarget(movie, target) << " has no scripted streaming run\n";
    w.kt().CloseComponent(instance);
    return kExitFailure;
  }
  nlohmann::json run = nlohmann::json::array();
  int exit = kExitOk;
  if (!json) {
    std::printf("strm on the %s: %d seconds of its scripted run\n", w.DescribeTarget(movie, target).c_str(), seconds);
    std::printf("%6s", "second");
    for (const char* id : kNumbers) std::printf(" %10s", id);
    std::printf("\n");
  }
  for (int second = 0; second < seconds; ++second) {
    plugin_abi::Status status = RefreshAt(w, instance, second);
    nlohmann::json row = {{"second", second}};
    if (status != 0) {
      row["status"] = status;
      exit = kExitFailure;
    }
    if (!json) std::printf("%6d", second);
    for (const char* id : kNumbers) {
      float value = 0.0f;
      uint32_t used = 0;
      plugin_abi::Status got = Call(w, instance, plugin_abi::kSelectorGetProperty,
                             {Code("cust"), Code(id), sizeof value, reinterpret_cast<uintptr_t>(&value),
                              reinterpret_cast<uintptr_t>(&used)});
      if (got != 0) exit = kExitFailure;
      row[id] = got == 0 ? nlohmann::json(value) : nlohmann::json(nullptr);
      if (!json) {
        if (got == 0) std::printf(" %10.3f", double(value));
        else std::printf(" %10s", ("(" + StatusText(got) + ")").c_str());
      }
    }
    if (!json) std::printf("\n");
    run.push_back(std::move(row));
  }
  if (json) std::printf("%s\n", nlohmann::json({{"target", w.DescribeTarget(movie, target)}, {"run", run}}).dump(2).c_str());
  w.kt().CloseComponent(instance);
  return exit;
}

}  // namespace propwin
