#include "tools/propwin/serve/page_model.h"

#include <cstring>

#include "abi/host_operations.h"
#include "tools/propwin/panels/anno.h"
#include "tools/propwin/panels/panel.h"
#include "tools/propwin/panels/taud.h"
#include "tools/propwin/format/values.h"

// The PNG writer of stb (Debian's libstb-dev), private to this file.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace propwin {
namespace {

using nlohmann::json;
using plugin_abi::FourCC4;

std::string RowName(const RowInfo& row) { return FourCCText(row.propertyClass) + "/" + FourCCText(row.id); }

void AppendPng(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

}  // namespace

bool PageModel::Open(const std::string& file, std::string* message) {
  movie_ = w_.LoadMovie(file, message);
  if (movie_ == -1) return false;
  file_ = file;
  savedText_ = w_.MovieText(movie_);
  int32_t count = w_.kt().MovieTrackCount(movie_);
  for (int32_t i = 0; i <= count; ++i) {
    Target target;
    target.token = i == 0 ? movie_ : w_.kt().MovieTrackToken(movie_, i);
    target.title = w_.DescribeTarget(movie_, target.token);
    for (const auto& layout : Panels()) {
      // On the movie, the panels of the movie; on a track, those of its kind and those that take
      // any target (annotations, resources, the movie settings' track menus); and a panel whose
      // kind the movie has no track of on the track the window view shows it on.
      bool shown = !layout.targetTrackType || (i > 0 && w_.TrackType(target.token) == layout.targetTrackType) ||
                   w_.TargetFor(layout, movie_, 0) == target.token;
      if (!shown) continue;
      ShownPanel panel;
      panel.layout = &layout;
      w_.kt().ClearLog();
      panel.instance = w_.OpenPanel(layout, target.token, &panel.error);
      if (panel.instance) ApplyNotices(panel);  // a panel may disable a control on its new target
      target.panels.push_back(std::move(panel));
    }
    targets_.push_back(std::move(target));
  }
  w_.kt().ClearLog();
  return true;
}

void PageModel::Close() {
  for (auto& target : targets_)
    for (auto& panel : target.panels)
      if (panel.instance) w_.kt().CloseComponent(panel.instance);
  targets_.clear();
  if (movie_ != -1) w_.kt().DisposeMovie(movie_);
  movie_ = -1;
}

PageModel::ShownPanel* PageModel::Find(int target, const std::string& subtype) {
  if (target < 0 || size_t(target) >= targets_.size()) return nullptr;
  for (auto& panel : targets_[size_t(target)].panels)
    if (subtype == panel.layout->subtype) return &panel;
  return nullptr;
}

void PageModel::Idle() {
  // The call log is the stand-in's record of every call, and the streaming panel's sampler adds a
  // notice to it every second: between requests it is emptied, so that it does not grow for as
  // long as the server runs.
  w_.kt().ClearLog();
}

PageAnswer PageModel::NotFound(const std::string& message) { return {404, {{"error", message}}, {}}; }

json PageModel::PanelJson(const Target& target, const ShownPanel& panel) {
  const PanelLayout& layout = *panel.layout;
  json out = {{"component", layout.subtype}, {"title", std::string(layout.subtype) + " on the " + target.title}};
  if (auto mismatch = w_.Mismatch(layout, movie_, target.token)) out["mismatch"] = *mismatch;
  if (!panel.instance) {
    out["error"] = panel.error;
    out["rows"] = json::array();
    return out;
  }
  json rows = w_.ReadProperties(panel.instance, layout);
  for (auto& row : rows) {
    row["name"] = row["class"].get<std::string>() + "/" + row["id"].get<std::string>();
    row["flagsText"] = FlagsText(row["flags"].get<uint32_t>());
    if (row.contains("value")) row["text"] = RowValueText(layout.subtype, row, rows);
    else if (row.contains("status") && row["status"] != 0) row["statusText"] = StatusText(row["status"].get<int>());
    row["editor"] = RowEditor(layout.subtype, row);
    uint32_t id = 0;
    ParseFourCC(row["id"].get<std::string>(), &id);
    auto enabled = panel.enabled.find(id);
    row["enabled"] = enabled == panel.enabled.end() || enabled->second;
    auto shown = panel.shown.find(id);
    row["shown"] = shown == panel.shown.end() || shown->second;
  }
  out["view"] = PanelView(w_, layout, panel.instance, rows);
  out["rows"] = rows;
  return out;
}

json PageModel::State() {
  json targets = json::array();
  for (size_t i = 0; i < targets_.size(); ++i) {
    json panels = json::array();
    for (const auto& panel : targets_[i].panels) panels.push_back(PanelJson(targets_[i], panel));
    targets.push_back({{"index", i}, {"title", targets_[i].title}, {"panels", panels}});
  }
  std::optional<std::string> now = w_.MovieText(movie_);
  return {{"movie", file_.empty() ? "sample-movie.json (embedded)" : file_},
          {"canSave", !file_.empty()},
          {"changed", !now || now != savedText_},
          {"revision", revision_},
          {"targets", targets}};
}

PageAnswer PageModel::Panel(int target, const std::string& subtype) {
  ShownPanel* panel = Find(target, subtype);
  if (!panel) return NotFound("no panel " + subtype + " on target " + std::to_string(target));
  return {200, PanelJson(targets_[size_t(target)], *panel), {}};
}

json PageModel::ApplyNotices(ShownPanel& panel) {
  json notices = json::array();
  std::vector<LogRecord> records;
  for (int32_t i = 0, n = w_.kt().LogCount(); i < n; ++i) {
    LogRecord record{};
    if (w_.kt().LogAt(i, &record) == 0 && record.kind == kLogNotification && record.a == FourCC4("ptel"))
      records.push_back(record);
  }
  w_.kt().ClearLog();
  bool reloaded = false;
  for (const LogRecord& record : records) {
    json notice = {{"event", FourCCText(record.b)}};
    if (record.controlCode) notice["control"] = FourCCText(record.controlCode);
    if (record.b == FourCC4("rlds")) {
      // Reload the stale rows: read the list, the rows it names, and empty it. The list is read
      // once: a second reload finds it empty. A reload with nothing stale changes nothing; it
      // may also be another panel's (the streaming panel's sampler posts one every second from
      // its own thread, and the call log does not tell the panels apart), so it is not shown.
      if (reloaded) continue;
      Reload reload = ReadStaleList(w_, panel.instance, *panel.layout);
      if (reload.stale.empty()) continue;
      reloaded = true;
      json stale = json::array(), read = json::array();
      for (uint32_t id : reload.stale) stale.push_back(FourCCText(id));
      for (const RowInfo& row : reload.rows) read.push_back(RowName(row));
      notice["stale"] = stale;
      notice["read"] = read;
    } else if (record.b == FourCC4("rld*")) {
      notice["read"] = "every row";
    } else if (record.b == FourCC4("enab") || record.b == FourCC4("dsab")) {
      panel.enabled[record.controlCode] = record.b == FourCC4("enab");
    } else if (record.b == FourCC4("show") || record.b == FourCC4("hide")) {
      panel.shown[record.controlCode] = record.b == FourCC4("show");
    }
    notices.push_back(notice);
  }
  w_.kt().ClearLog();
  return notices;
}

PageAnswer PageModel::Set(const json& request) {
  if (!request.is_object() || !request.contains("target") || !request["target"].is_number_integer() ||
      !request.contains("panel") || !request["panel"].is_string() || !request.contains("row") ||
      !request["row"].is_string() || !request.contains("value") || !request["value"].is_string())
    return {400, {{"error", "an edit names its target (a number), panel, row and value (text)"}}, {}};
  int target = request["target"].get<int>();
  std::string subtype = request["panel"].get<std::string>();
  ShownPanel* panel = Find(target, subtype);
  if (!panel) return NotFound("no panel " + subtype + " on target " + std::to_string(target));
  if (!panel->instance) return {409, {{"error", panel->error}}, {}};
  const ShownRow* shown = FindNamedRow(*panel->layout, request["row"].get<std::string>());
  if (!shown) return NotFound(UnknownRow(*panel->layout, request["row"].get<std::string>()));
  RowInfo row = w_.Describe(panel->instance, *shown);
  std::string editor = RowEditor(subtype, {{"class", FourCCText(row.propertyClass)}, {"id", FourCCText(row.id)},
                                           {"type", FourCCText(row.type)}, {"flags", row.flags}});
  if (row.info != 0) return {409, {{"error", RowName(row) + ": info answered " + StatusText(row.info)}}, {}};
  if (editor == "none")
    return {403, {{"error", RowName(row) + " is not an edit the page offers"}}, {}};

  json answer = {{"row", RowName(row)}};
  std::string text = editor == "command" ? "0" : request["value"].get<std::string>();
  std::vector<uint8_t> bytes;
  std::vector<plugin_abi::ObjectRef> made;
  std::string message;
  if (!ParseValue(w_.kt(), row.type, text, &bytes, &made, &message)) {
    answer["ok"] = false;
    answer["error"] = message;
  } else {
    w_.kt().ClearLog();
    plugin_abi::Status status = SetRow(w_, panel->instance, row, bytes);
    auto release = w_.Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease);
    for (plugin_abi::ObjectRef object : made) release(object);
    answer["ok"] = status == 0;
    answer["status"] = status;
    answer["notices"] = ApplyNotices(*panel);
    if (status != 0) {
      answer["statusText"] = StatusText(status);
      answer["error"] = std::string("the ") + subtype + " component refused the set of " + RowName(row) + ": status " +
                        StatusText(status);
    } else {
      ++revision_;
    }
  }
  answer["panel"] = PanelJson(targets_[size_t(target)], *panel);
  return {200, answer, {}};
}

PageAnswer PageModel::SetAnnotation(const json& request) {
  if (!request.is_object() || !request.contains("target") || !request["target"].is_number_integer() ||
      !request.contains("kind") || !request["kind"].is_string() || !request.contains("text") ||
      !request["text"].is_string())
    return {400, {{"error", "an annotation edit names its target (a number), kind and text"}}, {}};
  int target = request["target"].get<int>();
  ShownPanel* panel = Find(target, "anno");
  if (!panel) return NotFound("no panel anno on target " + std::to_string(target));
  if (!panel->instance) return {409, {{"error", panel->error}}, {}};
  uint32_t key = AnnotationKey(request["kind"].get<std::string>());
  if (!key) return NotFound(UnknownAnnotationKind(request["kind"].get<std::string>()));
  w_.kt().ClearLog();
  plugin_abi::Status status = propwin::SetAnnotation(w_, panel->instance, key, request["text"].get<std::string>());
  json answer = {{"ok", status == 0}, {"status", status}, {"notices", ApplyNotices(*panel)}};
  if (status != 0) {
    answer["statusText"] = StatusText(status);
    answer["error"] = "the anno component refused the set: status " + StatusText(status);
  } else {
    ++revision_;
  }
  answer["panel"] = PanelJson(targets_[size_t(target)], *panel);
  return {200, answer, {}};
}

PageAnswer PageModel::SetChannelRole(const json& request) {
  if (!request.is_object() || !request.contains("target") || !request["target"].is_number_integer() ||
      !request.contains("channel") || !request["channel"].is_number_integer() || !request.contains("label") ||
      !request["label"].is_number_unsigned())
    return {400, {{"error", "a channel's role names its target, channel (from 1) and label (numbers)"}}, {}};
  int target = request["target"].get<int>();
  ShownPanel* panel = Find(target, "taud");
  if (!panel) return NotFound("no panel taud on target " + std::to_string(target));
  if (!panel->instance) return {409, {{"error", panel->error}}, {}};
  int64_t channel = request["channel"].get<int64_t>();
  uint64_t label = request["label"].get<uint64_t>();
  if (channel < 1 || label > 0xFFFFFFFFu) return NotFound("no channel " + std::to_string(channel));
  w_.kt().ClearLog();
  std::string message;
  plugin_abi::Status status = AssignChannelRole(w_, panel->instance, size_t(channel - 1), uint32_t(label), &message);
  json answer = {{"ok", status == 0}, {"status", status}, {"notices", ApplyNotices(*panel)}};
  if (!message.empty()) {
    answer["error"] = message;
  } else if (status != 0) {
    answer["statusText"] = StatusText(status);
    answer["error"] = "the taud component refused the set of chnl: status " + StatusText(status);
  } else {
    ++revision_;
  }
  answer["panel"] = PanelJson(targets_[size_t(target)], *panel);
  return {200, answer, {}};
}

PageAnswer PageModel::Save() {
  if (file_.empty())
    return {409, {{"error", "the embedded sample has no file to save to: start propwin serve with a MOVIE file"}}, {}};
  std::string message;
  SaveResult saved = w_.SaveIfChanged(movie_, file_, savedText_, &message);
  if (saved == SaveResult::kFailed) return {500, {{"ok", false}, {"error", message}}, {}};
  if (saved == SaveResult::kSaved) savedText_ = w_.MovieText(movie_);
  return {200,
          {{"ok", true},
           {"saved", saved == SaveResult::kSaved},
           {"message", saved == SaveResult::kSaved ? "saved to " + file_
                                                   : "nothing in the movie changed: " + file_ + " left alone"}},
          {}};
}

PageAnswer PageModel::Picture(int target, const std::string& subtype, const std::string& id, int scale) {
  if (scale < 1 || scale > 8) return {400, {{"error", "a picture's scale is 1 to 8"}}, {}};
  ShownPanel* panel = Find(target, subtype);
  if (!panel) return NotFound("no panel " + subtype + " on target " + std::to_string(target));
  if (!panel->instance) return {409, {{"error", panel->error}}, {}};
  const ShownRow* shown = FindNamedRow(*panel->layout, id);
  if (!shown || shown->type != FourCC4("pict"))
    return NotFound(std::string("the ") + subtype + " panel has no picture property \"" + id + "\"");
  RowInfo row = w_.Describe(panel->instance, *shown);
  if (!row.Gettable()) return {409, {{"error", RowName(row) + " cannot be read: " + StatusText(row.info)}}, {}};
  plugin_abi::Handle picture = nullptr;
  uint32_t used = 0;
  plugin_abi::ParameterBlock block = GetPropertyBlock(row.propertyClass, row.id, sizeof picture, &picture, &used);
  plugin_abi::Status status = w_.kt().CallComponent(panel->instance, &block);
  PageAnswer answer;
  if (status != 0) {
    answer = {409, {{"error", "the get of " + RowName(row) + " answered status " + StatusText(status)}}, {}};
  } else if (!picture) {
    answer = NotFound(RowName(row) + " holds no picture on the " + targets_[size_t(target)].title);
  } else {
    // Drawn in colour; a picture of grey levels alone (a mask) is saved as grey.
    plugin_abi::Rect16 frame{};
    int32_t bytes = w_.kt().RasterizePictureRgba(picture, &frame, nullptr, 0);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    std::vector<uint8_t> rgba(size_t(bytes > 0 ? bytes : 0));
    if (bytes <= 0 || width <= 0 || height <= 0 || int64_t(width) * height * 4 != bytes ||
        w_.kt().RasterizePictureRgba(picture, &frame, rgba.data(), bytes) != bytes) {
      answer = {500, {{"error", "the picture of " + RowName(row) + " cannot be drawn: " + StatusText(bytes)}}, {}};
    } else {
      bool grey = true;
      for (size_t i = 0; i < rgba.size() && grey; i += 4) grey = rgba[i] == rgba[i + 1] && rgba[i] == rgba[i + 2];
      const int channels = grey ? 1 : 4, w = width * scale, h = height * scale;
      std::vector<uint8_t> scaled(size_t(w) * size_t(h) * size_t(channels));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < channels; ++c)
            scaled[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels) + size_t(c)] =
                rgba[(size_t(y / scale) * size_t(width) + size_t(x / scale)) * 4 + size_t(c)];
      if (!stbi_write_png_to_func(&AppendPng, &answer.png, w, h, channels, scaled.data(), w * channels))
        answer = {500, {{"error", "the picture of " + RowName(row) + " cannot be encoded"}}, {}};
    }
  }
  if (picture) w_.Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
  return answer;
}

}  // namespace propwin
