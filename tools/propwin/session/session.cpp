#include "tools/propwin/session/session.h"

#include <cstring>

#include "abi/host_operations.h"
#include "sample_movie.h"
#include "tools/propwin/format/values.h"

namespace propwin {

using plugin_abi::FourCC4;

plugin_abi::ParameterBlock GetPropertyBlock(plugin_abi::FourCC propertyClass, plugin_abi::FourCC id,
                                            uint32_t size, void* buffer, uint32_t* used) {
  plugin_abi::ParameterBlock block{};
  block.selector = plugin_abi::kSelectorGetProperty;
  block.paramBytes = 5 * sizeof(uintptr_t);
  block.params[0] = propertyClass;
  block.params[1] = id;
  block.params[2] = size;
  block.params[3] = reinterpret_cast<uintptr_t>(buffer);
  block.params[4] = reinterpret_cast<uintptr_t>(used);
  return block;
}

RowInfo DescribeRow(KinetropeControl& kt, plugin_abi::ComponentInstance instance, const ShownRow& row) {
  RowInfo out;
  out.propertyClass = row.propertyClass;
  out.id = row.id;
  out.expectedType = row.type;
  plugin_abi::ParameterBlock block{};
  block.selector = plugin_abi::kSelectorGetPropertyInfo;
  block.paramBytes = 5 * sizeof(uintptr_t);
  block.params[0] = row.propertyClass;
  block.params[1] = row.id;
  block.params[2] = reinterpret_cast<uintptr_t>(&out.type);
  block.params[3] = reinterpret_cast<uintptr_t>(&out.size);
  block.params[4] = reinterpret_cast<uintptr_t>(&out.flags);
  out.info = kt.CallComponent(instance, &block);
  if (out.info != 0) out.type = out.size = out.flags = 0;
  return out;
}

std::vector<RowInfo> DescribeRows(KinetropeControl& kt, plugin_abi::ComponentInstance instance,
                                  const PanelLayout& panel, bool answeredOnly) {
  std::vector<RowInfo> rows;
  for (const auto& row : panel.rows) {
    RowInfo described = DescribeRow(kt, instance, row);
    if (!answeredOnly || described.info == 0) rows.push_back(described);
  }
  return rows;
}

bool Window::LoadFramework(const std::string& folder, std::string* message) {
  if (!kinetrope_.Open(folder + "Kinetrope.kts")) {
    *message = "cannot load the framework: " + kinetrope_.error();
    return false;
  }
  if (const char* missing = BindKinetropeControl(
          kt_, [&](const char* name) { return kinetrope_.Symbol(name); })) {
    *message = std::string("the framework library lacks ") + missing;
    return false;
  }
  return true;
}

bool Window::Load(const std::string& folder, const std::string& libraryName, std::string* message) {
  if (!LoadFramework(folder, message)) return false;
  char error[512] = "";
  std::string path = libraryName.find_first_of("/\\") == std::string::npos ? folder + libraryName
                                                                            : libraryName;
  if (kt_.LoadComponentLibrary(path.c_str(), error, sizeof error) <= 0) {
    *message = std::string("cannot load ") + path + ": " + error;
    return false;
  }
  return true;
}

std::optional<std::string> Window::MovieText(plugin_abi::Token movie) {
  int32_t n = kt_.SaveMovieText(movie, nullptr, 0);
  if (n < 0) return std::nullopt;
  std::string text(size_t(n) + 1, '\0');
  if (kt_.SaveMovieText(movie, text.data(), n + 1) != n) return std::nullopt;
  text.resize(size_t(n));
  return text;
}

SaveResult Window::SaveIfChanged(plugin_abi::Token movie, const std::string& file,
                                 const std::optional<std::string>& before, std::string* message) {
  if (before && MovieText(movie) == before) return SaveResult::kUnchanged;
  char error[1024] = "";
  if (kt_.SaveMovieFile(movie, file.c_str(), error, sizeof error) != 0) {
    *message = error[0] ? error : file + ": cannot save";
    return SaveResult::kFailed;
  }
  return SaveResult::kSaved;
}

plugin_abi::Token Window::LoadMovie(const std::string& file, std::string* message) {
  char error[1024] = "";
  plugin_abi::Token movie = -1;
  plugin_abi::Status status = file.empty()
      ? kt_.LoadMovieText(kSampleMovie, "sample-movie.json (embedded)", &movie, error, sizeof error)
      : kt_.LoadMovieFile(file.c_str(), &movie, error, sizeof error);
  if (status != 0) {
    *message = error[0] ? error : ("cannot load " + (file.empty() ? "the sample movie" : file));
    return -1;
  }
  return movie;
}

plugin_abi::Token Window::TargetFor(const PanelLayout& panel, plugin_abi::Token movie, int32_t trackIndex) {
  if (trackIndex == kMovieTarget) return movie;
  if (trackIndex > 0) return kt_.MovieTrackToken(movie, trackIndex);
  if (!panel.targetTrackType) return movie;
  auto get = Op<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  int32_t count = kt_.MovieTrackCount(movie);
  for (int32_t i = 1; i <= count; ++i) {
    plugin_abi::Token track = kt_.MovieTrackToken(movie, i);
    uint32_t type = 0;
    if (get(track, FourCC4("objt"), FourCC4("type"), FourCC4("code"), &type, 4, 0, 0, 0) == 0 &&
        type == FourCC4({panel.targetTrackType[0], panel.targetTrackType[1],
                         panel.targetTrackType[2], panel.targetTrackType[3], '\0'}))
      return track;
  }
  return count > 0 ? kt_.MovieTrackToken(movie, 1) : movie;
}

std::string Window::DescribeTarget(plugin_abi::Token movie, plugin_abi::Token target) {
  if (target == movie) return "movie";
  for (int32_t i = 1, n = kt_.MovieTrackCount(movie); i <= n; ++i)
    if (kt_.MovieTrackToken(movie, i) == target)
      return "track " + std::to_string(i) + " (" + TrackName(target) + ", " + TrackType(target) + ")";
  return "token " + std::to_string(target);
}

std::string Window::TrackName(plugin_abi::Token track) {
  plugin_abi::ObjectRef name = nullptr;
  auto get = Op<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  if (get(track, FourCC4("meta"), FourCC4("dnam"), FourCC4("obst"), &name, sizeof name, 0, 0, 0) != 0 || !name)
    return "";
  nlohmann::json text = ValueToJson(kt_, FourCC4("obst"), &name, sizeof name);
  Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease)(name);
  return text.is_string() ? text.get<std::string>() : "";
}

std::string Window::TrackType(plugin_abi::Token track) {
  uint32_t type = 0;
  auto get = Op<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  if (get(track, FourCC4("objt"), FourCC4("type"), FourCC4("code"), &type, 4, 0, 0, 0) != 0) return "";
  return FourCCText(type);
}

std::optional<std::string> Window::Mismatch(const PanelLayout& panel, plugin_abi::Token movie, plugin_abi::Token target) {
  if (!panel.targetTrackType) return std::nullopt;  // the movie or any track
  if (target == movie) return std::string("not a track: the panel shows a ") + panel.targetTrackType + " track";
  if (TrackType(target) != panel.targetTrackType) return std::string("not a ") + panel.targetTrackType + " track";
  return std::nullopt;
}

bool Window::CheckTrack(plugin_abi::Token movie, int32_t trackIndex, std::string* message) {
  int32_t count = kt_.MovieTrackCount(movie);
  if (trackIndex <= count) return true;
  *message = "--track " + std::to_string(trackIndex) + ": the movie has no track " + std::to_string(trackIndex) +
             " (its tracks are 1 to " + std::to_string(count) + ", or movie)";
  if (count == 0) *message = "--track " + std::to_string(trackIndex) + ": the movie has no track " +
                             std::to_string(trackIndex) + " (it has no tracks; --track movie names the movie)";
  return false;
}

plugin_abi::ComponentInstance Window::OpenPanel(const PanelLayout& panel, plugin_abi::Token target,
                                         std::string* message) {
  plugin_abi::ComponentInstance instance = nullptr;
  const char* s = panel.subtype;
  plugin_abi::Status status = kt_.OpenComponent(FourCC4("brnd"), FourCC4({s[0], s[1], s[2], s[3], '\0'}), &instance);
  if (status != 0) {
    *message = std::string("cannot open the ") + s + " component: status " + StatusText(status);
    return nullptr;
  }
  status = SetProperty(instance, FourCC4("pprp"), FourCC4("ttkn"), sizeof target, &target);
  if (status != 0) {
    *message = std::string("the ") + s + " component refused its target: status " + StatusText(status);
    kt_.CloseComponent(instance);
    return nullptr;
  }
  return instance;
}

nlohmann::json Window::ReadProperty(plugin_abi::ComponentInstance instance, const RowInfo& row) {
  nlohmann::json out = {{"class", FourCCText(row.propertyClass)}, {"id", FourCCText(row.id)},
                        {"type", FourCCText(row.info == 0 ? row.type : row.expectedType)},
                        {"size", row.size}, {"flags", row.flags}};
  if (row.info != 0) {
    out["status"] = row.info;
    return out;
  }
  if (!row.Gettable()) return out;
  alignas(8) uint8_t buffer[64] = {};
  uint32_t used = 0;
  plugin_abi::ParameterBlock block = GetPropertyBlock(row.propertyClass, row.id, sizeof buffer, buffer, &used);
  plugin_abi::Status status = kt_.CallComponent(instance, &block);
  out["status"] = status;
  if (status != 0) return out;
  out["value"] = ValueToJson(kt_, row.type, buffer, std::min<uint32_t>(row.size, sizeof buffer));
  if (row.type == FourCC4("pict")) {  // the caller owns a picture it gets
    plugin_abi::Handle picture = nullptr;
    std::memcpy(&picture, buffer, sizeof picture);
    if (picture) Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
  }
  return out;
}

plugin_abi::Status Window::SetProperty(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass,
                                plugin_abi::FourCC id, uint32_t size, const void* value) {
  plugin_abi::ParameterBlock block{};
  block.selector = plugin_abi::kSelectorSetProperty;
  block.paramBytes = 4 * sizeof(uintptr_t);
  block.params[0] = propertyClass;
  block.params[1] = id;
  block.params[2] = size;
  block.params[3] = reinterpret_cast<uintptr_t>(value);
  return kt_.CallComponent(instance, &block);
}

nlohmann::json Window::ReadProperties(plugin_abi::ComponentInstance instance, const PanelLayout& panel) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& row : DescribeRows(kt_, instance, panel)) rows.push_back(ReadProperty(instance, row));
  return rows;
}

plugin_abi::Status SetRow(Window& w, plugin_abi::ComponentInstance instance, const RowInfo& row, const std::vector<uint8_t>& bytes) {
  plugin_abi::ParameterBlock block{};
  block.selector = plugin_abi::kSelectorSetProperty;
  block.paramBytes = 4 * sizeof(uintptr_t);
  block.params[0] = row.propertyClass;
  block.params[1] = row.id;
  block.params[2] = uint32_t(bytes.size());
  block.params[3] = reinterpret_cast<uintptr_t>(bytes.data());
  return w.kt().CallComponent(instance, &block);
}

Reload ReadStaleList(Window& w, plugin_abi::ComponentInstance instance, const PanelLayout& panel) {
  auto code = [](const char* t) { return FourCC4({t[0], t[1], t[2], t[3], '\0'}); };
  Reload reload;
  const ShownRow* stal = FindRow(panel, FourCC4("pprp"), FourCC4("stal"));
  if (!stal) return reload;
  nlohmann::json list = w.ReadProperty(instance, w.Describe(instance, *stal));
  if (list.contains("value") && list["value"].is_array())
    for (const auto& element : list["value"])
      if (element.is_number_integer()) reload.stale.push_back(uint32_t(element.get<int64_t>()));
  bool sizeFields = false;
  std::vector<RowInfo> rows = DescribeRows(w.kt(), instance, panel);
  auto add = [&](const RowInfo& row) {
    for (const RowInfo& had : reload.rows)
      if (had.propertyClass == row.propertyClass && had.id == row.id) return;
    reload.rows.push_back(row);
  };
  for (uint32_t id : reload.stale) {
    for (const char* field : {"sizw", "sizh", "offh", "offv"}) sizeFields |= id == code(field);
    for (const auto& row : rows)
      if (row.id == id && row.Gettable()) add(row);
  }
  if (sizeFields)
    for (const char* id : {"widt", "hght", "aszw", "aszh"})
      for (const auto& row : rows)
        if (row.propertyClass == FourCC4("cust") && row.id == code(id) && row.Gettable()) add(row);
  // The window has read what the list names: it empties the list.
  if (const ShownRow* cler = FindRow(panel, FourCC4("pcmd"), FourCC4("cler"))) {
    RowInfo described = w.Describe(instance, *cler);
    SetRow(w, instance, described, std::vector<uint8_t>(std::max<uint32_t>(described.size, 1), 0));
  }
  return reload;
}

}  // namespace propwin
