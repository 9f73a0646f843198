#include "tools/propwin/panels/taud.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "abi/host_operations.h"
#include "tools/propwin/panels/file_panel.h"
#include "tools/propwin/format/values.h"

namespace propwin {
namespace {

using plugin_abi::FourCC4;
using Json = nlohmann::json;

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
constexpr uint32_t kSeparator = 0x2D2D2D2D;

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
  if (!options.is_object() || !options.contains("valu") || !options.contains("optn")) return offers;
  const Json& values = options["valu"];
  const Json& names = options["optn"];
  for (size_t i = 0; i < values.size() && i < names.size(); ++i) {
    if (!values[i].is_number_integer()) continue;
    uint32_t label = uint32_t(values[i].get<int64_t>());
    if (label != kSeparator) offers.push_back({label, names[i].is_string() ? names[i].get<std::string>() : ""});
  }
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
const ShownRow& Row(const PanelLayout& panel, const char* id) {
  return *FindRow(panel, FourCC4("cust"), FourCC4({id[0], id[1], id[2], id[3], '\0'}));
}

Json ReadRow(Window& w, plugin_abi::ComponentInstance instance, const PanelLayout& panel, const char* id) {
  return w.ReadProperty(instance, w.Describe(instance, Row(panel, id)));
}

// The mute state of each sound track of the movie, by the window's name for the track.
Json MuteStates(Window& w, plugin_abi::Token movie) {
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
bool Read(Window& w, plugin_abi::ComponentInstance instance, const PanelLayout& panel, Listing* out,
          std::string* message) {
  // The roles first: their get refreshes the channels too.
  Json options = ReadRow(w, instance, panel, "chas");
  Json channels = ReadRow(w, instance, panel, "chnl");
  Json solo = ReadRow(w, instance, panel, "solo");
  for (const Json* read : {&options, &channels, &solo}) {
    if ((*read)["status"] != 0) {
      *message = "the taud get of " + (*read)["id"].get<std::string>() + " answered status " +
                 StatusText((*read)["status"].get<int>());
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

void Print(Window& w, plugin_abi::Token movie, plugin_abi::Token target, const Listing& l, bool json) {
  Json states = MuteStates(w, movie);
  if (json) {
    Json offered = Json::array();
    for (const Offer& o : l.offers) offered.push_back({{"label", o.label}, {"role", o.name}});
    Json document = {{"target", w.DescribeTarget(movie, target)}, {"channels", l.channels},
                     {"offered", offered}, {"solo", l.solo}, {"muted", states}};
    std::printf("%s\n", document.dump(2).c_str());
    return;
  }
  std::printf("taud on the %s: %zu channels\n", w.DescribeTarget(movie, target).c_str(), l.channels.size());
  for (const Json& c : l.channels)
    std::printf("  channel %-3s %s (%s)\n", c["channel"].get<std::string>().c_str(),
                c["role"].get<std::string>().c_str(), LabelText(c["label"].get<uint32_t>()).c_str());
  std::string offered;
  for (const Offer& o : l.offers) offered += (offered.empty() ? "" : ", ") + o.name + " (" + LabelText(o.label) + ")";
  std::printf("roles on offer: %s\n", offered.empty() ? "none" : offered.c_str());
  std::printf("solo: %s\n", l.solo ? "on" : "off");
  std::string muted;
  for (auto it = states.begin(); it != states.end(); ++it)
    muted += (muted.empty() ? "" : ", ") + it.key() + (it.value() == true ? " muted" : " playing");
  std::printf("sound tracks: %s\n", muted.empty() ? "none" : muted.c_str());
}

// The set of cust/chnl: the channels as listed, each with its label or the one the edit names.
plugin_abi::Status Assign(Window& w, plugin_abi::ComponentInstance instance, const PanelLayout& panel, const Listing& l,
                   const std::vector<std::pair<size_t, uint32_t>>& edits) {
  auto lookup = w.Op<plugin_abi::sig::ObLookupConstant>(plugin_abi::sel::ObLookupConstant);
  auto release = w.Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease);
  auto append = w.Op<plugin_abi::sig::ObArrayAppend>(plugin_abi::sel::ObArrayAppend);
  auto makeArray = [&] {
    return w.Op<plugin_abi::sig::ObArrayCreateMutable>(plugin_abi::sel::ObArrayCreateMutable)(nullptr, 0, lookup("kOBTypeArrayCallBacks"));
  };
  auto makeString = [&](const std::string& text) {
    return w.Op<plugin_abi::sig::ObStringCreateWithBytes>(plugin_abi::sel::ObStringCreateWithBytes)(
        nullptr, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), plugin_abi::kEncodingUTF8, 0);
  };
  plugin_abi::ObjectRef numbers = makeArray(), labels = makeArray();
  for (size_t i = 0; i < l.channels.size(); ++i) {
    int32_t label = int32_t(l.channels[i]["label"].get<uint32_t>());
    for (const auto& [channel, edited] : edits)
      if (channel == i) label = int32_t(edited);
    plugin_abi::ObjectRef text = makeString(l.channels[i]["channel"].get<std::string>());
    plugin_abi::ObjectRef number = w.Op<plugin_abi::sig::ObNumberCreate>(plugin_abi::sel::ObNumberCreate)(nullptr, plugin_abi::kNumberLong, &label);
    append(numbers, text);
    append(labels, number);
    release(text);
    release(number);
  }
  plugin_abi::ObjectRef request = w.Op<plugin_abi::sig::ObDictCreateMutable>(plugin_abi::sel::ObDictCreateMutable)(
      nullptr, 0, lookup("kOBTypeDictionaryKeyCallBacks"), lookup("kOBTypeDictionaryValueCallBacks"));
  plugin_abi::ObjectRef keys[2] = {makeString("chnl"), makeString("asgn")};
  w.Op<plugin_abi::sig::ObDictSet>(plugin_abi::sel::ObDictSet)(request, keys[0], numbers);
  w.Op<plugin_abi::sig::ObDictSet>(plugin_abi::sel::ObDictSet)(request, keys[1], labels);
  const ShownRow& row = Row(panel, "chnl");
  plugin_abi::Status status = w.SetProperty(instance, row.propertyClass, row.id, sizeof request, &request);
  for (plugin_abi::ObjectRef o : {numbers, labels, keys[0], keys[1], request}) release(o);
  return status;
}

}  // namespace

Json ReadTrackAudio(Window& w, plugin_abi::ComponentInstance instance, std::string* message) {
  Listing listing;
  if (!Read(w, instance, *FindPanel("taud"), &listing, message)) return nullptr;
  Json offered = Json::array();
  for (const Offer& o : listing.offers) offered.push_back({{"label", o.label}, {"role", o.name}});
  return {{"channels", listing.channels}, {"offered", offered}, {"solo", listing.solo}};
}

plugin_abi::Status AssignChannelRole(Window& w, plugin_abi::ComponentInstance instance, size_t channel, uint32_t label,
                              std::string* message) {
  const PanelLayout& panel = *FindPanel("taud");
  Listing listing;
  if (!Read(w, instance, panel, &listing, message)) return plugin_abi::kParamErr;
  if (channel >= listing.channels.size()) {
    *message = "no channel " + std::to_string(channel + 1) + ": the track lists " +
               std::to_string(listing.channels.size()) + " channels";
    return plugin_abi::kParamErr;
  }
  return Assign(w, instance, panel, listing, {{channel, label}});
}

int RunTrackAudioCommand(Window& w, const std::vector<std::string>& words, int32_t track, bool json) {
  if (words.size() < 3 || words[2] != "taud") return -1;
  bool isSet = words[0] == "set" && words.size() >= 5 && words[3] == "chnl";
  if (!(words[0] == "get" && words.size() == 3) && !isSet) return -1;
  const std::string& file = words[1];

  const PanelLayout* panel = FindPanel("taud");
  FilePanel opened;
  if (int exit = OpenFilePanel(w, *panel, file, track, &opened); exit != kExitOk) return exit;
  const plugin_abi::ComponentInstance instance = opened.instance;
  std::string message;
  int exit = kExitOk;
  Listing listing;
  bool unchanged = false;
  if (!Read(w, instance, *panel, &listing, &message)) {
    std::cerr << "propwin: " << message << "\n";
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
      std::cerr << "propwin: " << message << "\n";
      exit = kExitUsage;
    }
    std::optional<std::string> before = w.MovieText(opened.movie);  // a set that leaves it so is not saved
    SaveResult saved = SaveResult::kSaved;
    if (exit == kExitOk) {
      if (plugin_abi::Status status = Assign(w, instance, *panel, listing, edits)) {
        std::cerr << "propwin: the taud component refused the set of chnl: status " << StatusText(status) << "\n";
        exit = kExitRefused;
      } else if (saved = w.SaveIfChanged(opened.movie, file, before, &message); saved == SaveResult::kFailed) {
        std::cerr << "propwin: " << message << "\n";
        exit = kExitFile;
      } else if (!Read(w, instance, *panel, &listing, &message)) {
        std::cerr << "propwin: " << message << "\n";
        exit = kExitFailure;
      }
    }
    unchanged = saved == SaveResult::kUnchanged;
  }
  if (exit == kExitOk) Print(w, opened.movie, opened.target, listing, json);
  if (exit == kExitOk && unchanged)
    (json ? std::cerr : std::cout) << (json ? "propwin: " : "") << file
                                   << " left alone: nothing in the movie changed\n";
  CloseFilePanel(w, opened);
  return exit;
}

}  // namespace propwin
