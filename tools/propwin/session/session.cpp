#include "tools/propwin/session/session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "abi/host_operations.h"
#include "abi/protocol.h"
#include "sample_movie.h"

namespace propwin {

using plugin_abi::FourCC4;

RowInfo DescribeRow(KinetropeControl& kt, plugin_abi::ComponentInstance instance, const ShownRow& row) {
  RowInfo out;
  out.propertyClass = row.propertyClass;
  out.id = row.id;
  out.expectedType = row.type;
  out.info = hostkit::Info(kt, instance, row.propertyClass, row.id, &out.type, &out.size, &out.flags);
  // A refused info may have left some of its outputs written. Zeroing them keeps half an answer
  // from reaching callers, who see info != 0 and Gettable() false.
  if (out.info != 0) out.type = out.size = out.flags = 0;
  return out;
}

std::vector<RowInfo> DescribeRows(KinetropeControl& kt, plugin_abi::ComponentInstance instance,
                                  const PanelLayout& panel, bool answeredOnly) {
  std::vector<RowInfo> rows;
  for (const auto& row : panel.rows) {
    RowInfo described = DescribeRow(kt, instance, row);
    // With answeredOnly unset, refused rows stay in the list, so it lines up one to one with
    // panel.rows.
    if (!answeredOnly || described.info == 0) rows.push_back(described);
  }
  return rows;
}

namespace {

plugin_abi::Status LoadForEdit(KinetropeControl& kt, const std::string& file, plugin_abi::Token* movie,
                               std::string* message) {
  char error[1024] = "";
  *movie = -1;
  plugin_abi::Status status = kt.LoadMovieFileForEdit(file.c_str(), movie, error, int32_t(sizeof error));
  if (status != 0) *message = error[0] ? std::string(error) : "cannot load " + file;
  return status;
}

}  // namespace

namespace {
int64_t gMovieSizeLimit = 0;  // set once, from the command line, before any session loads
}  // namespace

void HostSession::SetMovieSizeLimit(int64_t bytes) { gMovieSizeLimit = bytes; }

bool HostSession::LoadFramework(const std::string& folder, std::string* message) {
  // The name is appended with no separator, so folder must be empty or end with one.
  if (!standIn_.Load(folder + "Kinetrope.kts", message)) return false;
  if (gMovieSizeLimit > 0) kt().SetMovieSizeLimit(gMovieSizeLimit);
  return true;
}

plugin_abi::Status HostSession::SetRow(plugin_abi::ComponentInstance instance, const RowInfo& row,
                                       const std::vector<uint8_t>& bytes, std::string* why) {
  // Clears any refusal left by an earlier set, which would otherwise be reported below as the
  // reason for this one.
  kt().ClearFileRefusal();
  plugin_abi::Status status = SetProperty(instance, row.propertyClass, row.id, uint32_t(bytes.size()), bytes.data());
  if (why) {
    why->clear();
    char text[1024] = "";
    if (status != 0 && kt().FileRefusal(text, int32_t(sizeof text)) > 0) *why = text;
  }
  return status;
}

std::optional<std::string> OtherPlatformLibrary(const std::string& path) {
  unsigned char magic[4] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  // A file shorter than four bytes gives a short count, which the tests below check before they
  // trust the bytes.
  size_t read = std::fread(magic, 1, sizeof magic, file);
  std::fclose(file);
#if defined(_WIN32)
  // The literal is split because E is a hex digit: written as one, the escape would swallow it and
  // no longer mean 0x7F.
  if (read == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0)
    return path + " is a Linux library: load it with the native propwin, not propwin.exe";
#else
  if (read >= 2 && magic[0] == 'M' && magic[1] == 'Z')
    return path + " is a Windows DLL: load it with propwin.exe under Wine";
#endif
  return std::nullopt;
}

bool HostSession::Load(const std::string& folder, const std::string& libraryName, std::string* message) {
  if (!LoadFramework(folder, message)) return false;
  const std::string path = hostkit::PathBeside(folder, libraryName);
  // The result is compared with 0 because a library that loads but registers no component is a
  // failure too. The file's first bytes are looked at only after that, to add to the loader's
  // message.
  if (standIn_.LoadComponentLibrary(path, message) > 0) return true;
  // The loader's own words for such a file ("invalid ELF header", "error 193") follow.
  if (std::optional<std::string> other = OtherPlatformLibrary(path)) *message = *other + " (" + *message + ")";
  return false;
}

std::optional<std::string> HostSession::MovieText(plugin_abi::Token movie) {
  return hostkit::SavedMovieText(kt(), movie);
}

SaveResult HostSession::SaveIfChanged(plugin_abi::Token movie, const std::string& file,
                                      const std::optional<std::string>& before, std::string* message) {
  // Without a before text the comparison is skipped and the movie is saved. If the text cannot be
  // had now, the empty optional differs from before, so it is saved as well. The assignment in the
  // return records the outcome for LastSave().
  if (before && MovieText(movie) == before) return *(lastSave_ = SaveResult::kUnchanged);
  char error[1024] = "";
  if (kt().SaveMovieFile(movie, file.c_str(), error, sizeof error) != 0) {
    *message = error[0] ? error : file + ": cannot save";
    return *(lastSave_ = SaveResult::kFailed);
  }
  return *(lastSave_ = SaveResult::kSaved);
}

bool HostSession::SaveOver(plugin_abi::Token movie, const std::string& file, std::string* message) {
  char error[1024] = "";
  if (kt().SaveMovieFileOver(movie, file.c_str(), error, sizeof error) == 0) {
    lastSave_ = SaveResult::kSaved;
    return true;
  }
  *message = error[0] ? error : file + ": cannot save";
  lastSave_ = SaveResult::kFailed;
  return false;
}

std::optional<std::string> HostSession::FileChange(plugin_abi::Token movie) {
  char what[512] = "";
  // Only the answer 1 counts as a change; any other answer gives none.
  if (kt().MovieFileChanged(movie, what, sizeof what) != 1) return std::nullopt;
  return std::string(what);
}

plugin_abi::Token HostSession::LoadMovie(const std::string& file, std::string* message) {
  plugin_abi::Token movie = -1;
  // An empty name takes the embedded sample whatever forEdit_ says, as there is no file to hold
  // for an edit.
  plugin_abi::Status status = file.empty()
      ? hostkit::LoadMovieText(kt(), kSampleMovie, "sample-movie.json (embedded)", &movie, message)
      : forEdit_ ? LoadForEdit(kt(), file, &movie, message)
                 : hostkit::LoadMovieFile(kt(), file, &movie, message);
  return status == 0 ? movie : -1;
}

// The choices are tried in order: kMovieTarget gives the movie, a positive index that track, and
// anything else the panel's default. An index past the last track is passed on as it is, so
// CheckTrack has to run first to turn it into a message. For a vide panel on a movie whose second
// track is the first of type vide, an index of 0 gives track 2.
plugin_abi::Token HostSession::TargetFor(const PanelLayout& panel, plugin_abi::Token movie, int32_t trackIndex) {
  if (trackIndex == kMovieTarget) return movie;
  if (trackIndex > 0) return kt().MovieTrackToken(movie, trackIndex);
  if (!panel.targetTrackType) return movie;
  auto get = Op<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  int32_t count = kt().MovieTrackCount(movie);
  for (int32_t i = 1; i <= count; ++i) {
    plugin_abi::Token track = kt().MovieTrackToken(movie, i);
    uint32_t type = 0;
    if (get(track, FourCC4("objt"), FourCC4("type"), FourCC4("code"), &type, 4, 0, 0, 0) == 0 &&
        type == hostkit::Code(panel.targetTrackType))
      return track;
  }
  // With no track of the wanted type the first track is returned all the same, and Mismatch can
  // then say why it does not suit. A movie without tracks stands for itself.
  return count > 0 ? kt().MovieTrackToken(movie, 1) : movie;
}

std::string HostSession::DescribeTarget(plugin_abi::Token movie, plugin_abi::Token target) {
  if (target == movie) return "movie";
  // An index of 0 means the token is no track of this movie, and the bare token number is shown
  // instead.
  if (int32_t i = kt().TrackIndex(movie, target); i > 0)
    return "track " + std::to_string(i) + " (" + TrackName(target) + ", " + TrackType(target) + ")";
  return "token " + std::to_string(target);
}

std::string HostSession::TrackName(plugin_abi::Token track) {
  plugin_abi::ObjectRef name = nullptr;
  auto get = Op<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  if (get(track, plugin_abi::kMetadataClass, FourCC4("dnam"), FourCC4("obst"), &name, sizeof name, 0, 0, 0) != 0 || !name)
    return "";
  // The get hands over a reference that is released here, so the text must be copied out before
  // the release.
  std::string text = StringText(name);
  Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease)(name);
  return text;
}

std::string HostSession::TrackType(plugin_abi::Token track) {
  uint32_t type = 0;
  auto get = Op<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  if (get(track, FourCC4("objt"), FourCC4("type"), FourCC4("code"), &type, 4, 0, 0, 0) != 0) return "";
  return hostkit::PrintableCodeText(type);
}

std::optional<std::string> HostSession::Mismatch(const PanelLayout& panel, plugin_abi::Token movie, plugin_abi::Token target) {
  if (!panel.targetTrackType) return std::nullopt;  // the movie or any track
  if (target == movie) return std::string("not a track: the panel shows a ") + panel.targetTrackType + " track";
  // An unreadable type comes back as "" and therefore counts as a mismatch. The left side is a
  // std::string, so this compares characters and not pointers.
  if (TrackType(target) != panel.targetTrackType) return std::string("not a ") + panel.targetTrackType + " track";
  return std::nullopt;
}

bool HostSession::CheckTrack(plugin_abi::Token movie, int32_t trackIndex, std::string* message) {
  int32_t count = kt().MovieTrackCount(movie);
  // Zero and negative choices pass, since they stand for the default target and for the movie.
  // Only an index above the count is refused: with 2 tracks, 3 fails.
  if (trackIndex <= count) return true;
  *message = "--track " + std::to_string(trackIndex) + ": the movie has no track " + std::to_string(trackIndex) +
             " (its tracks are 1 to " + std::to_string(count) + ", or movie)";
  // Replaces the message above, which would offer tracks "1 to 0".
  if (count == 0) *message = "--track " + std::to_string(trackIndex) + ": the movie has no track " +
                             std::to_string(trackIndex) + " (it has no tracks; --track movie names the movie)";
  return false;
}

hostkit::Instance HostSession::OpenPanel(const PanelLayout& panel, plugin_abi::Token target, std::string* message) {
  return hostkit::OpenPanel(kt(), panel.subtype, target, message);
}

plugin_abi::Status HostSession::GetProperty(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass,
                                       plugin_abi::FourCC id, uint32_t size, void* buffer, uint32_t* used) {
  return hostkit::Get(kt(), instance, propertyClass, id, size, buffer, used);
}

plugin_abi::Status HostSession::SetProperty(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass,
                                       plugin_abi::FourCC id, uint32_t size, const void* value) {
  return hostkit::Set(kt(), instance, propertyClass, id, size, value);
}

std::string HostSession::StringText(plugin_abi::ObjectRef string) { return hostkit::StringText(kt(), string); }

Reload HostSession::ReadStaleList(plugin_abi::ComponentInstance instance, const PanelLayout& panel) {
  auto code = [](const char* t) { return FourCC4({t[0], t[1], t[2], t[3], '\0'}); };
  Reload reload;
  const ShownRow* stal = FindShownRow(panel, FourCC4("pprp"), FourCC4("stal"));
  if (!stal) return reload;
  // The list is an array of numbers, the ids; the panel lends it.
  RowInfo list = DescribeRow(instance, *stal);
  // Room for more than the object reference expected, aligned for a pointer and zeroed, so a get
  // that succeeds without writing leaves array null. The reference is not released here because it
  // is only lent.
  alignas(8) uint8_t buffer[64] = {};
  uint32_t used = 0;
  plugin_abi::ObjectRef array = nullptr;
  if (list.Gettable() && GetProperty(instance, list.propertyClass, list.id, sizeof buffer, buffer, &used) == 0)
    std::memcpy(&array, buffer, sizeof array);
  if (array) {
    auto at = Op<plugin_abi::sig::ObArrayAt>(plugin_abi::sel::ObArrayAt);
    auto getNumber = Op<plugin_abi::sig::ObNumberGetValue>(plugin_abi::sel::ObNumberGetValue);
    for (int32_t i = 0, n = Op<plugin_abi::sig::ObArrayCount>(plugin_abi::sel::ObArrayCount)(array); i < n; ++i) {
      int32_t id = 0;
      auto element = static_cast<plugin_abi::ObjectRef>(at(array, i));
      // Null elements and those that give no number are skipped, so stale can be shorter than the
      // array.
      if (element && getNumber(element, plugin_abi::kNumberLong, &id)) reload.stale.push_back(uint32_t(id));
    }
  }
  bool sizeFields = false;
  std::vector<RowInfo> rows = DescribeRows(kt(), instance, panel);
  // Keeps the first place of a row that is asked for twice, for instance when an id stands in the
  // list twice. Rows are told apart by class and id together.
  auto add = [&](const RowInfo& row) {
    for (const RowInfo& had : reload.rows)
      if (had.propertyClass == row.propertyClass && had.id == row.id) return;
    reload.rows.push_back(row);
  };
  for (uint32_t id : reload.stale) {
    for (const char* field : {"sizw", "sizh", "offh", "offv"}) sizeFields |= id == code(field);
    // The list holds bare ids, so rows of different classes that share an id are all added.
    for (const auto& row : rows)
      if (row.id == id && row.Gettable()) add(row);
  }
  // Done once after the loop, so the size rows come behind the rows named directly. A list of sizw
  // and sizh adds widt, hght, aszw and aszh once each, as far as the panel shows them and they can
  // be read.
  if (sizeFields)
    for (const char* id : {"widt", "hght", "aszw", "aszh"})
      for (const auto& row : rows)
        if (row.propertyClass == FourCC4("cust") && row.id == code(id) && row.Gettable()) add(row);
  // The window has read what the list names: it empties the list.
  if (const ShownRow* cler = FindShownRow(panel, FourCC4("pcmd"), FourCC4("cler"))) {
    RowInfo described = DescribeRow(instance, *cler);
    // The value is zeros of the described size, and at least one byte: size 4 sends four, and size
    // 0, which a refused info also gives, sends one. The status is not looked at.
    SetRow(instance, described, std::vector<uint8_t>(std::max<uint32_t>(described.size, 1), 0));
  }
  return reload;
}

int32_t HostSession::TrackNumber(plugin_abi::Token movie, plugin_abi::Token token) {
  return kt().TrackIndex(movie, token);
}

}  // namespace propwin
