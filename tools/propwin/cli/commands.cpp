// The window's commands as CLI11 reads them: each, its options and its help.
#include <string>

#include "abi/types.h"
#include "tools/propwin/cli/cli.h"
#include "tools/propwin/cli/command_line.h"
#include "tools/propwin/panels/panel.h"

namespace propwin {
namespace {

std::string ComponentNames() {
  std::string names;
  for (const auto& panel : Panels()) names += std::string(names.empty() ? "" : " ") + panel.subtype;
  return names;
}

}  // namespace

void AddWindowCommands(CLI::App* app, WindowCommandLine* c) {
  app->set_version_flag("--version", [] {
    return "propwin, properties window for the Pelloquin components (component version " +
           std::to_string(plugin_abi::kComponentVersion >> 16) + "." + std::to_string(plugin_abi::kComponentVersion & 0xFFFF) + ")";
  });
  app->require_subcommand(0, 1);
  app->get_formatter()->column_width(28);

  WindowOptions& o = c->options;
  app->add_flag("--json", o.json, "print JSON documents instead of tables");
  app->add_option("--movie", o.movieFile, "a movie file (JSON) instead of the embedded sample")->type_name("FILE");
  AddTrackOption(app, &o.track);
  AddLibraryOption(app, &o.library);

  auto commonOptions = [&o](CLI::App* command, bool movieOption) {
    command->add_flag("--json", o.json, "print a JSON document");
    if (movieOption)
      command->add_option("--movie", o.movieFile, "a movie file (JSON) instead of the embedded sample")->type_name("FILE");
    AddTrackOption(command, &o.track);
    AddLibraryOption(command, &o.library);
  };

  c->get = app->add_subcommand("get", "read one property, or a whole panel, of a movie file");
  c->get->add_option("FILE", c->file, "the movie file")->required();
  c->get->add_option("COMPONENT", c->component, "one of " + ComponentNames())->required();
  c->get->add_option("PROPERTY", c->words,
                  "a property of its panel; without one, the whole panel (anno: the annotations by kind,\n"
                  "rsrc: the resources by name and path, misc: the settings and each track's menus,\n"
                  "taud: the channels and roles by name)")
      ->expected(0, 1);
  commonOptions(c->get, false);
  c->get->footer(std::string(kValuesHelp) + "\n" + kExitCodesHelp);

  c->set = app->add_subcommand("set", "edit properties of a movie file and save it");
  c->set->add_option("FILE", c->file, "the movie file, saved whole or not at all")->required();
  c->set->add_option("COMPONENT", c->component, "one of " + ComponentNames())->required();
  c->set->add_option("PROPERTY VALUE", c->words, "one or more pairs, set in order on one panel")->required()->expected(2, -1);
  commonOptions(c->set, false);
  c->set->footer(std::string("Special forms:\n"
                          "  set FILE anno KIND TEXT        one annotation; KIND is a key (name), a display\n"
                          "                                 name (Title) or a user-data type; empty TEXT clears it\n"
                          "  set FILE misc alternate TRACK  the alternate of --track N (default 1): a track\n"
                          "  set FILE misc chapter TRACK    number, a track's name, or none\n"
                          "  set FILE taud chnl CH=ROLE ... the roles of channels: CH from 1, ROLE a label\n"
                          "                                 number, a short name (L R C LFE Ls Rs ... D0 D1\n"
                          "                                 ... none) or a name the panel offers\n"
                          "A set that changes nothing in the movie leaves FILE alone.\n\n") +
              kValuesHelp + "\n" + kExitCodesHelp);

  c->list = app->add_subcommand("list", "list a panel's rows: type, size, whether they can be read and set");
  c->list->add_option("COMPONENT", c->listed, "one of " + ComponentNames())->required();
  commonOptions(c->list, true);
  c->list->footer(kExitCodesHelp);

  c->stream = app->add_subcommand(
      "stream", "the streaming panel's nine numbers after each second of its track's scripted run");
  commonOptions(c->stream, true);
  c->stream->footer(kExitCodesHelp);
}

void AddRenderCommand(CLI::App* app, WindowCommandLine* c) {
  c->renderCommand = app->add_subcommand(
      "render", "draw a picture property (visl mask, strm drgf plgf bsgf) as a PNG file; the streaming\n"
                "panel's graphs after the track's scripted run");
  c->renderCommand->add_option("COMPONENT", c->render.component, "the component (visl, strm)")->required();
  c->renderCommand->add_option("PROPERTY", c->render.property, "a picture property of its panel (mask, drgf, ...)")
      ->required();
  c->renderCommand->add_option("--scale", c->render.scale, "pixels of the PNG for one of the picture's (default 1)")
      ->type_name("K")
      ->check(CLI::Range(1, 16));
  c->renderCommand->add_option("--png", c->render.png, "the PNG file to write")->type_name("OUT")->required();
  c->renderCommand->add_option("--movie", c->render.movieFile, "a movie file instead of the embedded sample")->type_name("FILE");
  AddTrackOption(c->renderCommand, &c->render.track);
  AddLibraryOption(c->renderCommand, &c->render.library);
  c->renderCommand->footer(kExitCodesHelp);
}

void FinishCommandLine(CLI::App* app) {
  app->allow_extras();  // an unknown word is told apart from an unknown option (RunWindowCommand)
  app->footer(std::string("Every command takes --help. The panels and their targets: propwin list COMPONENT.\n\n") +
              kValuesHelp + "\n" + kExitCodesHelp);
}

}  // namespace propwin
