// propwin: the properties window of the framework, as a command.
//
//   propwin [--json] [--movie FILE]           every panel of the movie (the embedded sample)
//   propwin get FILE COMPONENT PROPERTY [--track N] [--json]
//   propwin set FILE COMPONENT PROPERTY VALUE [PROPERTY VALUE ...] [--track N]   and save FILE
//                                              (unless the movie did not change)
//   propwin validate [LIBRARY] [options]       check a plug-in library (validate.h)
//   propwin stream [--movie FILE] [--track N] [--json]   the streaming panel over its scripted run
//   propwin render COMPONENT PROPERTY --png OUT   a picture property drawn as a PNG (render.h)
//   propwin get|set FILE anno|rsrc|taud ...     the listings and edits of annotations.h and taud.h
//
// PROPERTY is CLASS/ID (cust/widt) or an ID of the panel's table. COMPONENT is a subtype (xfrm,
// visl, ...). A panel shows the movie or its first track of the panel's kind; --track N picks
// track N (from 1). Exit codes: 0 done, 1 a property call failed, 2 usage, 3 a movie file missing,
// malformed or not saved, 4 an unknown component or property, 5 the set was refused, 6 the
// libraries could not be loaded.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "abi/host_operations.h"
#include "tools/propwin/annotations.h"
#include "tools/propwin/misc.h"
#include "tools/propwin/hint.h"
#include "tools/propwin/strm.h"
#include "tools/propwin/taud.h"
#include "tools/propwin/validate.h"
#include "tools/propwin/values.h"
#include "tools/propwin/render.h"
#include "tools/propwin/window.h"

namespace propwin {
namespace {

struct Options {
  std::vector<std::string> words;
  bool json = false;
  int32_t track = 0;
  std::string movieFile;
  std::string library = "Pelloquin.kpa";
};

int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "propwin: " << problem << "\n";
  std::cerr << "usage: propwin [--json] [--movie FILE] [--library PATH]\n"
               "       propwin get FILE COMPONENT PROPERTY [--track N] [--json]\n"
               "       propwin set FILE COMPONENT PROPERTY VALUE [PROPERTY VALUE ...] [--track N]\n"
               "       propwin stream [--movie FILE] [--track N] [--json]\n"
               "       propwin render COMPONENT PROPERTY --png OUT [--movie FILE] [--track N] [--scale K]\n";
  return kExitUsage;
}

bool ParseOptions(int argc, char** argv, Options* o, std::string* problem) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        *problem = a + " needs " + what;
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--json") o->json = true;
    else if (a == "--track") {
      const char* v = next("a track number");
      if (!v) return false;
      char* end = nullptr;
      long n = std::strtol(v, &end, 10);
      if (*end || n < 1 || n > 1000000) {
        *problem = std::string("not a track number: ") + v;
        return false;
      }
      o->track = int32_t(n);
    } else if (a == "--movie") {
      const char* v = next("a file");
      if (!v) return false;
      o->movieFile = v;
    } else if (a == "--library") {
      const char* v = next("a library path");
      if (!v) return false;
      o->library = v;
    } else if (a == "--help" || a == "-h") {
      *problem = "";
      return false;
    } else if (a.size() > 2 && a[0] == '-' && a[1] == '-') {
      *problem = "unknown option " + a;
      return false;
    } else {
      o->words.push_back(a);
    }
  }
  return true;
}

// A status as the window shows it in place of a value.
std::string StatusInBrackets(int status) { return "(status " + StatusText(status) + ")"; }

void PrintTable(const std::string& title, const nlohmann::json& rows) {
  std::printf("%s\n", title.c_str());
  std::printf("  %-5s %-5s %-5s %4s %5s  %s\n", "class", "id", "type", "size", "flags", "value");
  for (const auto& row : rows) {
    std::string value;
    if (row.contains("value")) value = ValueText(row["value"]);
    else if (row.contains("status")) value = StatusInBrackets(row["status"].get<int>());
    else value = "(set only)";
    // A text of several lines stays on the row of its property.
    for (size_t at; (at = value.find('\n')) != std::string::npos;) value.replace(at, 1, "\\n");
    char flags[8];
    std::snprintf(flags, sizeof flags, "0x%02X", row["flags"].get<unsigned>());
    std::printf("  %-5s %-5s %-5s %4u %5s  %s\n", row["class"].get<std::string>().c_str(),
                row["id"].get<std::string>().c_str(), row["type"].get<std::string>().c_str(),
                row["size"].get<unsigned>(), flags, value.c_str());
  }
}

int ShowAll(Window& w, const Options& o) {
  std::string message;
  abi::Token movie = w.LoadMovie(o.movieFile, &message);
  if (movie == -1) {
    std::cerr << "propwin: " << message << "\n";
    return kExitFile;
  }
  nlohmann::json document = {{"movie", o.movieFile.empty() ? "sample-movie.json (embedded)" : o.movieFile},
                             {"panels", nlohmann::json::array()}};
  int exit = kExitOk;
  for (const auto& panel : Panels()) {
    abi::Token target = w.TargetFor(panel, movie, o.track);
    abi::ComponentInstance instance = w.OpenPanel(panel, target, &message);
    nlohmann::json entry = {{"component", panel.subtype}, {"target", w.DescribeTarget(movie, target)}};
    if (!instance) {
      entry["error"] = message;
      exit = kExitFailure;
    } else {
      // The streaming panel shows its values after the track's scripted run.
      if (std::strcmp(panel.subtype, "strm") == 0) PlayStreamRun(w, instance, target);
      entry["properties"] = w.ReadProperties(instance, panel);
      w.kt().CloseComponent(instance);
      if (std::strcmp(panel.subtype, "misc") == 0) entry["trackMenus"] = MovieSettingsMenus(w, movie);
    }
    document["panels"].push_back(entry);
  }
  w.kt().DisposeMovie(movie);
  if (o.json) {
    std::printf("%s\n", document.dump(2).c_str());
  } else {
    for (const auto& entry : document["panels"]) {
      std::string title = entry["component"].get<std::string>() + " on the " + entry["target"].get<std::string>();
      if (entry.contains("error")) std::printf("%s: %s\n\n", title.c_str(), entry["error"].get<std::string>().c_str());
      else {
        PrintTable(title, entry["properties"]);
        if (entry["component"] == "hint") PrintHintLines(entry["properties"]);
        std::printf("\n");
      }
      if (entry.contains("trackMenus")) PrintMovieSettingsMenus(entry["trackMenus"]), std::printf("\n");
    }
  }
  return exit;
}

// The row a user names: CLASS/ID, or an ID of the panel's rows.
const ShownRow* FindNamedRow(const PanelLayout& panel, const std::string& text) {
  size_t slash = text.find('/');
  uint32_t cls = 0, id = 0;
  if (slash == std::string::npos) {
    if (!ParseFourCC(text, &id)) return nullptr;
  } else if (!ParseFourCC(text.substr(0, slash), &cls) || !ParseFourCC(text.substr(slash + 1), &id)) {
    return nullptr;
  }
  return FindRow(panel, cls, id);
}

// Whether the panel posted a reload notice (ptel/rlds) since the log was cleared.
bool PostedReload(Window& w) {
  for (int32_t i = 0, n = w.kt().LogCount(); i < n; ++i) {
    LogRecord record{};
    if (w.kt().LogAt(i, &record) == 0 && record.kind == kLogNotification &&
        record.a == abi::FourCC4("ptel") && record.b == abi::FourCC4("rlds"))
      return true;
  }
  return false;
}

// What the window does on a reload notice: it reads the stale list, reads again the properties
// it names and empties the list. The display's size and offset fields (sizw, sizh, offh, offv)
// are the window's own and the stand-in's base helper does not serve them, so the panel's size
// rows are shown in their place; a stale id that is a row of the panel is shown as read.
void PrintReload(Window& w, abi::ComponentInstance instance, const PanelLayout& panel) {
  auto code = [](const char* text) { return abi::FourCC4({text[0], text[1], text[2], text[3], '\0'}); };
  auto shown = [&](const nlohmann::json& read) {
    return read.contains("value") ? ValueText(read["value"]) : StatusInBrackets(read["status"].get<int>());
  };
  const ShownRow* stal = FindRow(panel, code("pprp"), code("stal"));
  if (!stal) return;
  nlohmann::json list = w.ReadProperty(instance, w.Describe(instance, *stal));
  std::vector<uint32_t> ids;
  if (list.contains("value") && list["value"].is_array())
    for (const auto& element : list["value"])
      if (element.is_number_integer()) ids.push_back(uint32_t(element.get<int64_t>()));
  std::string names;
  for (uint32_t id : ids) names += " " + FourCCText(id);
  std::printf("reload (rlds): stale list [%s ]\n", names.c_str());
  bool sizeFields = false;
  std::vector<RowInfo> rows = DescribeRows(w.kt(), instance, panel);
  for (uint32_t id : ids) {
    for (const char* field : {"sizw", "sizh", "offh", "offv"}) sizeFields |= id == code(field);
    for (const auto& row : rows)
      if (row.id == id && row.Gettable())
        std::printf("  %s/%s: %s\n", FourCCText(row.propertyClass).c_str(), FourCCText(id).c_str(),
                    shown(w.ReadProperty(instance, row)).c_str());
  }
  if (sizeFields) {
    for (const char* id : {"widt", "hght", "aszw", "aszh"}) {
      const ShownRow* row = FindRow(panel, code("cust"), code(id));
      if (!row) continue;
      std::printf("  cust/%s: %s\n", id, shown(w.ReadProperty(instance, w.Describe(instance, *row))).c_str());
    }
  }
  // The window has read what the list names: it empties the list.
  if (const ShownRow* cler = FindRow(panel, code("pcmd"), code("cler"))) {
    uint8_t anything = 0;
    abi::ParameterBlock block{};
    block.selector = abi::kSelectorSetProperty;
    block.paramBytes = 4 * sizeof(uintptr_t);
    block.params[0] = cler->propertyClass;
    block.params[1] = cler->id;
    block.params[2] = w.Describe(instance, *cler).size;
    block.params[3] = reinterpret_cast<uintptr_t>(&anything);
    w.kt().CallComponent(instance, &block);
  }
}

int GetOrSet(Window& w, const Options& o, bool isSet) {
  // A set takes one or more PROPERTY VALUE pairs, made in order on one panel, as the window
  // makes several edits on one instance (the unit and the lock last only as long as it).
  bool shapeOk = isSet ? (o.words.size() >= 5 && o.words.size() % 2 == 1) : o.words.size() == 4;
  if (!shapeOk) return Usage(isSet ? "set needs FILE COMPONENT PROPERTY VALUE [PROPERTY VALUE ...]"
                                   : "get needs FILE COMPONENT PROPERTY");
  const std::string& file = o.words[1];
  const PanelLayout* panel = FindPanel(o.words[2]);
  if (!panel) {
    std::cerr << "propwin: unknown component \"" << o.words[2] << "\"\n";
    return kExitUnknown;
  }
  std::vector<const ShownRow*> rows;
  for (size_t i = 3; i < o.words.size(); i += isSet ? 2 : 1) {
    const ShownRow* found = FindNamedRow(*panel, o.words[i]);
    if (!found) {
      std::cerr << "propwin: the " << panel->subtype << " panel has no property \"" << o.words[i] << "\"\n";
      return kExitUnknown;
    }
    rows.push_back(found);
  }
  std::string message;
  abi::Token movie = w.LoadMovie(file, &message);
  if (movie == -1) {
    std::cerr << "propwin: " << message << "\n";
    return kExitFile;
  }
  if (o.track > w.kt().MovieTrackCount(movie)) {
    std::cerr << "propwin: " << file << " has no track " << o.track << "\n";
    w.kt().DisposeMovie(movie);
    return kExitUnknown;
  }
  abi::Token target = w.TargetFor(*panel, movie, o.track);
  abi::ComponentInstance instance = w.OpenPanel(*panel, target, &message);
  if (!instance) {
    std::cerr << "propwin: " << message << "\n";
    w.kt().DisposeMovie(movie);
    return kExitFailure;
  }
  // What the component says of each row named: its type, size and flags.
  int exit = kExitOk;
  std::vector<RowInfo> described;
  for (size_t k = 0; k < rows.size() && exit == kExitOk; ++k) {
    described.push_back(w.Describe(instance, *rows[k]));
    if (described.back().info != 0) {
      std::cerr << "propwin: the info of " << o.words[3 + (isSet ? 2 : 1) * k] << " answered status "
                << described.back().info << "\n";
      exit = kExitFailure;
    }
  }
  if (exit == kExitOk && !isSet) {
    const RowInfo& row = described.front();
    nlohmann::json result = w.ReadProperty(instance, row);
    if (!row.Gettable()) {
      std::cerr << "propwin: " << o.words[3] << " can only be set\n";
      exit = kExitRefused;
    } else if (result["status"] != 0) {
      std::cerr << "propwin: the get answered status " << result["status"] << "\n";
      exit = kExitFailure;
    } else if (o.json) {
      std::printf("%s\n", result.dump(2).c_str());
    } else {
      std::printf("%s\n", ValueText(result["value"]).c_str());
    }
  } else if (exit == kExitOk) {
    // The movie as loaded: a set that leaves it so is not saved.
    std::optional<std::string> before = w.MovieText(movie);
    std::vector<abi::ObjectRef> made;
    for (size_t k = 0; k < described.size() && exit == kExitOk; ++k) {
      const std::string& text = o.words[4 + 2 * k];
      std::vector<uint8_t> bytes;
      if (!ParseValue(w.kt(), described[k].type, text, &bytes, &made, &message)) {
        std::cerr << "propwin: " << message << "\n";
        exit = kExitUsage;
        break;
      }
      abi::ParameterBlock block{};
      block.selector = abi::kSelectorSetProperty;
      block.paramBytes = 4 * sizeof(uintptr_t);
      block.params[0] = described[k].propertyClass;
      block.params[1] = described[k].id;
      block.params[2] = uint32_t(bytes.size());
      block.params[3] = reinterpret_cast<uintptr_t>(bytes.data());
      w.kt().ClearLog();
      abi::Status status = w.kt().CallComponent(instance, &block);
      if (status != 0) {
        std::cerr << "propwin: the " << panel->subtype << " component refused the set of "
                  << o.words[3 + 2 * k] << ": status " << status << "\n";
        exit = kExitRefused;
      } else if (!o.json && PostedReload(w)) {
        std::printf("after %s %s: ", o.words[3 + 2 * k].c_str(), text.c_str());
        PrintReload(w, instance, *panel);
      }
    }
    auto release = w.Op<abi::sig::ObRelease>(abi::sel::ObRelease);
    for (abi::ObjectRef object : made) release(object);
    if (exit == kExitOk) {
      SaveResult saved = w.SaveIfChanged(movie, file, before, &message);
      if (saved == SaveResult::kFailed) {
        std::cerr << "propwin: " << message << "\n";
        exit = kExitFile;
      } else {
        const char* unchanged = "nothing in the movie changed, so the value lasts for this run only";
        // Read back what the window would show after the edit.
        nlohmann::json shown = w.ReadProperties(instance, *panel);
        if (o.json) {
          std::printf("%s\n", shown.dump(2).c_str());
          if (saved == SaveResult::kUnchanged)
            std::cerr << "propwin: " << file << " left alone: " << unchanged << "\n";
        } else {
          PrintTable(std::string(panel->subtype) + " on the " + w.DescribeTarget(movie, target) +
                         ", after the edit (" +
                         (saved == SaveResult::kSaved ? "saved to " + file
                                                      : file + " left alone: " + unchanged) +
                         ")",
                     shown);
        }
      }
    }
  }
  w.kt().CloseComponent(instance);
  w.kt().DisposeMovie(movie);
  return exit;
}

// propwin stream: on the --movie FILE or the embedded sample.
int RunStream(Window& w, const Options& o) {
  if (o.words.size() != 1) return Usage("stream takes no words");
  std::string message;
  abi::Token movie = w.LoadMovie(o.movieFile, &message);
  if (movie == -1) {
    std::cerr << "propwin: " << message << "\n";
    return kExitFile;
  }
  int exit = RunStreamCommand(w, movie, o.track, o.json);
  w.kt().DisposeMovie(movie);
  return exit;
}

}  // namespace
}  // namespace propwin

int main(int argc, char** argv) {
  using namespace propwin;
  if (argc > 1 && std::string(argv[1]) == "validate") return RunValidate(argc - 1, argv + 1);
  if (argc > 1 && std::string(argv[1]) == "render") return RunRender(argc - 1, argv + 1);
  Options options;
  std::string problem;
  if (!ParseOptions(argc, argv, &options, &problem)) return Usage(problem);
  Window window;
  std::string message;
  if (!window.Load(hostutil::ExecutableFolder(), options.library, &message)) {
    std::cerr << "propwin: " << message << "\n";
    return kExitLoad;
  }
  if (options.words.empty()) return ShowAll(window, options);
  if (int exit = RunAnnotationCommand(window, options.words, options.track, options.json); exit >= 0)
    return exit;
  if (options.words[0] == "stream") return RunStream(window, options);
  if (int exit = RunMovieSettingsCommand(window, options.words, options.track, options.json); exit >= 0)
    return exit;
  if (int exit = RunTrackAudioCommand(window, options.words, options.track, options.json); exit >= 0)
    return exit;
  if (options.words[0] == "get") return GetOrSet(window, options, false);
  if (options.words[0] == "set") return GetOrSet(window, options, true);
  return Usage("unknown command \"" + options.words[0] + "\"");
}
