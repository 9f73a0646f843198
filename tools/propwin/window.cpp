/*
 * Loads the framework and a plug-in library, opens a panel's component on a movie or track, and
 * turns its properties into JSON. Control runs in a fixed order: Load fills kt_, the table of
 * framework functions that the other Window methods call through, then TargetFor picks a token,
 * OpenPanel binds an instance to it, and ReadProperties walks the panel's rows. Property reads and
 * writes go to the component as a ParameterBlock sent through CallComponent. Failures in loading
 * and opening come back as text in *message, while a failed read is recorded as a status in its
 * own row.
 */
#include "tools/propwin/window.h"

#include <cstring>

#include "abi/host_operations.h"
#include "tools/propwin/values.h"

namespace propwin {

using abi::FourCC4;

namespace {
using namespace abi;
#undef PELLOQUIN_TABLE_ROW
// Turns each row of a properties.def list into a PropertyDescriptor initializer and drops the get
// and set arguments, so the same list can be included here without the accessors it names.
#define PELLOQUIN_TABLE_ROW(propertyClass, id, type, size, flags, get, set) \
  {FourCC4(propertyClass), FourCC4(id), FourCC4(type), size, flags},
constexpr framework::PropertyDescriptor kXfrmRows[] = {
#include "panels/xfrm/properties.def"
};
constexpr framework::PropertyDescriptor kVislRows[] = {
#include "panels/visl/properties.def"
};
constexpr framework::PropertyDescriptor kAnnoRows[] = {
#include "panels/anno/properties.def"
};
constexpr framework::PropertyDescriptor kRsrcRows[] = {
#include "panels/rsrc/properties.def"
};
constexpr framework::PropertyDescriptor kTaudRows[] = {
#include "panels/taud/properties.def"
};
constexpr framework::PropertyDescriptor kMiscRows[] = {
#include "panels/misc/properties.def"
};
constexpr framework::PropertyDescriptor kStrmRows[] = {
#include "panels/strm/properties.def"
};
constexpr framework::PropertyDescriptor kHintRows[] = {
#include "panels/hint/properties.def"
};
#undef PELLOQUIN_TABLE_ROW
}  // namespace

const std::vector<PanelLayout>& Panels() {
  // Built on the first call and never changed afterwards, so the pointers FindPanel hands out stay
  // valid between calls.
  static const std::vector<PanelLayout> panels = {
      {"xfrm", kXfrmRows, "vide"}, {"visl", kVislRows, "vide"},
      {"anno", kAnnoRows, nullptr}, {"rsrc", kRsrcRows, nullptr},
      {"taud", kTaudRows, "soun"}, {"misc", kMiscRows, nullptr},
      {"strm", kStrmRows, "strm"}, {"hint", kHintRows, "hint"},
  };
  return panels;
}

const PanelLayout* FindPanel(const std::string& subtype) {
  for (const auto& panel : Panels())
    if (subtype == panel.subtype) return &panel;
  return nullptr;
}

bool Window::Load(const std::string& folder, const std::string& libraryName, std::string* message) {
  if (!kinetrope_.Open(folder + "Kinetrope.kts")) {
    *message = "cannot load the framework: " + kinetrope_.error();
    return false;
  }
  // Binding has to come before LoadComponentLibrary below, which is itself one of the functions
  // bound into kt_. The result is the name of a missing symbol, or null when all were found.
  if (const char* missing = BindKinetropeControl(
          kt_, [&](const char* name) { return kinetrope_.Symbol(name); })) {
    *message = std::string("the framework library lacks ") + missing;
    return false;
  }
  char error[512] = "";
  // A bare name is looked up in `folder`, while anything with a slash or backslash is used as
  // given. `folder` is joined without a separator, so it must already end in one.
  std::string path = libraryName.find_first_of("/\\") == std::string::npos ? folder + libraryName
                                                                            : libraryName;
  // Zero counts as failure too, not just negative results.
  if (kt_.LoadComponentLibrary(path.c_str(), error, sizeof error) <= 0) {
    *message = std::string("cannot load ") + path + ": " + error;
    return false;
  }
  return true;
}

abi::Token Window::TargetFor(const PanelLayout& panel, abi::Token movie, int32_t trackIndex) {
  // Track indexes start at 1, so 0 or less means no explicit choice, and an explicit track wins
  // over the panel's track type.
  if (trackIndex > 0) return kt_.MovieTrackToken(movie, trackIndex);
  if (!panel.targetTrackType) return movie;
  auto get = Op<abi::sig::HostGetTypedProperty>(abi::sel::HostGetTypedProperty);
  int32_t count = kt_.MovieTrackCount(movie);
  for (int32_t i = 1; i <= count; ++i) {
    abi::Token track = kt_.MovieTrackToken(movie, i);
    uint32_t type = 0;
    // FourCC4 takes a five-character array, as a string literal is, hence the added '\0'. For
    // "vide" the first track whose type reads back as 'vide' is chosen.
    if (get(track, FourCC4("objt"), FourCC4("type"), FourCC4("code"), &type, 4, 0, 0, 0) == 0 &&
        type == FourCC4({panel.targetTrackType[0], panel.targetTrackType[1],
                         panel.targetTrackType[2], panel.targetTrackType[3], '\0'}))
      return track;
  }
  // With no matching track the panel falls back to track 1, and to the movie itself when there are
  // no tracks.
  return count > 0 ? kt_.MovieTrackToken(movie, 1) : movie;
}

std::string Window::DescribeTarget(abi::Token movie, abi::Token target) {
  if (target == movie) return "movie";
  for (int32_t i = 1, n = kt_.MovieTrackCount(movie); i <= n; ++i)
    if (kt_.MovieTrackToken(movie, i) == target) return "track " + std::to_string(i);
  return "token " + std::to_string(target);
}

// On success the caller owns the open instance and must close it.
abi::ComponentInstance Window::OpenPanel(const PanelLayout& panel, abi::Token target,
                                         std::string* message) {
  abi::ComponentInstance instance = nullptr;
  const char* s = panel.subtype;
  abi::Status status = kt_.OpenComponent(FourCC4("brnd"), FourCC4({s[0], s[1], s[2], s[3], '\0'}), &instance);
  if (status != 0) {
    *message = std::string("cannot open the ") + s + " component: status " + std::to_string(status);
    return nullptr;
  }
  status = SetProperty(instance, FourCC4("pprp"), FourCC4("ttkn"), sizeof target, &target);
  if (status != 0) {
    *message = std::string("the ") + s + " component refused its target: status " + std::to_string(status);
    // The caller only gets null, so the instance has to be closed here or it would leak.
    kt_.CloseComponent(instance);
    return nullptr;
  }
  return instance;
}

nlohmann::json Window::ReadProperty(abi::ComponentInstance instance,
                                    const framework::PropertyDescriptor& row) {
  nlohmann::json out = {{"class", FourCCText(row.propertyClass)}, {"id", FourCCText(row.id)},
                        {"type", FourCCText(row.type)},          {"size", row.size},
                        {"flags", row.flags}};
  // A row that cannot be read keeps its description but has neither "status" nor "value".
  if (!(row.flags & abi::kPropertyGettable)) return out;
  alignas(8) uint8_t buffer[64] = {};
  uint32_t used = 0;
  abi::ParameterBlock block{};
  block.selector = abi::kSelectorGetProperty;
  // Counts the five parameters filled in below, 40 bytes where a pointer takes 8; SetProperty
  // passes four, having no used-size result.
  block.paramBytes = 5 * sizeof(uintptr_t);
  block.params[0] = row.propertyClass;
  block.params[1] = row.id;
  block.params[2] = sizeof buffer;
  block.params[3] = reinterpret_cast<uintptr_t>(buffer);
  block.params[4] = reinterpret_cast<uintptr_t>(&used);
  abi::Status status = kt_.CallComponent(instance, &block);
  out["status"] = status;
  if (status != 0) return out;
  out["value"] = ValueToJson(*this, row.type, buffer, row.size);
  // Disposal comes after ValueToJson, which still needs the picture's handle in the buffer. A
  // failed read has already returned, so no handle is taken from it.
  if (row.type == FourCC4("pict")) {  // the caller owns a picture it gets
    abi::Handle picture = nullptr;
    std::memcpy(&picture, buffer, sizeof picture);
    if (picture) Op<abi::sig::HostDisposeHandle>(abi::sel::HostDisposeHandle)(picture);
  }
  return out;
}

abi::Status Window::SetProperty(abi::ComponentInstance instance, abi::FourCC propertyClass,
                                abi::FourCC id, uint32_t size, const void* value) {
  abi::ParameterBlock block{};
  block.selector = abi::kSelectorSetProperty;
  block.paramBytes = 4 * sizeof(uintptr_t);
  block.params[0] = propertyClass;
  block.params[1] = id;
  block.params[2] = size;
  block.params[3] = reinterpret_cast<uintptr_t>(value);
  return kt_.CallComponent(instance, &block);
}

nlohmann::json Window::ReadProperties(abi::ComponentInstance instance, const PanelLayout& panel) {
  nlohmann::json rows = nlohmann::json::array();
  // A row that fails does not stop the loop, so the array has one entry per row, in table order.
  for (const auto& row : panel.properties) rows.push_back(ReadProperty(instance, row));
  return rows;
}

}  // namespace propwin
