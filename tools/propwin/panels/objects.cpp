/*
 * Makes and reads the host library's objects through operations fetched from the session by
 * selector, and releases the made ones at the end. The makers hand their results to Keep, which
 * records them in made_, and the destructor walks that list. Get and At bypass the list, so what
 * they return is not released here. The session is held by reference and used in the destructor,
 * so it must outlive the keeper.
 */
#include "tools/propwin/panels/objects.h"

#include "abi/host_operations.h"

namespace propwin {

namespace sig = plugin_abi::sig;
namespace sel = plugin_abi::sel;

ObjectKeeper::~ObjectKeeper() {
  for (plugin_abi::ObjectRef o : made_) s_.Op<sig::ObRelease>(sel::ObRelease)(o);
}

// A null is returned but not recorded, so a failed make reaches the caller and never the release
// loop. An object passed in twice would be released twice.
plugin_abi::ObjectRef ObjectKeeper::Keep(plugin_abi::ObjectRef o) {
  if (o) made_.push_back(o);
  return o;
}

plugin_abi::ObjectRef ObjectKeeper::Array() {
  auto callbacks = s_.Op<sig::ObLookupConstant>(sel::ObLookupConstant)("kOBTypeArrayCallBacks");
  return Keep(s_.Op<sig::ObArrayCreateMutable>(sel::ObArrayCreateMutable)(nullptr, 0, callbacks));
}

plugin_abi::ObjectRef ObjectKeeper::Dictionary() {
  auto lookup = s_.Op<sig::ObLookupConstant>(sel::ObLookupConstant);
  return Keep(s_.Op<sig::ObDictCreateMutable>(sel::ObDictCreateMutable)(
      nullptr, 0, lookup("kOBTypeDictionaryKeyCallBacks"), lookup("kOBTypeDictionaryValueCallBacks")));
}

plugin_abi::ObjectRef ObjectKeeper::String(const std::string& utf8) {
  return Keep(s_.Op<sig::ObStringCreateWithBytes>(sel::ObStringCreateWithBytes)(
      nullptr, reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size()), plugin_abi::kEncodingUTF8, 0));
}

plugin_abi::ObjectRef ObjectKeeper::Number(uint32_t value) {
  // The cast keeps the bits, and Key casts back: 4294967295 is stored as -1 and read again as
  // 4294967295.
  int32_t v = int32_t(value);
  return Keep(s_.Op<sig::ObNumberCreate>(sel::ObNumberCreate)(nullptr, plugin_abi::kNumberLong, &v));
}

plugin_abi::ObjectRef ObjectKeeper::Get(plugin_abi::ObjectRef dict, const char* key) {
  return static_cast<plugin_abi::ObjectRef>(
      s_.Op<sig::ObDictGet>(sel::ObDictGet)(dict, s_.Op<sig::ObStringConstant>(sel::ObStringConstant)(key)));
}

int32_t ObjectKeeper::Count(plugin_abi::ObjectRef array) { return s_.Op<sig::ObArrayCount>(sel::ObArrayCount)(array); }

plugin_abi::ObjectRef ObjectKeeper::At(plugin_abi::ObjectRef array, int32_t i) {
  return static_cast<plugin_abi::ObjectRef>(s_.Op<sig::ObArrayAt>(sel::ObArrayAt)(array, i));
}

uint32_t ObjectKeeper::Key(plugin_abi::ObjectRef number) {
  int32_t v = 0;
  s_.Op<sig::ObNumberGetValue>(sel::ObNumberGetValue)(number, plugin_abi::kNumberLong, &v);
  return uint32_t(v);
}

void ObjectKeeper::Append(plugin_abi::ObjectRef array, plugin_abi::ObjectRef value) {
  s_.Op<sig::ObArrayAppend>(sel::ObArrayAppend)(array, value);
}

void ObjectKeeper::Set(plugin_abi::ObjectRef dict, plugin_abi::ObjectRef key, plugin_abi::ObjectRef value) {
  s_.Op<sig::ObDictSet>(sel::ObDictSet)(dict, key, value);
}

}  // namespace propwin
