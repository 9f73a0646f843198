// The window's commands as CLI11 reads them: each, its options and its help.
#include <string>

#include "abi/types.h"
#include "pelloquin_version.h"
#include "tools/propwin/cli/cli.h"
#include "tools/propwin/cli/command_line.h"
#include "tools/propwin/panels/panel.h"

namespace propwin {

// Builds the CLI11 command tree of propwin and binds its options to the fields of one
// WindowCommandLine, so that parsing fills that object and RunWindowCommand acts on it afterwards.
// The program's own options and get, set, list and stream come first, then render, and
// FinishCommandLine closes the tree. The main program and its first four commands share
// c->options, while render fills c->render. CLI11 keeps references to the bound fields, so the
// object must stay alive and in place until parsing is done. A subcommand copies some settings of
// its parent when it is created, so the order of the calls matters.
void AddWindowCommands(CLI::App* app, WindowCommandLine* c) {
  // The text is put together when --version is met. The major number sits in the high 16 bits of
  // kComponentVersion and the minor in the low 16: a value of 0x00020003 would read 2.3.
  app->set_version_flag("--version", [] {
    return "propwin " PELLOQUIN_VERSION ", properties window for the Pelloquin components (component version " +
           std::to_string(plugin_abi::kComponentVersion >> 16) + "." + std::to_string(plugin_abi::kComponentVersion & 0xFFFF) + ")";
  });
  // Zero has to be allowed because the window view is what runs without a command; the upper limit
  // keeps one line to one command.
  app->require_subcommand(0, 1);
  // Subcommands take over the parent's formatter pointer, so this width holds for their help pages
  // too.
  app->get_formatter()->column_width(28);

  WindowOptions& o = c->options;
  // These four options and the ones commonOptions adds write the same fields, so --json has the
  // same effect before the command's word as after it.
  app->add_flag("--json", o.json, "print one JSON document instead of tables; on a failure {\"error\", \"exit\"}");
  app->add_option("--movie", o.movieFile, "a movie file (JSON) instead of the embedded sample")->type_name("FILE");
  AddTrackOption(app, &o.track);
  AddLibraryOption(app, &o.library);

  // movieOption is false for get and set, which declare --movie themselves with a help text about
  // editing; CLI11 throws when one command gets the same option name twice.
  auto commonOptions = [&o](CLI::App* command, bool movieOption) {
    command->add_flag("--json", o.json, "print one JSON document; on a failure {\"error\", \"exit\"}");
    if (movieOption)
      command->add_option("--movie", o.movieFile, "a movie file (JSON) instead of the embedded sample")->type_name("FILE");
    AddTrackOption(command, &o.track);
    AddLibraryOption(command, &o.library);
  };

  // Every command names its movie file with --movie FILE. The older spellings stay as aliases:
  // get FILE COMPONENT ..., set FILE COMPONENT ... (told apart by RunWindowCommand: without
  // --movie the first word is the file), and a FILE before the COMPONENT of list and render or
  // alone after stream and serve.
  const char* movieForEdit = "the movie file (JSON) to read, or to edit and save whole or not at all";
  // Positionals fill in the order they are declared. In the older spelling "get a.json visl mask",
  // component therefore receives a.json and words receives visl and mask; the shift has to be
  // undone after parsing.
  c->get = app->add_subcommand("get", "read one property, or a whole panel, of a movie file");
  c->get->add_option("--movie", o.movieFile, movieForEdit)->type_name("FILE");
  c->get->add_option("COMPONENT", c->component, "one of " + ComponentNames())->required();
  // The minimum of 0 lets the whole panel be asked for, and -1 means no upper limit, which leaves
  // room for the word the older spelling adds.
  c->get->add_option("PROPERTY", c->words,
                  "a property of its panel; without one, the whole panel (anno: the annotations by kind,\n"
                  "rsrc: the resources by name and path, misc: the settings and each track's menus,\n"
                  "taud: the channels and roles by name)")
      ->expected(0, -1);
  commonOptions(c->get, false);
  c->get->footer(std::string("Usage: propwin get --movie FILE COMPONENT [PROPERTY]\n\n") + kValuesHelp + "\n" +
                 kExitCodesHelp);

  c->set = app->add_subcommand("set", "edit properties of a movie file and save it");
  c->set->add_option("--movie", o.movieFile, movieForEdit)->type_name("FILE");
  c->set->add_option("COMPONENT", c->component, "one of " + ComponentNames())->required();
  // An even count cannot be demanded here: "set a.json anno name X" leaves three words after
  // component, and that is a valid line. Two is the least a single pair or special form needs.
  c->set->add_option("PROPERTY VALUE", c->words, "one or more pairs, set in order on one panel")->required()->expected(2, -1);
  commonOptions(c->set, false);
  c->set->footer(std::string("Usage: propwin set --movie FILE COMPONENT PROPERTY VALUE [PROPERTY VALUE ...]\n\n"
                          "Special forms (propwin set --movie FILE ...):\n"
                          "  anno KIND TEXT        one annotation; KIND is a key (name), a display name\n"
                          "                        (Title) or the user-data type of a kind; empty TEXT\n"
                          "                        clears it. The panel's own rule: a set writes every\n"
                          "                        annotation of the panel again, in the user's language,\n"
                          "                        so the others keep their text but are rewritten in\n"
                          "                        that language too\n"
                          "  misc alternate TRACK  the alternate of --track N (default 1): a track\n"
                          "  misc chapter TRACK    number, a track's name, or none\n"
                          "  taud chnl CH=ROLE ... the roles of channels: CH from 1, ROLE a label\n"
                          "                        number, a short name (L R C LFE Ls Rs ... D0 D1\n"
                          "                        ... none) or a name the panel offers\n"
                          "A set that changes nothing in the movie leaves FILE alone.\n\n") +
              kValuesHelp + "\n" + kExitCodesHelp);

  c->list = app->add_subcommand(
      "list", "list a panel's rows: type, size, whether they can be read and set; without COMPONENT, the\n"
              "components and the targets of the movie");
  // No word lists the components and targets, one names the component, and two are FILE and
  // COMPONENT, all collected in listed.
  c->list->add_option("COMPONENT", c->listed, "one of " + ComponentNames() + " (FILE COMPONENT: the same as --movie FILE)")
      ->expected(0, 2);
  commonOptions(c->list, true);
  c->list->footer(std::string("Usage: propwin list [--movie FILE] [COMPONENT]\n\n") + kExitCodesHelp);

  c->stream = app->add_subcommand(
      "stream", "the streaming panel's nine numbers after each second of its track's scripted run");
  commonOptions(c->stream, true);
  // The positional file has its own field, so it does not overwrite what --movie put into
  // options.movieFile.
  c->stream->add_option("FILE", c->positionalMovie, "the same as --movie FILE");
  c->stream->footer(std::string("Usage: propwin stream [--movie FILE]\n\n") + kExitCodesHelp);
}

// Binds to c->render, which RunRender takes whole. It is a separate call so that render can be
// listed in the help after commands added in between.
void AddRenderCommand(CLI::App* app, WindowCommandLine* c) {
  c->renderCommand = app->add_subcommand(
      "render", "draw a picture property (visl mask, strm drgf plgf bsgf) as a PNG file; the streaming\n"
                "panel's graphs after the track's scripted run");
  // Two words are COMPONENT and PROPERTY, three have FILE in front; the parser does not split
  // them, it only bounds their number.
  c->renderCommand
      ->add_option("COMPONENT PROPERTY", c->renderWords,
                   "the component (visl, strm) and a picture property of its panel (mask, drgf, ...);\n"
                   "FILE COMPONENT PROPERTY: the same as --movie FILE")
      ->required()
      ->expected(2, 3);
  // RunRender multiplies the frame by this number without checking it again, so the range is
  // enforced here.
  c->renderCommand->add_option("--scale", c->render.scale, "pixels of the PNG for one of the picture's (default 1)")
      ->type_name("K")
      ->check(CLI::Range(1, 16));
  c->renderCommand->add_option("--png", c->render.png, "the PNG file to write")->type_name("OUT")->required();
  c->renderCommand->add_option("--movie", c->render.movieFile, "a movie file instead of the embedded sample")->type_name("FILE");
  c->renderCommand->add_flag("--json", c->render.json, "print what was written (the file, its size and format) as JSON; on a failure {\"error\", \"exit\"}");
  AddTrackOption(c->renderCommand, &c->render.track);
  AddLibraryOption(c->renderCommand, &c->render.library);
  c->renderCommand->footer(std::string("Usage: propwin render [--movie FILE] COMPONENT PROPERTY --png OUT\n\n") +
                           kExitCodesHelp);
}

// Must run after every command has been added: CLI11 hands the parent's allow_extras and footer
// down to a subcommand at its creation, so one added later would accept unknown words and carry
// the main footer. As it is, the commands added before refuse words they do not know.
void FinishCommandLine(CLI::App* app) {
  app->allow_extras();  // an unknown word is told apart from an unknown option (RunWindowCommand)
  app->footer(std::string("Every command takes --help. The components and the movie's targets: propwin list [--movie FILE].\nThe movie file is named by --movie FILE in every command.\n\n") +
              kValuesHelp + "\n" + kExitCodesHelp);
}

}  // namespace propwin
