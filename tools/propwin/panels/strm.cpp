// The streaming statistics panel: the losses in percent and the buffered time in seconds, its
// scripted run played second by second before its rows are read, and `propwin stream`. On the
// page it is read again every second while it is open.
#include "tools/propwin/format/terminal.h"
#include "tools/propwin/panels/strm.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

#include "tools/propwin/format/exit_codes.h"
#include "tools/propwin/format/json_output.h"
#include "tools/propwin/format/values.h"
#include "tools/propwin/panels/panel.h"

namespace propwin {
namespace {

constexpr ShownRow kRows[] = {
    {"cust", "drct", "sing", "Data rate"},       {"cust", "drav", "sing", "Data rate, average"},
    {"cust", "drmx", "sing", "Data rate, peak"}, {"cust", "drgf", "pict", "Data rate graph"},
    {"cust", "plct", "sing", "Packet loss"},     {"cust", "plav", "sing", "Packet loss, average"},
    {"cust", "plmx", "sing", "Packet loss, peak"}, {"cust", "plgf", "pict", "Packet loss graph"},
    {"cust", "bsct", "sing", "Buffered"},        {"cust", "bsav", "sing", "Buffered, average"},
    {"cust", "bsmx", "sing", "Buffered, most"},  {"cust", "bsgf", "pict", "Buffer graph"},
    {"cust", "brfs", "ui32", "Take a sample now"},
};

constexpr const char* kNumbers[] = {"drct", "drav", "drmx", "plct", "plav", "plmx", "bsct", "bsav", "bsmx"};

// The stream clock at `second` and a sample there (brfs).
plugin_abi::Status RefreshAt(HostSession& s, plugin_abi::ComponentInstance instance, int second) {
  s.kt().SetStreamClock(second);
  uint32_t any = 0;
  return s.SetProperty(instance, hostkit::Code("cust"), hostkit::Code("brfs"), sizeof any, &any);
}

// For each second of the track's script, the stand-in's stream clock is set to it and the panel
// takes a sample (brfs).
void PlayStreamRun(HostSession& s, plugin_abi::ComponentInstance instance, plugin_abi::Token target) {
  int seconds = s.kt().StreamSeconds(target);
  for (int second = 0; second < seconds; ++second) RefreshAt(s, instance, second);
}

std::optional<std::string> ValueText(const nlohmann::json& row, const nlohmann::json&) {
  const nlohmann::json& value = row["value"];
  const std::string id = row.value("id", "");
  if (!value.is_number() || (id.rfind("pl", 0) != 0 && id.rfind("bs", 0) != 0)) return std::nullopt;
  // The loss in percent, the buffered duration in seconds.
  char text[48];
  std::snprintf(text, sizeof text, "%g %s", value.get<double>(), id[0] == 'p' ? "%" : "s");
  return text;
}

}  // namespace

int RunStreamCommand(HostSession& s, plugin_abi::Token movie, int32_t trackIndex, bool json) {
  plugin_abi::Token target = s.TargetFor(*FindPanel("strm"), movie, trackIndex);
  std::string message;
  hostkit::Instance panel = s.OpenPanel(*FindPanel("strm"), target, &message);
  const plugin_abi::ComponentInstance instance = panel.get();
  if (!instance) {
    std::cerr << "propwin: " << TerminalText(message) << "\n";
    return kExitFailure;
  }
  int seconds = s.kt().StreamSeconds(target);
  if (seconds <= 0) {
    std::cerr << "propwin: the " << TerminalText(s.DescribeTarget(movie, target)) << " has no scripted streaming run\n";
    return kExitFailure;
  }
  nlohmann::json run = nlohmann::json::array();
  int exit = kExitOk;
  if (!json) {
    std::printf("strm on the %s: %d seconds of its scripted run\n", TerminalText(s.DescribeTarget(movie, target)).c_str(), seconds);
    std::printf("%6s", "second");
    for (const char* id : kNumbers) std::printf(" %10s", id);
    std::printf("\n");
  }
  for (int second = 0; second < seconds; ++second) {
    plugin_abi::Status status = RefreshAt(s, instance, second);
    nlohmann::json row = {{"second", second}};
    if (status != 0) {
      row["status"] = status;
      exit = kExitFailure;
    }
    if (!json) std::printf("%6d", second);
    for (const char* id : kNumbers) {
      float value = 0.0f;
      uint32_t used = 0;
      plugin_abi::Status got = s.GetProperty(instance, hostkit::Code("cust"), hostkit::Code(id), sizeof value, &value, &used);
      if (got != 0) exit = kExitFailure;
      row[id] = got == 0 ? JsonFloat(value) : nlohmann::json(nullptr);
      if (!json) {
        if (got == 0) std::printf(" %10.3f", double(value));
        else std::printf(" %10s", ("(" + hostkit::StatusText(got) + ")").c_str());
      }
    }
    if (!json) std::printf("\n");
    run.push_back(std::move(row));
  }
  if (json) std::printf("%s\n", nlohmann::json({{"target", s.DescribeTarget(movie, target)}, {"run", run}}).dump(2).c_str());
  return exit;
}

const PanelDescription descriptions::strm = {
    .name = "streaming statistics",
    .rows = kRows, .targetTrackType = "strm", .live = true, .valueText = ValueText, .beforeReading = PlayStreamRun};

}  // namespace propwin
