// Every row of every component's property table, a get when the row is gettable and a set when it
// is settable, through the component's entry point on the sample movie; beside them the
// framework's own call of an empty routine with an instance's storage, the floor every property
// call stands on. Each row's kind says whether the call asked the framework anything (the
// stand-in's call log, read on one call before the measurement).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "abi/host_operations.h"
#include "bench/harness.h"
#include "bench/host.h"
#include "tests/support/panel_tables.h"

namespace bench {
namespace {

using plugin_abi::FourCC;

// The sample movie, loaded once.
plugin_abi::Token SampleMovie() {
  static plugin_abi::Token movie = [] {
    std::ifstream in(PELLOQUIN_SOURCE_DIR "/examples/sample-movie.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return TheHost().Load(text.str());
  }();
  return movie;
}

// What each component acts on in the sample movie: the movie, or a track of the kind it serves.
plugin_abi::Token TargetFor(const std::string& subtype) {
  Host& h = TheHost();
  plugin_abi::Token movie = SampleMovie();
  if (subtype == "rsrc" || subtype == "misc") return movie;
  if (subtype == "taud") return h.kt.MovieTrackToken(movie, 3);
  if (subtype == "hint") return h.kt.MovieTrackToken(movie, 5);
  if (subtype == "strm") return h.kt.MovieTrackToken(movie, 6);
  return h.kt.MovieTrackToken(movie, 1);
}

plugin_abi::Status EmptyRoutine(void*, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; }

// Every host operation the stand-in has dispatched so far (the with-storage call, which is not
// dispatched by selector, is not among them).
int64_t OperationsDispatched() {
  int64_t n = 0;
  for (const plugin_abi::OperationInfo& op : plugin_abi::kOperations)
    if (op.form != plugin_abi::OpForm::WithStorage) n += TheHost().kt.OperationCalls(op.selector);
  return n;
}

// The host operations one call makes.
int32_t HostCallsOf(const Host::Instance& instance, plugin_abi::ParameterBlock block) {
  int64_t before = OperationsDispatched();
  instance(&block);
  TheHost().kt.ClearLog();
  return int32_t(OperationsDispatched() - before);
}

struct RowCall {
  Host::Instance instance;
  plugin_abi::ParameterBlock block;
  alignas(8) unsigned char value[16];
  uint32_t used = 0;
};

void AddRow(const char* subtype, const testhost::TableRow& row, bool get) {
  std::string name = std::string(subtype) + "/" + hostkit::CodeText(row.propertyClass) + ":" + hostkit::CodeText(row.id) +
                     (get ? "/get" : "/set");
  auto make = [subtype = std::string(subtype), cls = row.propertyClass, id = row.id, get,
               size = row.size](CaseInfo& info) -> Body {
    auto* c = new RowCall;  // lives as long as the process: the body refers to it
    c->instance = TheHost().Open(subtype.c_str(), TargetFor(subtype));
    std::memset(c->value, 0, sizeof c->value);
    if (get) {
      c->block = GetBlock(cls, id, sizeof c->value, c->value, &c->used);
    } else {
      // The value a get answers, when the row has one; else zero (a command's value is not read).
      plugin_abi::ParameterBlock read = GetBlock(cls, id, sizeof c->value, c->value, &c->used);
      c->instance(&read);
      c->block = SetBlock(cls, id, size, c->value);
    }
    // The call is a row's own (the goal's kind) when it asks the framework nothing.
    info.hostCalls = HostCallsOf(c->instance, c->block);
    info.kind = std::string(info.hostCalls == 0 ? "own row " : "row asking the framework, ") + (get ? "get" : "set");
    return [c](int64_t n) {
      for (int64_t i = 0; i < n; ++i) benchmark::DoNotOptimize(c->instance(&c->block));
    };
  };
  AddCase({subtype, get ? "row get" : "row set", name}, make);
}

void RegisterRows() {
  CaseInfo floor{"framework", "empty call with storage", "framework/CallComponentFunctionWithStorage"};
  floor.measured = "_CallComponentFunctionWithStorage";
  AddCase(floor, [](CaseInfo&) {
    Host& h = TheHost();
    auto* visual = new Host::Instance(h.Open("visl"));  // kept for the process: the body uses its storage
    auto* block = new plugin_abi::ParameterBlock(GetBlock(Code("cust"), Code("paro"), 0, nullptr, nullptr));
    auto routine = reinterpret_cast<plugin_abi::ComponentRoutine>(&EmptyRoutine);
    void* storage = visual->call.storage;
    auto call = h.callWithStorage;
    return Body([=](int64_t n) {
      for (int64_t i = 0; i < n; ++i) benchmark::DoNotOptimize(call(storage, block, routine));
    });
  });
  for (const testhost::PanelTable& table : testhost::AllPanelTables()) {
    for (const testhost::TableRow& row : table.rows) {
      if (row.Gettable()) AddRow(table.subtype, row, true);
      // A set whose value is an object the panel keeps or reads (a file, a dictionary the window
      // made) is measured where the list cases make that object.
      bool objectValue = hostkit::CodeText(row.type).rfind("ob", 0) == 0;
      if (row.Settable() && !objectValue) AddRow(table.subtype, row, false);
    }
  }
}

const Registrar kRegistrar(&RegisterRows);

}  // namespace
}  // namespace bench
