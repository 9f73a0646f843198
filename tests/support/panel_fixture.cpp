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
  for (abi::ObjectRef object : owned_) host->Op<abi::sig::ObRelease>(abi::sel::ObRelease)(object);
  owned_.clear();
  for (auto movie : movies_) kt->DisposeMovie(movie);
  movies_.clear();
  EXPECT_EQ(kt->LiveTotal(), 0) << "left alive: " << LiveReport();
}

abi::ComponentInstance PanelTest::Open(const char* subtype) {
  abi::ComponentInstance instance = nullptr;
  abi::Status status = kt->OpenComponent(Code("brnd"), Code(subtype), &instance);
  EXPECT_STATUS(status, 0) << "opening " << subtype;
  if (instance) open_.push_back(instance);
  return instance;
}

abi::Status PanelTest::Close(abi::ComponentInstance instance) {
  open_.erase(std::remove(open_.begin(), open_.end(), instance), open_.end());
  return kt->CloseComponent(instance);
}

abi::Token PanelTest::LoadMovie(const std::string& json) {
  abi::Token movie = -1;
  char error[512] = "";
  abi::Status status = kt->LoadMovieText(json.c_str(), "test movie", &movie, error, sizeof error);
  EXPECT_STATUS(status, 0) << error;
  if (status == 0) movies_.push_back(movie);
  return movie;
}

abi::Token PanelTest::Track(abi::Token movie, int32_t index) {
  return kt->MovieTrackToken(movie, index);
}

abi::Status PanelTest::Info(abi::ComponentInstance instance, abi::FourCC propertyClass,
                            abi::FourCC id, abi::FourCC* type, uint32_t* size, uint32_t* flags) {
  return Call(instance, abi::kSelectorGetPropertyInfo,
              {propertyClass, id, W(type), W(size), W(flags)});
}

abi::Status PanelTest::Get(abi::ComponentInstance instance, abi::FourCC propertyClass,
                           abi::FourCC id, uint32_t bufferSize, void* buffer, uint32_t* sizeUsed) {
  return Call(instance, abi::kSelectorGetProperty,
              {propertyClass, id, bufferSize, W(buffer), W(sizeUsed)});
}

abi::Status PanelTest::Set(abi::ComponentInstance instance, abi::FourCC propertyClass,
                           abi::FourCC id, uint32_t size, const void* value) {
  return Call(instance, abi::kSelectorSetProperty, {propertyClass, id, size, W(value)});
}

abi::Status PanelTest::SetTarget(abi::ComponentInstance instance, abi::Token token) {
  return Set(instance, Code("pprp"), Code("ttkn"), sizeof token, &token);
}

abi::Status PanelTest::ReadTyped(abi::Token token, const char* propertyClass, const char* id,
                                 const char* type, void* value, uint32_t size) {
  auto get = host->Op<abi::sig::HostGetTypedProperty>(abi::sel::HostGetTypedProperty);
  return get(token, Code(propertyClass), Code(id), Code(type), value, size, 0, 0, 0);
}

abi::ObjectRef PanelTest::Keep(abi::ObjectRef object) {
  EXPECT_NE(object, nullptr);
  owned_.push_back(object);
  return object;
}

abi::ObjectRef PanelTest::Str(const std::string& utf8) {
  return Keep(host->Op<abi::sig::ObStringCreateWithBytes>(abi::sel::ObStringCreateWithBytes)(
      nullptr, reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size()),
      abi::kEncodingUTF8, 0));
}

abi::ObjectRef PanelTest::Num(uint32_t value) {
  int32_t v = int32_t(value);
  return Keep(host->Op<abi::sig::ObNumberCreate>(abi::sel::ObNumberCreate)(nullptr, abi::kNumberLong, &v));
}

abi::ObjectRef PanelTest::Array(const std::vector<abi::ObjectRef>& elements) {
  auto callbacks = host->Op<abi::sig::ObLookupConstant>(abi::sel::ObLookupConstant)("kOBTypeArrayCallBacks");
  abi::ObjectRef array =
      Keep(host->Op<abi::sig::ObArrayCreateMutable>(abi::sel::ObArrayCreateMutable)(nullptr, 0, callbacks));
  for (abi::ObjectRef e : elements) host->Op<abi::sig::ObArrayAppend>(abi::sel::ObArrayAppend)(array, e);
  return array;
}

std::string PanelTest::Text(const void* string) {
  auto s = static_cast<abi::ObjectRef>(string);
  int32_t length = host->Op<abi::sig::ObStringLength>(abi::sel::ObStringLength)(s);
  std::string out(size_t(length) * 4 + 1, '\0');
  int32_t used = 0;
  host->Op<abi::sig::ObStringGetBytes>(abi::sel::ObStringGetBytes)(
      s, {0, length}, abi::kEncodingUTF8, 0, 0, reinterpret_cast<uint8_t*>(out.data()),
      int32_t(out.size()), &used);
  out.resize(size_t(used));
  return out;
}

std::string PanelTest::SavedText(abi::Token movie) {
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
