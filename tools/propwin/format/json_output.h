// The command line's JSON: numbers as a user reads them, flags and codes by name, and one
// document on standard output whatever the command ends with.
//
// Under --json a command's printers (the window's and the panels' own) write as they always do;
// JsonCapture holds what they write until the command has ended, so that standard output gets one
// document: what the command printed, made readable (PrintableJson), or on a failure
// {"error": message, "exit": code} with what was printed before it under "partial".
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>

namespace propwin {

// A 32-bit float as the shortest decimal that reads back to the same float (0.1125, not the
// 0.11249999701976776 of the double it widens to); infinities and NaN, which JSON has not, as text.
nlohmann::json JsonFloat(float value);
// A 16.16 fixed-point value as the shortest decimal that a set reads back to the same value.
nlohmann::json JsonFixed(int32_t raw);

// The property flags as names: ["get", "set", "object"], and a bit of no name as "0x10".
nlohmann::json FlagNames(uint32_t flags);

// `document` as the command line prints it: every row ({class, id, type, flags}) with its flags
// as names, and in the values of dictionaries and lists (annotation keys, modes, the stale list)
// every number that reads as four printable characters as that text, as the tables show them.
nlohmann::json PrintableJson(nlohmann::json document);

// The message of what a failed command wrote on its error stream: its lines without the
// "propwin: " they begin with, and without the pointer to --help.
std::string ErrorMessage(const std::string& written);

// What standard output and std::cerr get while it is held: standard output at the level of its
// descriptor (the printers use C's stdio and std::cout alike), std::cerr as a stream.
class JsonCapture {
 public:
  JsonCapture();  // starts holding
  ~JsonCapture();  // gives the streams back, dropping what it held if End was not called
  JsonCapture(const JsonCapture&) = delete;
  JsonCapture& operator=(const JsonCapture&) = delete;
  // Gives the streams back; what was written to each.
  void End(std::string* out, std::string* err);

 private:
  std::FILE* held_ = nullptr;
  std::string heldPath_;  // where held_ is, when it is a named file to remove
  int savedOut_ = -1;
  std::stringstream err_;
  std::streambuf* savedErr_ = nullptr;
};

// The document that a command under --json ends with, from what it wrote (`out`, `err`): on exit
// 0 the printed document made printable, or, given a `wrapper` object, that object with the
// printed document under `key`; on another exit {"error": message, "exit": code} with the printed
// document, if any, as "partial".
nlohmann::json FinalJson(int exit, const std::string& out, const std::string& err,
                         const std::optional<nlohmann::json>& wrapper = std::nullopt, const char* key = "panel");

// The meaning of an exit code as the help lists it, for a failure that printed no message.
std::string ExitCodeMeaning(int exit);

}  // namespace propwin
