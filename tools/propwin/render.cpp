/*
 * Turns one command line into a saved PNG: it reads the words, finds the picture row in the
 * panel's layout, loads the library and the movie, opens the panel, gets the picture and saves it.
 * The words and the row are checked before anything is loaded, so a mistyped name costs no load.
 * Messages go to stderr with an exit code for the kind of failure; the line on the saved file goes
 * to stdout.
 */
#include "tools/propwin/render.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "abi/host_operations.h"
#include "tools/propwin/strm.h"
#include "tools/propwin/values.h"
#include "tools/propwin/window.h"

namespace propwin {
namespace {

int RenderUsage(const std::string& problem) {
  std::cerr << "propwin: " << problem << "\n"
            << "usage: propwin render COMPONENT PROPERTY --png OUT [--movie FILE] [--track N] [--scale K] [--library PATH]\n";
  return kExitUsage;
}

}  // namespace

int RunRender(int argc, char** argv) {
  std::string component, property, png, movieFile, library = "Pelloquin.kpa";
  int32_t track = 0, scale = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the word after the option and moves `i` past it, so that the loop does not read it
    // again as an argument. It answers false when the option is the last word.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string text;
    if (a == "--png") {
      if (!value(&png)) return RenderUsage("--png needs a file");
    } else if (a == "--movie") {
      if (!value(&movieFile)) return RenderUsage("--movie needs a file");
    } else if (a == "--library") {
      if (!value(&library)) return RenderUsage("--library needs a library path");
    } else if (a == "--track") {
      char* end = nullptr;
      if (!value(&text)) return RenderUsage("--track needs a track number");
      long n = std::strtol(text.c_str(), &end, 10);
      // `*end` refuses trailing text such as "3x". An empty word parses as 0 and falls to the
      // lower bound, and a number too large for a long is clamped by strtol and falls to the upper
      // one.
      if (*end || n < 1 || n > 1000000) return RenderUsage("not a track number: " + text);
      track = int32_t(n);
    } else if (a == "--scale") {
      char* end = nullptr;
      if (!value(&text)) return RenderUsage("--scale needs a number of pixels");
      long n = std::strtol(text.c_str(), &end, 10);
      if (*end || n < 1 || n > 16) return RenderUsage("not a scale from 1 to 16: " + text);
      scale = int32_t(n);
    } else if (a.rfind("--", 0) == 0) {
      return RenderUsage("unknown option " + a);
    } else if (component.empty()) {
      component = a;
    } else if (property.empty()) {
      property = a;
    } else {
      return RenderUsage("render takes one COMPONENT and one PROPERTY");
    }
  }
  if (component.empty() || property.empty() || png.empty())
    return RenderUsage("render needs COMPONENT PROPERTY --png OUT");
  const PanelLayout* panel = FindPanel(component);
  if (!panel) {
    std::cerr << "propwin: unknown component \"" << component << "\"\n";
    return kExitUnknown;
  }
  // What precedes the first slash is dropped: "cust/mask" has its slash at 4, so the id is read
  // from 5 as "mask"; a plain "mask" is read from 0.
  std::string id = property.substr(property.find('/') == std::string::npos ? 0 : property.find('/') + 1);
  const ShownRow* row = nullptr;
  // The loop variable is a reference because `row` keeps its address after the loop; a copy would
  // be gone by then.
  for (const auto& r : panel->rows)
    if (FourCCText(r.id) == id && r.type == abi::FourCC4("pict")) row = &r;
  if (!row) {
    std::cerr << "propwin: the " << panel->subtype << " panel has no picture property \"" << property << "\"\n";
    return kExitUnknown;
  }

  Window w;
  std::string message;
  if (!w.Load(hostutil::ExecutableFolder(), library, &message)) {
    std::cerr << "propwin: " << message << "\n";
    return kExitLoad;
  }
  abi::Token movie = w.LoadMovie(movieFile, &message);
  if (movie == -1) {
    std::cerr << "propwin: " << message << "\n";
    return kExitFile;
  }
  int exit = kExitOk;
  abi::Token target = w.TargetFor(*panel, movie, track);
  // Without --track the number is 0, which never exceeds the count, so the choice of target is
  // left to TargetFor. A number beyond the last track opens no panel and leaves `message` unset by
  // OpenPanel, hence the separate text and exit code below.
  const bool noTrack = track > w.kt().MovieTrackCount(movie);
  abi::ComponentInstance instance = noTrack ? nullptr : w.OpenPanel(*panel, target, &message);
  if (!instance) {
    std::cerr << "propwin: " << (noTrack ? "no track " + std::to_string(track) : message) << "\n";
    w.kt().DisposeMovie(movie);
    return noTrack ? kExitUnknown : kExitFailure;
  }
  // The streaming panel's graphs show the track's scripted run.
  if (std::strcmp(panel->subtype, "strm") == 0) PlayStreamRun(w, instance, target);
  abi::Handle picture = nullptr;
  uint32_t used = 0;
  abi::ParameterBlock block{};
  block.selector = abi::kSelectorGetProperty;
  // Five parameters of pointer size: class, id, size of the buffer, then the addresses where the
  // component puts the value and the size used. Both variables must outlive the call.
  block.paramBytes = 5 * sizeof(uintptr_t);
  block.params[0] = row->propertyClass;
  block.params[1] = row->id;
  block.params[2] = sizeof picture;
  block.params[3] = reinterpret_cast<uintptr_t>(&picture);
  block.params[4] = reinterpret_cast<uintptr_t>(&used);
  abi::Status status = w.kt().CallComponent(instance, &block);
  std::string where = panel->subtype + std::string(" ") + FourCCText(row->id) + " on the " + w.DescribeTarget(movie, target);
  // From here on a failure sets `exit` instead of returning, so that the picture, the instance and
  // the movie are released at the end.
  if (status != 0) {
    std::cerr << "propwin: the get of " << where << " answered status " << status << "\n";
    exit = kExitFailure;
  } else if (!picture) {
    std::cerr << "propwin: " << where << " is no picture (for a mask: a track without one)\n";
    exit = kExitFailure;
  } else {
    abi::Rect16 frame{};
    // No pixel buffer is passed: the call is made for the frame, which the closing message needs.
    w.kt().RasterizePicture(picture, &frame, nullptr, 0);
    char error[1024] = "";
    if (w.kt().SavePicturePng(picture, scale, png.c_str(), error, sizeof error) != 0) {
      std::cerr << "propwin: " << error << "\n";
      exit = kExitFile;
    } else {
      // The frame is printed as top, left, bottom, right, while the size is width by height: a
      // frame of (0, 0, 120, 160) at scale 2 gives 320 x 240 pixels.
      std::printf("%s: %d x %d pixels, frame (%d, %d, %d, %d), saved to %s\n", where.c_str(),
                  (frame.right - frame.left) * scale, (frame.bottom - frame.top) * scale, frame.top, frame.left,
                  frame.bottom, frame.right, png.c_str());
    }
  }
  // The test is on the handle, not on the status, so a handle filled in by a get that then failed
  // is disposed of as well. The instance closes before the movie it was opened on.
  if (picture) w.Op<abi::sig::HostDisposeHandle>(abi::sel::HostDisposeHandle)(picture);
  w.kt().CloseComponent(instance);
  w.kt().DisposeMovie(movie);
  return exit;
}

}  // namespace propwin
