// The transform panel: quarter turns of the target's display and a plain test value. Every other
// property is the base helper's.
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <iterator>

#include "framework/entry.h"
#include "framework/property.h"
#include "host/operations.h"
#include "host/platform/os.h"
#include "panels/xfrm/properties.h"

namespace {

using namespace abi;
using framework::Handled;
using framework::NotMine;
using framework::Outcome;
using framework::PanelInstance;

struct TransformPanelInstance {
  PanelInstance head;
  int32_t targetToken;  // set through ttkn; -1 at Open; no call uses it
  uint32_t testValue;   // the value of id test; 0 at Open
};

static_assert(std::is_standard_layout_v<TransformPanelInstance> &&
              offsetof(TransformPanelInstance, head) == 0);

TransformPanelInstance* Record(PanelInstance* storage) {
  return reinterpret_cast<TransformPanelInstance*>(storage);
}

const framework::PropertyTable kTable = {panels::xfrm::kProperties,
                                         int(std::size(panels::xfrm::kProperties))};

// One debug line per info call, also those that get and set make:
// "Brindle_xfrm_GetComponentPropertyInfo <clas:id  >\n", the class's and the id's four characters
// most significant first. Formatted by hand into the 256-byte buffer: every property call pays
// for it.
void WriteInfoLine(FourCC propertyClass, FourCC id) {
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

// The three ids are matched under any class, so outside the table the size checked so far is the
// base helper's: every one of them needs a whole word, read or written.
Outcome GetOwn(PanelInstance* storage, FourCC, FourCC id, uint32_t bufferSize, void* buffer) {
  if (id == FourCC4("rocw") || id == FourCC4("rocc")) return framework::AnswerWord(bufferSize, buffer, 1);
  if (id == FourCC4("test")) return framework::AnswerWord(bufferSize, buffer, Record(storage)->testValue);
  return NotMine();
}

Outcome SetOwn(PanelInstance* storage, FourCC, FourCC id, uint32_t size, const void* value) {
  const bool own = id == FourCC4("rocw") || id == FourCC4("rocc") || id == FourCC4("test");
  if (own) {
    if (Status status = framework::CheckValueSize(size, sizeof(uint32_t))) return Handled(status);
  }
  if (id == FourCC4("rocw")) return Handled(QuarterTurn(storage, 90));
  if (id == FourCC4("rocc")) return Handled(QuarterTurn(storage, -90));
  if (id == FourCC4("test")) {
    Record(storage)->testValue = framework::FirstWord(value);
    return Handled(kNoErr);
  }
  if (id == FourCC4("ttkn")) framework::StoreTargetToken(&Record(storage)->targetToken, size, value);
  return NotMine();
}

const framework::PanelProperties kProperties = {&kTable, &WriteInfoLine, &GetOwn, &SetOwn};

Status Prepare(PanelInstance* record) {
  Record(record)->targetToken = -1;
  return kNoErr;
}

Status Open(PanelInstance*, ComponentInstance self) {
  return framework::OpenInstance(self, sizeof(TransformPanelInstance), &Prepare);
}

Status Close(PanelInstance* storage, ComponentInstance self) {
  return framework::CloseInstance(storage, self, nullptr);
}

}  // namespace

// This component refuses selectors -15 and -14 instead of forwarding them.
PELLOQUIN_COMPONENT(xfrm, &Open, &Close, &framework::InfoRoutine<kProperties>,
                    &framework::GetRoutine<kProperties>, &framework::SetRoutine<kProperties>,
                    PELLOQUIN_UNIMPLEMENTED_MARK, PELLOQUIN_UNIMPLEMENTED_MARK)
