// The visual settings panel: display size and aspect lock, size unit, the stale list and its
// control code, the orientation commands, and a plain test value. The mask and transfer-mode
// rows answer 0x80008002 until their behaviour is built; every other property is the base
// helper's.
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "framework/entry.h"
#include "framework/property.h"
#include "framework/stale_list.h"
#include "host/operations.h"
#include "panels/visl/instance.h"
#include "panels/visl/properties.h"

namespace panels::visl {
namespace {

using framework::Handled;
using framework::NotMine;
using framework::Outcome;
using framework::PanelInstance;

constexpr FourCC kCust = FourCC4("cust");
constexpr FourCC kPprp = FourCC4("pprp");
constexpr FourCC kPcmd = FourCC4("pcmd");

const framework::PropertyTable kTable = {kProperties, int(std::size(kProperties))};

// Rows of the table whose behaviour is still to come.
bool IsPendingRow(FourCC id) {
  for (FourCC pending : {FourCC4("mask"), FourCC4("mskf"), FourCC4("mski"), FourCC4("mskx"),
                         FourCC4("trns"), FourCC4("trnl")})
    if (id == pending) return true;
  return false;
}

template <class T>
Outcome Answer(void* buffer, T value) {
  std::memcpy(buffer, &value, sizeof value);
  return Handled(kNoErr);
}

// The panel's own rows are matched by class, then id; test is the panel's outside cust and
// pprp. Whatever is left is the base helper's.
Outcome GetOwn(PanelInstance* storage, FourCC propertyClass, FourCC id, uint32_t bufferSize,
               void* buffer) {
  VisualPanelInstance* panel = Record(storage);
  if (propertyClass != kCust && propertyClass != kPprp) {
    if (id != FourCC4("test")) return NotMine();
    // Outside the table the size checked so far is the base helper's: test needs a whole word.
    return framework::AnswerWord(bufferSize, buffer, panel->testValue);
  }
  bool own = false;
  if (propertyClass == kCust) {
    own = id == FourCC4("aszw") || id == FourCC4("aszh") || id == FourCC4("widt") ||
          id == FourCC4("hght") || id == FourCC4("paro") || id == FourCC4("unit") ||
          IsPendingRow(id);
  } else {
    own = id == FourCC4("stal") || id == FourCC4("ctrl");
  }
  if (!own) return NotMine();
  // No place for the value: refused before anything is read, rather than written through null.
  if (!buffer) return Handled(kParamErr);

  if (propertyClass == kCust) {
    if (IsPendingRow(id)) return Handled(kSelectorNotImplemented);
    if (id == FourCC4("paro")) return Answer(buffer, panel->aspectLock);
    if (id == FourCC4("unit")) return Answer(buffer, panel->sizeUnit);
    return Handled(GetSizeRow(panel, id, buffer));
  }
  if (id == FourCC4("ctrl")) return Answer(buffer, panel->controlCode);
  // The list itself, without a new reference: the window reads it and does not release it.
  if (panel->staleList) std::memcpy(buffer, &panel->staleList, sizeof panel->staleList);
  return Handled(kNoErr);
}

Outcome SetOwn(PanelInstance* storage, FourCC propertyClass, FourCC id, uint32_t size,
               const void* value) {
  VisualPanelInstance* panel = Record(storage);
  if (propertyClass == kCust) {
    if (id == FourCC4("widt") || id == FourCC4("hght"))
      return Handled(SetDisplaySize(panel, id, Fixed(framework::FirstWord(value))));
    if (id == FourCC4("unit")) return Handled(SetSizeUnit(panel, framework::FirstWord(value)));
    if (id == FourCC4("paro")) {
      panel->aspectLock = *static_cast<const uint8_t*>(value);
      return Handled(kNoErr);
    }
    if (IsOrientationCommand(id)) return Handled(RunOrientationCommand(panel, id));
    if (IsPendingRow(id)) return Handled(kSelectorNotImplemented);
    return NotMine();
  }
  if (propertyClass == kPcmd) {
    // cler empties the stale list; any other command of the class is accepted and does nothing.
    if (id == FourCC4("cler") && panel->staleList) framework::EmptyPanelArray(panel->staleList);
    return Handled(kNoErr);
  }
  if (id == FourCC4("test")) {
    // Outside the table the size checked is the base helper's: a value shorter than a word is
    // refused rather than read past.
    if (Status status = framework::CheckValueSize(size, sizeof(uint32_t))) return Handled(status);
    panel->testValue = framework::FirstWord(value);
    return Handled(kNoErr);
  }
  // The target token is kept, and the base helper is told too.
  if (id == FourCC4("ttkn")) framework::StoreTargetToken(&panel->targetToken, size, value);
  return NotMine();
}

const framework::PanelProperties kPanelProperties = {&kTable, nullptr, &GetOwn, &SetOwn};

Status Prepare(PanelInstance* record) {
  VisualPanelInstance* panel = Record(record);
  panel->targetToken = -1;
  panel->aspectLock = 1;
  panel->staleList = framework::CreateStaleList();
  return panel->staleList ? kNoErr : kMemFullErr;  // the record stays attached for Close
}

void Release(PanelInstance* record) {
  VisualPanelInstance* panel = Record(record);
  framework::ReleasePanelArray(panel->staleList);
  panel->staleList = nullptr;
}

Status Open(PanelInstance*, ComponentInstance self) {
  return framework::OpenInstance(self, sizeof(VisualPanelInstance), &Prepare);
}

Status Close(PanelInstance* storage, ComponentInstance self) {
  return framework::CloseInstance(storage, self, &Release);
}

}  // namespace
}  // namespace panels::visl

PELLOQUIN_COMPONENT(visl, &panels::visl::Open, &panels::visl::Close,
                    &framework::InfoRoutine<panels::visl::kPanelProperties>,
                    &framework::GetRoutine<panels::visl::kPanelProperties>,
                    &framework::SetRoutine<panels::visl::kPanelProperties>, PELLOQUIN_FORWARD_MARK,
                    PELLOQUIN_FORWARD_MARK)
