// The track audio panel: each channel with the name of its role, the roles on offer, solo, and
// the mute state of each sound track of the movie; and the edit of roles.
//
//   propwin get FILE taud [--track N] [--json]                 the channels and roles
//   propwin set FILE taud chnl CH=ROLE [CH=ROLE ...] [--track N]  assigns roles and saves FILE
//
// CH is a channel number as listed (from 1). ROLE is a label number (5, 0x10002), a short name (L R
// C LFE Ls Rs Lc Rc Cs Rls Rrs M, D0 D1 ... for the discrete channels, none), or a name the panel
// offers ("Left Surround", in any case). Solo is the generic `set FILE taud solo on` (or `solo on
// solo off` on one instance).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "abi/host_operations.h"
#include "tools/propwin/format/terminal.h"
#include "tools/propwin/format/exit_codes.h"
#include "tools/propwin/format/rows.h"
#include "tools/propwin/format/values.h"
#include "tools/propwin/panels/file_panel.h"
#include "tools/propwin/panels/menus.h"
#include "tools/propwin/panels/objects.h"
#include "tools/propwin/panels/panel.h"

namespace propwin {
namespace {

using plugin_abi::FourCC4;
using Json = nlohmann::json;

constexpr ShownRow kRows[] = {
    {"cust", "chnl", "obmd", "Channels"},
    {"cust", "solo", "bool", "Solo"},
    {"cust", "chas", "obmd", "Roles on offer"},
    {"pprp", "stal", "obma", "Stale rows"},
    {"pprp", "ctrl", "code", "Control of the last notice"},
};

struct ShortName {
  const char* text;
  uint32_t label;
};
constexpr ShortName kShortNames[] = {
    {"L", 1},   {"R", 2},   {"C", 3},    {"LFE", 4},   {"Ls", 5},  {"Rs", 6},   {"Lc", 7},
    {"Rc", 8},  {"Cs", 9},  {"Rls", 33}, {"Rrs", 34},  {"M", 42},  {"none", 0},
};
constexpr uint32_t kFirstDiscrete = 0x00010000;
constexpr uint32_t kUnknownRole = 0xFFFFFFFF;

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  return true;
}

// The labels on offer with their names, as cust/chas lists them (the separator left out).
struct Offer {
  uint32_t label;
  std::string name;
};

std::vector<Offer> Offers(const Json& options) {
  std::vector<Offer> offers;
  for (const MenuItem& item : MenuItems(options))
    if (item.value.is_number_integer() && !item.IsSeparator()) offers.push_back({uint32_t(item.Number()), item.label});
  return offers;
}

std::string NameOf(const std::vector<Offer>& offers, uint32_t label) {
  for (const Offer& o : offers)
    if (o.label == label) return o.name;
  for (const Offer& o : offers)
    if (o.label == kUnknownRole) return o.name;
  return "(no name)";
}

std::string LabelText(uint32_t label) {
  char text[16];
  if (label >= 0x10000) std::snprintf(text, sizeof text, "0x%X", unsigned(label));
  else std::snprintf(text, sizeof text, "%u", unsigned(label));
  return text;
}

// The label a user names, or false.
bool ParseRole(const std::string& text, const std::vector<Offer>& offers, uint32_t* label) {
  for (const ShortName& s : kShortNames)
    if (text == s.text) return *label = s.label, true;
  if (text.size() > 1 && (text[0] == 'D' || text[0] == 'd')) {
    char* end = nullptr;
    unsigned long k = std::strtoul(text.c_str() + 1, &end, 10);
    if (*end == '\0' && k <= 0xFFFF) return *label = kFirstDiscrete + uint32_t(k), true;
  }
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end == '\0' && v <= 0xFFFFFFFFull) return *label = uint32_t(v), true;
  }
  for (const Offer& o : offers)
    if (SameText(text, o.name)) return *label = o.label, true;
  return false;
}

// The window's row of the panel; every id asked for here is one of its rows.
const ShownRow& Row(const char* id) {
  return *FindShownRow(*FindPanel("taud"), FourCC4("cust"), hostkit::Code(id));
}

Json ReadRow(HostSession& s, plugin_abi::ComponentInstance instance, const char* id) {
  return ReadShownRow(s, instance, Row(id));
}

// The mute state of each sound track of the movie, by the window's name for the track.
Json MuteStates(HostSession& w, plugin_abi::Token movie) {
  auto get = w.Op<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  auto trackProperty = w.Op<plugin_abi::sig::HostGetTrackProperty>(plugin_abi::sel::HostGetTrackProperty);
  Json states = Json::object();
  for (int32_t i = 1, n = w.kt().MovieTrackCount(movie); i <= n; ++i) {
    plugin_abi::Token token = w.kt().MovieTrackToken(movie, i);
    uint32_t type = 0;
    plugin_abi::Track track = nullptr;
    uint8_t muted = 0;
    if (get(token, FourCC4("objt"), FourCC4("type"), FourCC4("code"), &type, 4, 0, 0, 0) != 0 ||
        type != FourCC4("soun") ||
        get(token, FourCC4("objt"), FourCC4("self"), FourCC4("opaq"), &track, sizeof track, 0, 0, 0) != 0)
      continue;
    if (trackProperty(track, FourCC4("audi"), FourCC4("mute"), 1, &muted, nullptr) == 0)
      states[w.DescribeTarget(movie, token)] = muted != 0;
  }
  return states;
}

struct Listing {
  Json channels = Json::array();  // {"channel", "label", "role"}
  std::vector<Offer> offers;
  bool solo = false;
};

// Reads the panel as the window shows it; false with a message when a get fails.
bool Read(HostSession& w, plugin_abi::ComponentInstance instance, Listing* out, std::string* message) {
  // The roles first: their get refreshes the channels too.
  Json options = ReadRow(w, instance, "chas");
  Json channels = ReadRow(w, instance, "chnl");
  Json solo = ReadRow(w, instance, "solo");
  for (const Json* read : {&options, &channels, &solo}) {
    if ((*read)["status"] != 0) {
      *message = "the taud get of " + (*read)["id"].get<std::string>() + " answered status " +
                 hostkit::StatusText((*read)["status"].get<int>());
      return false;
    }
  }
  *out = Listing{};
  out->offers = Offers(options["value"]);
  const Json& value = channels["value"];
  for (size_t i = 0; value.contains("chnl") && i < value["chnl"].size() && i < value["asgn"].size(); ++i) {
    uint32_t label = uint32_t(value["asgn"][i].get<int64_t>());
    out->channels.push_back({{"channel", value["chnl"][i]}, {"label", label}, {"role", NameOf(out->offers, label)}});
  }
  out->solo = solo["value"] == true;
  return true;
}

void Print(HostSession& w, plugin_abi::Token movie, plugin_abi::Token target, const Listing& l, bool json) {
  Json states = MuteStates(w, movie);
  if (json) {
    Json offered = Json::array();
    for (const Offer& o : l.offers) offered.push_back({{"label", o.label}, {"role", o.name}});
    Json document = {{"target", w.DescribeTarget(movie, target)}, {"channels", l.channels},
                     {"offered", offered}, {"solo", l.solo}, {"muted", states}};
    std::printf("%s\n", document.dump(2).c_str());
    return;
  }
  std::printf("taud on the %s: %zu channels\n", TerminalText(w.DescribeTarget(movie, target)).c_str(), l.channels.size());
  for (const Json& c : l.channels)
    std::printf("  channel %-3s %s (%s)\n", c["channel"].get<std::string>().c_str(),
                TerminalText(c["role"].get<std::string>()).c_str(), LabelText(c["label"].get<uint32_t>()).c_str());
  std::string offered;
  for (const Offer& o : l.offers) offered += (offered.empty() ? "" : ", ") + o.name + " (" + LabelText(o.label) + ")";
  std::printf("roles on offer: %s\n", offered.empty() ? "none" : offered.c_str());
  std::printf("solo: %s\n", l.solo ? "on" : "off");
  std::string muted;
  for (auto it = states.begin(); it != states.end(); ++it)
    muted += (muted.empty() ? "" : ", ") + it.key() + (it.value() == true ? " muted" : " playing");
  std::printf("sound tracks: %s\n", muted.empty() ? "none" : TerminalText(muted).c_str());
}

// The set of cust/chnl: the channels as listed, each with its label or the one the edit names.
plugin_abi::Status Assign(HostSession& w, plugin_abi::ComponentInstance instance, const Listing& l,
                          const std::vector<std::pair<size_t, uint32_t>>& edits) {
  ObjectKeeper o(w);
  plugin_abi::ObjectRef numbers = o.Array(), labels = o.Array();
  for (size_t i = 0; i < l.channels.size(); ++i) {
    uint32_t label = l.channels[i]["label"].get<uint32_t>();
    for (const auto& [channel, edited] : edits)
      if (channel == i) label = edited;
    o.Append(numbers, o.String(l.channels[i]["channel"].get<std::string>()));
    o.Append(labels, o.Number(label));
  }
  plugin_abi::ObjectRef request = o.Dictionary();
  o.Set(request, o.String("chnl"), numbers);
  o.Set(request, o.String("asgn"), labels);
  const ShownRow& row = Row("chnl");
  return w.SetProperty(instance, row.propertyClass, row.id, sizeof request, &request);
}

Json ReadTrackAudio(HostSession& w, plugin_abi::ComponentInstance instance, std::string* message) {
  Listing listing;
  if (!Read(w, instance, &listing, message)) return nullptr;
  Json offered = Json::array();
  for (const Offer& o : listing.offers) offered.push_back({{"label", o.label}, {"role", o.name}});
  return {{"channels", listing.channels}, {"offered", offered}, {"solo", listing.solo}};
}

// Gives channel `channel` (from 0, as listed) the role `label`, keeping the others' roles;
// answers the set's status, or a status with a message when the panel cannot be read.
plugin_abi::Status AssignChannelRole(HostSession& w, plugin_abi::ComponentInstance instance, size_t channel,
                                     uint32_t label, std::string* message) {
  Listing listing;
  if (!Read(w, instance, &listing, message)) return plugin_abi::kParamErr;
  if (channel >= listing.channels.size()) {
    *message = "no channel " + std::to_string(channel + 1) + ": the track lists " +
               std::to_string(listing.channels.size()) + " channels";
    return plugin_abi::kParamErr;
  }
  return Assign(w, instance, listing, {{channel, label}});
}

int Command(HostSession& w, const std::vector<std::string>& words, int32_t track, bool json) {
  bool isSet = words[0] == "set" && words.size() >= 5 && words[3] == "chnl";
  if (!(words[0] == "get" && words.size() == 3) && !isSet) return -1;
  const std::string& file = words[1];

  FilePanel opened;
  if (int exit = OpenFilePanel(w, *FindPanel("taud"), file, track, &opened); exit != kExitOk) return exit;
  const plugin_abi::ComponentInstance instance = opened.instance();
  std::string message;
  int exit = kExitOk;
  Listing listing;
  bool unchanged = false;
  if (!Read(w, instance, &listing, &message)) {
    std::cerr << "propwin: " << TerminalText(message) << "\n";
    exit = kExitFailure;
  } else if (isSet) {
    std::vector<std::pair<size_t, uint32_t>> edits;
    for (size_t i = 4; i < words.size() && exit == kExitOk; ++i) {
      size_t equals = words[i].find('=');
      char* end = nullptr;
      unsigned long channel = equals == std::string::npos ? 0 : std::strtoul(words[i].c_str(), &end, 10);
      uint32_t label = 0;
      if (equals == std::string::npos || end != words[i].c_str() + equals) {
        message = "expected CHANNEL=ROLE, got \"" + words[i] + "\"";
      } else if (channel < 1 || channel > listing.channels.size()) {
        message = "no channel " + words[i].substr(0, equals) + ": the track lists " +
                  std::to_string(listing.channels.size()) + " channels";
      } else if (!ParseRole(words[i].substr(equals + 1), listing.offers, &label)) {
        message = "no role \"" + words[i].substr(equals + 1) + "\"";
      } else {
        edits.emplace_back(channel - 1, label);
        continue;
      }
      std::cerr << "propwin: " << TerminalText(message) << "\n";
      exit = kExitUsage;
    }
    std::optional<std::string> before = w.MovieText(opened.movie);  // a set that leaves it so is not saved
    SaveResult saved = SaveResult::kSaved;
    if (exit == kExitOk) {
      if (plugin_abi::Status status = Assign(w, instance, listing, edits)) {
        std::cerr << "propwin: the taud component refused the set of chnl: status " << hostkit::StatusText(status) << "\n";
        exit = kExitRefused;
      } else if (saved = w.SaveIfChanged(opened.movie, file, before, &message); saved == SaveResult::kFailed) {
        std::cerr << "propwin: " << TerminalText(message) << "\n";
        exit = kExitFile;
      } else if (!Read(w, instance, &listing, &message)) {
        std::cerr << "propwin: " << TerminalText(message) << "\n";
        exit = kExitFailure;
      }
    }
    unchanged = saved == SaveResult::kUnchanged;
  }
  if (exit == kExitOk) Print(w, opened.movie, opened.target, listing, json);
  if (exit == kExitOk && unchanged)
    (json ? std::cerr : std::cout) << (json ? "propwin: " : "") << TerminalText(file)
                                   << " left alone: nothing in the movie changed\n";
  CloseFilePanel(w, opened);
  return exit;
}

std::optional<std::string> ValueText(const Json& row, const Json& rows) {
  const Json& value = row["value"];
  if (!value.is_object()) return std::nullopt;
  if (IsMenu(value)) {
    std::string text;
    for (const MenuItem& item : MenuItems(value))
      if (!item.IsSeparator()) text += (text.empty() ? "" : " | ") + item.label;
    return text;
  }
  if (row.value("id", "") != "chnl" || !value.contains("chnl") || !value.contains("asgn")) return std::nullopt;
  // Each channel with the name of its role, from the roles on offer.
  const Json* offered = FindRead(rows, "cust", "chas");
  std::vector<MenuItem> roles = offered && offered->contains("value") ? MenuItems((*offered)["value"]) : std::vector<MenuItem>();
  std::string text;
  for (size_t i = 0; i < value["chnl"].size() && i < value["asgn"].size(); ++i) {
    std::string role = "label " + propwin::ValueText(value["asgn"][i]);
    for (const MenuItem& item : roles)
      if (item.value == value["asgn"][i]) role = item.label;
    text += (text.empty() ? "" : ", ") + ("channel " + propwin::ValueText(value["chnl"][i])) + ": " + role;
  }
  return text.empty() ? "(no channels)" : text;
}

// The channels as a table, each with the roles on offer as a menu that sets the one chosen.
void View(HostSession& w, plugin_abi::ComponentInstance instance, Json* rows, Json* view) {
  // The table is the channels and the roles on offer: each channel with its role's menu.
  for (Json& row : *rows) {
    const std::string id = row.value("id", "");
    if (id == "chnl" || id == "chas") row["inPart"] = true;
  }
  std::string message;
  Json audio = ReadTrackAudio(w, instance, &message);
  if (audio.is_null()) {
    (*view)["parts"] = Json::array({{{"error", message}}});
    return;
  }
  Json table = Json::array();
  for (size_t i = 0; i < audio["channels"].size(); ++i) {
    const Json& c = audio["channels"][i];
    Json options = Json::array();
    for (const Json& o : audio["offered"])
      options.push_back({{"value", std::to_string(o["label"].get<uint32_t>())}, {"label", o["role"]},
                         {"selected", o["label"] == c["label"]}});
    const std::string channel = "channel " + c["channel"].get<std::string>();
    Json form = {{"fields", {{{"name", "role"}, {"key", "label"}, {"label", "role of " + channel}, {"options", options},
                              {"number", true}}}},
                 {"applyOnChange", true}, {"post", "/api/channel"}, {"body", {{"channel", i + 1}}}};
    table.push_back({{"data", {{"channel", c["channel"]}}},
                     {"cells", {{{"text", channel}}, {{"form", form}, {"class", "edit"}}}}});
  }
  (*view)["parts"] = Json::array({{{"class", "channels"}, {"title", "Channels"}, {"table", table}, {"empty", "(no channels)"}}});
}

bool WellFormed(const Json& request) {
  return request.contains("channel") && request["channel"].is_number_integer() && request.contains("label") &&
         request["label"].is_number_unsigned();
}

plugin_abi::Status ApplyPageEdit(HostSession& w, plugin_abi::ComponentInstance instance, const Json& request,
                                 std::string* error, bool* withStatus, std::string* notFound) {
  int64_t channel = request["channel"].get<int64_t>();
  uint64_t label = request["label"].get<uint64_t>();
  if (channel < 1 || label > 0xFFFFFFFFu) {
    *notFound = "no channel " + std::to_string(channel);
    return plugin_abi::kParamErr;
  }
  plugin_abi::Status status = AssignChannelRole(w, instance, size_t(channel - 1), uint32_t(label), error);
  if (error->empty() && status != 0) {
    *withStatus = true;
    *error = "the taud component refused the set of chnl: status " + hostkit::StatusText(status);
  }
  return status;
}

}  // namespace

const PanelDescription descriptions::taud = {
    .name = "track audio",
    .rows = kRows,
    .targetTrackType = "soun",
    .valueText = ValueText,
    .view = View,
    .command = Command,
    .pageEdit = {WellFormed, "a channel's role names its target, channel (from 1) and label (numbers)", ApplyPageEdit},
};

}  // namespace propwin
