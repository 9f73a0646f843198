// The transform panel: quarter turns of the target's display and a plain test value. Every other
// property is the base helper's.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "framework/entry.h"
#include "framework/property.h"
#include "host/operations.h"
#include "host/platform/os.h"

namespace panels::xfrm {
namespace {

using namespace plugin_abi;
using framework::GetCall;
using framework::kForward;
using framework::kNotImplemented;
using framework::PanelInstance;
using framework::SetCall;

// Allocated zero-filled by Open, owned by the instance, freed by Close.
struct TransformPanelInstance {
  PanelInstance head;
  int32_t targetToken;  // set through ttkn; -1 at Open; no call uses it
  uint32_t testValue;   // the value of id test; 0 at Open
};

static_assert(std::is_standard_layout_v<TransformPanelInstance> &&
              offsetof(TransformPanelInstance, head) == 0);

// Whether the debug lines go anywhere, as the debug switch was read at the last Open (on Windows
// always: every line goes to OutputDebugStringA).
std::atomic<bool> debugLinesWanted{false};

// One debug line: "Brindle_xfrm_GetComponentPropertyInfo <clas:id  >\n", the class's and the id's
// four characters most significant first, formatted by hand into the 256-byte buffer.
[[gnu::noinline]] void WriteInfoLine(FourCC propertyClass, FourCC id) {
  static constexpr char kPrefix[] = "Brindle_xfrm_GetComponentPropertyInfo <";
  char line[256];
  char* p = line;
  std::memcpy(p, kPrefix, sizeof kPrefix - 1);
  p += sizeof kPrefix - 1;
  for (int shift = 24; shift >= 0; shift -= 8) *p++ = char(propertyClass >> shift);
  *p++ = ':';
  for (int shift = 24; shift >= 0; shift -= 8) *p++ = char(id >> shift);
  *p++ = '>';
  *p++ = '\n';
  *p = '\0';
  host::platform::CurrentOs().DebugOutput(line);
}

// Before every info step, also those that get and set make: the debug line, unless it would go
// nowhere (POSIX without a debug output file), in which case nothing is formatted.
void BeforeInfo(FourCC propertyClass, FourCC id) {
  if (debugLinesWanted.load(std::memory_order_relaxed)) [[unlikely]] WriteInfoLine(propertyClass, id);
}

// Turns the display a quarter turn about half the width and half the height of the display
// rectangle (not its centre: the rectangle's position does not enter).
Status QuarterTurn(PanelInstance* storage, int32_t degrees) {
  Matrix m;
  Status status = host::HostGetObjectProperty(storage->baseHelper, 0, FourCC4("area"),
                                              FourCC4("mtrx"), FourCC4("matr"), sizeof m, &m, 0, 0, 0);
  if (status) return status;
  Rect16 r;
  status = host::HostGetObjectProperty(storage->baseHelper, 0, FourCC4("area"), FourCC4("rect"),
                                       FourCC4("qdrt"), sizeof r, &r, 0, 0, 0);
  if (status) return status;
  Fixed px = host::HostIntegerToFixed((int32_t(r.right) - int32_t(r.left)) / 2);
  Fixed py = host::HostIntegerToFixed((int32_t(r.bottom) - int32_t(r.top)) / 2);
  host::HostMatrixRotate(&m, host::HostIntegerToFixed(degrees), px, py);
  return host::HostSetObjectProperty(storage->baseHelper, 0, FourCC4("area"), FourCC4("mtrx"),
                                     FourCC4("matr"), sizeof m, &m, 0);
}

// ---- row handlers ------------------------------------------------------------------------------

// The turns are always available.
Status GetTurnAvailable(TransformPanelInstance*, const GetCall& call) {
  framework::PutWord(call.buffer, 1);
  return kNoErr;
}
Status TurnClockwise(TransformPanelInstance* panel, const SetCall&) {
  return QuarterTurn(&panel->head, 90);
}
Status TurnCounterClockwise(TransformPanelInstance* panel, const SetCall&) {
  return QuarterTurn(&panel->head, -90);
}
Status GetTestValue(TransformPanelInstance* panel, const GetCall& call) {
  return framework::AnswerWord(call, panel->testValue);
}
Status SetTestValue(TransformPanelInstance* panel, const SetCall& call) {
  return framework::KeepWord(call, &panel->testValue);
}
constexpr framework::PropertyRow kRows[] = {
#include "panels/xfrm/properties.def"
};

// The three ids are the panel's under any class, also outside the table.
const framework::OffTableHandler kOffTable[] = {
    {framework::AnyClass(), FourCC4("test"), 4, framework::Get<&GetTestValue>(),
     framework::Set<&SetTestValue>()},
    {framework::AnyClass(), FourCC4("rocw"), 4, framework::Get<&GetTurnAvailable>(),
     framework::Set<&TurnClockwise>()},
    {framework::AnyClass(), FourCC4("rocc"), 4, framework::Get<&GetTurnAvailable>(),
     framework::Set<&TurnCounterClockwise>()},
};

Status Prepare(PanelInstance* record) {
  reinterpret_cast<TransformPanelInstance*>(record)->targetToken = -1;
  return kNoErr;
}

Status Open(PanelInstance*, ComponentInstance self) {
  // Whether the debug lines go anywhere is read here, once per instance, not on every line.
  host::platform::Os& os = host::platform::CurrentOs();
  os.ReadDebugSwitch();
  debugLinesWanted.store(os.DebugOutputWanted(), std::memory_order_relaxed);
  return framework::OpenInstance(self, sizeof(TransformPanelInstance), &Prepare);
}

Status Close(PanelInstance* storage, ComponentInstance self) {
  return framework::CloseInstance(storage, self, nullptr);
}

}  // namespace

const framework::PanelProperties kProperties = {
    framework::RowsOf<kRows>(), kOffTable, int(std::size(kOffTable)),
    {offsetof(TransformPanelInstance, targetToken), framework::AnyClass(), nullptr},
    &BeforeInfo};

}  // namespace panels::xfrm

// This component refuses selectors -15 and -14 instead of forwarding them.
PELLOQUIN_COMPONENT(xfrm, &panels::xfrm::Open, &panels::xfrm::Close, panels::xfrm::kProperties,
                    PELLOQUIN_UNIMPLEMENTED_MARK, PELLOQUIN_UNIMPLEMENTED_MARK)
