// The window's commands: the window view (no command), get, set (and the reload it prints), list
// and stream, read with CLI11; `propwin --help` and `propwin COMMAND --help` tell them, their
// options, how values are typed and the exit codes. A panel's own forms of get and set are its
// (panels/<subtype>.cpp); render is in render.cpp.
#include "tools/propwin/format/terminal.h"
#include "tools/propwin/cli/cli.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "abi/host_operations.h"
#include "tools/propwin/cli/command_line.h"
#include "tools/propwin/format/exit_codes.h"
#include "tools/propwin/format/json_output.h"
#include "tools/propwin/format/rows.h"
#include "tools/propwin/format/suggest.h"
#include "tools/propwin/format/takes.h"
#include "tools/propwin/format/values.h"
#include "tools/propwin/panels/file_panel.h"
#include "tools/propwin/panels/panel.h"
#include "tools/propwin/panels/strm.h"

namespace propwin {
namespace {

// A status as the window shows it in place of a value.
std::string StatusInBrackets(int status) { return "status " + hostkit::StatusText(status); }

void PrintTable(const std::string& title, const nlohmann::json& rows, const Panel& panel) {
  std::printf("%s\n", TerminalText(title).c_str());
  std::printf("  %-5s %-5s %-5s %4s %-14s %s\n", "class", "id", "type", "size", "flags", "value");
  for (const auto& row : rows) {
    std::string value;
    if (row.contains("value")) value = RowValueText(panel, row);
    else if (row.contains("status")) value = StatusInBrackets(row["status"].get<int>());
    else value = "(set only)";
    // A text of several lines stays on the row of its property.
    for (size_t at; (at = value.find('\n')) != std::string::npos;) value.replace(at, 1, "\\n");
    std::printf("  %-5s %-5s %-5s %4u %-14s %s\n", row["class"].get<std::string>().c_str(),
                row["id"].get<std::string>().c_str(), row["type"].get<std::string>().c_str(),
                row["size"].get<unsigned>(), FlagsText(row["flags"].get<unsigned>()).c_str(), TerminalText(value).c_str());
  }
}

// Loads the two libraries; false after saying why.
bool LoadWindow(HostSession& w, const std::string& library) {
  std::string message;
  if (w.Load(hostutil::ExecutableFolder(), library, &message)) return true;
  std::cerr << "propwin: " << TerminalText(message) << "\n";
  return false;
}

// The panel, its target and, for a panel that plays its track's run before it is read (the
// streaming statistics), the moment its values are of: every command reads it at that moment.
std::string PanelTitle(HostSession& w, const Panel& panel, plugin_abi::Token movie, plugin_abi::Token target) {
  std::string title = std::string(panel.subtype) + " on the " + w.DescribeTarget(movie, target);
  if (auto mismatch = w.Mismatch(panel, movie, target)) title += ": " + *mismatch;
  if (panel.description->beforeReading) title += ", after the track's scripted run";
  return title;
}

// A path as given when it is whole, else the one of the current folder: the path's own bytes
// are kept (they go to the stand-in as they were typed), only the folder is put before them.
std::string WholePath(const std::string& path) {
#if defined(_WIN32)
  const bool whole = (path.size() >= 2 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
  const char separator = '\\';
#else
  const bool whole = !path.empty() && path[0] == '/';
  const char separator = '/';
#endif
  if (whole || path.empty()) return path;
  try {
    std::string folder = std::filesystem::current_path().string();
    if (!folder.empty() && folder.back() != separator) folder += separator;
    return folder + path;
  } catch (const std::exception&) {
    return path;  // no current folder to be had: the stand-in says why the path will not do
  }
}

std::string RowName(const RowInfo& row) {
  return hostkit::PrintableCodeText(row.propertyClass) + "/" + hostkit::PrintableCodeText(row.id);
}

int ShowAll(HostSession& w, const WindowOptions& o) {
  int exit = kExitOk;
  plugin_abi::Token movie = LoadMovieFor(w, o.movieFile, o.track, &exit);
  if (movie == -1) return exit;
  w.kt().KeepLog(0);  // the view reads no notices: the stand-in need not record its calls
  nlohmann::json document = {{"movie", o.movieFile.empty() ? "sample-movie.json (embedded)" : o.movieFile},
                             {"panels", nlohmann::json::array()}};
  std::string message;
  for (const auto& panel : Panels()) {
    plugin_abi::Token target = w.TargetFor(panel, movie, o.track);
    hostkit::Instance instance = w.OpenPanel(panel, target, &message);
    nlohmann::json entry = {{"component", panel.subtype}, {"target", w.DescribeTarget(movie, target)},
                            {"title", PanelTitle(w, panel, movie, target)}};
    if (auto mismatch = w.Mismatch(panel, movie, target)) entry["mismatch"] = *mismatch;
    if (!instance) {
      entry["error"] = message;
      exit = kExitFailure;
      // Under --json the failure's message is the document's; the table prints it in its place.
      if (o.json) std::cerr << "propwin: the " << panel.subtype << " panel: " << TerminalText(message) << "\n";
    } else {
      if (panel.description->beforeReading) panel.description->beforeReading(w, instance.get(), target);
      entry["properties"] = ReadRows(w, instance.get(), panel);
      instance.Close();
      if (panel.description->addToWindowView) panel.description->addToWindowView(w, movie, target, &entry);
    }
    document["panels"].push_back(entry);
  }
  w.kt().DisposeMovie(movie);
  if (o.json) {
    std::printf("%s\n", document.dump(2).c_str());
  } else {
    for (const auto& entry : document["panels"]) {
      std::string title = entry["title"].get<std::string>();
      if (entry.contains("error")) {
        std::printf("%s: %s\n\n", TerminalText(title).c_str(), TerminalText(entry["error"].get<std::string>()).c_str());
        continue;
      }
      const Panel& panel = *FindPanel(entry["component"].get<std::string>());
      PrintTable(title, entry["properties"], panel);
      if (panel.description->printUnderTable) panel.description->printUnderTable(entry);
      std::printf("\n");
    }
  }
  return exit;
}

// Whether the panel posted a reload notice (ptel/rlds) since the log was cleared.
bool PostedReload(HostSession& w) {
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
std::string ReloadText(HostSession& w, plugin_abi::ComponentInstance instance, const PanelLayout& panel) {
  auto shown = [&](const nlohmann::json& read) {
    return read.contains("value") ? ValueText(read["value"]) : StatusInBrackets(read["status"].get<int>());
  };
  Reload reload = w.ReadStaleList(instance, panel);
  std::string text = "reload (rlds): stale list [";
  for (uint32_t id : reload.stale) text += " " + hostkit::PrintableCodeText(id);
  text += " ]\n";
  for (const auto& row : reload.rows)
    text += "  " + RowName(row) + ": " + TerminalText(shown(ReadRow(w, instance, row))) + "\n";
  return text;
}

// What a refused set of the row is told beyond its status: the target when the panel shows
// another kind, else what the row takes where the component enforces more than its type.
std::string RefusalNote(HostSession& w, const Panel& panel, const FilePanel& opened, const RowInfo& row) {
  // On a target of another kind the target is what is wrong, whatever the value.
  if (auto mismatch = w.Mismatch(panel, opened.movie, opened.target))
    return "; the panel is open on the " + w.DescribeTarget(opened.movie, opened.target) + ", " + *mismatch +
           ": choose one with --track N";
  if (std::optional<std::string> takes = RowTakes(panel.subtype, row.propertyClass, row.id))
    return "; " + RowName(row) + " takes " + *takes;
  return "";
}

int GetOrSet(HostSession& w, const WindowOptions& o, bool isSet) {
  // A set takes one or more PROPERTY VALUE pairs, made in order on one panel, as the window
  // makes several edits on one instance (the unit and the lock last only as long as it).
  const std::string& file = o.words[1];
  const Panel* panel = FindPanel(o.words[2]);
  if (!panel) {
    std::cerr << "propwin: " << TerminalText(UnknownComponent(o.words[2])) << "\n";
    return kExitUnknown;
  }
  if (isSet ? (o.words.size() < 5 || o.words.size() % 2 == 0) : o.words.size() > 4) {
    std::cerr << "propwin: " << (isSet ? "set needs --movie FILE COMPONENT PROPERTY VALUE [PROPERTY VALUE ...]"
                                       : "get takes --movie FILE COMPONENT [PROPERTY]")
              << "\nRun with --help for more information.\n";
    return kExitUsage;
  }
  std::vector<const ShownRow*> rows;
  for (size_t i = 3; i < o.words.size(); i += isSet ? 2 : 1) {
    const ShownRow* found = FindNamedRow(*panel, o.words[i]);
    if (!found) {
      std::cerr << "propwin: " << TerminalText(UnknownRow(*panel, o.words[i])) << "\n";
      return kExitUnknown;
    }
    rows.push_back(found);
  }
  FilePanel opened;
  if (int exit = OpenFilePanel(w, *panel, file, o.track, &opened); exit != kExitOk) return exit;
  const plugin_abi::Token movie = opened.movie, target = opened.target;
  const plugin_abi::ComponentInstance instance = opened.instance();
  // The values at the moment the window view and the page show them (the streaming panel after
  // its track's scripted run): the same target reads the same in every command.
  if (panel->description->beforeReading) panel->description->beforeReading(w, instance, target);
  int exit = kExitOk;
  std::string message;
  // What the component says of each row named: its type, size and flags.
  std::vector<RowInfo> described;
  for (size_t k = 0; k < rows.size() && exit == kExitOk; ++k) {
    described.push_back(w.DescribeRow(instance, *rows[k]));
    if (described.back().info != 0) {
      std::cerr << "propwin: the info of " << o.words[3 + (isSet ? 2 : 1) * k] << " answered status "
                << hostkit::StatusText(described.back().info) << "\n";
      exit = kExitFailure;
    }
  }
  if (exit == kExitOk && !isSet && rows.empty()) {
    // The whole panel, as the window view shows it.
    nlohmann::json shown = ReadRows(w, instance, *panel);
    if (o.json) {
      std::printf("%s\n", shown.dump(2).c_str());
    } else {
      PrintTable(PanelTitle(w, *panel, movie, target), shown, *panel);
      // What the window view prints under the table, where that needs the rows alone (the hint
      // track's labels beside their values).
      if (panel->description->printUnderTable && !panel->description->addToWindowView)
        panel->description->printUnderTable(nlohmann::json{{"properties", shown}});
    }
  } else if (exit == kExitOk && !isSet) {
    const RowInfo& row = described.front();
    nlohmann::json result = ReadRow(w, instance, row);
    if (!row.Gettable()) {
      std::cerr << "propwin: " << o.words[3] << " can only be set\n";
      exit = kExitRefused;
    } else if (result["status"] != 0) {
      std::cerr << "propwin: the get answered status " << hostkit::StatusText(result["status"].get<int>()) << "\n";
      exit = kExitFailure;
    } else if (o.json) {
      std::printf("%s\n", result.dump(2).c_str());
    } else if (result["type"] == "obmd") {
      // A dictionary as the window shows it: annotation kinds by name, menus by their labels.
      std::printf("%s\n", TerminalText(RowValueText(*panel, result), true).c_str());
    } else {
      std::printf("%s\n", TerminalText(ValueText(result["value"]), true).c_str());
    }
  } else if (exit == kExitOk) {
    // The movie as loaded: a set that leaves it so is not saved.
    std::optional<std::string> before = w.MovieText(movie);
    std::vector<plugin_abi::ObjectRef> made;
    // Every value is read before the first set is made: one that does not parse changes nothing.
    std::vector<std::vector<uint8_t>> values(described.size());
    std::vector<std::string> texts(described.size());  // as set: a file's path made whole
    for (size_t k = 0; k < described.size() && exit == kExitOk; ++k) {
      const RowInfo& row = described[k];
      std::string text = o.words[4 + 2 * k];
      if (!(row.flags & plugin_abi::kPropertySettable)) {
        std::cerr << "propwin: " << RowName(row) << " can only be read (its flags: " << FlagsText(row.flags)
                  << "): the set is refused\n";
        exit = kExitRefused;
        break;
      }
      // A file named by a relative path is the one of the current folder, as for any command.
      if (RowIsFilePath(panel->subtype, row.propertyClass, row.id)) text = WholePath(text);
      texts[k] = text;
      if (!ParseValue(w.kt(), row.type, text, &values[k], &made, &message)) {
        std::optional<std::string> takes = RowTakes(panel->subtype, row.propertyClass, row.id);
        std::cerr << "propwin: " << RowName(row) << ": " << TerminalText(message) << " (" << RowName(row) << " takes "
                  << (takes ? *takes : TypeTakes(row.type)) << ")\n";
        exit = kExitUsage;
      }
    }
    // What the window reads again after each set, printed once every set stood.
    std::string reloads;
    for (size_t k = 0; k < described.size() && exit == kExitOk; ++k) {
      const std::string& typed = o.words[3 + 2 * k];
      const std::string& text = texts[k];
      w.kt().ClearLog();
      std::string why;
      plugin_abi::Status status = w.SetRow(instance, described[k], values[k], &why);
      if (status != 0) {
        const bool notAnImage =
            status == -2003 && RowIsFilePath(panel->subtype, described[k].propertyClass, described[k].id);
        if (notAnImage) why = text + " is not an image we can read: " + kImageFormats;  // no importer took it
        std::cerr << "propwin: the " << panel->subtype << " component refused the set of " << TerminalText(typed)
                  << ": status " << hostkit::StatusText(status) << (why.empty() ? "" : ": " + TerminalText(why))
                  << (notAnImage ? "" : TerminalText(RefusalNote(w, *panel, opened, described[k]))) << "\n";
        if (k > 0) std::cerr << "propwin: the sets before it on this panel are not kept\n";
        exit = kExitRefused;
      } else if (!o.json && PostedReload(w)) {
        reloads += "after " + TerminalText(typed) + " " + TerminalText(o.words[4 + 2 * k]) + ": " + ReloadText(w, instance, *panel);
      }
    }
    if (exit != kExitOk) std::cerr << "propwin: nothing was saved: " << TerminalText(file) << " is left as it was\n";
    else std::fputs(reloads.c_str(), stdout);
    auto release = w.Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease);
    for (plugin_abi::ObjectRef object : made) release(object);
    if (exit == kExitOk) {
      SaveResult saved = w.SaveIfChanged(movie, file, before, &message);
      if (saved == SaveResult::kFailed) {
        std::cerr << "propwin: " << TerminalText(message) << "\n";
        exit = kExitFile;
      } else {
        const char* unchanged = "nothing in the movie changed, so the value lasts for this run only";
        // Read back what the window would show after the edit.
        nlohmann::json shown = ReadRows(w, instance, *panel);
        if (o.json) {
          std::printf("%s\n", shown.dump(2).c_str());
          if (saved == SaveResult::kUnchanged)
            std::cerr << "propwin: " << TerminalText(file) << " left alone: " << unchanged << "\n";
        } else {
          PrintTable(std::string(panel->subtype) + " on the " + w.DescribeTarget(movie, target) +
                         ", after the edit (" +
                         (saved == SaveResult::kSaved ? "saved to " + file
                                                      : file + " left alone: " + unchanged) +
                         ")",
                     shown, *panel);
        }
      }
    }
  }
  CloseFilePanel(w, opened);
  return exit;
}

// propwin list: the components (each with its panel's name and the targets it shows) and the
// targets of the movie.
int ListComponents(HostSession& w, const WindowOptions& o) {
  int exit = kExitOk;
  plugin_abi::Token movie = LoadMovieFor(w, o.movieFile, 0, &exit);
  if (movie == -1) return exit;
  nlohmann::json components = nlohmann::json::array(), targets = nlohmann::json::array();
  for (const auto& panel : Panels())
    components.push_back({{"component", panel.subtype}, {"name", panel.description->name},
                          {"shows", panel.targetTrackType ? std::string("a ") + panel.targetTrackType + " track" : "the movie"}});
  targets.push_back({{"target", "movie"}, {"track", "movie"}});
  std::string unused;
  for (int32_t n = 1; w.CheckTrack(movie, n, &unused); ++n) {
    plugin_abi::Token track = w.TargetFor(Panels().front(), movie, n);
    targets.push_back({{"target", w.DescribeTarget(movie, track)}, {"track", n}, {"name", w.TrackName(track)},
                       {"type", w.TrackType(track)}});
  }
  w.kt().DisposeMovie(movie);
  std::string shownMovie = o.movieFile.empty() ? "sample-movie.json (embedded)" : o.movieFile;
  if (o.json) {
    std::printf("%s\n", nlohmann::json({{"movie", shownMovie}, {"components", components}, {"targets", targets}})
                            .dump(2).c_str());
    return kExitOk;
  }
  std::printf("components (propwin list COMPONENT for a panel's rows):\n");
  for (const auto& c : components)
    std::printf("  %-5s %-22s shows %s\n", c["component"].get<std::string>().c_str(), c["name"].get<std::string>().c_str(),
                c["shows"].get<std::string>().c_str());
  std::printf("targets of %s (--track N|movie):\n", TerminalText(shownMovie).c_str());
  for (const auto& t : targets)
    std::printf("  %s\n", TerminalText(t["target"].get<std::string>()).c_str());
  return kExitOk;
}

// propwin list COMPONENT: the panel's rows as the component describes them on its target.
int List(HostSession& w, const std::string& subtype, const WindowOptions& o) {
  const Panel* panel = FindPanel(subtype);
  if (!panel) {
    std::cerr << "propwin: " << TerminalText(UnknownComponent(subtype)) << "\n";
    return kExitUnknown;
  }
  FilePanel opened;
  if (int exit = OpenFilePanel(w, *panel, o.movieFile, o.track, &opened); exit != kExitOk) return exit;
  nlohmann::json rows = nlohmann::json::array();
  for (const RowInfo& row : DescribeRows(w.kt(), opened.instance(), *panel)) {
    nlohmann::json entry = {{"class", hostkit::PrintableCodeText(row.propertyClass)}, {"id", hostkit::PrintableCodeText(row.id)},
                            {"type", hostkit::PrintableCodeText(row.info == 0 ? row.type : row.expectedType)}};
    if (row.info == 0) {
      entry["size"] = row.size;
      entry["flags"] = row.flags;
      entry["access"] = FlagsText(row.flags);
      entry["read"] = (row.flags & plugin_abi::kPropertyGettable) != 0;
      entry["set"] = (row.flags & plugin_abi::kPropertySettable) != 0;
    } else {
      entry["status"] = row.info;
      entry["access"] = "info answered " + hostkit::StatusText(row.info);
    }
    rows.push_back(entry);
  }
  std::string title = PanelTitle(w, *panel, opened.movie, opened.target);
  CloseFilePanel(w, opened);
  if (o.json) {
    std::printf("%s\n", nlohmann::json({{"component", panel->subtype}, {"target", title}, {"rows", rows}}).dump(2).c_str());
    return kExitOk;
  }
  std::printf("%s\n  %-10s %-5s %4s  %s\n", TerminalText(title).c_str(), "property", "type", "size", "access");
  for (const auto& r : rows) {
    std::string name = r["class"].get<std::string>() + "/" + r["id"].get<std::string>();
    std::string size = r.contains("size") ? std::to_string(r["size"].get<unsigned>()) : "-";
    std::printf("  %-10s %-5s %4s  %s\n", name.c_str(), r["type"].get<std::string>().c_str(), size.c_str(),
                r["access"].get<std::string>().c_str());
  }
  return kExitOk;
}

// The long names of a command's options (--json, --track, ...), for "did you mean".
std::vector<std::string> OptionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options())
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  return names;
}

std::string UnexpectedArgument(const CLI::App& command, const std::string& word) {
  if (word.rfind("-", 0) == 0)
    return "unknown option \"" + word + "\"" + DidYouMean(word, OptionNames(command));
  return "unexpected argument \"" + word + "\"";
}

bool FileExists(const std::string& path) {
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}

// The parsed command run in `window` (render loads its own).
int RunParsed(CLI::App& app, WindowCommandLine& c, HostSession& window) {
  WindowOptions& o = c.options;
  CLI::App *get = c.get, *set = c.set, *list = c.list, *stream = c.stream;
  std::vector<std::string> extra = app.remaining();
  for (CLI::App* command : {get, set, list, stream, c.renderCommand})
    if (command->parsed() && !extra.empty()) {
      std::cerr << "propwin " << command->get_name() << ": " << UnexpectedArgument(*command, extra[0])
                << "\nRun with --help for more information.\n";
      return kExitUsage;
    }
  if (c.renderCommand->parsed()) {
    // render [FILE] COMPONENT PROPERTY: a FILE before them is the older spelling of --movie FILE.
    std::vector<std::string>& w = c.renderWords;
    if (w.size() == 3) {
      if (!c.render.movieFile.empty()) {
        std::cerr << "propwin render: a FILE and --movie FILE both name the movie\nRun with --help for more information.\n";
        return kExitUsage;
      }
      c.render.movieFile = w[0];
      w.erase(w.begin());
    }
    c.render.component = w[0];
    c.render.property = w[1];
    return RunRender(c.render);
  }
  if (get->parsed() || set->parsed()) {
    // --movie FILE COMPONENT ..., or the older FILE COMPONENT ...: without --movie the first word
    // is the file.
    std::string file = o.movieFile, component = c.component;
    std::vector<std::string> words = c.words;
    if (file.empty()) {
      if (words.empty()) {
        std::cerr << "propwin " << (get->parsed() ? "get" : "set") << ": no movie file: name it with --movie FILE"
                  << "\nRun with --help for more information.\n";
        return kExitUsage;
      }
      file = component;
      component = words.front();
      words.erase(words.begin());
    }
    o.words = {get->parsed() ? "get" : "set", file, component};
    o.words.insert(o.words.end(), words.begin(), words.end());
    if (!LoadWindow(window, o.library)) return kExitLoad;
    if (set->parsed()) window.LoadFilesForEdit();
    if (const Panel* panel = FindPanel(o.words[2]); panel && panel->description->command)
      if (int exit = panel->description->command(window, o.words, o.track, o.json); exit >= 0) return exit;
    return GetOrSet(window, o, set->parsed());
  }
  if (list->parsed()) {
    // list [FILE] [COMPONENT]: with two words the first is the file; one word is a component,
    // or the file when it names no component but a file that exists.
    std::vector<std::string> w = c.listed;
    if (w.size() == 1 && o.movieFile.empty() && !FindPanel(w[0]) && FileExists(w[0])) w.push_back("");
    if (w.size() == 2) {
      if (!o.movieFile.empty()) {
        std::cerr << "propwin list: a FILE and --movie FILE both name the movie\nRun with --help for more information.\n";
        return kExitUsage;
      }
      o.movieFile = w[0];
      w.erase(w.begin());
      if (w[0].empty()) w.clear();
    }
    if (!LoadWindow(window, o.library)) return kExitLoad;
    if (w.empty()) return ListComponents(window, o);
    return List(window, w[0], o);
  }
  if (stream->parsed()) {
    if (!c.positionalMovie.empty()) {
      if (!o.movieFile.empty()) {
        std::cerr << "propwin stream: a FILE and --movie FILE both name the movie\nRun with --help for more information.\n";
        return kExitUsage;
      }
      o.movieFile = c.positionalMovie;
    }
    if (!LoadWindow(window, o.library)) return kExitLoad;
    int exit = kExitOk;
    plugin_abi::Token movie = LoadMovieFor(window, o.movieFile, o.track, &exit);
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
    bool option = extra[0].rfind("-", 0) == 0;
    std::vector<std::string> commands;
    for (const CLI::App* command : app.get_subcommands({})) commands.push_back(command->get_name());
    std::cerr << "propwin: " << (option ? "unknown option " : "unknown command ") << "\"" << extra[0] << "\""
              << DidYouMean(extra[0], option ? OptionNames(app) : commands)
              << " (the commands are get, set, list, validate, stream, render"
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

int RunWindowCommand(CLI::App& app, WindowCommandLine& c) {
  c.render.json = c.render.json || c.options.json;  // --json before the command's name too
  HostSession window;
  if (!c.options.json && !c.render.json) return RunParsed(app, c, window);
  // Under --json standard output gets one document, also when the command fails.
  std::string out, err;
  int exit;
  {
    JsonCapture capture;
    exit = RunParsed(app, c, window);
    capture.End(&out, &err);
  }
  std::optional<nlohmann::json> wrapper;
  if (c.set->parsed() && exit == kExitOk && window.LastSave()) {
    // A set says what became of the file; the panel as read after it is the document's "panel".
    const bool saved = *window.LastSave() == SaveResult::kSaved;
    wrapper = nlohmann::json{{"file", c.options.words.size() > 1 ? c.options.words[1] : ""}, {"saved", saved}};
    if (!saved) (*wrapper)["left alone"] = "nothing in the movie changed, so the value lasts for this run only";
  } else if (exit == kExitOk) {
    std::cerr << err;  // the notes of a command that did what it was asked
  }
  std::printf("%s\n", FinalJson(exit, out, err, wrapper).dump(2).c_str());
  return exit;
}

}  // namespace propwin
