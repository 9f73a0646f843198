/*
 * Keeps one movie open with its panels and answers the page's requests as JSON or PNG bytes. Open
 * builds a list of targets, the movie first and then its tracks, each with the panels that suit
 * it; requests name a panel by target index and subtype. An edit runs under a trace, then its
 * notices are read from the call log, then the panel is read afresh for the answer. That log is
 * shared by the panels, so it is emptied before an edit to keep older notices out. Unsaved work is
 * judged by comparing the movie's text with the text last loaded or saved; the list of edits only
 * describes it.
 */
#include "tools/propwin/serve/page_model.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "abi/host_operations.h"
#include "tools/propwin/format/rows.h"
#include "tools/propwin/format/values.h"
#include "tools/propwin/picture/png.h"
#include "tools/propwin/trace/trace.h"

namespace propwin {
namespace {

using nlohmann::json;
using plugin_abi::FourCC4;

// Gives the "class/id" form, such as "cust/widt", which PanelJson also builds as a row's name.
std::string RowName(const RowInfo& row) { return hostkit::PrintableCodeText(row.propertyClass) + "/" + hostkit::PrintableCodeText(row.id); }

// A status as the words a user reads beside a row; the number stays with the row's codes.
std::string StatusWords(plugin_abi::Status status) {
  // Two common statuses have wording of their own. For the others the words between the first "("
  // and the last ")" of the status text are taken, and a text without such a pair is shown whole
  // after "status ".
  switch (status) {
    case plugin_abi::kParamErr: return "the component does not take this value";
    case plugin_abi::kPropertyNotSupported: return "this property is not supported";
    default: {
      std::string text = hostkit::StatusText(status);
      size_t open = text.find('('), close = text.rfind(')');
      return open != std::string::npos && close > open ? text.substr(open + 1, close - open - 1) : "status " + text;
    }
  }
}

// What a track is to a user: its kind in words, from its media type.
std::string KindWords(const std::string& type) {
  // A type missing from the table is shown as its own code.
  static const std::pair<const char*, const char*> kKinds[] = {
      {"vide", "video"}, {"soun", "sound"}, {"hint", "hint"}, {"strm", "streaming"}, {"text", "text"},
      {"sprt", "sprite"}, {"tmcd", "timecode"}, {"musi", "music"},
  };
  for (const auto& [code, words] : kKinds)
    if (type == code) return words;
  return type;
}

}  // namespace

// Appends to `targets_`, so it must start from a closed model, as LoadAgain ensures by calling
// Close first. On a failed load it returns before touching the file name or the saved text.
bool PageModel::Open(const std::string& file, std::string* message) {
  movie_ = w_.LoadMovie(file, message);
  if (movie_ == -1) return false;
  file_ = file;
  // The text to compare with is taken before the panels open, so a change made by opening one
  // would count as a change to the movie.
  savedText_ = w_.MovieText(movie_);
  int32_t count = w_.kt().MovieTrackCount(movie_);
  // Index 0 is the movie and index i is track i: a movie of two tracks gives targets 0, 1 and 2.
  // The page's target numbers rely on this order.
  for (int32_t i = 0; i <= count; ++i) {
    Target target;
    target.token = i == 0 ? movie_ : w_.kt().MovieTrackToken(movie_, i);
    target.title = w_.DescribeTarget(movie_, target.token);
    if (i > 0) {
      target.name = w_.TrackName(target.token);
      target.kind = w_.TrackType(target.token);
    }
    for (const auto& layout : Panels()) {
      // On the movie, the panels of the movie; on a track, those of its kind and those that take
      // any target (annotations, resources, the movie settings' track menus); and a panel whose
      // kind the movie has no track of on the track the window view shows it on.
      bool shown = !layout.targetTrackType || (i > 0 && w_.TrackType(target.token) == layout.targetTrackType) ||
                   w_.TargetFor(layout, movie_, 0) == target.token;
      if (!shown) continue;
      ShownPanel panel;
      panel.layout = &layout;
      // Emptied before each opening, so that ApplyNotices does not give this panel the notices of
      // the one opened before it.
      w_.kt().ClearLog();
      panel.instance = w_.OpenPanel(layout, target.token, &panel.error);
      if (panel.instance) ApplyNotices(panel);  // a panel may disable a control on its new target
      // A panel that failed to open is kept as well, with its error, so that the page can show why
      // it has no rows.
      target.panels.push_back(std::move(panel));
    }
    targets_.push_back(std::move(target));
  }
  w_.kt().ClearLog();
  return true;
}

void PageModel::Close() {
  // The panels must go before the movie they are open on. Setting the token to -1 afterwards lets
  // a second Close skip the disposal.
  targets_.clear();  // closes the panels
  if (movie_ != -1) w_.kt().DisposeMovie(movie_);
  movie_ = -1;
}

// The request's "target": an integer from 0 that an int holds (a larger one is refused, not
// cut to its low bits).
bool PageModel::ReadTarget(const json& request, int* target) {
  if (!request.contains("target") || !request["target"].is_number_integer()) return false;
  const json& value = request["target"];
  // Unsigned and signed numbers are compared in their own types before the cut to int. Otherwise
  // 4294967296 would become 0 and name the movie.
  if (value.is_number_unsigned() ? value.get<uint64_t>() > uint64_t(INT32_MAX)
                                 : value.get<int64_t>() < 0 || value.get<int64_t>() > INT32_MAX)
    return false;
  *target = int(value.get<int64_t>());
  return true;
}

// The pointer leads into `targets_` and holds only until the model is closed or loaded again. A
// null answer covers both an index out of range and a target without that panel.
PageModel::ShownPanel* PageModel::Find(int target, const std::string& subtype) {
  if (target < 0 || size_t(target) >= targets_.size()) return nullptr;
  for (auto& panel : targets_[size_t(target)].panels)
    if (subtype == panel.layout->subtype) return &panel;
  return nullptr;
}

void PageModel::Idle() {
  // The call log is the stand-in's record of every call, and the streaming panel's sampler adds a
  // notice to it every second: between requests it is emptied, so that it does not grow for as
  // long as the server runs.
  w_.kt().ClearLog();
}

PageAnswer PageModel::NotFound(const std::string& message) { return {404, {{"error", message}}, {}}; }

// Reads the rows from the component on each call, so the answer shows what the component holds
// now. What the component does not tell, the enabled and shown states and the last trace, comes
// from the ShownPanel.
json PageModel::PanelJson(const Target& target, const ShownPanel& panel) {
  const propwin::Panel& layout = *panel.layout;
  json out = {{"component", layout.subtype},
              {"name", layout.description->name},
              {"title", std::string(layout.subtype) + " on the " + target.title}};
  if (auto mismatch = w_.Mismatch(layout, movie_, target.token)) out["mismatch"] = *mismatch;
  if (!panel.lastCalls.empty()) out["calls"] = panel.lastCalls;
  // A panel without an instance still gets an empty `rows` array beside its error, and nothing
  // below is asked of the missing component.
  if (!panel.instance) {
    out["error"] = panel.error;
    out["rows"] = json::array();
    return out;
  }
  json rows = ReadRows(w_, panel.instance.get(), layout);
  for (auto& row : rows) {
    row["name"] = row["class"].get<std::string>() + "/" + row["id"].get<std::string>();
    uint32_t cls = 0, code = 0;
    hostkit::ParseCode(row["class"].get<std::string>(), &cls);
    hostkit::ParseCode(row["id"].get<std::string>(), &code);
    const ShownRow* shownRow = FindShownRow(layout, cls, code);
    // A row with no label in the layout falls back on its "class/id" name, which is why the name
    // is set first.
    row["label"] = shownRow && shownRow->label ? std::string(shownRow->label) : row["name"].get<std::string>();
    row["flagsText"] = FlagsText(row["flags"].get<uint32_t>());
    // The text is made with the other rows at hand, since one value may depend on another: the
    // visual panel's width reads "50 %" or "50 px" according to its unit row.
    if (row.contains("value")) row["text"] = RowValueText(layout, row, rows);
    else if (row.contains("status") && row["status"] != 0) {
      row["statusText"] = hostkit::StatusText(row["status"].get<int>());
      row["statusWords"] = StatusWords(row["status"].get<int>());
    }
    row["editor"] = RowEditor(layout, row);
    uint32_t id = 0;
    hostkit::ParseCode(row["id"].get<std::string>(), &id);
    // The two maps hold only controls that a notice has named, so a missing entry means enabled,
    // and likewise shown. They are keyed by id alone, without the class.
    auto enabled = panel.enabled.find(id);
    row["enabled"] = enabled == panel.enabled.end() || enabled->second;
    auto shown = panel.shown.find(id);
    row["shown"] = shown == panel.shown.end() || shown->second;
  }
  // Must come after the loop and before the rows are copied into `out`, because a panel's view may
  // add to them, as the visual panel does with its choices and ranges.
  out["view"] = PanelView(w_, layout, panel.instance.get(), &rows);
  out["rows"] = rows;
  return out;
}

json PageModel::State() {
  json targets = json::array();
  for (size_t i = 0; i < targets_.size(); ++i) {
    json panels = json::array();
    for (const auto& panel : targets_[i].panels) panels.push_back(PanelJson(targets_[i], panel));
    json target = {{"index", i}, {"title", targets_[i].title}, {"panels", panels}};
    if (i == 0) {
      target["label"] = "Movie";
    } else {
      const std::string kind = KindWords(targets_[i].kind);
      target["name"] = targets_[i].name;
      target["kind"] = kind;
      // An unnamed video track at index 2 is labelled "Track 2" with the detail "track 2, video".
      target["label"] = targets_[i].name.empty() ? "Track " + std::to_string(i) : targets_[i].name;
      target["detail"] = "track " + std::to_string(i) + ", " + kind;
    }
    targets.push_back(target);
  }
  std::optional<std::string> now = w_.MovieText(movie_);
  return {{"movie", file_.empty() ? "sample-movie.json (embedded)" : file_},
          {"canSave", !file_.empty()},
          {"unsaved", !Unsaved().empty()},
          {"changed", !now || now != savedText_},
          {"revision", revision_},
          {"targets", targets}};
}

PageAnswer PageModel::Panel(int target, const std::string& subtype) {
  ShownPanel* panel = Find(target, subtype);
  if (!panel) return NotFound("no panel " + subtype + " on target " + std::to_string(target));
  return {200, PanelJson(targets_[size_t(target)], *panel), {}};
}

// Turns the notices in the call log into JSON for the page and records their effect on the panel.
// It must run after the edit and before PanelJson, which reads the enabled and shown states set
// here.
json PageModel::ApplyNotices(ShownPanel& panel) {
  json notices = json::array();
  std::vector<LogRecord> records;
  for (int32_t i = 0, n = w_.kt().LogCount(); i < n; ++i) {
    LogRecord record{};
    // Other kinds of record are passed over; they are dropped when the log is emptied below.
    if (w_.kt().LogAt(i, &record) == 0 && record.kind == kLogNotification && record.a == FourCC4("ptel"))
      records.push_back(record);
  }
  // The notices were copied out first because reading the stale list calls the component, which
  // adds records to the same log.
  w_.kt().ClearLog();
  bool reloaded = false;
  for (const LogRecord& record : records) {
    json notice = {{"event", hostkit::PrintableCodeText(record.b)}};
    if (record.controlCode) notice["control"] = hostkit::PrintableCodeText(record.controlCode);
    if (record.b == FourCC4("rlds")) {
      // Reload the stale rows: read the list, the rows it names, and empty it. The list is read
      // once: a second reload finds it empty. A reload with nothing stale changes nothing; it
      // may also be another panel's (the streaming panel's sampler posts one every second from
      // its own thread, and the call log does not tell the panels apart), so it is not shown.
      if (reloaded) continue;
      Reload reload = w_.ReadStaleList(panel.instance.get(), *panel.layout);
      // `reloaded` stays false here, so a later reload notice in the same batch still gets its try
      // at the list.
      if (reload.stale.empty()) continue;
      reloaded = true;
      json stale = json::array(), read = json::array();
      for (uint32_t id : reload.stale) stale.push_back(hostkit::PrintableCodeText(id));
      for (const RowInfo& row : reload.rows) read.push_back(RowName(row));
      notice["stale"] = stale;
      notice["read"] = read;
      std::string names, rows;
      for (const auto& id : stale) names += " " + id.get<std::string>();
      for (const auto& row : read) rows += (rows.empty() ? "" : " ") + row.get<std::string>();
      // With widt and hght stale, the text begins "reload (rlds): stale list [ widt hght ]". The
      // rows read again follow, or "none" when the list named no row that could be read.
      notice["text"] = "reload (rlds): stale list [" + names + " ], read again: " + (rows.empty() ? "none" : rows);
    } else if (record.b == FourCC4("rld*")) {
      notice["read"] = "every row";
      notice["text"] = "reload (rld*): every row read again";
    } else if (record.b == FourCC4("enab") || record.b == FourCC4("dsab")) {
      // The state outlasts this answer and later reads of the panel use it. When one batch both
      // disables and enables a control, the later notice wins.
      panel.enabled[record.controlCode] = record.b == FourCC4("enab");
      notice["text"] = (record.b == FourCC4("enab") ? "enabled " : "disabled ") + hostkit::PrintableCodeText(record.controlCode);
    } else if (record.b == FourCC4("show") || record.b == FourCC4("hide")) {
      panel.shown[record.controlCode] = record.b == FourCC4("show");
      notice["text"] = (record.b == FourCC4("show") ? "shown " : "hidden ") + hostkit::PrintableCodeText(record.controlCode);
    } else {
      notice["text"] = "notice " + hostkit::PrintableCodeText(record.b) +
                       (record.controlCode ? " (" + hostkit::PrintableCodeText(record.controlCode) + ")" : std::string());
    }
    notices.push_back(notice);
  }
  // Drops what the reload's own reading has just logged, so that the next caller does not meet it.
  w_.kt().ClearLog();
  return notices;
}

// Runs the edit between the recorder's start and stop and keeps the trace as text on the panel, in
// place of the previous edit's. The edit's status is passed through unchanged.
plugin_abi::Status PageModel::Traced(ShownPanel& panel, const std::function<plugin_abi::Status()>& edit) {
  TraceRecorder recorder(w_);
  recorder.Start();
  plugin_abi::Status status = edit();
  Trace trace = recorder.Stop();
  // The sampler threads of the streaming panels call their host all the while; what they called
  // is not this edit's.
  size_t before = trace.calls.size();
  // A call that names no thread counts as thread 0 and stays.
  std::erase_if(trace.calls, [](const nlohmann::ordered_json& call) { return call.value("thread", 0) != 0; });
  // A page holds the drawer's text: an edit that calls without end is shown by its start.
  constexpr size_t kMostCalls = 2000;
  // Say 2600 calls were recorded, 100 of them on other threads: 2500 remain, `cut` is 500 and 2000
  // are shown. The second note then counts 2600 - 2000 - 500 = 100 left out.
  size_t cut = trace.calls.size() > kMostCalls ? trace.calls.size() - kMostCalls : 0;
  if (cut) trace.calls.resize(kMostCalls);
  panel.lastCalls = TraceText(trace);
  if (cut) panel.lastCalls += "(" + std::to_string(cut) + " more calls not shown: propwin trace prints them all)\n";
  if (before != trace.calls.size() + cut)
    panel.lastCalls += "(" + std::to_string(before - trace.calls.size() - cut) +
                       " calls of the streaming samplers' threads meanwhile left out)\n";
  return status;
}

// Sets one row from the page's text. A malformed request or an unknown name answers with a 4xx
// code, but a value that cannot be read or that the component refuses answers 200 with `ok` false,
// a reason and the panel as it stands.
PageAnswer PageModel::Set(const json& request) {
  int target = -1;
  if (!request.is_object() || !ReadTarget(request, &target) ||
      !request.contains("panel") || !request["panel"].is_string() || !request.contains("row") ||
      !request["row"].is_string() || !request.contains("value") || !request["value"].is_string())
    return {400, {{"error", "an edit names its target (a number from 0), panel, row and value (text)"}}, {}};
  std::string subtype = request["panel"].get<std::string>();
  ShownPanel* panel = Find(target, subtype);
  if (!panel) return NotFound("no panel " + subtype + " on target " + std::to_string(target));
  if (!panel->instance) return {409, {{"error", panel->error}}, {}};
  const ShownRow* shown = FindNamedRow(*panel->layout, request["row"].get<std::string>());
  if (!shown) return NotFound(UnknownRow(*panel->layout, request["row"].get<std::string>()));
  RowInfo row = w_.DescribeRow(panel->instance.get(), *shown);
  std::string editor = RowEditor(*panel->layout, {{"class", hostkit::PrintableCodeText(row.propertyClass)}, {"id", hostkit::PrintableCodeText(row.id)},
                                           {"type", hostkit::PrintableCodeText(row.type)}, {"flags", row.flags}});
  // A failed info is reported before the editor is looked at, since the type and flags that chose
  // the editor came from that same answer.
  if (row.info != 0) return {409, {{"error", RowName(row) + ": info answered " + hostkit::StatusText(row.info)}}, {}};
  if (editor == "none")
    return {403, {{"error", RowName(row) + " is not an edit the page offers"}}, {}};

  json answer = {{"row", RowName(row)}};
  // A command row is a button, so the text sent with it is ignored and "0" is set.
  std::string text = editor == "command" ? "0" : request["value"].get<std::string>();
  std::vector<uint8_t> bytes;
  std::vector<plugin_abi::ObjectRef> made;
  std::string message;
  if (!ParseValue(w_.kt(), row.type, text, &bytes, &made, &message)) {
    answer["ok"] = false;
    answer["error"] = message;
    // "cannot read "x" as fixd: not a number": the page shows what follows the type.
    size_t colon = message.rfind(": ");
    // With the message quoted above, the last ": " is followed by "not a number", and the page
    // reads: "x" is not taken: not a number. A message without a colon is used whole.
    answer["reason"] = "\"" + text + "\" is not taken: " + (colon == std::string::npos ? message : message.substr(colon + 2));
  } else {
    w_.kt().ClearLog();
    std::string why;
    plugin_abi::Status status = Traced(*panel, [&] {
      // Asked again inside the trace, as a window asks before each set: the trace reads the
      // value's type from the answer.
      w_.DescribeRow(panel->instance.get(), *shown);
      // The set uses the row described before the trace began; the answer to the repeated question
      // serves the trace alone.
      return w_.SetRow(panel->instance.get(), row, bytes, &why);
    });
    // The objects made for the value are released only after the set has used them, and outside
    // the trace, so that the page's list of calls does not show it.
    auto release = w_.Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease);
    for (plugin_abi::ObjectRef object : made) release(object);
    answer["ok"] = status == 0;
    answer["status"] = status;
    answer["notices"] = ApplyNotices(*panel);
    if (status != 0) {
      answer["statusText"] = hostkit::StatusText(status);
      answer["error"] = std::string("the ") + subtype + " component refused the set of " + RowName(row) + ": status " +
                        hostkit::StatusText(status);
      // The component side's own explanation is preferred; the general words for the status stand
      // in when there is none.
      answer["reason"] = editor == "command" ? "not done: " + (why.empty() ? StatusWords(status) : why)
                                             : "\"" + text + "\" is not taken: " + (why.empty() ? StatusWords(status) : why);
    } else {
      ++revision_;
      // Dumping the text as JSON quotes and escapes it, so an empty value or one with line breaks
      // still reads as one line in the list.
      edits_.push_back("target " + std::to_string(target) + " " + subtype + " " + RowName(row) + " = " + json(text).dump());
    }
  }
  // Read again after a refusal too, so that the page returns to the value the component really
  // holds.
  answer["panel"] = PanelJson(targets_[size_t(target)], *panel);
  return {200, answer, {}};
}

// Sets the visual panel's mask from image bytes. The row takes a file path, so the bytes go into a
// temporary file that lives only as long as the set needs it.
PageAnswer PageModel::MaskFromImage(int target, const std::string& name, const std::string& bytes) {
  const std::string subtype = "visl";
  ShownPanel* panel = Find(target, subtype);
  if (!panel) return NotFound("no panel " + subtype + " on target " + std::to_string(target));
  if (!panel->instance) return {409, {{"error", panel->error}}, {}};
  if (bytes.empty()) return {400, {{"error", "a mask is made from the bytes of an image file: none were sent"}}, {}};
  const ShownRow* shown = FindShownRow(*panel->layout, FourCC4("cust"), FourCC4("mskf"));
  if (!shown) return NotFound("the visl panel has no mask file row");
  RowInfo row = w_.DescribeRow(panel->instance.get(), *shown);
  if (row.info != 0) return {409, {{"error", RowName(row) + ": info answered " + hostkit::StatusText(row.info)}}, {}};

  // The file keeps the extension of the one chosen (the formats the stand-in reads alone), in
  // the folder for temporary files, under a name no other file has.
  std::string extension;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    // "Photo.PNG" gives "png". Any other extension is cleared and the file gets none; nothing else
    // of the name sent enters the path.
    for (char c : name.substr(dot + 1)) extension += char(std::tolower(static_cast<unsigned char>(c)));
    if (extension != "png" && extension != "bmp" && extension != "gif") extension.clear();
  }
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) folder = "/tmp";
  std::string path = (folder / "propwin-mask-XXXXXX").string() + (extension.empty() ? "" : "." + extension);
  // mkstemps writes the name it chose over the X's, so it needs a writable, null-terminated copy.
  // Its second argument is the length of what follows the X's, dot included: 4 for ".png".
  std::vector<char> pattern(path.begin(), path.end());
  pattern.push_back('\0');
  int fd = mkstemps(pattern.data(), extension.empty() ? 0 : int(extension.size() + 1));
  if (fd < 0) return {500, {{"error", std::string("cannot make a file for the image: ") + std::strerror(errno)}}, {}};
  path = pattern.data();
  bool written = true;
  for (size_t at = 0; at < bytes.size() && written;) {
    // write may take fewer bytes than it was given, so the loop goes on from where it stopped.
    ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) written = false;
    else at += size_t(n);
  }
  // The close is checked because a write error may be reported only then. It runs after a failed
  // write as well, so the descriptor is not left open.
  if (close(fd) != 0) written = false;
  if (!written) {
    std::remove(path.c_str());
    return {500, {{"error", "cannot write the image into a file of its own"}}, {}};
  }

  json answer = {{"row", RowName(row)}};
  std::vector<uint8_t> value;
  std::vector<plugin_abi::ObjectRef> made;
  std::string message, why;
  // This status stands when the path cannot be read as a value, so that `ok` is false although no
  // set was made.
  plugin_abi::Status status = plugin_abi::kParamErr;
  if (ParseValue(w_.kt(), row.type, path, &value, &made, &message)) {
    w_.kt().ClearLog();
    status = Traced(*panel, [&] {
      w_.DescribeRow(panel->instance.get(), *shown);
      return w_.SetRow(panel->instance.get(), row, value, &why);
    });
    auto release = w_.Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease);
    for (plugin_abi::ObjectRef object : made) release(object);
    answer["notices"] = ApplyNotices(*panel);
  }
  std::remove(path.c_str());  // the set read it: the mask is the movie's now
  // The stand-in's word on the file names the server's copy: the user knows it by its own name.
  for (size_t at; !path.empty() && (at = why.find(path)) != std::string::npos;) why.replace(at, path.size(), name);
  answer["ok"] = status == 0;
  answer["status"] = status;
  // A message from ParseValue means the set was not reached; it is told apart from a refusal by
  // the component, which has a status to show.
  if (!message.empty()) {
    answer["error"] = message;
    answer["reason"] = name + " is not taken: " + message;
  } else if (status != 0) {
    answer["statusText"] = hostkit::StatusText(status);
    answer["error"] = "the visl component refused the mask of " + name + ": status " + hostkit::StatusText(status);
    answer["reason"] = name + " is not taken: " + (why.empty() ? StatusWords(status) : why);
  } else {
    ++revision_;
    // The list names the image as the user does, since the temporary file is already gone.
    edits_.push_back("target " + std::to_string(target) + " visl mask from the image " + json(name).dump());
  }
  answer["panel"] = PanelJson(targets_[size_t(target)], *panel);
  return {200, answer, {}};
}

// Runs the edit a panel's description defines for itself, with the shape of the request checked by
// the panel's own `wellFormed`. The subtype must be one that FindPanel knows, because the
// description is read before the target is looked up.
PageAnswer PageModel::PanelEdit(const std::string& subtype, const json& request) {
  const propwin::Panel* shownPanel = FindPanel(subtype);
  const PageEdit& edit = shownPanel->description->pageEdit;
  int target = -1;
  if (!request.is_object() || !ReadTarget(request, &target) || !edit.wellFormed(request))
    return {400, {{"error", edit.badRequest}}, {}};
  ShownPanel* panel = Find(target, subtype);
  if (!panel) return NotFound("no panel " + subtype + " on target " + std::to_string(target));
  if (!panel->instance) return {409, {{"error", panel->error}}, {}};
  std::string error, notFound;
  bool withStatus = false;
  w_.kt().ClearLog();
  plugin_abi::Status status =
      Traced(*panel, [&] { return edit.apply(w_, panel->instance.get(), request, &error, &withStatus, &notFound); });
  // Answers before the notices are read; they stay in the log until it is next emptied.
  if (!notFound.empty()) return NotFound(notFound);
  json answer = {{"ok", status == 0}, {"status", status}, {"notices", ApplyNotices(*panel)}};
  if (withStatus) answer["statusText"] = hostkit::StatusText(status);
  // The edit is counted and listed only when the status is 0 and there is no error text.
  if (!error.empty()) answer["error"] = error;
  else if (status == 0) {
    ++revision_;
    json what = request;
    // The target already opens the line, so it is taken out of the copy of the request.
    what.erase("target");
    edits_.push_back("target " + std::to_string(target) + " " + subtype + " " + what.dump());
  }
  answer["panel"] = PanelJson(targets_[size_t(target)], *panel);
  return {200, answer, {}};
}

// Writes the movie to its file. Only an explicit `overwrite` of true takes the SaveOver path;
// otherwise the text last loaded or saved goes along, so that a movie without changes leaves the
// file alone.
PageAnswer PageModel::Save(const json& request) {
  if (file_.empty())
    return {409, {{"error", "the embedded sample has no file to save to: start propwin serve with a MOVIE file"}}, {}};
  std::string message;
  SaveResult saved = SaveResult::kSaved;
  if (request.is_object() && request.value("overwrite", false) == true) {
    if (!w_.SaveOver(movie_, file_, &message)) saved = SaveResult::kFailed;
  } else {
    saved = w_.SaveIfChanged(movie_, file_, savedText_, &message);
  }
  if (saved == SaveResult::kFailed) {
    // The stand-in checked the file under its lock; what it found is asked again for the page.
    if (w_.FileChange(movie_))
      return {409, {{"ok", false}, {"changed", true}, {"error", message}}, {}};
    return {500, {{"ok", false}, {"error", message}}, {}};
  }
  // Cleared even when nothing was written: edits that cancelled each other out leave nothing to
  // save. The saved text is renewed only after a real write, for otherwise it already matches.
  edits_.clear();
  if (saved == SaveResult::kSaved) savedText_ = w_.MovieText(movie_);
  return {200,
          {{"ok", true},
           {"saved", saved == SaveResult::kSaved},
           {"message", saved == SaveResult::kSaved ? "saved to " + file_
                                                   : "nothing in the movie changed: " + file_ + " left alone"}},
          {}};
}

// Drops the open movie and reads its file afresh, discarding unsaved edits. If the load fails, no
// movie and no targets are left, but the file name stays, so a further reload can try again.
PageAnswer PageModel::LoadAgain() {
  if (file_.empty()) return {409, {{"error", "the embedded sample has no file to reload"}}, {}};
  const std::string file = file_;
  Close();
  std::string message;
  if (!Open(file, &message)) return {500, {{"ok", false}, {"error", message}}, {}};
  edits_.clear();
  // The revision goes up here as after an edit, since what the page shows may no longer hold.
  ++revision_;
  return {200, {{"ok", true}, {"message", "loaded " + file + " again"}}, {}};
}

std::vector<std::string> PageModel::Unsaved() {
  // The movie token is tested because a failed reload leaves none. Edits that were undone by later
  // ones give equal texts and so an empty answer, even with entries in the list.
  if (file_.empty() || movie_ < 0 || w_.MovieText(movie_) == savedText_) return {};
  // The text can differ with no edit listed, for instance when opening a panel changed the movie;
  // a general line then keeps the answer from being empty.
  if (edits_.empty()) return {"the movie's document differs from its file"};
  return edits_;
}

// Answers one picture row as PNG bytes. The scale stops at 8 here, below the 16 that `propwin
// render` takes.
PageAnswer PageModel::Picture(int target, const std::string& subtype, const std::string& id, int scale) {
  if (scale < 1 || scale > 8) return {400, {{"error", "a picture's scale is 1 to 8"}}, {}};
  ShownPanel* panel = Find(target, subtype);
  if (!panel) return NotFound("no panel " + subtype + " on target " + std::to_string(target));
  if (!panel->instance) return {409, {{"error", panel->error}}, {}};
  const ShownRow* shown = FindNamedRow(*panel->layout, id);
  // A row that exists but is of another type gets the same answer as an unknown one.
  if (!shown || shown->type != FourCC4("pict"))
    return NotFound(std::string("the ") + subtype + " panel has no picture property \"" + id + "\"");
  RowInfo row = w_.DescribeRow(panel->instance.get(), *shown);
  if (!row.Gettable()) return {409, {{"error", RowName(row) + " cannot be read: " + hostkit::StatusText(row.info)}}, {}};
  PictureDrawing drawn = DrawPictureRow(w_, panel->instance.get(), row.propertyClass, row.id, scale);
  if (drawn.got != 0)
    return {409, {{"error", "the get of " + RowName(row) + " answered status " + hostkit::StatusText(drawn.got)}}, {}};
  // An absent picture is a 404 and not an error of the get: a track without a mask answers this
  // way.
  if (drawn.none) return NotFound(RowName(row) + " holds no picture on the " + targets_[size_t(target)].title);
  // Beyond the one limit on a drawing's size: the request asks too much, nothing went wrong here.
  if (drawn.drawn == plugin_abi::kMemFullErr)
    return {400, {{"error", "the picture of " + RowName(row) + " cannot be drawn at scale " + std::to_string(scale) + ": " + drawn.error}}, {}};
  if (drawn.drawn != 0) return {500, {{"error", "the picture of " + RowName(row) + " cannot be drawn: " + drawn.error}}, {}};
  PageAnswer answer;
  answer.png = std::move(drawn.png);
  return answer;
}

}  // namespace propwin
