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
#include "tools/propwin/exit_codes.h"

namespace propwin {

// A row the window shows: its class and id, and the type of value the window expects of it. That
// is the window's own knowledge; the size and flags it learns from the component (RowInfo).
struct ShownRow {
  abi::FourCC propertyClass, id, type;
  constexpr ShownRow(const char (&c)[5], const char (&i)[5], const char (&t)[5])
      : propertyClass(abi::FourCC4(c)), id(abi::FourCC4(i)), type(abi::FourCC4(t)) {}
};

// A panel the window knows: its component subtype, the rows it shows, and its target.
struct PanelLayout {
  const char* subtype;
  const char* entryPoint;  // the name the component's entry point is exported under
  std::span<const ShownRow> rows;
  const char* targetTrackType;  // the type of track it shows, or null for the movie itself
};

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
const ShownRow* FindRow(const PanelLayout& panel, abi::FourCC propertyClass, abi::FourCC id);

// A row as the component describes it through info (selector -11) on an open instance.
struct RowInfo {
  abi::FourCC propertyClass = 0, id = 0;
  abi::FourCC expectedType = 0;  // the window's
  abi::Status info = 0;  // what info answered; type, size and flags are the component's when 0
  abi::FourCC type = 0;
  uint32_t size = 0, flags = 0;
  bool Gettable() const { return info == 0 && (flags & abi::kPropertyGettable); }
};

// Asks the instance's info for the row. [calling thread]
RowInfo DescribeRow(KinetropeControl& kt, abi::ComponentInstance instance, const ShownRow& row);
// The panel's rows as the instance describes them, in the window's order; with `answeredOnly`,
// only those whose info answered 0.
std::vector<RowInfo> DescribeRows(KinetropeControl& kt, abi::ComponentInstance instance,
                                  const PanelLayout& panel, bool answeredOnly = false);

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
  abi::Token LoadMovie(const std::string& file, std::string* message);

  // The token the panel shows: the movie, or its first track of the panel's type (else track 1).
  abi::Token TargetFor(const PanelLayout& panel, abi::Token movie, int32_t trackIndex);
  std::string DescribeTarget(abi::Token movie, abi::Token target);

  // Opens a panel's component on a target; null with a message on failure.
  abi::ComponentInstance OpenPanel(const PanelLayout& panel, abi::Token target, std::string* message);

  // The movie's document as the stand-in would save it; none when it cannot be had (no memory).
  std::optional<std::string> MovieText(abi::Token movie);
  // Saves the movie to `file` unless its document is still `before` (taken before the edit); a
  // document that cannot be compared is saved. On kFailed, *message says why.
  SaveResult SaveIfChanged(abi::Token movie, const std::string& file,
                           const std::optional<std::string>& before, std::string* message);

  // Reads every property of the panel into a JSON array of rows.
  RowInfo Describe(abi::ComponentInstance instance, const ShownRow& row) {
    return DescribeRow(kt_, instance, row);
  }
  // Reads every row of the panel into a JSON array of rows.
  nlohmann::json ReadProperties(abi::ComponentInstance instance, const PanelLayout& panel);
  // Reads one described row into a JSON row: class, id, type, size and flags, and "status" with
  // "value" when it was read. A row whose info failed has that status and no value.
  nlohmann::json ReadProperty(abi::ComponentInstance instance, const RowInfo& row);

 private:
  hostutil::DynamicLibrary kinetrope_;
  KinetropeControl kt_{};
};

}  // namespace propwin
