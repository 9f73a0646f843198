// The binding end to end, on the real OS: the library loaded by a host that has loaded the
// framework first, by one that has not (the framework found through the registry values), with the
// framework missing until it appears, and on a framework older than the version gate. Each case is
// a process of its own; the cases that write registry values run one at a time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "abi/dynamic_library.h"
#include "abi/host_operations.h"
#include "hostkit/hostkit.h"
#include "kinetrope/control_api.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace bindinge2e {
namespace {

std::string Folder() { return hostutil::ExecutableFolder(); }

// The registry value "KTSysDir" of the framework's key (an environment variable on POSIX).
void SetSystemFolderValue(const std::string& folder) {
#if defined(_WIN32)
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Veltz Computer, Inc.\\Kinetrope", 0,
                            nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (folder.empty()) {
    RegDeleteValueA(key, "KTSysDir");
  } else {
    ASSERT_EQ(RegSetValueExA(key, "KTSysDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             DWORD(folder.size() + 1)),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
#else
  if (folder.empty()) unsetenv("KINETROPE_KTSYSDIR");
  else setenv("KINETROPE_KTSYSDIR", folder.c_str(), 1);
#endif
}

// Points the other places of the search at a folder that holds no framework.
void HideOtherFolders(const std::string& empty) {
#if !defined(_WIN32)
  setenv("KINETROPE_SYSTEM_FOLDER", empty.c_str(), 1);
  unsetenv("KINETROPE_FOLDER");
  unsetenv("KINETROPE_KTEXTDIR");
#else
  (void)empty;  // the Wine prefix's system folder holds no Kinetrope.kts
#endif
}

bool FrameworkLoaded() {
#if defined(_WIN32)
  return GetModuleHandleA("Kinetrope.kts") != nullptr;
#else
  void* handle = dlopen((Folder() + "Kinetrope.kts").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
#endif
}

// A call that needs the framework: forwarded to a base helper that was never opened. A bound
// framework refuses the missing instance; an unbound one is not there to answer.
plugin_abi::Status ForwardedCall(const hostkit::ComponentLibrary& library) {
  plugin_abi::ComponentEntry entry = library.Entry("xfrm");
  EXPECT_NE(entry, nullptr);
  plugin_abi::ParameterBlock block = hostkit::Block(1, {});
  return entry ? entry(&block, nullptr) : 0;
}

TEST(BindingEndToEnd, HostThatLoadedTheFrameworkFirst) {
  HideOtherFolders(testing::TempDir());
  SetSystemFolderValue("");
  hostkit::StandIn standIn;
  std::string error;
  ASSERT_TRUE(standIn.Load(Folder() + "Kinetrope.kts", &error)) << error;
  KinetropeControl& kt = standIn.kt();
  ASSERT_EQ(standIn.LoadComponentLibrary(Folder() + "Pelloquin.kpa", &error), 8) << error;
  // The static initializer's ten constant strings were the first operations, and reached the
  // framework; the gate was open, so the framework was asked whether the reference may go.
  EXPECT_EQ(kt.OperationCalls(plugin_abi::sel::ObStringConstant), 10);
  EXPECT_EQ(kt.OperationCalls(plugin_abi::sel::HostCanReleaseLibrary), 1);
  hostkit::ComponentLibrary library;
  ASSERT_TRUE(library.Open(Folder() + "Pelloquin.kpa", &error)) << error;
  EXPECT_EQ(ForwardedCall(library), plugin_abi::kBadComponentInstance);
}

TEST(BindingEndToEnd, HostThatDidNotLoadTheFrameworkFindsItThroughTheRegistry) {
  HideOtherFolders(testing::TempDir());
  SetSystemFolderValue(Folder());
  ASSERT_FALSE(FrameworkLoaded());
  hostkit::ComponentLibrary library;
  std::string error;
  ASSERT_TRUE(library.Open(Folder() + "Pelloquin.kpa", &error)) << error;
  EXPECT_TRUE(FrameworkLoaded());  // loaded by the library's own initialization
  EXPECT_EQ(ForwardedCall(library), plugin_abi::kBadComponentInstance);
  SetSystemFolderValue("");
}

TEST(BindingEndToEnd, WithTheFrameworkMissingEveryOperationAnswersNotLoadedUntilItAppears) {
  std::string empty = testing::TempDir();
  HideOtherFolders(empty);
  SetSystemFolderValue(empty);
  hostkit::ComponentLibrary library;
  std::string error;
  ASSERT_TRUE(library.Open(Folder() + "Pelloquin.kpa", &error)) << error;
  EXPECT_FALSE(FrameworkLoaded());
  EXPECT_EQ(ForwardedCall(library), plugin_abi::kHostNotLoadedErr);
  EXPECT_EQ(ForwardedCall(library), plugin_abi::kHostNotLoadedErr);
  SetSystemFolderValue(Folder());
  EXPECT_EQ(ForwardedCall(library), plugin_abi::kBadComponentInstance);
  EXPECT_TRUE(FrameworkLoaded());
  SetSystemFolderValue("");
}

TEST(BindingEndToEnd, AnOldFrameworkIsNeverReachedByTheGatedOperations) {
  HideOtherFolders(testing::TempDir());
  SetSystemFolderValue("");
  hostkit::StandIn standIn;
#if defined(_WIN32)
  const std::string old = Folder() + "old\\Kinetrope.kts";
#else
  const std::string old = Folder() + "old/Kinetrope.kts";
#endif
  std::string error;
  ASSERT_TRUE(standIn.Load(old, &error)) << error;
  KinetropeControl& kt = standIn.kt();
  ASSERT_EQ(standIn.LoadComponentLibrary(Folder() + "Pelloquin.kpa", &error), 8) << error;
  EXPECT_EQ(kt.OperationCalls(plugin_abi::sel::ObStringConstant), 0);
  EXPECT_EQ(kt.OperationCalls(plugin_abi::sel::HostCanReleaseLibrary), 0);
  // Plain operations reach it all the same: a component opens and closes.
  hostkit::Instance instance;
  ASSERT_EQ(instance.Open(kt, "xfrm"), 0);
  EXPECT_EQ(instance.Close(), 0);
  EXPECT_EQ(kt.LiveTotal(), 0);
}

}  // namespace
}  // namespace bindinge2e
