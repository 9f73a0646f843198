// The movie settings panel: the movie's settings with the visual modes by name, and for each
// track the menus of its alternate and chapter tracks, the chosen item marked; and the choice of
// an alternate or chapter track by track number or name.
//
//   propwin get FILE misc [--track N] [--json]            the settings and the track menus
//   propwin set FILE misc alternate TRACK [--track N]     the alternate of track N (default 1)
//   propwin set FILE misc chapter TRACK [--track N]       its chapter track; saves FILE
//
// TRACK is a track number, a track's name, or "none"; it must be an item of that menu. The movie
// settings themselves are set as any row is (propwin set FILE misc conf off, apmd prod, ...).
#include <cstdio>
#include <iostream>
#include <tuple>

#include "tools/propwin/format/terminal.h"
#include "tools/propwin/format/exit_codes.h"
#include "tools/propwin/format/rows.h"
#include "tools/propwin/format/values.h"
#include "tools/propwin/panels/file_panel.h"
#include "tools/propwin/panels/menus.h"
#include "tools/propwin/panels/panel.h"

namespace propwin {
namespace {

using nlohmann::json;

constexpr ShownRow kRows[] = {
    {"cust", "ctrl", "code", "Controller"},
    {"cust", "fopn", "bool", "Presentation flag"},
    {"cust", "conf", "bool", "Conforms to a visual mode"},
    {"cust", "apms", "obmd", "Visual modes"},
    {"cust", "apmd", "code", "Visual mode"},
    {"cust", "alts", "obmd", "Alternate tracks"},
    {"cust", "altt", "ui32", "Alternate track"},
    {"cust", "chps", "obmd", "Chapter tracks"},
    {"cust", "chpt", "ui32", "Chapter track"},
    {"pprp", "ctrl", "code", "Control of the last notice"},
};

const PanelLayout& Panel() { return *FindPanel("misc"); }

// The window's row of the panel; every class and id asked for here is one of its rows.
const ShownRow& Row(const char* propertyClass, const char* id) {
  return *FindShownRow(Panel(), hostkit::Code(propertyClass), hostkit::Code(id));
}

// The panel opened on a target, closed when it goes.
class Instance {
 public:
  Instance(HostSession& w, plugin_abi::Token target) : w_(w), panel_(w.OpenPanel(Panel(), target, &message_)) {}
  explicit operator bool() const { return bool(panel_); }
  const std::string& message() const { return message_; }

  json Read(const char* propertyClass, const char* id) {
    return ReadShownRow(w_, panel_.get(), Row(propertyClass, id));
  }
  plugin_abi::Status SetWord(const char* id, uint32_t value) {
    const ShownRow& row = Row("cust", id);
    return panel_.Set(row.propertyClass, row.id, sizeof value, &value);
  }

 private:
  HostSession& w_;
  std::string message_;
  hostkit::Instance panel_;
};

// A menu as read: its items (the value "none", "separator" or a track number, and the label's
// text) and the chosen item; or the status of the read that failed.
json ReadMenu(HostSession& w, plugin_abi::Token movie, Instance& panel, const char* listId, const char* choiceId) {
  json list = panel.Read("cust", listId);
  json choice = panel.Read("cust", choiceId);
  json menu = json::object();
  if (list["status"] != 0 || choice["status"] != 0) {
    menu["status"] = list["status"] != 0 ? list["status"] : choice["status"];
    return menu;
  }
  menu["items"] = json::array();
  for (const MenuItem& entry : MenuItems(list["value"])) {
    json item = {{"label", MenuLabelText(entry.label)}};
    if (entry.Number() == kMenuNone) item["value"] = "none";
    else if (entry.IsSeparator()) item["value"] = "separator";
    else item["value"] = w.TrackNumber(movie, int32_t(entry.Number()));
    menu["items"].push_back(item);
  }
  int64_t chosen = int32_t(choice["value"].get<uint32_t>());
  menu["chosen"] = chosen == kMenuNone ? json("none") : json(w.TrackNumber(movie, plugin_abi::Token(chosen)));
  return menu;
}

json TrackMenus(HostSession& w, plugin_abi::Token movie, int32_t index) {
  plugin_abi::Token track = w.kt().MovieTrackToken(movie, index);
  json entry = {{"track", index}, {"name", w.TrackName(track)}};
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
  if (menu.contains("status")) return "status " + hostkit::StatusText(menu["status"].get<int>());
  std::string text;
  for (const json& item : menu["items"]) {
    std::string label = item["label"].get<std::string>();
    if (item["value"] == menu["chosen"]) label = "[" + label + "]";
    text += (text.empty() ? "" : " | ") + label;
  }
  return text;
}

// The track menus of every track of the movie, as the listing of all panels shows them.
json MovieSettingsMenus(HostSession& w, plugin_abi::Token movie) {
  json tracks = json::array();
  for (int32_t i = 1, n = w.kt().MovieTrackCount(movie); i <= n; ++i) tracks.push_back(TrackMenus(w, movie, i));
  return tracks;
}

void PrintMovieSettingsMenus(const json& menus) {
  for (const json& t : menus) {
    std::printf("misc menus of track %d (%s)\n", t["track"].get<int>(), TerminalText(t["name"].get<std::string>()).c_str());
    if (t.contains("error")) {
      std::printf("  %s\n", TerminalText(t["error"].get<std::string>()).c_str());
      continue;
    }
    std::printf("  alternate: %s\n", TerminalText(MenuText(t["alternate"])).c_str());
    std::printf("  chapter:   %s\n", TerminalText(MenuText(t["chapter"])).c_str());
  }
}

// A word or a JSON value of a read row, as text.
std::string Shown(const json& row) {
  if (row.contains("value")) return ValueText(row["value"]);
  return "status " + hostkit::StatusText(row["status"].get<int>());
}

int Show(HostSession& w, const std::string& file, int32_t track, bool asJson) {
  int exit = kExitOk;
  plugin_abi::Token movie = LoadMovieFor(w, file, track, &exit);
  if (movie == -1) return exit;
  int32_t count = w.kt().MovieTrackCount(movie);
  json document = {{"movie", json::object()}, {"tracks", json::array()}};
  {
    Instance panel(w, movie);
    if (!panel) {
      std::cerr << "propwin: " << TerminalText(panel.message()) << "\n";
      w.kt().DisposeMovie(movie);
      return kExitFailure;
    }
    json& settings = document["movie"];
    for (const char* id : {"ctrl", "fopn", "conf", "apmd"}) settings[id] = panel.Read("cust", id);
    json modes = panel.Read("cust", "apms");
    settings["modes"] = json::array();
    if (modes.contains("value"))
      for (const MenuItem& item : MenuItems(modes["value"]))
        settings["modes"].push_back({{"mode", hostkit::PrintableCodeText(uint32_t(item.Number()))}, {"label", MenuLabelText(item.label)}});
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
  std::printf("  controller (ctrl): %s\n", TerminalText(Shown(s["ctrl"])).c_str());
  std::printf("  presentation flag (fopn): %s\n", TerminalText(Shown(s["fopn"])).c_str());
  std::printf("  conforms (conf): %s\n", TerminalText(Shown(s["conf"])).c_str());
  std::string modes;
  for (const json& m : s["modes"]) {
    std::string label = m["label"].get<std::string>();
    if (s["apmd"].contains("value") && s["apmd"]["value"] == m["mode"]) label = "[" + label + "]";
    modes += (modes.empty() ? "" : " | ") + label;
  }
  std::printf("  visual mode (apmd): %s  %s\n", TerminalText(Shown(s["apmd"])).c_str(), TerminalText(modes).c_str());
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

int Choose(HostSession& w, const std::string& file, const std::string& which, const std::string& text, int32_t track) {
  const bool alternate = which == "alternate";
  int exit = kExitOk;
  plugin_abi::Token movie = LoadMovieFor(w, file, track, &exit);
  if (movie == -1) return exit;
  int32_t index = track ? track : 1;
  std::string message;
  if (track == kMovieTarget || !w.CheckTrack(movie, index, &message)) {
    std::cerr << "propwin: " << (track == kMovieTarget ? "the " + which + " menu is a track's: choose one with --track N" : message) << "\n";
    w.kt().DisposeMovie(movie);
    return kExitUnknown;
  }
  {
    Instance panel(w, w.kt().MovieTrackToken(movie, index));
    json menu = panel ? ReadMenu(w, movie, panel, alternate ? "alts" : "chps", alternate ? "altt" : "chpt") : json();
    json value;
    if (!panel) {
      std::cerr << "propwin: " << TerminalText(panel.message()) << "\n";
      exit = kExitFailure;
    } else if (!FindItem(menu, text, &value)) {
      std::cerr << "propwin: \"" << TerminalText(text) << "\" is not in the " << which << " menu of track " << index
                << ": " << TerminalText(MenuText(menu)) << "\n";
      exit = kExitUnknown;
    } else {
      uint32_t choice = value == "none" ? uint32_t(kMenuNone) : uint32_t(w.kt().MovieTrackToken(movie, value.get<int32_t>()));
      plugin_abi::Status status = panel.SetWord(alternate ? "altt" : "chpt", choice);
      if (status != 0) {
        std::cerr << "propwin: the misc component refused the " << which << " track: status " << hostkit::StatusText(status) << "\n";
        exit = kExitRefused;
      }
    }
  }
  if (exit == kExitOk) {
    char error[1024] = "";
    if (w.kt().SaveMovieFile(movie, file.c_str(), error, sizeof error) != 0) {
      std::cerr << "propwin: " << TerminalText(error) << "\n";
      exit = kExitFile;
    } else {
      PrintMovieSettingsMenus(json::array({TrackMenus(w, movie, index)}));
    }
  }
  w.kt().DisposeMovie(movie);
  return exit;
}

int Command(HostSession& w, const std::vector<std::string>& words, int32_t track, bool json) {
  if (words[0] == "get" && words.size() == 3) return Show(w, words[1], track, json);
  if (words[0] == "set" && words.size() == 5 && (words[3] == "alternate" || words[3] == "chapter"))
    return Choose(w, words[1], words[3], words[4], track);
  return -1;
}

std::optional<std::string> ValueText(const json& row, const json&) {
  const json& value = row["value"];
  if (!IsMenu(value)) return std::nullopt;
  // A menu: its items' labels, a mode's with its code.
  std::string text;
  for (const MenuItem& item : MenuItems(value)) {
    std::string label = MenuLabelText(item.label);
    if (row.value("id", "") == "apms") label += " (" + ElementText(item.value) + ")";
    text += (text.empty() ? "" : " | ") + label;
  }
  return text;
}

std::optional<std::string> Editor(const json& row) {
  const std::string id = row.value("id", "");
  if (id == "altt" || id == "chpt" || id == "apmd") return "choice";
  return std::nullopt;
}

// The menus of the rows that choose: the visual modes on the movie, the alternate and chapter
// tracks on a track. The rows of the menus themselves are what those menus show.
void View(HostSession&, plugin_abi::ComponentInstance, json* rows, json*) {
  // The settings are the movie's and the menus a track's: on the other kind of target their rows
  // answer -50, which says where they apply rather than that anything failed.
  for (json& row : *rows) {
    if (row.value("class", "") != "cust" || row.value("status", 0) != plugin_abi::kParamErr) continue;
    const std::string id = row.value("id", "");
    row["notHere"] = id == "alts" || id == "altt" || id == "chps" || id == "chpt" ? "applies to tracks"
                                                                                    : "applies to the movie";
  }
  json* mode = nullptr;
  for (json& row : *rows)
    if (row.value("class", "") == "cust" && row.value("id", "") == "apmd") mode = &row;
  for (json& row : *rows) {
    const std::string id = row.value("id", "");
    if (row.contains("value") && (id == "apms" || id == "alts" || id == "chps")) row["inPart"] = true;
  }
  if (const json* modes = FindRead(*rows, "cust", "apms"); modes && modes->contains("value")) {
    json choices = json::array();
    for (const MenuItem& item : MenuItems((*modes)["value"])) {
      std::string value = hostkit::PrintableCodeText(uint32_t(item.Number())), label = MenuLabelText(item.label);
      bool chosen = mode && mode->contains("value") && (*mode)["value"] == value;
      choices.push_back({{"value", value}, {"label", label}, {"chosen", chosen}});
    }
    if (mode) (*mode)["choices"] = choices;
  }
  for (auto [listId, choiceId] : {std::tuple{"alts", "altt"}, std::tuple{"chps", "chpt"}}) {
    const json* list = FindRead(*rows, "cust", listId);
    json* choice = nullptr;
    for (json& row : *rows)
      if (row.value("class", "") == "cust" && row.value("id", "") == choiceId) choice = &row;
    if (!list || !choice || !list->contains("value") || !choice->contains("value")) continue;
    json items = json::array();
    for (const MenuItem& item : MenuItems((*list)["value"])) {
      if (item.IsSeparator()) continue;
      int64_t value = item.Number();
      uint32_t word = uint32_t(value == kMenuNone ? uint32_t(-1) : uint32_t(value));
      items.push_back({{"value", std::to_string(word)}, {"label", MenuLabelText(item.label)},
                       {"chosen", (*choice)["value"] == word}});
    }
    (*choice)["choices"] = items;
  }
}

void AddToWindowView(HostSession& w, plugin_abi::Token movie, plugin_abi::Token target, json* entry) {
  if (target == movie) (*entry)["trackMenus"] = MovieSettingsMenus(w, movie);
}

void PrintUnderTable(const json& entry) {
  if (!entry.contains("trackMenus")) return;
  std::printf("\n");
  PrintMovieSettingsMenus(entry["trackMenus"]);
}

}  // namespace

const PanelDescription descriptions::misc = {
    .name = "movie settings",
    .rows = kRows,
    .targetTrackType = nullptr,
    .valueText = ValueText,
    .editor = Editor,
    .view = View,
    .addToWindowView = AddToWindowView,
    .printUnderTable = PrintUnderTable,
    .command = Command,
};

}  // namespace propwin
