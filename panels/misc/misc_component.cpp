// The movie settings panel: for a movie, its controller type, presentation and conform flags and
// visual mode (with the menu of the modes); for a track, the menus of the tracks it can alternate
// with and of the text tracks that can be its chapter track. Every other property is the base
// helper's.
#include <iterator>

#include "framework/dictionary_panel.h"
#include "framework/entry.h"
#include "framework/property.h"
#include "framework/protocol_rows.h"
#include "framework/stale_list.h"
#include "host/operations.h"
#include "panels/misc/instance.h"

namespace panels::misc {

Status CheckTargetClass(Token token, FourCC expected) {
  FourCC targetClass = 0;
  Status status = host::HostGetTypedProperty(token, FourCC4("objt"), FourCC4("clas"), FourCC4("code"),
                                             &targetClass, sizeof targetClass, 0, 0, 0);
  if (status != kNoErr) return status;
  return targetClass == expected ? kNoErr : kParamErr;
}

Status ObjectOf(Token token, void** object) {
  void* found = nullptr;
  Status status = host::HostGetTypedProperty(token, FourCC4("objt"), FourCC4("self"), FourCC4("opaq"),
                                             &found, sizeof found, 0, 0, 0);
  if (status == kNoErr) *object = found;
  return status;
}

Status TargetObject(MovieSettingsInstance* panel, FourCC expected, void** object) {
  if (Status status = CheckTargetClass(panel->targetToken, expected)) return status;
  return ObjectOf(panel->targetToken, object);
}

Status BeginChoices(ObjectRef list, ObjectRef* values, ObjectRef* labels) {
  if (!list) return kParamErr;
  *values = framework::PanelArray(list, kMenuValuesKey);
  *labels = framework::PanelArray(list, kMenuLabelsKey);
  if (!*values || !*labels) return kParamErr;
  host::ObArrayRemoveAll(*values);
  host::ObArrayRemoveAll(*labels);
  return kNoErr;
}

Status AppendChoice(ObjectRef values, ObjectRef labels, int32_t numberType, int32_t value,
                    ObjectRef label) {
  if (!label) return kMemFullErr;
  ObjectRef number = host::ObNumberCreate(framework::DefaultAllocator(), numberType, &value);
  if (!number) return kMemFullErr;
  host::ObArrayAppend(values, number);
  host::ObArrayAppend(labels, label);
  host::ObRelease(number);  // the array holds its own reference now
  return kNoErr;
}

Status HandOutChoices(void* slot, ObjectRef list, Status status) {
  framework::PutObject(slot, list);
  return status;
}

namespace {

using framework::GetControlCodeRow;
using framework::kForward;
using framework::PanelInstance;

constexpr framework::PropertyRow kRows[] = {
#include "panels/misc/properties.def"
};

// A set goes by id alone: under a class outside the table (one that only the base helper's info
// lets through) the panel's own ids are still its own.
const framework::OffTableHandler kOffTable[] = {
    {framework::AnyClass(), FourCC4("ctrl"), 4, nullptr, framework::Set<&SetControllerType>()},
    {framework::AnyClass(), FourCC4("fopn"), 1, nullptr, framework::Set<&SetPresentationFlag>()},
    {framework::AnyClass(), FourCC4("conf"), 1, nullptr, framework::Set<&SetConformFlag>()},
    {framework::AnyClass(), FourCC4("apmd"), 4, nullptr, framework::Set<&SetVisualMode>()},
    {framework::AnyClass(), FourCC4("altt"), 4, nullptr, framework::Set<&SetAlternateTrack>()},
    {framework::AnyClass(), FourCC4("chpt"), 4, nullptr, framework::Set<&SetChapterTrack>()},
};

MovieSettingsInstance* Record(PanelInstance* record) {
  return reinterpret_cast<MovieSettingsInstance*>(record);
}

// The three menu lists, each checked as it is made: the dictionaries first, then the two arrays
// of each. What was made stays in the record for Close.
Status Prepare(PanelInstance* record) {
  MovieSettingsInstance* panel = Record(record);
  panel->targetToken = -1;
  ObjectRef* lists[] = {&panel->alternateChoices, &panel->chapterChoices, &panel->modeChoices};
  for (ObjectRef* list : lists) {
    *list = framework::CreatePanelDictionary();
    if (!*list) return kMemFullErr;
  }
  for (ObjectRef* list : lists) {
    if (!framework::AddPanelArray(*list, kMenuValuesKey)) return kMemFullErr;
    if (!framework::AddPanelArray(*list, kMenuLabelsKey)) return kMemFullErr;
  }
  return kNoErr;
}

void Release(PanelInstance* record) {
  MovieSettingsInstance* panel = Record(record);
  for (ObjectRef* list : {&panel->alternateChoices, &panel->chapterChoices, &panel->modeChoices}) {
    if (*list) host::ObRelease(*list);
    *list = nullptr;
  }
}

Status Open(PanelInstance*, ComponentInstance self) {
  return framework::OpenInstance(self, sizeof(MovieSettingsInstance), &Prepare);
}

Status Close(PanelInstance* storage, ComponentInstance self) {
  return framework::CloseInstance(storage, self, &Release);
}

}  // namespace

// The target token is kept under any class; a new target enables or disables the mode menu.
const framework::PanelProperties kProperties = {
    framework::RowsOf<kRows>(), kOffTable, int(std::size(kOffTable)),
    {offsetof(MovieSettingsInstance, targetToken), framework::AnyClass(), &EnableModeMenu},
    nullptr};

}  // namespace panels::misc

PELLOQUIN_COMPONENT(misc, &panels::misc::Open, &panels::misc::Close, panels::misc::kProperties,
                    PELLOQUIN_FORWARD_MARK, PELLOQUIN_FORWARD_MARK)
