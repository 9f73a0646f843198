// The properties window: loads the stand-in framework and the plug-in library the way the
// framework does, and drives the panels on a movie. It reaches the library only through the
// components' entry points, called through the stand-in's component service.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "abi/dynamic_library.h"
#include "kinetrope/control_api.h"
#include "tools/propwin/format/exit_codes.h"

namespace propwin {

// A row the window shows: its class and id, and the type of value the window expects of it. That
// is the window's own knowledge; the size and flags it learns from the component (RowInfo).
struct ShownRow {
  plugin_abi::FourCC propertyClass, id, type;
  constexpr ShownRow(const char (&c)[5], const char (&i)[5], const char (&t)[5])
      : propertyClass(plugin_abi::FourCC4(c)), id(plugin_abi::FourCC4(i)), type(plugin_abi::FourCC4(t)) {}
};

// A panel the window knows: its component subtype, the rows it shows, and its target.
struct PanelLayout {
  const char* subtype;
  const char* entryPoint;  // the name the component's entry point is exported under
  std::span<const ShownRow> rows;
  const char* targetTrackType;  // the type of track it shows, or null for the movie itself
};

// The choice of --track that names the movie itself.
inline constexpr int32_t kMovieTarget = -1;

// What became of the file after an edit.
enum class SaveResult {
  kSaved,      // the edited movie was saved to it
  kUnchanged,  // the edit changed nothing in the movie (a value that lives only as long as the
               // panel's instance, or the value the movie held already): the file is not rewritten
  kFailed,     // the save failed; the stand-in has left the old file as it was
};

// The panels, one per component of the component list, in its order (panels.cpp).
const std::vector<PanelLayout>& Panels();
const PanelLayout* FindPanel(const std::string& subtype);
// The row of `panel` with this class and id (any class when `propertyClass` is 0), or null.
const ShownRow* FindRow(const PanelLayout& panel, plugin_abi::FourCC propertyClass, plugin_abi::FourCC id);

// What a user is told of a name that is not a component, or not a row of a panel: the name, and
// the names that are ("unknown component "nope" (one of xfrm visl ...)").
std::string UnknownComponent(const std::string& name);
std::string UnknownRow(const PanelLayout& panel, const std::string& name);
// The row a user names: CLASS/ID (cust/widt), or an ID of the panel's rows (widt); null if none.
const ShownRow* FindNamedRow(const PanelLayout& panel, const std::string& text);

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
// The block of a get of (class, id) into `buffer` of `size` bytes, the size used into `used`.
plugin_abi::ParameterBlock GetPropertyBlock(plugin_abi::FourCC propertyClass, plugin_abi::FourCC id,
                                            uint32_t size, void* buffer, uint32_t* used);
// The panel's rows as the instance describes them, in the window's order; with `answeredOnly`,
// only those whose info answered 0.
std::vector<RowInfo> DescribeRows(KinetropeControl& kt, plugin_abi::ComponentInstance instance,
                                  const PanelLayout& panel, bool answeredOnly = false);

class Window;

// A set of a described row with the bytes of its value, through the component's entry point.
plugin_abi::Status SetRow(Window& w, plugin_abi::ComponentInstance instance, const RowInfo& row, const std::vector<uint8_t>& bytes);

// What the window does on a reload notice (ptel/rlds): it reads the stale list, then the rows it
// names, and empties the list (pcmd/cler). The display's size and offset fields (sizw, sizh, offh,
// offv) are the window's own and the stand-in's base helper does not serve them, so the panel's
// size rows stand for them.
struct Reload {
  std::vector<uint32_t> stale;  // the ids of the list
  std::vector<RowInfo> rows;    // the panel's rows to read again, in that order
};
Reload ReadStaleList(Window& w, plugin_abi::ComponentInstance instance, const PanelLayout& panel);

class Window {
 public:
  // Loads Kinetrope.kts from `folder` and binds its control interface; false with a message.
  bool LoadFramework(const std::string& folder, std::string* message);
  // Then the plug-in library (a name beside the window in `folder`, or a path); false with a
  // message when it cannot be loaded or registers no component.
  bool Load(const std::string& folder, const std::string& libraryName, std::string* message);

  KinetropeControl& kt() { return kt_; }
  template <class Signature>
  Signature* Op(uint32_t selector) {
    return Operation<Signature>(kt_, selector);
  }

  // Loads a movie file, or the embedded sample when `file` is empty; -1 with a message on failure.
  plugin_abi::Token LoadMovie(const std::string& file, std::string* message);

  // The token the panel shows: track `trackIndex` (from 1), the movie itself for kMovieTarget,
  // and by default the movie or its first track of the panel's type (else track 1).
  plugin_abi::Token TargetFor(const PanelLayout& panel, plugin_abi::Token movie, int32_t trackIndex);
  // "movie", or "track 1 (Video, vide)": its number, its name and its media type.
  std::string DescribeTarget(plugin_abi::Token movie, plugin_abi::Token target);
  // A track's name and media type ("" when it cannot be read).
  std::string TrackName(plugin_abi::Token track);
  std::string TrackType(plugin_abi::Token track);
  // Null when the panel shows this kind of target; else why not ("not a vide track").
  std::optional<std::string> Mismatch(const PanelLayout& panel, plugin_abi::Token movie, plugin_abi::Token target);
  // Whether a --track choice names a target of the movie; else a message that names the choice.
  bool CheckTrack(plugin_abi::Token movie, int32_t trackIndex, std::string* message);

  // Opens a panel's component on a target; null with a message on failure.
  plugin_abi::ComponentInstance OpenPanel(const PanelLayout& panel, plugin_abi::Token target, std::string* message);

  // The movie's document as the stand-in would save it; none when it cannot be had (no memory).
  std::optional<std::string> MovieText(plugin_abi::Token movie);
  // Saves the movie to `file` unless its document is still `before` (taken before the edit); a
  // document that cannot be compared is saved. On kFailed, *message says why.
  SaveResult SaveIfChanged(plugin_abi::Token movie, const std::string& file,
                           const std::optional<std::string>& before, std::string* message);

  // Reads every property of the panel into a JSON array of rows.
  RowInfo Describe(plugin_abi::ComponentInstance instance, const ShownRow& row) {
    return DescribeRow(kt_, instance, row);
  }
  // Reads every row of the panel into a JSON array of rows.
  nlohmann::json ReadProperties(plugin_abi::ComponentInstance instance, const PanelLayout& panel);
  // Reads one described row into a JSON row: class, id, type, size and flags, and "status" with
  // "value" when it was read. A row whose info failed has that status and no value.
  nlohmann::json ReadProperty(plugin_abi::ComponentInstance instance, const RowInfo& row);
  // Sets one property as the window does; the component's status.
  plugin_abi::Status SetProperty(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass, plugin_abi::FourCC id,
                          uint32_t size, const void* value);

 private:
  hostutil::DynamicLibrary kinetrope_;
  KinetropeControl kt_{};
};

}  // namespace propwin
