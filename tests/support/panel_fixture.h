// A fixture for driving components as the window does: open them through the stand-in's
// component service, call them by selector, and end every test with nothing left alive.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/host.h"

namespace testhost {

// A code from its four letters and back (hostkit/codes.h).
using hostkit::Code;
using hostkit::CodeText;

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens brnd/<subtype>; the instance is closed at the end of the test unless closed before.
  plugin_abi::ComponentInstance Open(const char* subtype);
  plugin_abi::Status Close(plugin_abi::ComponentInstance instance);

  // Loads a movie from JSON text; disposed at the end of the test.
  plugin_abi::Token LoadMovie(const std::string& json);
  plugin_abi::Token Track(plugin_abi::Token movie, int32_t index);

  plugin_abi::Status Info(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass, plugin_abi::FourCC id,
                   plugin_abi::FourCC* type, uint32_t* size, uint32_t* flags);
  plugin_abi::Status Get(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass, plugin_abi::FourCC id,
                  uint32_t bufferSize, void* buffer, uint32_t* sizeUsed = nullptr);
  plugin_abi::Status Set(plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass, plugin_abi::FourCC id,
                  uint32_t size, const void* value);
  // Sets the target token of an instance, as the window does before it reads a panel.
  plugin_abi::Status SetTarget(plugin_abi::ComponentInstance instance, plugin_abi::Token token);

  // A typed property of a movie or track, read as the panels read it.
  plugin_abi::Status ReadTyped(plugin_abi::Token token, const char* propertyClass, const char* id,
                        const char* type, void* value, uint32_t size);

  // Objects the test makes with the stand-in's object library; each is released at the end of
  // the test, before the check that nothing is left alive.
  plugin_abi::ObjectRef Keep(plugin_abi::ObjectRef object);
  plugin_abi::ObjectRef Str(const std::string& utf8);
  plugin_abi::ObjectRef Num(uint32_t value);  // number type 10
  plugin_abi::ObjectRef Array(const std::vector<plugin_abi::ObjectRef>& elements);  // standard callbacks
  // A string object's text in UTF-8.
  std::string Text(const void* string);
  // The movie as the stand-in saves it.
  std::string SavedText(plugin_abi::Token movie);

  // Records of the call log of one kind, in order.
  std::vector<LogRecord> LogOf(LogKind kind);
  // The calls that reached components of this subtype.
  std::vector<LogRecord> CallsTo(const char* subtype);

  Host* host = nullptr;
  KinetropeControl* kt = nullptr;

 private:
  std::vector<hostkit::Instance> open_;
  std::vector<plugin_abi::ObjectRef> owned_;
  std::vector<plugin_abi::Token> movies_;
};

}  // namespace testhost
