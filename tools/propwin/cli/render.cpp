/*
 * Draws one picture property of a panel into a PNG file and reports what was written. RunRender
 * first looks up the panel and its picture row by name, then loads the plug-in library, opens the
 * panel on its target in the movie and has DrawPictureRow read and save the picture. Names are
 * checked before the library is loaded, so a mistyped one is answered at once. Once the panel is
 * open, failures are kept in an exit code so that the panel is closed on each path.
 */
#include "tools/propwin/format/terminal.h"
#include "tools/propwin/cli/render.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "tools/propwin/format/exit_codes.h"
#include "tools/propwin/format/values.h"
#include "tools/propwin/panels/file_panel.h"
#include "tools/propwin/panels/panel.h"
#include "tools/propwin/picture/png.h"

namespace propwin {
namespace {

// Gives the CLASS/ID form for the JSON report, so the report carries the full name even when the
// user typed the ID alone.
std::string RowNameOf(const ShownRow& row) {
  return hostkit::PrintableCodeText(row.propertyClass) + "/" + hostkit::PrintableCodeText(row.id);
}

}  // namespace

int RunRender(const RenderOptions& options) {
  const std::string& component = options.component;
  const std::string& property = options.property;
  const std::string& png = options.png;
  const std::string& movieFile = options.movieFile;
  const std::string& library = options.library;
  const int32_t track = options.track, scale = options.scale;
  const Panel* panel = FindPanel(component);
  if (!panel) {
    std::cerr << "propwin: " << UnknownComponent(component) << "\n";
    return kExitUnknown;
  }
  // Drops everything up to the first slash: cust/widt has it at position 4, so the ID starts at 5
  // and is widt. Without a slash the whole word is the ID.
  std::string id = property.substr(property.find('/') == std::string::npos ? 0 : property.find('/') + 1);
  // Points into panel->rows, so it stays usable while the panel's rows do. Rows of another type
  // are passed over even when their ID matches.
  const ShownRow* row = nullptr;
  for (const auto& r : panel->rows)
    if (hostkit::PrintableCodeText(r.id) == id && r.type == plugin_abi::FourCC4("pict")) row = &r;
  if (!row) {
    std::string pictures;
    for (const auto& r : panel->rows)
      if (r.type == plugin_abi::FourCC4("pict")) pictures += (pictures.empty() ? "" : " ") + hostkit::PrintableCodeText(r.id);
    std::cerr << "propwin: the " << panel->subtype << " panel has no picture property \"" << property << "\" ("
              << (pictures.empty() ? "it has none" : "its pictures: " + pictures) << ")\n";
    return kExitUnknown;
  }

  HostSession w;
  std::string message;
  if (!w.Load(hostutil::ExecutableFolder(), library, &message)) {
    std::cerr << "propwin: " << TerminalText(message) << "\n";
    return kExitLoad;
  }
  FilePanel opened;
  if (int exit = OpenFilePanel(w, *panel, movieFile, track, &opened); exit != kExitOk) return exit;
  // The streaming panel's graphs show the track's scripted run.
  if (panel->description->beforeReading) panel->description->beforeReading(w, opened.instance(), opened.target);
  // Passing &png has the picture saved as part of this call, which is why the file's size can be
  // asked for below.
  PictureDrawing drawn = DrawPictureRow(w, opened.instance(), row->propertyClass, row->id, scale, &png);
  std::string where =
      panel->subtype + std::string(" ") + hostkit::PrintableCodeText(row->id) + " on the " + w.DescribeTarget(opened.movie, opened.target);
  // From here on nothing returns early; each branch sets exit and falls through to CloseFilePanel.
  int exit = kExitOk;
  // The order matters: a failed get leaves no picture to judge, and an absent picture leaves
  // nothing to save. A failure to draw or save is answered with kExitFile, the two before it with
  // kExitFailure.
  if (drawn.got != 0) {
    std::cerr << "propwin: the get of " << where << " answered status " << hostkit::StatusText(drawn.got) << "\n";
    exit = kExitFailure;
  } else if (drawn.none) {
    std::cerr << "propwin: " << TerminalText(where) << " is no picture (for a mask: a track without one)\n";
    exit = kExitFailure;
  } else if (drawn.drawn != 0) {
    std::cerr << "propwin: " << TerminalText(drawn.error) << "\n";
    exit = kExitFile;
  } else {
    const plugin_abi::Rect16& frame = drawn.frame;
    // The size in the PNG's pixels: a frame of top 0, left 0, bottom 120, right 160 at scale 2
    // gives 320 x 240.
    const int width = (frame.right - frame.left) * scale, height = (frame.bottom - frame.top) * scale;
    if (options.json) {
      std::error_code error;
      // The overload with an error code does not throw. The PNG is already written by then, so a
      // size that cannot be read just leaves "bytes" out of the report.
      const std::uintmax_t bytes = std::filesystem::file_size(std::filesystem::path(png), error);
      nlohmann::json written = {{"component", panel->subtype}, {"property", RowNameOf(*row)},
                                {"target", w.DescribeTarget(opened.movie, opened.target)}, {"file", png},
                                {"format", "png"}, {"width", width}, {"height", height}, {"scale", scale},
                                {"frame", {{"top", frame.top}, {"left", frame.left}, {"bottom", frame.bottom},
                                           {"right", frame.right}}}};
      if (!error) written["bytes"] = bytes;
      std::printf("%s\n", written.dump(2).c_str());
    } else {
      std::printf("%s: %d x %d pixels, frame (%d, %d, %d, %d), saved to %s\n", TerminalText(where).c_str(), width,
                  height, frame.top, frame.left, frame.bottom, frame.right, TerminalText(png).c_str());
    }
  }
  CloseFilePanel(w, opened);
  return exit;
}

}  // namespace propwin
