// A host session: the stand-in framework and the plug-in library loaded the way the framework
// loads them, a movie, and the panels opened on its targets. It reaches the library only through
// the components' entry points, called through the stand-in's component service with hostkit (the
// one host client). It prints nothing and knows no JSON: the front ends and the panels say what
// it answers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hostkit/hostkit.h"
#include "kinetrope/control/control_api.h"
#include "tools/propwin/session/layout.h"

namespace propwin {

// What became of the file after an edit.
enum class SaveResult {
  kSaved,      // the edited movie was saved to it
  kUnchanged,  // the edit changed nothing in the movie (a value that lives only as long as the
               // panel's instance, or the value the movie held already): the file is not rewritten
  kFailed,     // the save failed; the stand-in has left the old file as it was
};

// A row as the component describes it through info (selector -11) on an open instance.
struct RowInfo {
  plugin_abi::FourCC propertyClass = 0, id = 0;
  plugin_abi::FourCC expectedType = 0;  // the window's
  plugin_abi::Status info = 0;  // what info answered; type, size and flags are the component's when 0
  plugin_abi::FourCC type = 0;
  uint32_t size = 0, flags = 0;
  bool Gettable() const { return info == 0 && (flags & plugin_abi::kPropertyGettable); }
};

// Asks the instance's info for the row. [calling thread]
RowInfo DescribeRow(KinetropeControl& kt, plugin_abi::ComponentInstance instance, const ShownRow& row);
// The panel's rows as the instance describes them, in the window's order; with `answeredOnly`,
// only those whose info answered 0.
std::vector<RowInfo> DescribeRows(KinetropeControl& kt, plugin_abi::ComponentInstance instance,
                                  const PanelLayout& panel, bool answeredOnly = false);

// What the window does on a reload notice (ptel/rlds): it reads the stale list, then the rows it
// names, and empties the list (pcmd/cler). The display's size and offset fields (sizw, sizh, offh,
// offv) are the window's own and the stand-in's base helper does not serve them, so the panel's
// size rows stand for them.
struct Reload {
  std::vector<uint32_t> stale;  // the ids of the list
  std::vector<RowInfo> rows;    // the panel's rows to read again, in that order
};

class HostSession {
 public:
  // Loads Kinetrope.kts from `folder` and binds its control interface; false with a message.
  bool LoadFramework(const std::string& folder, std::string* message);
  // The largest movie file (bytes) that every session of the process loads from now on; 0 keeps
  // the stand-in's own limit (256 MiB). propwin's --max-movie-size.
  static void SetMovieSizeLimit(int64_t bytes);
  // Then the plug-in library (a name beside the window in `folder`, or a path); false with a
  // message when it cannot be loaded or registers no component. A library built for the other
  // platform (a Windows DLL given to the native window, a Linux library to the Windows one) is
  // told by its first bytes, and the message says which window loads it.
  bool Load(const std::string& folder, const std::string& libraryName, std::string* message);

  KinetropeControl& kt() { return standIn_.kt(); }
  hostkit::StandIn& standIn() { return standIn_; }
  template <class Signature>
  Signature* Op(uint32_t selector) {
    return standIn_.Op<Signature>(selector);
  }

  // Loads a movie file, or the embedded sample when `file` is empty; -1 with a message on failure.
  // The stand-in remembers the file as it was opened, and a save to it is refused when it changed
  // on disk since ("changed on disk since it was opened"): no edit of another program is lost.
  plugin_abi::Token LoadMovie(const std::string& file, std::string* message);
  // From now on a movie file is loaded for an edit (the command line's set): the stand-in holds an
  // advisory lock on it from the load to the save, waiting first for another edit of it to end, so
  // that two edits of one file at once both land. The page loads without it (it would keep every
  // other edit waiting while it is open); its save makes the check alone.
  void LoadFilesForEdit() { forEdit_ = true; }
  // Whether the file the movie was loaded from changed on disk since: what changed, or none.
  std::optional<std::string> FileChange(plugin_abi::Token movie);

  // The token the panel shows: track `trackIndex` (from 1), the movie itself for kMovieTarget,
  // and by default the movie or its first track of the panel's type (else track 1).
  plugin_abi::Token TargetFor(const PanelLayout& panel, plugin_abi::Token movie, int32_t trackIndex);
  // "movie", or "track 1 (Video, vide)": its number, its name and its media type.
  std::string DescribeTarget(plugin_abi::Token movie, plugin_abi::Token target);
  // The track number (from 1) that a token names in the movie, or 0.
  int32_t TrackNumber(plugin_abi::Token movie, plugin_abi::Token token);
  // A track's name and media type ("" when it cannot be read).
  std::string TrackName(plugin_abi::Token track);
  std::string TrackType(plugin_abi::Token track);
  // Null when the panel shows this kind of target; else why not ("not a vide track").
  std::optional<std::string> Mismatch(const PanelLayout& panel, plugin_abi::Token movie, plugin_abi::Token target);
  // Whether a --track choice names a target of the movie; else a message that names the choice.
  bool CheckTrack(plugin_abi::Token movie, int32_t trackIndex, std::string* message);

  // Opens a panel's component on a target, closed when the instance goes; an instance that holds
  // nothing, with a message, on failure.
  hostkit::Instance OpenPanel(const PanelLayout& panel, plugin_abi::Token target, std::string* message);

  // The movie's document as the stand-in would save it; none when it cannot be had (no memory).
  std::optional<std::string> MovieText(plugin_abi::Token movie);
  // Saves the movie to `file` unless its document is still `before` (taken before the edit); a
  // document that cannot be compared is saved. On kFailed, *message says why.
  SaveResult SaveIfChanged(plugin_abi::Token movie, const std::string& file,
                           const std::optional<std::string>& before, std::string* message);
  // Saves the movie to `file` even when the file changed on disk since it was opened (the user
  // chose to overwrite the other edit); false with *message.
  bool SaveOver(plugin_abi::Token movie, const std::string& file, std::string* message);
  // What the last save of this session (SaveIfChanged or SaveOver) came to; none before one.
  std::optional<SaveResult> LastSave() const { return lastSave_; }

  // Asks the instance's info for the row.
  RowInfo DescribeRow(plugin_abi::ComponentInstance instance, const ShownRow& row) {
    return propwin::DescribeRow(kt(), instance, row);
  }
  // A get of (class, id) into `buffer` of `size` bytes, the size used into `used`; the status.
  plugin_abi::Status GetProperty(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass,
                                 plugin_abi::FourCC id, uint32_t size, void* buffer, uint32_t* used);
  // A set of (class, id) with `size` bytes at `value`; the component's status.
  plugin_abi::Status SetProperty(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass,
                                 plugin_abi::FourCC id, uint32_t size, const void* value);
  // A set of a described row with the bytes of its value. When the set is refused over a file it
  // names (an image for a mask), *why (may be null) gets the stand-in's word on that file: what is
  // wrong with it and the limit it passes; else it is emptied.
  plugin_abi::Status SetRow(plugin_abi::ComponentInstance instance, const RowInfo& row, const std::vector<uint8_t>& bytes,
                            std::string* why = nullptr);
  // Reads the stale list of the panel, the rows it names, and empties it (Reload).
  Reload ReadStaleList(plugin_abi::ComponentInstance instance, const PanelLayout& panel);

  // The text of a string object in UTF-8 ("" for a string that cannot be read).
  std::string StringText(plugin_abi::ObjectRef string);

 private:
  hostkit::StandIn standIn_;
  bool forEdit_ = false;
  std::optional<SaveResult> lastSave_;
};

// Why a library file would not load here when it is one of the other platform's, by its first
// bytes (MZ: a Windows DLL, 0x7F ELF: a Linux library); none when it is not.
std::optional<std::string> OtherPlatformLibrary(const std::string& path);

}  // namespace propwin
