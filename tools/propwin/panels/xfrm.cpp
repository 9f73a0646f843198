// The transform panel: its rows alone.
#include "tools/propwin/panels/panel.h"

namespace propwin {
namespace {

constexpr ShownRow kRows[] = {{"test", "test", "ui32"}, {"cust", "rocw", "ui32"}, {"cust", "rocc", "ui32"}};

}  // namespace

const PanelDescription descriptions::xfrm = {.name = "transform", .rows = kRows, .targetTrackType = "vide"};

}  // namespace propwin
