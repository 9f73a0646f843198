// The resources panel: the name and full path of every distinct data source of the target
// track's media, or of the media of every track of the target movie, as one dictionary of two
// parallel arrays ("name", "srce"). Read-only; every get lists the target as it is then.
#include <iterator>

#include "framework/entry.h"
#include "framework/property.h"
#include "framework/stale_list.h"
#include "host/operations.h"
#include "framework/dictionary_panel.h"

namespace {

using namespace plugin_abi;
using framework::GetCall;
using framework::kForward;
using framework::PanelInstance;
using framework::DictionaryPanelInstance;

constexpr const char* kNamesName = "name";
constexpr const char* kSourcesName = "srce";
constexpr int32_t kNativePathStyle = -1;

bool Listed(ObjectRef sources, ObjectRef path) {
  for (int32_t i = 0, n = host::ObArrayCount(sources); i < n; ++i)
    if (host::ObStringCompare(path, static_cast<ObjectRef>(host::ObArrayAt(sources, i)), 0) == 0)
      return true;
  return false;
}

// Appends the name and path of each data reference of the track's media whose path is not
// listed yet. The data references are numbered from 1 to their count, like tracks.
Status ListTrackSources(Track track, ObjectRef names, ObjectRef sources) {
  if (!track || !names || !sources) return kParamErr;
  Media media = host::HostTrackMedia(track);
  if (!media) return kNoErr;
  int16_t count = 0;
  if (Status status = host::HostMediaDataRefCount(media, &count)) return status;
  for (int32_t position = 1; position <= count; ++position) {
    Handle dataRef = nullptr;
    FourCC type = 0;
    int32_t attributes = 0;
    if (Status status = host::HostMediaDataRefAt(media, position, &dataRef, &type, &attributes))
      return status;
    ObjectRef name = nullptr, path = nullptr;
    Status status = host::HostDataRefTargetName(dataRef, type, &name);
    if (status == kNoErr) status = host::HostDataRefFullPath(dataRef, type, kNativePathStyle, &path);
    if (status == kNoErr && !Listed(sources, path)) {
      // Handed over to the arrays.
      framework::Append(names, name);
      framework::Append(sources, path);
    } else {
      if (name) host::ObRelease(name);
      if (path) host::ObRelease(path);
    }
    host::HostDisposeHandle(dataRef);
    if (status != kNoErr) return status;
  }
  return kNoErr;
}

// Get of rsrc: empties and refills the arrays and writes the instance's dictionary into the value
// slot whatever the walk answered.
Status BuildResourceList(DictionaryPanelInstance* record, void* slot) {
  if (!slot) return kParamErr;
  ObjectRef names = framework::PanelArray(record->dictionary, kNamesName);
  ObjectRef sources = framework::PanelArray(record->dictionary, kSourcesName);
  if (!names || !sources) {
    framework::PutObject(slot, record->dictionary);
    return kNoErr;
  }
  framework::EmptyPanelArray(names);
  framework::EmptyPanelArray(sources);

  Token target = record->targetToken;
  FourCC kind = 0;
  void* object = nullptr;
  Status status = host::HostGetTypedProperty(target, FourCC4("objt"), FourCC4("clas"),
                                             FourCC4("code"), &kind, sizeof kind, 0, 0, 0);
  if (status == kNoErr)
    status = host::HostGetTypedProperty(target, FourCC4("objt"), FourCC4("self"), FourCC4("opaq"),
                                        &object, sizeof object, 0, 0, 0);
  if (status == kNoErr) {
    if (kind == FourCC4("trak")) {
      status = ListTrackSources(static_cast<Track>(object), names, sources);
    } else if (kind == FourCC4("moov")) {
      auto movie = static_cast<Movie>(object);
      for (int32_t i = 1, n = host::HostMovieTrackCount(movie); i <= n; ++i) {
        Track track = host::HostMovieTrackAt(movie, i);
        if (!track) continue;
        status = ListTrackSources(track, names, sources);
        if (status != kNoErr) break;
      }
    }
  }
  framework::PutObject(slot, record->dictionary);
  return status;
}

Status GetResources(DictionaryPanelInstance* record, const GetCall& call) {
  // Without a dictionary (it could not be made at Open) there is nothing to list: the slot gets
  // null rather than keeping whatever the caller had in it, and the get answers no memory.
  if (!record->dictionary) {
    framework::PutObject(call.buffer, nullptr);
    return kMemFullErr;
  }
  return BuildResourceList(record, call.buffer);
}

constexpr framework::PropertyRow kRows[] = {
#include "panels/rsrc/properties.def"
};

// rsrc is the panel's under any class; outside the table the value slot must hold a whole
// reference.
const framework::OffTableHandler kOffTable[] = {
    {framework::AnyClass(), FourCC4("rsrc"), kPointerSize, framework::Get<&GetResources>(), nullptr},
};

const framework::PanelProperties kProperties =
    framework::DictionaryPanelProperties(framework::RowsOf<kRows>(), kOffTable, int(std::size(kOffTable)));

// A dictionary that cannot be made does not fail Open (every get then answers no memory); an
// array that cannot be made does.
Status Prepare(PanelInstance* storage) {
  return framework::PrepareDictionaryPanel(storage, kNamesName, kSourcesName, true);
}

Status Open(PanelInstance*, ComponentInstance self) {
  return framework::OpenInstance(self, sizeof(DictionaryPanelInstance), &Prepare);
}

}  // namespace

PELLOQUIN_COMPONENT(rsrc, &Open, &framework::CloseDictionaryPanel, kProperties,
                    PELLOQUIN_FORWARD_MARK, PELLOQUIN_FORWARD_MARK)
