// The object library as the panels' own commands use it: the objects the window makes for a set
// (kept, and released when the keeper goes) and the reads of the dictionaries and arrays a panel
// hands out (lent: never released).
#pragma once

#include <string>
#include <vector>

#include "tools/propwin/session/session.h"

namespace propwin {

class ObjectKeeper {
 public:
  explicit ObjectKeeper(HostSession& s) : s_(s) {}
  ~ObjectKeeper();
  ObjectKeeper(const ObjectKeeper&) = delete;
  ObjectKeeper& operator=(const ObjectKeeper&) = delete;

  // Made objects, +1 each: the keeper releases them.
  plugin_abi::ObjectRef Keep(plugin_abi::ObjectRef o);
  plugin_abi::ObjectRef Array();
  plugin_abi::ObjectRef Dictionary();
  plugin_abi::ObjectRef String(const std::string& utf8);
  plugin_abi::ObjectRef Number(uint32_t value);

  // Reads of lent objects.
  plugin_abi::ObjectRef Get(plugin_abi::ObjectRef dict, const char* key);
  int32_t Count(plugin_abi::ObjectRef array);
  plugin_abi::ObjectRef At(plugin_abi::ObjectRef array, int32_t i);
  std::string Text(plugin_abi::ObjectRef string) { return string ? s_.StringText(string) : std::string(); }
  uint32_t Key(plugin_abi::ObjectRef number);  // a number's value as a word

  void Append(plugin_abi::ObjectRef array, plugin_abi::ObjectRef value);
  void Set(plugin_abi::ObjectRef dict, plugin_abi::ObjectRef key, plugin_abi::ObjectRef value);

 private:
  HostSession& s_;
  std::vector<plugin_abi::ObjectRef> made_;
};

}  // namespace propwin
