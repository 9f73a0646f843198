#include "tests/support/panel_fixture.h"

#include <algorithm>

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
  for (auto movie : movies_) kt->DisposeMovie(movie);
  movies_.clear();
  EXPECT_EQ(kt->LiveTotal(), 0) << "left alive: " << LiveReport();
}

abi::ComponentInstance PanelTest::Open(const char* subtype) {
  abi::ComponentInstance instance = nullptr;
  abi::Status status = kt->OpenComponent(Code("brnd"), Code(subtype), &instance);
  EXPECT_EQ(status, 0) << "opening " << subtype;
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
  EXPECT_EQ(status, 0) << error;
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

std::vector<LogRecord> PanelTest::LogOf(LogKind kind) {
  std::vector<LogRecord> out;
  for (int32_t i = 0, n = kt->LogCount(); i < n; ++i) {
    LogRecord record{};
    kt->LogAt(i, &record);
    if (record.kind == kind) out.push_back(record);
  }
  return out;
}

std::vector<LogRecord> PanelTest::CallsTo(const char* subtype) {
  std::vector<LogRecord> out;
  for (const auto& record : LogOf(kLogComponentCall))
    if (record.b == Code(subtype)) out.push_back(record);
  return out;
}

}  // namespace testhost
