// The movie settings of the panel: the type of the movie's first controller, the presentation
// flag kept in the movie's `ptv ` user data, the conform flag (`visu`/`hamd`), and the visual
// mode (`visu`/`apmd`, also kept as an `apmd` user data item) with the menu of the four modes.
// Every row refuses a track target with -50 after reading its class; a movie target whose object
// is null answers 0 with nothing done.
#include <cstring>

#include "framework/property.h"
#include "framework/stale_list.h"
#include "host/operations.h"
#include "panels/misc/instance.h"

namespace panels::misc {
namespace {

constexpr FourCC kVisual = FourCC4("visu");
constexpr FourCC kConforms = FourCC4("hamd");
constexpr FourCC kMode = FourCC4("apmd");  // the mode's property, its user data type, its control
constexpr FourCC kClassic = FourCC4("clas");
constexpr FourCC kClean = FourCC4("clea");
constexpr FourCC kPresentationType = FourCC4("ptv ");
constexpr FourCC kCode = FourCC4("code");
constexpr FourCC kBool = FourCC4("bool");

// The movie check and the movie object: 0 with *movie set (null: the row does nothing more), or
// the check's status.
Status TargetMovie(MovieSettingsInstance* panel, Movie* movie) {
  void* object = nullptr;
  Status status = TargetObject(panel, kMovieClass, &object);
  *movie = static_cast<Movie>(object);
  return status;
}

Status ControllerToken(MovieSettingsInstance* panel, Token* controller) {
  return host::HostGetChildToken(controller, panel->targetToken, FourCC4("cntr"), 0, FourCC4("indx"), 1);
}

Status ReadConforms(MovieSettingsInstance* panel, uint8_t* flag) {
  return host::HostGetTypedProperty(panel->targetToken, kVisual, kConforms, kBool, flag, 1, 0, 0, 0);
}

Status WriteMode(MovieSettingsInstance* panel, FourCC mode) {
  return host::HostSetTypedProperty(panel->targetToken, kVisual, kMode, kCode, &mode, sizeof mode,
                                    0, nullptr, 0);
}

Status MarkModified(MovieSettingsInstance* panel) {
  const uint8_t modified = 1;
  return host::HostSetTypedProperty(panel->targetToken, FourCC4("objt"), FourCC4("drty"), kBool,
                                    &modified, sizeof modified, 0, nullptr, 0);
}

// controlCode := apmd, then the mode menu is enabled or disabled; the notice's status is not
// looked at.
void PostModeMenuNotice(MovieSettingsInstance* panel, bool enable) {
  panel->controlCode = kMode;
  framework::PostNotice(&panel->head, enable ? FourCC4("enab") : FourCC4("dsab"));
}

// Read every value again: the answer is the notice's status.
Status PostReloadAll(MovieSettingsInstance* panel) {
  return host::BaseNotify(panel->head.baseHelper, FourCC4("ptel"), FourCC4("rld*"), 0);
}

// Removes every item of the type, the last first.
void RemoveUserDataItems(UserData userData, FourCC type) {
  if (host::HostGetUserDataItem(userData, nullptr, type, 1) != kNoErr) return;
  for (int32_t i = host::HostCountUserDataItems(userData, type); i >= 1; --i)
    host::HostRemoveUserDataItem(userData, type, i);
}

// Puts one item of the type with these bytes in place of all items of that type. The block for
// the bytes is made and sized before anything changes: when it cannot be, the user data stay as
// they are and the answer is -108. The new item goes in before the old ones go, so that an add
// that fails leaves them too; its status is the answer.
Status ReplaceUserDataItems(UserData userData, FourCC type, const uint8_t* bytes, int32_t size) {
  Handle block = host::HostNewHandle(0);
  if (!block) return kMemFullErr;
  host::HostSetHandleSize(block, size);
  if (host::HostHandleSize(block) != size) {
    host::HostDisposeHandle(block);
    return kMemFullErr;
  }
  std::memcpy(*block, bytes, size_t(size));
  int32_t old = host::HostGetUserDataItem(userData, nullptr, type, 1) == kNoErr
                    ? host::HostCountUserDataItems(userData, type)
                    : 0;
  Status status = host::HostAddUserDataItem(userData, block, type);
  host::HostDisposeHandle(block);
  if (status != kNoErr) return status;
  // The framework adds an item after the items of its type, so the old ones are still indices
  // 1 to `old` and the new one follows them: removing those, the last first, leaves the new one
  // alone. An add that put the item anywhere else would have it removed here.
  for (int32_t i = old; i >= 1; --i) host::HostRemoveUserDataItem(userData, type, i);
  return kNoErr;
}

// The conform flag as a get of conf reads it: 0 with the flag (0 for a null movie), or a status.
Status ReadConformFlag(MovieSettingsInstance* panel, uint8_t* flag) {
  *flag = 0;
  Movie movie = nullptr;
  if (Status status = TargetMovie(panel, &movie)) return status;
  if (!movie) return kNoErr;
  return ReadConforms(panel, flag);
}

// Turns conformance on (mode clea) or off (mode clas, and no apmd item left), enables or
// disables the mode menu, marks the movie modified and asks for every value again. A failing
// step ends it with its status; the steps before it stay done.
Status ChangeConformance(MovieSettingsInstance* panel, bool on) {
  Movie movie = nullptr;
  if (Status status = TargetMovie(panel, &movie)) return status;
  if (!movie) return kNoErr;
  Status status = on ? host::HostMovieConformOn(movie) : host::HostMovieConformOff(movie);
  if (status != kNoErr) return status;
  if (Status written = WriteMode(panel, on ? kClean : kClassic)) return written;
  if (!on) {
    if (UserData userData = host::HostMovieUserData(movie)) RemoveUserDataItems(userData, kMode);
  }
  PostModeMenuNotice(panel, on);
  if (Status marked = MarkModified(panel)) return marked;
  return PostReloadAll(panel);
}

}  // namespace

// ---- cust/ctrl -----------------------------------------------------------------------------------

Status GetControllerType(MovieSettingsInstance* panel, const GetCall& call) {
  framework::PutWord(call.buffer, 0);
  if (Status status = CheckTargetClass(panel->targetToken, kMovieClass)) return status;
  Token controller = -1;
  if (Status status = ControllerToken(panel, &controller)) return status;
  return host::HostGetTypedProperty(controller, FourCC4("nrml"), FourCC4("type"), kCode,
                                    call.buffer, 4, 0, 0, 0);
}

// Nothing is marked modified and nothing is posted.
Status SetControllerType(MovieSettingsInstance* panel, const SetCall& call) {
  Movie movie = nullptr;  // read as for every movie row; a null movie does not end this one
  if (Status status = TargetMovie(panel, &movie)) return status;
  Token controller = -1;
  if (Status status = ControllerToken(panel, &controller)) return status;
  uint32_t type = framework::FirstWord(call.value);
  return host::HostSetTypedProperty(controller, FourCC4("nrml"), FourCC4("type"), kCode, &type,
                                    sizeof type, 0, nullptr, 0);
}

// ---- cust/fopn: byte 7 of the movie's first `ptv ` item --------------------------------------------

// An item too short to hold the byte reads as 0; a block that cannot hold the item is -108.
Status GetPresentationFlag(MovieSettingsInstance* panel, const GetCall& call) {
  auto* flag = static_cast<uint8_t*>(call.buffer);
  *flag = 0;
  Movie movie = nullptr;
  if (Status status = TargetMovie(panel, &movie)) return status;
  if (!movie) return kNoErr;
  UserData userData = host::HostMovieUserData(movie);
  if (!userData) return kNoErr;
  Handle block = host::HostNewHandle(0);
  if (!block) return kMemFullErr;
  Status status = host::HostGetUserDataItem(userData, block, kPresentationType, 1);
  if (status == kNoErr && host::HostHandleSize(block) >= 8) *flag = uint8_t((*block)[7]);
  host::HostDisposeHandle(block);
  return status == kMemFullErr ? kMemFullErr : kNoErr;  // no item is no failure
}

// The movie keeps exactly one `ptv ` item, 8 bytes: 3 (big-endian 16 bits), five zero bytes,
// the flag. It is written for a flag of 0 too. Nothing is marked modified and nothing is posted.
Status SetPresentationFlag(MovieSettingsInstance* panel, const SetCall& call) {
  const uint8_t flag = *static_cast<const uint8_t*>(call.value);
  Movie movie = nullptr;
  if (Status status = TargetMovie(panel, &movie)) return status;
  if (!movie) return kNoErr;
  UserData userData = host::HostMovieUserData(movie);
  if (!userData) return kNoErr;
  const uint8_t item[8] = {0x00, 0x03, 0, 0, 0, 0, 0, flag};
  return ReplaceUserDataItems(userData, kPresentationType, item, sizeof item);
}

// ---- cust/conf ---------------------------------------------------------------------------------------

Status GetConformFlag(MovieSettingsInstance* panel, const GetCall& call) {
  return ReadConformFlag(panel, static_cast<uint8_t*>(call.buffer));
}

Status SetConformFlag(MovieSettingsInstance* panel, const SetCall& call) {
  return ChangeConformance(panel, *static_cast<const uint8_t*>(call.value) != 0);
}

// ---- cust/apms: the menu of the visual modes ----------------------------------------------------------

namespace {
Status FillModeChoices(MovieSettingsInstance* panel) {
  ObjectRef values = nullptr, labels = nullptr;
  if (Status status = BeginChoices(panel->modeChoices, &values, &labels)) return status;
  if (Status status = CheckTargetClass(panel->targetToken, kMovieClass)) return status;
  // The labels name texts of the window's own.
  static const struct {
    FourCC mode;
    const char* label;
  } kModes[] = {{kClassic, "#213"}, {kClean, "#214"}, {FourCC4("prod"), "#215"}, {FourCC4("enco"), "#216"}};
  for (const auto& m : kModes) {
    Status status = AppendChoice(values, labels, kNumberSInt32, int32_t(m.mode), host::ObStringConstant(m.label));
    if (status != kNoErr) return status;
  }
  return kNoErr;
}
}  // namespace

Status GetModeChoices(MovieSettingsInstance* panel, const GetCall& call) {
  return HandOutChoices(call.buffer, panel->modeChoices, FillModeChoices(panel));
}

// ---- cust/apmd -------------------------------------------------------------------------------------------

// Preset from the conform flag, then the movie's mode over it.
Status GetVisualMode(MovieSettingsInstance* panel, const GetCall& call) {
  Movie movie = nullptr;
  if (Status status = TargetMovie(panel, &movie)) return status;
  if (!movie) return kNoErr;
  uint8_t conforms = 0;
  if (Status status = ReadConforms(panel, &conforms)) return status;
  framework::PutWord(call.buffer, conforms ? kClean : kClassic);
  return host::HostGetTypedProperty(panel->targetToken, kVisual, kMode, kCode, call.buffer, 4, 0, 0, 0);
}

// A movie that does not conform is made to first (with that edit's notices); then the mode is
// written, kept as the movie's one apmd item (its four characters in reading order), the movie
// marked modified and every value read again.
Status SetVisualMode(MovieSettingsInstance* panel, const SetCall& call) {
  const FourCC mode = framework::FirstWord(call.value);
  Movie movie = nullptr;
  if (Status status = TargetMovie(panel, &movie)) return status;
  if (!movie) return kNoErr;
  UserData userData = host::HostMovieUserData(movie);
  if (!userData) return kNoErr;
  uint8_t conforms = 0;
  if (Status status = ReadConforms(panel, &conforms)) return status;
  if (!conforms) {
    if (Status status = ChangeConformance(panel, true)) return status;
  }
  if (Status status = WriteMode(panel, mode)) return status;
  const uint8_t item[4] = {uint8_t(mode >> 24), uint8_t(mode >> 16), uint8_t(mode >> 8), uint8_t(mode)};
  if (Status status = ReplaceUserDataItems(userData, kMode, item, sizeof item)) return status;
  if (Status status = MarkModified(panel)) return status;
  return PostReloadAll(panel);
}

// ---- ttkn ------------------------------------------------------------------------------------------------

void EnableModeMenu(framework::PanelInstance* record, const SetCall&) {
  auto* panel = reinterpret_cast<MovieSettingsInstance*>(record);
  uint8_t conforms = 0;
  if (ReadConformFlag(panel, &conforms) == kNoErr) PostModeMenuNotice(panel, conforms != 0);
}

}  // namespace panels::misc
