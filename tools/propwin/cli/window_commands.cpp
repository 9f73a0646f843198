// propwin: the properties window of the framework, as a command; `propwin --help` and `propwin
// COMMAND --help` tell the commands, their options, how values are typed and the exit codes
// (command_line.h). The command line is read with CLI11; each command is a function of its own
// file (annotations.h, misc.h, taud.h, strm.h, validate.h, render.h, serve.h) or of this one.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "abi/host_operations.h"
#include "tools/propwin/panels/anno.h"
#include "tools/propwin/cli/command_line.h"
#include "tools/propwin/panels/hint.h"
#include "tools/propwin/panels/misc.h"
#include "tools/propwin/panels/panel.h"
#include "tools/propwin/cli/render.h"
#include "tools/propwin/panels/strm.h"
#include "tools/propwin/panels/taud.h"
#include "tools/propwin/validate/validate.h"
#include "tools/propwin/format/values.h"
#include "tools/propwin/session/session.h"
#if PROPWIN_SERVE
#include "tools/propwin/serve/serve.h"
#endif

namespace propwin {
namespace {

struct Options {
  std::vector<std::string> words;  // get or set, FILE, COMPONENT, and what follows them
  bool json = false;
  int32_t track = 0;
  std::string movieFile;
  std::string library = "Pelloquin.kpa";
};

// A status as the window shows it in place of a value.
std::string StatusInBrackets(int status) { return "status " + StatusText(status); }

void PrintTable(const std::string& title, const nlohmann::json& rows, const std::string& subtype) {
  std::printf("%s\n", title.c_str());
  std::printf("  %-5s %-5s %-5s %4s %-14s %s\n", "class", "id", "type", "size", "flags", "value");
  for (const auto& row : rows) {
    std::string value;
    if (row.contains("value")) value = RowValueText(subtype, row);
    else if (row.contains("status")) value = StatusInBrackets(row["status"].get<int>());
    else value = "(set only)";
    // A text of several lines stays on the row of its property.
    for (size_t at; (at = value.find('\n')) != std::string::npos;) value.replace(at, 1, "\\n");
    std::printf("  %-5s %-5s %-5s %4u %-14s %s\n", row["class"].get<std::string>().c_str(),
                row["id"].get<std::string>().c_str(), row["type"].get<std::string>().c_str(),
                row["size"].get<unsigned>(), FlagsText(row["flags"].get<unsigned>()).c_str(), value.c_str());
  }
}

// Loads the two libraries; false after saying why.
bool LoadWindow(Window& w, const std::string& library) {
  std::string message;
  if (w.Load(hostutil::ExecutableFolder(), library, &message)) return true;
  std::cerr << "propwin: " << message << "\n";
  return false;
}

// Loads the movie (the embedded sample for an empty name) and checks the --track choice against
// it; -1 after saying why, with the exit code in *exit.
plugin_abi::Token LoadTarget(Window& w, const std::string& file, int32_t track, int* exit) {
  std::string message;
  plugin_abi::Token movie = w.LoadMovie(file, &message);
  if (movie == -1) {
    std::cerr << "propwin: " << message << "\n";
    *exit = kExitFile;
    return -1;
  }
  if (!w.CheckTrack(movie, track, &message)) {
    std::cerr << "propwin: " << message << "\n";
    w.kt().DisposeMovie(movie);
    *exit = kExitUnknown;
    return -1;
  }
  return movie;
}

std::string PanelTitle(Window& w, const PanelLayout& panel, plugin_abi::Token movie, plugin_abi::Token target) {
  std::string title = std::string(panel.subtype) + " on the " + w.DescribeTarget(movie, target);
  if (auto mismatch = w.Mismatch(panel, movie, target)) title += ": " + *mismatch;
  return title;
}

int ShowAll(Window& w, const Options& o) {
  int exit = kExitOk;
  plugin_abi::Token movie = LoadTarget(w, o.movieFile, o.track, &exit);
  if (movie == -1) return exit;
  nlohmann::json document = {{"movie", o.movieFile.empty() ? "sample-movie.json (embedded)" : o.movieFile},
                             {"panels", nlohmann::json::array()}};
  std::string message;
  for (const auto& panel : Panels()) {
    plugin_abi::Token target = w.TargetFor(panel, movie, o.track);
    plugin_abi::ComponentInstance instance = w.OpenPanel(panel, target, &message);
    nlohmann::json entry = {{"component", panel.subtype}, {"target", w.DescribeTarget(movie, target)},
                            {"title", PanelTitle(w, panel, movie, target)}};
    if (auto mismatch = w.Mismatch(panel, movie, target)) entry["mismatch"] = *mismatch;
    if (!instance) {
      entry["error"] = message;
      exit = kExitFailure;
    } else {
      // The streaming panel shows its values after the track's scripted run.
      if (std::strcmp(panel.subtype, "strm") == 0) PlayStreamRun(w, instance, target);
      entry["properties"] = w.ReadProperties(instance, panel);
      w.kt().CloseComponent(instance);
      if (std::strcmp(panel.subtype, "misc") == 0 && target == movie) entry["trackMenus"] = MovieSettingsMenus(w, movie);
    }
    document["panels"].push_back(entry);
  }
  w.kt().DisposeMovie(movie);
  if (o.json) {
    std::printf("%s\n", document.dump(2).c_str());
  } else {
    for (const auto& entry : document["panels"]) {
      std::string title = entry["title"].get<std::string>();
      if (entry.contains("error")) std::printf("%s: %s\n\n", title.c_str(), entry["error"].get<std::string>().c_str());
      else {
        PrintTable(title, entry["properties"], entry["component"].get<std::string>());
        if (entry["component"] == "hint") PrintHintLines(entry["properties"]);
        std::printf("\n");
      }
      if (entry.contains("trackMenus")) PrintMovieSettingsMenus(entry["trackMenus"]), std::printf("\n");
    }
  }
  return exit;
}

// Whether the panel posted a reload notice (ptel/rlds) since the log was cleared.
bool PostedReload(Window& w) {
  for (int32_t i = 0, n = w.kt().LogCount(); i < n; ++i) {
    LogRecord record{};
    if (w.kt().LogAt(i, &record) == 0 && record.kind == kLogNotification &&
        record.a == plugin_abi::FourCC4("ptel") && record.b == plugin_abi::FourCC4("rlds"))
      return true;
  }
  return false;
}

// What the window does on a reload notice: it reads the stale list, reads again the properties
// it names and empties the list. The display's size and offset fields (sizw, sizh, offh, offv)
// are the window's own and the stand-in's base helper does not serve them, so the panel's size
// rows are shown in their place; a stale id that is a row of the panel is shown as read.
void PrintReload(Window& w, plugin_abi::ComponentInstance instance, const PanelLayout& panel) {
  auto shown = [&](const nlohmann::json& read) {
    return read.contains("value") ? ValueText(read["value"]) : StatusInBrackets(read["status"].get<int>());
  };
  Reload reload = ReadStaleList(w, instance, panel);
  std::string names;
  for (uint32_t id : reload.stale) names += " " + FourCCText(id);
  std::printf("reload (rlds): stale list [%s ]\n", names.c_str());
  for (const auto& row : reload.rows)
    std::printf("  %s/%s: %s\n", FourCCText(row.propertyClass).c_str(), FourCCText(row.id).c_str(),
                shown(w.ReadProperty(instance, row)).c_str());
}

int GetOrSet(Window& w, const Options& o, bool isSet) {
  // A set takes one or more PROPERTY VALUE pairs, made in order on one panel, as the window
  // makes several edits on one instance (the unit and the lock last only as long as it).
  const std::string& file = o.words[1];
  const PanelLayout* panel = FindPanel(o.words[2]);
  if (!panel) {
    std::cerr << "propwin: " << UnknownComponent(o.words[2]) << "\n";
    return kExitUnknown;
  }
  if (isSet ? (o.words.size() < 5 || o.words.size() % 2 == 0) : o.words.size() > 4) {
    std::cerr << "propwin: " << (isSet ? "set needs FILE COMPONENT PROPERTY VALUE [PROPERTY VALUE ...]"
                                       : "get takes FILE COMPONENT [PROPERTY]")
              << "\nRun with --help for more information.\n";
    return kExitUsage;
  }
  std::vector<const ShownRow*> rows;
  for (size_t i = 3; i < o.words.size(); i += isSet ? 2 : 1) {
    const ShownRow* found = FindNamedRow(*panel, o.words[i]);
    if (!found) {
      std::cerr << "propwin: " << UnknownRow(*panel, o.words[i]) << "\n";
      return kExitUnknown;
    }
    rows.push_back(found);
  }
  int exit = kExitOk;
  plugin_abi::Token movie = LoadTarget(w, file, o.track, &exit);
  if (movie == -1) return exit;
  std::string message;
  plugin_abi::Token target = w.TargetFor(*panel, movie, o.track);
  plugin_abi::ComponentInstance instance = w.OpenPanel(*panel, target, &message);
  if (!instance) {
    std::cerr << "propwin: " << message << "\n";
    w.kt().DisposeMovie(movie);
    return kExitFailure;
  }
  // What the component says of each row named: its type, size and flags.
  std::vector<RowInfo> described;
  for (size_t k = 0; k < rows.size() && exit == kExitOk; ++k) {
    described.push_back(w.Describe(instance, *rows[k]));
    if (described.back().info != 0) {
      std::cerr << "propwin: the info of " << o.words[3 + (isSet ? 2 : 1) * k] << " answered status "
                << StatusText(described.back().info) << "\n";
      exit = kExitFailure;
    }
  }
  if (exit == kExitOk && !isSet && rows.empty()) {
    // The whole panel, as the window view shows it.
    nlohmann::json shown = w.ReadProperties(instance, *panel);
    if (o.json) std::printf("%s\n", shown.dump(2).c_str());
    else PrintTable(PanelTitle(w, *panel, movie, target), shown, panel->subtype);
  } else if (exit == kExitOk && !isSet) {
    const RowInfo& row = described.front();
    nlohmann::json result = w.ReadProperty(instance, row);
    if (!row.Gettable()) {
      std::cerr << "propwin: " << o.words[3] << " can only be set\n";
      exit = kExitRefused;
    } else if (result["status"] != 0) {
      std::cerr << "propwin: the get answered status " << StatusText(result["status"].get<int>()) << "\n";
      exit = kExitFailure;
    } else if (o.json) {
      std::printf("%s\n", result.dump(2).c_str());
    } else if (result["type"] == "obmd") {
      // A dictionary as the window shows it: annotation kinds by name, menus by their labels.
      std::printf("%s\n", RowValueText(panel->subtype, result).c_str());
    } else {
      std::printf("%s\n", ValueText(result["value"]).c_str());
    }
  } else if (exit == kExitOk) {
    // The movie as loaded: a set that leaves it so is not saved.
    std::optional<std::string> before = w.MovieText(movie);
    std::vector<plugin_abi::ObjectRef> made;
    for (size_t k = 0; k < described.size() && exit == kExitOk; ++k) {
      const std::string& text = o.words[4 + 2 * k];
      std::vector<uint8_t> bytes;
      if (!ParseValue(w.kt(), described[k].type, text, &bytes, &made, &message)) {
        std::cerr << "propwin: " << message << "\n";
        exit = kExitUsage;
        break;
      }
      w.kt().ClearLog();
      plugin_abi::Status status = SetRow(w, instance, described[k], bytes);
      if (status != 0) {
        std::cerr << "propwin: the " << panel->subtype << " component refused the set of "
                  << o.words[3 + 2 * k] << ": status " << StatusText(status) << "\n";
        exit = kExitRefused;
      } else if (!o.json && PostedReload(w)) {
        std::printf("after %s %s: ", o.words[3 + 2 * k].c_str(), text.c_str());
        PrintReload(w, instance, *panel);
      }
    }
    auto release = w.Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease);
    for (plugin_abi::ObjectRef object : made) release(object);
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
                     shown, panel->subtype);
        }
      }
    }
  }
  w.kt().CloseComponent(instance);
  w.kt().DisposeMovie(movie);
  return exit;
}

// propwin list COMPONENT: the panel's rows as the component describes them on its target.
int List(Window& w, const std::string& subtype, const Options& o) {
  const PanelLayout* panel = FindPanel(subtype);
  if (!panel) {
    std::cerr << "propwin: " << UnknownComponent(subtype) << "\n";
    return kExitUnknown;
  }
  int exit = kExitOk;
  plugin_abi::Token movie = LoadTarget(w, o.movieFile, o.track, &exit);
  if (movie == -1) return exit;
  std::string message;
  plugin_abi::Token target = w.TargetFor(*panel, movie, o.track);
  plugin_abi::ComponentInstance instance = w.OpenPanel(*panel, target, &message);
  if (!instance) {
    std::cerr << "propwin: " << message << "\n";
    w.kt().DisposeMovie(movie);
    return kExitFailure;
  }
  nlohmann::json rows = nlohmann::json::array();
  for (const RowInfo& row : DescribeRows(w.kt(), instance, *panel)) {
    nlohmann::json entry = {{"class", FourCCText(row.propertyClass)}, {"id", FourCCText(row.id)},
                            {"type", FourCCText(row.info == 0 ? row.type : row.expectedType)}};
    if (row.info == 0) {
      entry["size"] = row.size;
      entry["flags"] = row.flags;
      entry["access"] = FlagsText(row.flags);
      entry["read"] = (row.flags & plugin_abi::kPropertyGettable) != 0;
      entry["set"] = (row.flags & plugin_abi::kPropertySettable) != 0;
    } else {
      entry["status"] = row.info;
      entry["access"] = "info answered " + StatusText(row.info);
    }
    rows.push_back(entry);
  }
  std::string title = PanelTitle(w, *panel, movie, target);
  w.kt().CloseComponent(instance);
  w.kt().DisposeMovie(movie);
  if (o.json) {
    std::printf("%s\n", nlohmann::json({{"component", panel->subtype}, {"target", title}, {"rows", rows}}).dump(2).c_str());
    return kExitOk;
  }
  std::printf("%s\n  %-10s %-5s %4s  %s\n", title.c_str(), "property", "type", "size", "access");
  for (const auto& r : rows) {
    std::string name = r["class"].get<std::string>() + "/" + r["id"].get<std::string>();
    std::string size = r.contains("size") ? std::to_string(r["size"].get<unsigned>()) : "-";
    std::printf("  %-10s %-5s %4s  %s\n", name.c_str(), r["type"].get<std::string>().c_str(), size.c_str(),
                r["access"].get<std::string>().c_str());
  }
  return kExitOk;
}

std::string ComponentNames() {
  std::string names;
  for (const auto& panel : Panels()) names += std::string(names.empty() ? "" : " ") + panel.subtype;
  return names;
}

// Runs the parsed command line; every command loads the libraries on its own.
int RunWindowCommand(CLI::App& app, CLI::App* get, CLI::App* set, CLI::App* list, CLI::App* stream,
                     Options& o, std::vector<std::string>& words, const std::string& listed) {
  Window window;
  std::vector<std::string> extra = app.remaining();
  for (CLI::App* command : {get, set, list, stream})
    if (command->parsed() && !extra.empty()) {
      std::cerr << "propwin " << command->get_name() << ": unexpected argument \"" << extra[0]
                << "\"\nRun with --help for more information.\n";
      return kExitUsage;
    }
  if (get->parsed() || set->parsed()) {
    words.insert(words.begin(), get->parsed() ? "get" : "set");
    o.words = words;
    if (!LoadWindow(window, o.library)) return kExitLoad;
    if (int exit = RunAnnotationCommand(window, o.words, o.track, o.json); exit >= 0) return exit;
    if (int exit = RunMovieSettingsCommand(window, o.words, o.track, o.json); exit >= 0) return exit;
    if (int exit = RunTrackAudioCommand(window, o.words, o.track, o.json); exit >= 0) return exit;
    return GetOrSet(window, o, set->parsed());
  }
  if (list->parsed()) {
    if (!LoadWindow(window, o.library)) return kExitLoad;
    return List(window, listed, o);
  }
  if (stream->parsed()) {
    if (!LoadWindow(window, o.library)) return kExitLoad;
    int exit = kExitOk;
    plugin_abi::Token movie = LoadTarget(window, o.movieFile, o.track, &exit);
    if (movie == -1) return exit;
    exit = RunStreamCommand(window, movie, o.track, o.json);
    window.kt().DisposeMovie(movie);
    return exit;
  }
  // The window view: no command.
#if !PROPWIN_SERVE
  if (!extra.empty() && extra[0] == "serve") {
    std::cerr << "propwin: serve is not in this build (it is built natively only, where cpp-httplib is)\n";
    return kExitUsage;
  }
#endif
  if (!extra.empty()) {
    std::cerr << "propwin: " << (extra[0].rfind("-", 0) == 0 ? "unknown option " : "unknown command ") << "\""
              << extra[0] << "\" (the commands are get, set, list, validate, stream, render"
#if PROPWIN_SERVE
              << ", serve"
#endif
              << ")\nRun with --help for more information.\n";
    return kExitUsage;
  }
  if (!LoadWindow(window, o.library)) return kExitLoad;
  return ShowAll(window, o);
}

}  // namespace
}  // namespace propwin

int main(int argc, char** argv) {
  using namespace propwin;
  CLI::App app{"propwin: the properties window of the framework on a movie. With no command it shows\n"
               "every panel of the movie (the embedded sample without --movie), each on its target: the\n"
               "movie, or the movie's first track of the panel's kind.",
               "propwin"};
  app.set_version_flag("--version", [] {
    return "propwin, properties window for the Pelloquin components (component version " +
           std::to_string(plugin_abi::kComponentVersion >> 16) + "." + std::to_string(plugin_abi::kComponentVersion & 0xFFFF) + ")";
  });
  app.require_subcommand(0, 1);
  app.get_formatter()->column_width(28);

  Options o;
  std::string file, component;
  std::vector<std::string> words;  // after COMPONENT
  std::string listed;
  app.add_flag("--json", o.json, "print JSON documents instead of tables");
  app.add_option("--movie", o.movieFile, "a movie file (JSON) instead of the embedded sample")->type_name("FILE");
  AddTrackOption(&app, &o.track);
  AddLibraryOption(&app, &o.library);

  auto commonOptions = [&](CLI::App* command, bool movieOption) {
    command->add_flag("--json", o.json, "print a JSON document");
    if (movieOption)
      command->add_option("--movie", o.movieFile, "a movie file (JSON) instead of the embedded sample")->type_name("FILE");
    AddTrackOption(command, &o.track);
    AddLibraryOption(command, &o.library);
  };

  CLI::App* get = app.add_subcommand("get", "read one property, or a whole panel, of a movie file");
  get->add_option("FILE", file, "the movie file")->required();
  get->add_option("COMPONENT", component, "one of " + ComponentNames())->required();
  get->add_option("PROPERTY", words,
                  "a property of its panel; without one, the whole panel (anno: the annotations by kind,\n"
                  "rsrc: the resources by name and path, misc: the settings and each track's menus,\n"
                  "taud: the channels and roles by name)")
      ->expected(0, 1);
  commonOptions(get, false);
  get->footer(std::string(kValuesHelp) + "\n" + kExitCodesHelp);

  CLI::App* set = app.add_subcommand("set", "edit properties of a movie file and save it");
  set->add_option("FILE", file, "the movie file, saved whole or not at all")->required();
  set->add_option("COMPONENT", component, "one of " + ComponentNames())->required();
  set->add_option("PROPERTY VALUE", words, "one or more pairs, set in order on one panel")->required()->expected(2, -1);
  commonOptions(set, false);
  set->footer(std::string("Special forms:\n"
                          "  set FILE anno KIND TEXT        one annotation; KIND is a key (name), a display\n"
                          "                                 name (Title) or a user-data type; empty TEXT clears it\n"
                          "  set FILE misc alternate TRACK  the alternate of --track N (default 1): a track\n"
                          "  set FILE misc chapter TRACK    number, a track's name, or none\n"
                          "  set FILE taud chnl CH=ROLE ... the roles of channels: CH from 1, ROLE a label\n"
                          "                                 number, a short name (L R C LFE Ls Rs ... D0 D1\n"
                          "                                 ... none) or a name the panel offers\n"
                          "A set that changes nothing in the movie leaves FILE alone.\n\n") +
              kValuesHelp + "\n" + kExitCodesHelp);

  CLI::App* list = app.add_subcommand("list", "list a panel's rows: type, size, whether they can be read and set");
  list->add_option("COMPONENT", listed, "one of " + ComponentNames())->required();
  commonOptions(list, true);
  list->footer(kExitCodesHelp);

  CLI::App* stream = app.add_subcommand(
      "stream", "the streaming panel's nine numbers after each second of its track's scripted run");
  commonOptions(stream, true);
  stream->footer(kExitCodesHelp);

  ValidateOptions validate;
  CLI::App* validateCommand = app.add_subcommand(
      "validate", "check a plug-in library the way the framework's component service meets it; each check\n"
                  "runs in a child process of its own, so that a crash or a hang is that check's result");
  validateCommand->add_option("LIBRARY", validate.library,
                              "a path, or the name of a library beside propwin (default Pelloquin.kpa)");
  validateCommand->add_flag("--json", validate.json, "print one JSON document");
  validateCommand->add_option("--include", validate.include, "run only the checks whose names match")
      ->type_name("REGEX")->check(RegexCheck());
  validateCommand->add_option("--exclude", validate.exclude, "leave out the checks whose names match")
      ->type_name("REGEX")->check(RegexCheck());
  validateCommand->add_option_function<uint32_t>("--seed", [&](uint32_t seed) {
    validate.seed = seed;
    validate.seedGiven = true;
  }, "the seed of the randomised checks (default: a new one each run)");
  validateCommand->add_option("--timeout", validate.timeout, "end a check that runs longer (default 30)")
      ->type_name("SECONDS")->check(CLI::Range(0.001, 86400.0));
  validateCommand->add_flag("--in-process", validate.inProcess, "run every check in this process (for a debugger)");
  validateCommand->add_flag("--list", validate.list, "list the checks");
  validateCommand->add_option("--run-one", validate.runOne)->group("");  // a check process
  validateCommand->add_option("--first-component", validate.firstComponent)->group("")->check(CLI::Range(0, 64));
  validateCommand->add_option("--skip", validate.skip)->group("");
  validateCommand->add_flag("--probe-load", validate.probeLoad)->group("");
  validateCommand->footer(
      "On a terminal it shows the check under way and ends with a table of the results by check;\n"
      "otherwise, and with --json, it prints only the results. A check that runs out of time is\n"
      "timed out, and the component it hung on is skipped by the checks after it. It ends with the\n"
      "line \"N passed, M failed, ...\" and exits 1 when a check failed, crashed or timed out, 6 when\n"
      "the library or the framework cannot be loaded, 2 for a usage error.");

  RenderOptions render;
  CLI::App* renderCommand = app.add_subcommand(
      "render", "draw a picture property (visl mask, strm drgf plgf bsgf) as a PNG file; the streaming\n"
                "panel's graphs after the track's scripted run");
  renderCommand->add_option("COMPONENT", render.component, "the component (visl, strm)")->required();
  renderCommand->add_option("PROPERTY", render.property, "a picture property of its panel (mask, drgf, ...)")
      ->required();
  renderCommand->add_option("--scale", render.scale, "pixels of the PNG for one of the picture's (default 1)")
      ->type_name("K")
      ->check(CLI::Range(1, 16));
  renderCommand->add_option("--png", render.png, "the PNG file to write")->type_name("OUT")->required();
  renderCommand->add_option("--movie", render.movieFile, "a movie file instead of the embedded sample")->type_name("FILE");
  AddTrackOption(renderCommand, &render.track);
  AddLibraryOption(renderCommand, &render.library);
  renderCommand->footer(kExitCodesHelp);

#if PROPWIN_SERVE
  ServeOptions serve;
  CLI::App* serveCommand = app.add_subcommand(
      "serve", "the properties window as a local web page: every panel of the movie, edited through the\n"
               "components, and saved with the page's Save");
  AddServeOptions(serveCommand, &serve);
  serveCommand->footer(kExitCodesHelp);
#endif

  app.allow_extras();  // an unknown word is told apart from an unknown option (RunWindowCommand)
  app.footer(std::string("Every command takes --help. The panels and their targets: propwin list COMPONENT.\n\n") +
             kValuesHelp + "\n" + kExitCodesHelp);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version: standard output
    std::cerr << "propwin: " << e.what() << "\nRun with --help for more information.\n";
    return kExitUsage;
  }
  if (validateCommand->parsed()) return RunValidate(validate);
  if (renderCommand->parsed()) return RunRender(render);
#if PROPWIN_SERVE
  if (serveCommand->parsed()) return RunServe(serve);
#endif
  words.insert(words.begin(), {file, component});
  return RunWindowCommand(app, get, set, list, stream, o, words, listed);
}
