// What propwin serve shows and edits: the movie, its targets and their open panels, as JSON for
// the page. Everything here runs on the library thread (server.cpp); nothing locks.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/propwin/panels/panel.h"
#include "tools/propwin/session/session.h"

namespace propwin {

// An answer to the page: the HTTP status and a JSON body (or PNG bytes for a picture).
struct PageAnswer {
  int http = 200;
  nlohmann::json body = nlohmann::json::object();
  std::string png;  // a picture's bytes, when not empty
};

class PageModel {
 public:
  explicit PageModel(HostSession& w) : w_(w) {}
  ~PageModel() { Close(); }
  PageModel(const PageModel&) = delete;
  PageModel& operator=(const PageModel&) = delete;

  // Loads the movie (the embedded sample for an empty name) and opens every panel on every
  // target it is shown on; false with a message when the movie cannot be loaded.
  bool Open(const std::string& file, std::string* message);
  // Closes the panels and disposes of the movie.
  void Close();
  // Between requests, at least every 100 ms while the server waits.
  void Idle();

  // The whole page: the movie, its targets and their panels, read now.
  nlohmann::json State();
  // One panel; 404 for a target or panel that is not shown.
  PageAnswer Panel(int target, const std::string& subtype);
  // {"target", "panel", "row": "cust/widt", "value": "160"}: one set, through the entry point.
  PageAnswer Set(const nlohmann::json& request);
  // {"target", ...}: an edit of the panel's own (PanelDescription::pageEdit): one annotation
  // ({"kind": "name", "text": "..."}, empty text clears it), a track audio channel's role
  // ({"channel": N from 1, "label": role}).
  PageAnswer PanelEdit(const std::string& subtype, const nlohmann::json& request);
  // A track's mask from the bytes of an image file the user chose on the page (`name` is the
  // file's name there, for its extension): the bytes go into a file of the server's own, made
  // for this one set of the visual panel's mask file and removed after it, so that nothing the
  // page sends names a file on this machine. Answered as Set answers.
  PageAnswer MaskFromImage(int target, const std::string& name, const std::string& bytes);
  // Saves the movie to its file (whole or not at all); the embedded sample has none. When the file
  // changed on disk since it was loaded (another program's edit, a link retargeted), 409 with
  // "changed": true and the stand-in's message: the page offers to reload the file or to
  // overwrite it knowingly, with {"overwrite": true}.
  PageAnswer Save(const nlohmann::json& request);
  // Loads the movie file again (the edits of the page are dropped) and opens its panels anew.
  PageAnswer LoadAgain();
  // The edits since the movie was loaded or last saved, one line each, when its document is no
  // longer the one of its file; empty when there is nothing to lose (and for the embedded sample).
  std::vector<std::string> Unsaved();
  // A picture row drawn as a PNG, `scale` (1 to 8) pixels for one of the picture's.
  PageAnswer Picture(int target, const std::string& subtype, const std::string& id, int scale);

 private:
  struct ShownPanel {
    const propwin::Panel* layout = nullptr;
    hostkit::Instance instance;         // closed when the panel goes
    std::string error;                   // why it could not be opened
    std::map<uint32_t, bool> enabled;    // by control code, from the enable and disable notices
    std::map<uint32_t, bool> shown;      // by control code, from the show and hide notices
    std::string lastCalls;               // the host calls of its last edit, as propwin trace prints them
  };
  struct Target {
    plugin_abi::Token token = -1;
    std::string title;
    std::string name, kind;  // a track's name and media type; empty for the movie
    std::vector<ShownPanel> panels;
  };

  static bool ReadTarget(const nlohmann::json& request, int* target);
  ShownPanel* Find(int target, const std::string& subtype);
  nlohmann::json PanelJson(const Target& target, const ShownPanel& panel);
  // The notices in the call log since it was cleared, applied as the window applies them.
  nlohmann::json ApplyNotices(ShownPanel& panel);
  PageAnswer NotFound(const std::string& message);
  // Runs one edit of the panel with the stand-in tracing, and keeps the calls of the library's
  // thread as the panel's last calls (the drawer under the panel on the page).
  plugin_abi::Status Traced(ShownPanel& panel, const std::function<plugin_abi::Status()>& edit);

  HostSession& w_;
  plugin_abi::Token movie_ = -1;
  std::string file_;
  std::optional<std::string> savedText_;  // the movie's document as last loaded or saved
  std::vector<Target> targets_;           // the movie, then each track
  std::vector<std::string> edits_;        // what Unsaved names
  int revision_ = 0;                      // counts the edits, so that the page reloads pictures
};

}  // namespace propwin
