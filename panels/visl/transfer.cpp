// The transfer mode of a visual track (trns) and its level (trnl), which the track's media handler
// keeps with a 16-bit RGB mode colour; the panel keeps no copy. The level is stored as a grey
// colour and read back from its red. Mode 32 is the one that uses the level: every read or write
// of the mode shows the level's controls for it and hides them for any other mode.
#include <cstring>
#include <initializer_list>

#include "framework/edits.h"
#include "framework/stale_list.h"
#include "host/operations.h"
#include "panels/visl/instance.h"

namespace panels::visl {

namespace {

constexpr uint32_t kLevelMode = 32;
constexpr uint16_t kHalfLevel = 0x7FFF;
constexpr uint16_t kFullLevel = 0xFFFF;

// The track's media handler (null when the track has no media or its media no handler), after
// the checks every call starts with; with a handler, its mode and colour too.
Status ReadHandler(VisualPanelInstance* panel, ComponentInstance* handler, int32_t* mode,
                   RGBColor16* color) {
  *handler = nullptr;
  uint32_t targetClass = 0;
  if (Status status = host::HostGetTypedProperty(panel->targetToken, FourCC4("objt"), FourCC4("clas"),
                                                 FourCC4("code"), &targetClass, sizeof targetClass, 0, 0, 0))
    return status;
  if (targetClass != FourCC4("trak")) return kParamErr;
  void* track = nullptr;
  if (Status status = host::HostGetTypedProperty(panel->targetToken, FourCC4("objt"), FourCC4("self"),
                                                 FourCC4("opaq"), &track, sizeof track, 0, 0, 0))
    return status;
  if (Media media = host::HostTrackMedia(static_cast<Track>(track)))
    *handler = host::HostMediaHandler(media);
  return *handler ? host::HostMediaGetTransferMode(*handler, mode, color) : kNoErr;
}

// The level's five controls, each named in the control code before its notice.
void NoticeLevelControls(VisualPanelInstance* panel, FourCC event) {
  for (FourCC control : {FourCC4("trnl"), FourCC4("l013"), FourCC4("l014"), FourCC4("l015"), FourCC4("l016")}) {
    panel->controlCode = control;
    framework::PostNotice(&panel->head, event);
  }
}

void PutLevel(void* buffer, uint16_t level) { std::memcpy(buffer, &level, sizeof level); }

}  // namespace

Status GetTransferMode(VisualPanelInstance* panel, const GetCall& call) {
  framework::PutWord(call.buffer, 0);
  ComponentInstance handler = nullptr;
  int32_t mode = 0;
  RGBColor16 color{};
  if (Status status = ReadHandler(panel, &handler, &mode, &color)) return status;
  framework::PutWord(call.buffer, uint32_t(mode));
  NoticeLevelControls(panel, uint32_t(mode) == kLevelMode ? FourCC4("show") : FourCC4("hide"));
  return kNoErr;
}

// Switching into mode 32 starts the level at half; choosing 32 again, or any other mode, sets the
// colour to full white.
Status SetTransferMode(VisualPanelInstance* panel, const SetCall& call) {
  const uint32_t mode = framework::FirstWord(call.value);
  ComponentInstance handler = nullptr;
  int32_t current = 0;
  RGBColor16 color{};
  if (Status status = ReadHandler(panel, &handler, &current, &color)) return status;
  if (handler) {
    uint16_t level = mode == kLevelMode && uint32_t(current) != kLevelMode ? kHalfLevel : kFullLevel;
    const RGBColor16 grey{level, level, level};
    if (Status status = host::HostMediaSetTransferMode(handler, int32_t(mode), &grey)) return status;
  }
  if (mode == kLevelMode) {
    framework::MarkStale(panel->staleList, FourCC4("trnl"));
    framework::PostReloadNotice(&panel->head, &panel->controlCode);
    NoticeLevelControls(panel, FourCC4("show"));
  } else {
    NoticeLevelControls(panel, FourCC4("hide"));
  }
  return kNoErr;
}

Status GetTransferLevel(VisualPanelInstance* panel, const GetCall& call) {
  PutLevel(call.buffer, kHalfLevel);
  ComponentInstance handler = nullptr;
  int32_t mode = 0;
  RGBColor16 color{};
  if (Status status = ReadHandler(panel, &handler, &mode, &color)) return status;
  if (handler) PutLevel(call.buffer, color.red);
  return kNoErr;
}

// The mode stays; the level goes into red, green and blue.
Status SetTransferLevel(VisualPanelInstance* panel, const SetCall& call) {
  uint16_t level = 0;
  std::memcpy(&level, call.value, sizeof level);
  ComponentInstance handler = nullptr;
  int32_t mode = 0;
  RGBColor16 color{};
  if (Status status = ReadHandler(panel, &handler, &mode, &color)) return status;
  if (!handler) return kNoErr;
  const RGBColor16 grey{level, level, level};
  return host::HostMediaSetTransferMode(handler, mode, &grey);
}

}  // namespace panels::visl
