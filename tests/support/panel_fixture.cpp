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
  ASSERT_EQ(kt->LiveTotal(), 0) << LiveReport();
}

void PanelTest::TearDown() {
  kt->ClearFailures();
  kt->FailAllocation(0);
  for (auto instance : open_) kt->CloseComponent(instance);
  open_.clear();
  for (plugin_abi::ObjectRef object : owned_) host->Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease)(object);
  owned_.clear();
  for (auto movie : movies_) kt->DisposeMovie(movie);
  movies_.clear();
  EXPECT_EQ(kt->LiveTotal(), 0) << "left alive: " << LiveReport();
}

plugin_abi::ComponentInstance PanelTest::Open(const char* subtype) {
  plugin_abi::ComponentInstance instance = nullptr;
  plugin_abi::Status status = kt->OpenComponent(Code("brnd"), Code(subtype), &instance);
  EXPECT_STATUS(status, 0) << "opening " << subtype;
  if (instance) open_.push_back(instance);
  return instance;
}

plugin_abi::Status PanelTest::Close(plugin_abi::ComponentInstance instance) {
  open_.erase(std::remove(open_.begin(), open_.end(), instance), open_.end());
  return kt->CloseComponent(instance);
}

plugin_abi::Token PanelTest::LoadMovie(const std::string& json) {
  plugin_abi::Token movie = -1;
  char error[512] = "";
  plugin_abi::Status status = kt->LoadMovieText(json.c_str(), "test movie", &movie, error, sizeof error);
  EXPECT_STATUS(status, 0) << error;
  if (status == 0) movies_.push_back(movie);
  return movie;
}

plugin_abi::Token PanelTest::Track(plugin_abi::Token movie, int32_t index) {
  return kt->MovieTrackToken(movie, index);
}

plugin_abi::Status PanelTest::Info(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass,
                            plugin_abi::FourCC id, plugin_abi::FourCC* type, uint32_t* size, uint32_t* flags) {
  return Call(instance, plugin_abi::kSelectorGetPropertyInfo,
              {propertyClass, id, W(type), W(size), W(flags)});
}

plugin_abi::Status PanelTest::Get(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass,
                           plugin_abi::FourCC id, uint32_t bufferSize, void* buffer, uint32_t* sizeUsed) {
  return Call(instance, plugin_abi::kSelectorGetProperty,
              {propertyClass, id, bufferSize, W(buffer), W(sizeUsed)});
}

plugin_abi::Status PanelTest::Set(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass,
                           plugin_abi::FourCC id, uint32_t size, const void* value) {
  return Call(instance, plugin_abi::kSelectorSetProperty, {propertyClass, id, size, W(value)});
}

plugin_abi::Status PanelTest::SetTarget(plugin_abi::ComponentInstance instance, plugin_abi::Token token) {
  return Set(instance, Code("pprp"), Code("ttkn"), sizeof token, &token);
}

plugin_abi::Status PanelTest::ReadTyped(plugin_abi::Token token, const char* propertyClass, const char* id,
                                 const char* type, void* value, uint32_t size) {
  auto get = host->Op<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  return get(token, Code(propertyClass), Code(id), Code(type), value, size, 0, 0, 0);
}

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
  auto s = static_cast<plugin_abi::ObjectRef>(string);
  int32_t length = host->Op<plugin_abi::sig::ObStringLength>(plugin_abi::sel::ObStringLength)(s);
  std::string out(size_t(length) * 4 + 1, '\0');
  int32_t used = 0;
  host->Op<plugin_abi::sig::ObStringGetBytes>(plugin_abi::sel::ObStringGetBytes)(
      s, {0, length}, plugin_abi::kEncodingUTF8, 0, 0, reinterpret_cast<uint8_t*>(out.data()),
      int32_t(out.size()), &used);
  out.resize(size_t(used));
  return out;
}

std::string PanelTest::SavedText(plugin_abi::Token movie) {
  std::string text(size_t(kt->SaveMovieText(movie, nullptr, 0)) + 1, '\0');
  kt->SaveMovieText(movie, text.data(), int32_t(text.size()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::vector<LogRecord> PanelTest::LogOf(LogKind kind) { return LogOfKind(kind); }

std::vector<LogRecord> PanelTest::CallsTo(const char* subtype) {
  std::vector<LogRecord> out;
  for (const auto& record : LogOf(kLogComponentCall))
    if (record.b == Code(subtype)) out.push_back(record);
  return out;
}

}  // namespace testhost
