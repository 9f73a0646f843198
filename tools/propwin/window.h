// The properties window: loads the stand-in framework and the plug-in library the way the
// framework does, and drives the panels on a movie.
#pragma once

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <vector>

#include "framework/property.h"
#include "kinetrope/control_api.h"
#include "tools/common/dynlib.h"

namespace propwin {

// Exit codes of the command.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,     // a property call failed
  kExitUsage = 2,
  kExitFile = 3,        // a movie file is missing or malformed, or cannot be saved
  kExitUnknown = 4,     // an unknown component or property
  kExitRefused = 5,     // the component refused the set
  kExitLoad = 6,        // the libraries could not be loaded
};

// A panel the window knows: its component subtype, the properties it shows, and its target.
struct PanelLayout {
  const char* subtype;
  std::span<const framework::PropertyDescriptor> properties;
  const char* targetTrackType;  // the type of track it shows, or null for the movie itself
};

const std::vector<PanelLayout>& Panels();
const PanelLayout* FindPanel(const std::string& subtype);

class Window {
 public:
  // Loads Kinetrope.kts and the plug-in library from `folder`; false with a message on failure.
  bool Load(const std::string& folder, const std::string& libraryName, std::string* message);

  KinetropeControl& kt() { return kt_; }
  template <class Signature>
  Signature* Op(uint32_t selector) {
    return reinterpret_cast<Signature*>(kt_.LookupOperation(selector));
  }

  // The token the panel shows: the movie, or its first track of the panel's type (else track 1).
  abi::Token TargetFor(const PanelLayout& panel, abi::Token movie, int32_t trackIndex);
  std::string DescribeTarget(abi::Token movie, abi::Token target);

  // Opens a panel's component on a target; null with a message on failure.
  abi::ComponentInstance OpenPanel(const PanelLayout& panel, abi::Token target, std::string* message);

  // Reads every property of the panel into a JSON array of rows.
  nlohmann::json ReadProperties(abi::ComponentInstance instance, const PanelLayout& panel);
  // Reads one property into a JSON row (with "status", and "value" when it was read).
  nlohmann::json ReadProperty(abi::ComponentInstance instance, const framework::PropertyDescriptor& row);
  // Sets one property as the window does; the component's status.
  abi::Status SetProperty(abi::ComponentInstance instance, abi::FourCC propertyClass, abi::FourCC id,
                          uint32_t size, const void* value);

 private:
  hostutil::DynamicLibrary kinetrope_;
  KinetropeControl kt_{};
};

}  // namespace propwin
