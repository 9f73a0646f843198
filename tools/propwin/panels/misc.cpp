#include "tools/propwin/panels/misc.h"

#include <cstdio>
#include <iostream>

#include "abi/host_operations.h"
#include "tools/propwin/format/values.h"

namespace propwin {
namespace {

using nlohmann::json;

constexpr int32_t kNone = -1;
constexpr int32_t kSeparator = 0x2D2D2D2D;

}  // namespace

// The texts of the labels the panel hands out; they are the window's own.
std::string MenuLabelText(const std::string& label) {
  static const std::pair<const char*, const char*> kTexts[] = {
      {"#213", "Classic"},        {"#214", "Clean aperture"}, {"#215", "Production aperture"},
      {"#216", "Encoded pixels"}, {"#514", "None"},           {"-", "----"},
  };
  for (const auto& [code, text] : kTexts)
    if (label == code) return text;
  return label;
}

namespace {

std::string LabelText(const std::string& label) { return MenuLabelText(label); }

const PanelLayout& Panel() { return *FindPanel("misc"); }

// The window's row of the panel; every class and id asked for here is one of its rows.
const ShownRow& Row(const char* propertyClass, const char* id) {
  return *FindRow(Panel(), plugin_abi::FourCC4({propertyClass[0], propertyClass[1], propertyClass[2],
                                         propertyClass[3], '\0'}),
                  plugin_abi::FourCC4({id[0], id[1], id[2], id[3], '\0'}));
}

// The panel opened on a target, closed when it goes.
class Instance {
 public:
  Instance(Window& w, plugin_abi::Token target) : w_(w) { instance_ = w.OpenPanel(Panel(), target, &message_); }
  ~Instance() {
    if (instance_) w_.kt().CloseComponent(instance_);
  }
  explicit operator bool() const { return instance_ != nullptr; }
  const std::string& message() const { return message_; }

  json Read(const char* propertyClass, const char* id) {
    return w_.ReadProperty(instance_, w_.Describe(instance_, Row(propertyClass, id)));
  }
  plugin_abi::Status SetWord(const char* id, uint32_t value) {
    plugin_abi::ParameterBlock block{};
    block.selector = plugin_abi::kSelectorSetProperty;
    block.paramBytes = 4 * sizeof(uintptr_t);
    block.params[0] = plugin_abi::FourCC4("cust");
    block.params[1] = plugin_abi::FourCC4({id[0], id[1], id[2], id[3], '\0'});
    block.params[2] = sizeof value;
    block.params[3] = reinterpret_cast<uintptr_t>(&value);
    return w_.kt().CallComponent(instance_, &block);
  }

 private:
  Window& w_;
  plugin_abi::ComponentInstance instance_ = nullptr;
  std::string message_;
};

// The track number (from 1) that a token names in the movie, or 0.
int32_t TrackNumber(Window& w, plugin_abi::Token movie, int64_t token) {
  for (int32_t i = 1, n = w.kt().MovieTrackCount(movie); i <= n; ++i)
    if (w.kt().MovieTrackToken(movie, i) == token) return i;
  return 0;
}

// A menu as read: its items (the value "none", "separator" or a track number, and the label's
// text) and the chosen item; or the status of the read that failed.
json ReadMenu(Window& w, plugin_abi::Token movie, Instance& panel, const char* listId, const char* choiceId) {
  json list = panel.Read("cust", listId);
  json choice = panel.Read("cust", choiceId);
  json menu = json::object();
  if (list["status"] != 0 || choice["status"] != 0) {
    menu["status"] = list["status"] != 0 ? list["status"] : choice["status"];
    return menu;
  }
  const json& values = list["value"]["valu"];
  const json& labels = list["value"]["optn"];
  menu["items"] = json::array();
  for (size_t i = 0; i < values.size() && i < labels.size(); ++i) {
    int64_t value = values[i].is_number_integer() ? values[i].get<int64_t>() : 0;
    json item = {{"label", LabelText(labels[i].is_string() ? labels[i].get<std::string>() : "")}};
    if (value == kNone) item["value"] = "none";
    else if (value == kSeparator) item["value"] = "separator";
    else item["value"] = TrackNumber(w, movie, int32_t(value));
    menu["items"].push_back(item);
  }
  int64_t chosen = int32_t(choice["value"].get<uint32_t>());
  menu["chosen"] = chosen == kNone ? json("none") : json(TrackNumber(w, movie, chosen));
  return menu;
}

std::string TrackName(Window& w, plugin_abi::Token track) {
  plugin_abi::ObjectRef name = nullptr;
  auto get = w.Op<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  if (get(track, plugin_abi::FourCC4("meta"), plugin_abi::FourCC4("dnam"), plugin_abi::FourCC4("obst"), &name, sizeof name, 0, 0, 0) != 0)
    return "";
  std::string text = ValueToJson(w.kt(), plugin_abi::FourCC4("obst"), &name, sizeof name).get<std::string>();
  w.Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease)(name);
  return text;
}

json TrackMenus(Window& w, plugin_abi::Token movie, int32_t index) {
  plugin_abi::Token track = w.kt().MovieTrackToken(movie, index);
  json entry = {{"track", index}, {"name", TrackName(w, track)}};
  Instance panel(w, track);
  if (!panel) {
    entry["error"] = panel.message();
    return entry;
  }
  entry["alternate"] = ReadMenu(w, movie, panel, "alts", "altt");
  entry["chapter"] = ReadMenu(w, movie, panel, "chps", "chpt");
  return entry;
}

std::string MenuText(const json& menu) {
  if (menu.contains("status")) return "status " + StatusText(menu["status"].get<int>());
  std::string text;
  for (const json& item : menu["items"]) {
    std::string label = item["label"].get<std::string>();
    if (item["value"] == menu["chosen"]) label = "[" + label + "]";
    text += (text.empty() ? "" : " | ") + label;
  }
  return text;
}

// A word or a JSON value of a read row, as text.
std::string Shown(const json& row) {
  if (row.contains("value")) return ValueText(row["value"]);
  return "status " + StatusText(row["status"].get<int>());
}

plugin_abi::Token Load(Window& w, const std::string& file) {
  char error[1024] = "";
  plugin_abi::Token movie = -1;
  if (w.kt().LoadMovieFile(file.c_str(), &movie, error, sizeof error) != 0) {
    std::cerr << "propwin: " << error << "\n";
    return -1;
  }
  return movie;
}

int Show(Window& w, const std::string& file, int32_t track, bool asJson) {
  plugin_abi::Token movie = Load(w, file);
  if (movie == -1) return kExitFile;
  int32_t count = w.kt().MovieTrackCount(movie);
  std::string message;
  if (!w.CheckTrack(movie, track, &message)) {
    std::cerr << "propwin: " << message << "\n";
    w.kt().DisposeMovie(movie);
    return kExitUnknown;
  }
  json document = {{"movie", json::object()}, {"tracks", json::array()}};
  {
    Instance panel(w, movie);
    if (!panel) {
      std::cerr << "propwin: " << panel.message() << "\n";
      w.kt().DisposeMovie(movie);
      return kExitFailure;
    }
    json& settings = document["movie"];
    for (const char* id : {"ctrl", "fopn", "conf", "apmd"}) settings[id] = panel.Read("cust", id);
    json modes = panel.Read("cust", "apms");
    settings["modes"] = json::array();
    if (modes.contains("value"))
      for (size_t i = 0; i < modes["value"]["valu"].size(); ++i)
        settings["modes"].push_back({{"mode", FourCCText(modes["value"]["valu"][i].get<uint32_t>())},
                                     {"label", LabelText(modes["value"]["optn"][i].get<std::string>())}});
  }
  for (int32_t i = track > 0 ? track : 1; track != kMovieTarget && i <= (track > 0 ? track : count); ++i)
    document["tracks"].push_back(TrackMenus(w, movie, i));
  w.kt().DisposeMovie(movie);
  if (asJson) {
    std::printf("%s\n", document.dump(2).c_str());
    return kExitOk;
  }
  const json& s = document["movie"];
  std::printf("misc on the movie\n");
  std::printf("  controller (ctrl): %s\n", Shown(s["ctrl"]).c_str());
  std::printf("  presentation flag (fopn): %s\n", Shown(s["fopn"]).c_str());
  std::printf("  conforms (conf): %s\n", Shown(s["conf"]).c_str());
  std::string modes;
  for (const json& m : s["modes"]) {
    std::string label = m["label"].get<std::string>();
    if (s["apmd"].contains("value") && s["apmd"]["value"] == m["mode"]) label = "[" + label + "]";
    modes += (modes.empty() ? "" : " | ") + label;
  }
  std::printf("  visual mode (apmd): %s  %s\n", Shown(s["apmd"]).c_str(), modes.c_str());
  PrintMovieSettingsMenus(document["tracks"]);
  return kExitOk;
}

// The value of the menu item a user names: "none", a track number, or a track's label.
bool FindItem(const json& menu, const std::string& text, json* value) {
  if (!menu.contains("items")) return false;
  for (const json& item : menu["items"]) {
    if (item["value"] == "separator") continue;
    bool named = item["value"].is_number() ? text == std::to_string(item["value"].get<int>()) || text == item["label"]
                                           : text == "none" || text == item["label"];
    if (named) {
      *value = item["value"];
      return true;
    }
  }
  return false;
}

int Choose(Window& w, const std::string& file, const std::string& which, const std::string& text, int32_t track) {
  const bool alternate = which == "alternate";
  plugin_abi::Token movie = Load(w, file);
  if (movie == -1) return kExitFile;
  int32_t index = track ? track : 1;
  std::string message;
  if (track == kMovieTarget || !w.CheckTrack(movie, index, &message)) {
    std::cerr << "propwin: " << (track == kMovieTarget ? "the " + which + " menu is a track's: choose one with --track N" : message) << "\n";
    w.kt().DisposeMovie(movie);
    return kExitUnknown;
  }
  int exit = kExitOk;
  {
    Instance panel(w, w.kt().MovieTrackToken(movie, index));
    json menu = panel ? ReadMenu(w, movie, panel, alternate ? "alts" : "chps", alternate ? "altt" : "chpt") : json();
    json value;
    if (!panel) {
      std::cerr << "propwin: " << panel.message() << "\n";
      exit = kExitFailure;
    } else if (!FindItem(menu, text, &value)) {
      std::cerr << "propwin: \"" << text << "\" is not in the " << which << " menu of track " << index
                << ": " << MenuText(menu) << "\n";
      exit = kExitUnknown;
    } else {
      uint32_t choice = value == "none" ? uint32_t(kNone) : uint32_t(w.kt().MovieTrackToken(movie, value.get<int32_t>()));
      plugin_abi::Status status = panel.SetWord(alternate ? "altt" : "chpt", choice);
      if (status != 0) {
        std::cerr << "propwin: the misc component refused the " << which << " track: status " << StatusText(status) << "\n";
        exit = kExitRefused;
      }
    }
  }
  if (exit == kExitOk) {
    char error[1024] = "";
    if (w.kt().SaveMovieFile(movie, file.c_str(), error, sizeof error) != 0) {
      std::cerr << "propwin: " << error << "\n";
      exit = kExitFile;
    } else {
      PrintMovieSettingsMenus(json::array({TrackMenus(w, movie, index)}));
    }
  }
  w.kt().DisposeMovie(movie);
  return exit;
}

}  // namespace

json MovieSettingsMenus(Window& w, plugin_abi::Token movie) {
  json tracks = json::array();
  for (int32_t i = 1, n = w.kt().MovieTrackCount(movie); i <= n; ++i) tracks.push_back(TrackMenus(w, movie, i));
  return tracks;
}

void PrintMovieSettingsMenus(const json& menus) {
  for (const json& t : menus) {
    std::printf("misc menus of track %d (%s)\n", t["track"].get<int>(), t["name"].get<std::string>().c_str());
    if (t.contains("error")) {
      std::printf("  %s\n", t["error"].get<std::string>().c_str());
      continue;
    }
    std::printf("  alternate: %s\n", MenuText(t["alternate"]).c_str());
    std::printf("  chapter:   %s\n", MenuText(t["chapter"]).c_str());
  }
}

int RunMovieSettingsCommand(Window& w, const std::vector<std::string>& words, int32_t track, bool json) {
  if (words.size() < 3 || words[2] != "misc") return -1;
  if (words[0] == "get" && words.size() == 3) return Show(w, words[1], track, json);
  if (words[0] == "set" && words.size() == 5 && (words[3] == "alternate" || words[3] == "chapter"))
    return Choose(w, words[1], words[3], words[4], track);
  return -1;
}

}  // namespace propwin
