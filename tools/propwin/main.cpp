// propwin: the properties window of the framework, as a command.
//
//   propwin [--json] [--movie FILE]           every panel of the movie (the embedded sample)
//   propwin get FILE COMPONENT PROPERTY [--track N] [--json]
//   propwin set FILE COMPONENT PROPERTY VALUE [--track N]      and save FILE
//   propwin validate [LIBRARY] [options]       check a plug-in library (validate.h)
//
// PROPERTY is CLASS/ID (cust/widt) or an ID of the panel's table. COMPONENT is a subtype (xfrm,
// visl, ...). A panel shows the movie or its first track of the panel's kind; --track N picks
// track N (from 1). Exit codes: 0 done, 1 a property call failed, 2 usage, 3 a movie file missing
// or malformed, 4 an unknown component or property, 5 the set was refused, 6 the libraries could
// not be loaded.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "abi/host_operations.h"
#include "sample_movie.h"
#include "tools/propwin/validate.h"
#include "tools/propwin/values.h"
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
               "       propwin set FILE COMPONENT PROPERTY VALUE [--track N]\n";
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

abi::Token LoadMovie(Window& w, const Options& o, const std::string& file, std::string* message) {
  char error[1024] = "";
  abi::Token movie = -1;
  abi::Status status = file.empty()
      ? w.kt().LoadMovieText(kSampleMovie, "sample-movie.json (embedded)", &movie, error, sizeof error)
      : w.kt().LoadMovieFile(file.c_str(), &movie, error, sizeof error);
  (void)o;
  if (status != 0) {
    *message = error[0] ? error : ("cannot load " + file);
    return -1;
  }
  return movie;
}

// A status as the window reports it; the component service's own codes in hexadecimal.
std::string StatusText(int status) {
  char text[48];
  if (status < -0x10000) std::snprintf(text, sizeof text, "(status 0x%08X)", unsigned(status));
  else std::snprintf(text, sizeof text, "(status %d)", status);
  return text;
}

void PrintTable(const std::string& title, const nlohmann::json& rows) {
  std::printf("%s\n", title.c_str());
  std::printf("  %-5s %-5s %-5s %4s %5s  %s\n", "class", "id", "type", "size", "flags", "value");
  for (const auto& row : rows) {
    std::string value;
    if (row.contains("value")) value = ValueText(row["value"]);
    else if (row.contains("status")) value = StatusText(row["status"].get<int>());
    else value = "(set only)";
    char flags[8];
    std::snprintf(flags, sizeof flags, "0x%02X", row["flags"].get<unsigned>());
    std::printf("  %-5s %-5s %-5s %4u %5s  %s\n", row["class"].get<std::string>().c_str(),
                row["id"].get<std::string>().c_str(), row["type"].get<std::string>().c_str(),
                row["size"].get<unsigned>(), flags, value.c_str());
  }
}

int ShowAll(Window& w, const Options& o) {
  std::string message;
  abi::Token movie = LoadMovie(w, o, o.movieFile, &message);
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
      entry["properties"] = w.ReadProperties(instance, panel);
      w.kt().CloseComponent(instance);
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
      else PrintTable(title, entry["properties"]), std::printf("\n");
    }
  }
  return exit;
}

const framework::PropertyDescriptor* FindRow(const PanelLayout& panel, const std::string& text) {
  size_t slash = text.find('/');
  uint32_t cls = 0, id = 0;
  if (slash == std::string::npos) {
    if (!ParseFourCC(text, &id)) return nullptr;
  } else if (!ParseFourCC(text.substr(0, slash), &cls) || !ParseFourCC(text.substr(slash + 1), &id)) {
    return nullptr;
  }
  for (const auto& row : panel.properties)
    if (row.id == id && (cls == 0 || row.propertyClass == cls)) return &row;
  return nullptr;
}

int GetOrSet(Window& w, const Options& o, bool isSet) {
  size_t needed = isSet ? 5 : 4;
  if (o.words.size() != needed) return Usage(isSet ? "set needs FILE COMPONENT PROPERTY VALUE"
                                                   : "get needs FILE COMPONENT PROPERTY");
  const std::string& file = o.words[1];
  const PanelLayout* panel = FindPanel(o.words[2]);
  if (!panel) {
    std::cerr << "propwin: unknown component \"" << o.words[2] << "\"\n";
    return kExitUnknown;
  }
  const framework::PropertyDescriptor* row = FindRow(*panel, o.words[3]);
  if (!row) {
    std::cerr << "propwin: the " << panel->subtype << " panel has no property \"" << o.words[3] << "\"\n";
    return kExitUnknown;
  }
  std::string message;
  abi::Token movie = LoadMovie(w, o, file, &message);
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
  int exit = kExitOk;
  if (!isSet) {
    nlohmann::json result = w.ReadProperty(instance, *row);
    if (!(row->flags & abi::kPropertyGettable)) {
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
  } else {
    std::vector<uint8_t> bytes;
    std::vector<abi::ObjectRef> made;
    if (!ParseValue(w, row->type, o.words[4], &bytes, &made, &message)) {
      std::cerr << "propwin: " << message << "\n";
      exit = kExitUsage;
    } else {
      abi::ParameterBlock block{};
      block.selector = abi::kSelectorSetProperty;
      block.paramBytes = 4 * sizeof(uintptr_t);
      block.params[0] = row->propertyClass;
      block.params[1] = row->id;
      block.params[2] = uint32_t(bytes.size());
      block.params[3] = reinterpret_cast<uintptr_t>(bytes.data());
      abi::Status status = w.kt().CallComponent(instance, &block);
      if (status != 0) {
        std::cerr << "propwin: the " << panel->subtype << " component refused the set: status "
                  << status << "\n";
        exit = kExitRefused;
      }
    }
    auto release = w.Op<abi::sig::ObRelease>(abi::sel::ObRelease);
    for (abi::ObjectRef object : made) release(object);
    if (exit == kExitOk) {
      char error[1024] = "";
      if (w.kt().SaveMovieFile(movie, file.c_str(), error, sizeof error) != 0) {
        std::cerr << "propwin: " << error << "\n";
        exit = kExitFile;
      } else {
        // Read back what the window would show after the edit.
        nlohmann::json rows = w.ReadProperties(instance, *panel);
        if (o.json) std::printf("%s\n", rows.dump(2).c_str());
        else PrintTable(std::string(panel->subtype) + " on the " + w.DescribeTarget(movie, target) +
                            ", after the edit (saved to " + file + ")", rows);
      }
    }
  }
  w.kt().CloseComponent(instance);
  w.kt().DisposeMovie(movie);
  return exit;
}

}  // namespace
}  // namespace propwin

int main(int argc, char** argv) {
  using namespace propwin;
  if (argc > 1 && std::string(argv[1]) == "validate") return RunValidate(argc - 1, argv + 1);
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
  if (options.words[0] == "get") return GetOrSet(window, options, false);
  if (options.words[0] == "set") return GetOrSet(window, options, true);
  return Usage("unknown command \"" + options.words[0] + "\"");
}
