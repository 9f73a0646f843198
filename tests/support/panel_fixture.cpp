#include "tests/support/panel_fixture.h"

#include <algorithm>
#include <cstring>

#include "tests/support/expect.h"

namespace testhost {

void PanelTest::SetUp() {
  host = &Host::Get();
  kt = &host->kt;
  kt->ResetControlState();
  kt->SetBaseCanDoAnswer(-1);
  // A failure here points at something alive before this test began, not at the test itself.
  ASSERT_EQ(kt->LiveTotal(), 0) << LiveReport();
}

void PanelTest::TearDown() {
  // Injected failures go first: one still armed could strike the closes and releases below and
  // show up as a leak.
  kt->ClearFailures();
  kt->FailAllocation(0);
  open_.clear();  // each closes itself
  for (plugin_abi::ObjectRef object : owned_) host->Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease)(object);
  owned_.clear();
  for (auto movie : movies_) kt->DisposeMovie(movie);
  movies_.clear();
  EXPECT_EQ(kt->LiveTotal(), 0) << "left alive: " << LiveReport();
}

plugin_abi::ComponentInstance PanelTest::Open(const char* subtype) {
  hostkit::Instance instance;
  EXPECT_STATUS(instance.Open(*kt, subtype), 0) << "opening " << subtype;
  plugin_abi::ComponentInstance opened = instance.get();
  // The handle was read before this move, which hands the instance to the list that closes it. A
  // failed open adds nothing and returns null.
  if (opened) open_.push_back(std::move(instance));
  return opened;
}

// An instance that came from Open is closed through its entry in the list, so TearDown does not
// close it again. One opened directly on the control is not in the list and goes to
// CloseComponent.
plugin_abi::Status PanelTest::Close(plugin_abi::ComponentInstance instance) {
  for (auto it = open_.begin(); it != open_.end(); ++it)
    if (it->get() == instance) {
      // The status is taken before the erase, which destroys the entry and makes the iterator
      // invalid.
      plugin_abi::Status status = it->Close();
      open_.erase(it);
      return status;
    }
  return kt->CloseComponent(instance);
}

plugin_abi::Token PanelTest::LoadMovie(const std::string& json) {
  plugin_abi::Token movie = -1;
  std::string error;
  plugin_abi::Status status = hostkit::LoadMovieText(*kt, json, "test movie", &movie, &error);
  EXPECT_STATUS(status, 0) << error;
  // A refused movie is not noted, so TearDown disposes just what was loaded.
  if (status == 0) movies_.push_back(movie);
  return movie;
}

plugin_abi::Token PanelTest::Track(plugin_abi::Token movie, int32_t index) {
  return kt->MovieTrackToken(movie, index);
}

plugin_abi::Status PanelTest::Info(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass,
                            plugin_abi::FourCC id, plugin_abi::FourCC* type, uint32_t* size, uint32_t* flags) {
  return hostkit::Info(*kt, instance, propertyClass, id, type, size, flags);
}

plugin_abi::Status PanelTest::Get(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass,
                           plugin_abi::FourCC id, uint32_t bufferSize, void* buffer, uint32_t* sizeUsed) {
  return hostkit::Get(*kt, instance, propertyClass, id, bufferSize, buffer, sizeUsed);
}

plugin_abi::Status PanelTest::Set(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass,
                           plugin_abi::FourCC id, uint32_t size, const void* value) {
  return hostkit::Set(*kt, instance, propertyClass, id, size, value);
}

plugin_abi::Status PanelTest::SetTarget(plugin_abi::ComponentInstance instance, plugin_abi::Token token) {
  return hostkit::SetTarget(*kt, instance, token);
}

plugin_abi::Status PanelTest::ReadTyped(plugin_abi::Token token, const char* propertyClass, const char* id,
                                 const char* type, void* value, uint32_t size) {
  auto get = host->Op<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  return get(token, Code(propertyClass), Code(id), Code(type), value, size, 0, 0, 0);
}

// Each call adds one release at TearDown, so pass an object once for each reference the test owns.
plugin_abi::ObjectRef PanelTest::Keep(plugin_abi::ObjectRef object) {
  EXPECT_NE(object, nullptr);
  owned_.push_back(object);
  return object;
}

plugin_abi::ObjectRef PanelTest::Str(const std::string& utf8) {
  return Keep(host->Op<plugin_abi::sig::ObStringCreateWithBytes>(plugin_abi::sel::ObStringCreateWithBytes)(
      nullptr, reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size()),
      plugin_abi::kEncodingUTF8, 0));
}

plugin_abi::ObjectRef PanelTest::Num(uint32_t value) {
  // The bits are kept, not the value: 0xFFFFFFFF goes in as -1, and readers cast it back.
  int32_t v = int32_t(value);
  return Keep(host->Op<plugin_abi::sig::ObNumberCreate>(plugin_abi::sel::ObNumberCreate)(nullptr, plugin_abi::kNumberLong, &v));
}

plugin_abi::ObjectRef PanelTest::Array(const std::vector<plugin_abi::ObjectRef>& elements) {
  auto callbacks = host->Op<plugin_abi::sig::ObLookupConstant>(plugin_abi::sel::ObLookupConstant)("kOBTypeArrayCallBacks");
  plugin_abi::ObjectRef array =
      Keep(host->Op<plugin_abi::sig::ObArrayCreateMutable>(plugin_abi::sel::ObArrayCreateMutable)(nullptr, 0, callbacks));
  for (plugin_abi::ObjectRef e : elements) host->Op<plugin_abi::sig::ObArrayAppend>(plugin_abi::sel::ObArrayAppend)(array, e);
  return array;
}

std::string PanelTest::Text(const void* string) {
  return hostkit::StringText(*kt, static_cast<plugin_abi::ObjectRef>(string));
}

std::string PanelTest::SavedText(plugin_abi::Token movie) {
  return hostkit::SavedMovieText(*kt, movie).value_or("");
}

std::vector<LogRecord> PanelTest::LogOf(LogKind kind) { return LogOfKind(kind); }

std::vector<LogRecord> PanelTest::CallsTo(const char* subtype) {
  std::vector<LogRecord> out;
  for (const auto& record : LogOf(kLogComponentCall))
    if (record.b == Code(subtype)) out.push_back(record);
  return out;
}

}  // namespace testhost
