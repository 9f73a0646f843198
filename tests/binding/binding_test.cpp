// The binding to the framework library, on the in-memory OS: the folder search, the registry
// values, the version gate, the release of the binding's reference and the retries. Each case runs
// in a process of its own (the binding is process-wide state).
#include <gtest/gtest.h>

#include "tests/fakes/fake_dispatcher.h"

#include <cstring>

#include "abi/poison.h"
#include "host/binding.h"
#include "host/operations.h"
#include "tests/binding/fake_os.h"

namespace bindingtest {
namespace {

#if defined(_WIN32)
constexpr char S = '\\';
#else
constexpr char S = '/';
#endif

// The fake framework: its dispatcher (tests/fakes) records the selector it was entered with and
// answers `fakeAnswer`.
extern "C" plugin_abi::Status FakeCallWithStorage() { return 0; }
extern "C" plugin_abi::Status FakeCallComponent() { return 0; }

LibraryFile Framework(std::optional<std::pair<uint32_t, uint32_t>> version = {{0x00070000, 0x00020000}}) {
  LibraryFile file;
  file.exports = {{"theKinetropeDispatcher", reinterpret_cast<void*>(&FakeDispatcher)},
                  {"_CallComponent", reinterpret_cast<void*>(&FakeCallComponent)},
                  {"_CallComponentFunctionWithStorage", reinterpret_cast<void*>(&FakeCallWithStorage)}};
  file.version = version;
  return file;
}

std::string P(std::string path) {  // "{S}" stands for the platform's separator
  for (size_t at; (at = path.find("{S}")) != std::string::npos;) path.replace(at, 3, 1, S);
  return path;
}

// Where the framework lies when it is in the system folder.
const std::string kInSystemFolder = P("C:\\Windows{S}Kinetrope.kts");

class Binding : public ::testing::Test {
 protected:
  void SetUp() override { host::platform::SetOsForTesting(&os); }
  void TearDown() override { host::platform::SetOsForTesting(nullptr); }

  // Any plain operation: the binding runs before it.
  plugin_abi::Status Operate() { return host::HostCloseComponent(nullptr); }
  bool Bound() const { return PelloquinHostBinding.preCallHook == nullptr; }
  // An existing system folder and no registry values: the framework is looked for there.
  void UseSystemFolder() {
    os.systemFolder = "C:\\Windows";
    os.folders = {"C:\\Windows"};
  }

  FakeOs os;
};

struct SearchCase {
  const char* name;
  std::string loaded;  // a module already in the process
  std::map<std::string, std::string> registry;
  std::set<std::string> folders;
  std::string systemFolder;
  std::string fileAt;  // where the library really is; empty: nowhere
  std::vector<std::string> expectedAttempts;
};

const SearchCase kSearchCases[] = {
    {"AlreadyLoadedUsesItsFolderWithoutTheRegistry", P("D:{S}Some{S}Dir{S}Kinetrope.kts"),
     {{"KTSysDir", "C:\\Lib"}}, {P("C:\\Lib{S}")}, "C:\\Windows", P("D:{S}Some{S}Dir{S}Kinetrope.kts"),
     {P("D:{S}Some{S}Dir{S}Kinetrope.kts")}},
    {"MissingSysDirFallsToTheSecondValue", "",
     {{"KTSysDir", "C:\\Missing"}, {"Kinetrope.kts folder", "C:\\Lib"}}, {P("C:\\Lib{S}")},
     "C:\\Windows", P("C:\\Lib{S}Kinetrope.kts"), {P("C:\\Lib{S}Kinetrope.kts")}},
    {"ValueEndingInSlashIsKept", "", {{"KTSysDir", "C:\\Lib/"}}, {"C:\\Lib/"}, "",
     "C:\\Lib/Kinetrope.kts", {"C:\\Lib/Kinetrope.kts"}},
    {"ValueCarryingItsTerminator", "", {{"KTSysDir", std::string("C:\\Lib\0", 7)}},
     {P("C:\\Lib{S}")}, "", P("C:\\Lib{S}Kinetrope.kts"), {P("C:\\Lib{S}Kinetrope.kts")}},
    {"NoRegistryTriesTheSystemFolderThenItsSubfolder", "", {}, {"C:\\Windows"}, "C:\\Windows",
     P("C:\\Windows{S}Kinetrope{S}Kinetrope.kts"),
     {kInSystemFolder, P("C:\\Windows{S}Kinetrope{S}Kinetrope.kts")}},
    {"ExtensionFolderIsUsedWithoutATestThatItExists", "", {{"KTExtDir", "E:\\Ext"}},
     {"C:\\Windows"}, "C:\\Windows", P("E:\\Ext{S}Kinetrope.kts"),
     {kInSystemFolder, P("E:\\Ext{S}Kinetrope.kts")}},
    {"EmptyValueCountsAsAbsent", "", {{"KTSysDir", ""}}, {"C:\\Windows"}, "C:\\Windows",
     kInSystemFolder, {kInSystemFolder}},
    {"NoFolderMeansNoLoadIsTried", "", {}, {}, "C:\\Windows", "", {}},
    {"UnreadableSystemFolderMeansNoLoadIsTried", "", {}, {"C:\\Windows"}, "", "", {}},
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class BindingSearch : public Binding, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(BindingSearch, LoadsFromTheFoldersInOrder) {
  const SearchCase& c = GetParam();
  os.loadedModulePath = c.loaded;
  os.registry = c.registry;
  os.folders = c.folders;
  os.systemFolder = c.systemFolder;
  if (!c.fileAt.empty()) os.files[c.fileAt] = Framework();
  plugin_abi::Status status = Operate();
  EXPECT_EQ(os.loadAttempts, c.expectedAttempts);
  if (!c.loaded.empty()) {
    EXPECT_EQ(os.registryReads, 0);
  }
  if (c.fileAt.empty()) {
    EXPECT_EQ(status, plugin_abi::kHostNotLoadedErr);
    EXPECT_FALSE(Bound());
  } else {
    EXPECT_TRUE(Bound());
    EXPECT_EQ(fakeLastSelector, plugin_abi::sel::HostCloseComponent);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BindingSearch, ::testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Registry values that do not fit: a value that fills the buffer leaves no room for the
// separator and gives an empty path; a longer one cannot be read.
TEST_F(Binding, RegistryValuesThatDoNotFitGiveEmptyPaths) {
  std::string fills(259 - 13, 'x');  // the buffer is 260 - 13 bytes; this fills all but the terminator
  std::string tooLong(400, 'y');
  os.registry = {{"KTSysDir", fills}, {"Kinetrope.kts folder", tooLong}};
  os.folders = {fills, fills + S, tooLong, tooLong + S};
  os.systemFolder = "";
  EXPECT_EQ(Operate(), plugin_abi::kHostNotLoadedErr);
  EXPECT_TRUE(os.loadAttempts.empty());
}

// The path of a framework already loaded, at the edge of the 260-byte buffer: a path that fits
// with its terminator gives its folder; one a byte longer cannot be read whole and counts as
// unreadable, so the search goes on with the registry (a cut path would name another folder).
struct LoadedPathCase {
  const char* name;
  size_t pathLength;  // the loaded module's full path, in characters
  bool usesItsFolder;
};

const LoadedPathCase kLoadedPathCases[] = {
    {"FitsExactly", 259, true},
    {"OneByteTooLong", 260, false},
};

void PrintTo(const LoadedPathCase& c, std::ostream* out) { *out << c.name; }

class BindingLoadedPath : public Binding, public ::testing::WithParamInterface<LoadedPathCase> {};

TEST_P(BindingLoadedPath, ALoadedPathThatDoesNotFitFallsToTheRegistry) {
  const LoadedPathCase& c = GetParam();
  const std::string loaded = std::string(c.pathLength - 14, 'd') + S + "Kinetrope.kts";
  ASSERT_EQ(loaded.size(), c.pathLength);
  const std::string fromRegistry = P("C:\\Lib{S}Kinetrope.kts");
  os.loadedModulePath = loaded;
  os.registry = {{"KTSysDir", "C:\\Lib"}};
  os.folders = {P("C:\\Lib{S}"), loaded.substr(0, loaded.size() - 13)};
  os.files[loaded] = Framework();
  os.files[fromRegistry] = Framework();
  fakeAnswer = 0;
  EXPECT_EQ(Operate(), 0);
  EXPECT_TRUE(Bound());
  EXPECT_EQ(os.loadAttempts, std::vector<std::string>{c.usesItsFolder ? loaded : fromRegistry});
  if (c.usesItsFolder) {
    EXPECT_EQ(os.registryReads, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BindingLoadedPath, ::testing::ValuesIn(kLoadedPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "KTSysDir" at the edge of its buffer (260 - 13 = 247 bytes). The library adds the terminator
// and, when missing, the separator, and both must fit; a value that cannot be used leaves the
// search to "Kinetrope.kts folder".
struct RegistryEdgeCase {
  const char* name;
  std::string value;  // the bytes of the value, as stored
  bool used;
};

const RegistryEdgeCase kRegistryEdgeCases[] = {
    // 247 bytes that end in a separator but leave no byte for the terminator
    {"FullWithoutTerminator", std::string(246, 'x') + S, false},
    // 247 bytes with no separator: neither the separator nor the terminator fits
    {"FullWithoutSeparator", std::string(247, 'x'), false},
    // 245 characters: the separator and the terminator make the buffer exactly full
    {"SeparatorAndTerminatorFillIt", std::string(245, 'x'), true},
    // 248 bytes: one more than the buffer holds, so the value cannot be read
    {"OneByteOver", std::string(247, 'x') + S, false},
};

void PrintTo(const RegistryEdgeCase& c, std::ostream* out) { *out << c.name; }

class BindingRegistryEdge : public Binding, public ::testing::WithParamInterface<RegistryEdgeCase> {};

TEST_P(BindingRegistryEdge, AValueAtTheBufferSizeIsUsedOnlyWhenItsEndingsFit) {
  const RegistryEdgeCase& c = GetParam();
  std::string folder = c.value;
  if (folder.back() != S) folder += S;
  const std::string fallback = P("C:\\Lib{S}Kinetrope.kts");
  os.registry = {{"KTSysDir", c.value}, {"Kinetrope.kts folder", "C:\\Lib"}};
  os.folders = {folder, P("C:\\Lib{S}")};
  os.files[folder + "Kinetrope.kts"] = Framework();
  os.files[fallback] = Framework();
  fakeAnswer = 0;
  EXPECT_EQ(Operate(), 0);
  EXPECT_EQ(os.loadAttempts,
            std::vector<std::string>{c.used ? folder + "Kinetrope.kts" : fallback});
}

INSTANTIATE_TEST_SUITE_P(Cases, BindingRegistryEdge, ::testing::ValuesIn(kRegistryEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The folder search called on its own, with a buffer of `size` bytes and poisoned bytes after it,
// at the edges where a path, its separator or the extension subfolder fits by one byte or not:
// what the buffer holds then (a terminated path, or an empty one, never a cut one) and that
// nothing is written past it. Every folder named here exists.
enum class SearchCall { kRegistryFolder, kLibraryFolder, kExtensionFolder };

struct PathBuildingCase {
  const char* name;
  SearchCall call;
  size_t size;
  std::map<std::string, std::string> registry;
  std::string systemFolder;  // empty: cannot be read
  std::string loaded;        // a module already in the process
  std::string expected;      // what the buffer holds afterwards
};

std::string X(size_t n) { return std::string(n, 'x'); }

const PathBuildingCase kPathBuildingCases[] = {
    // "KTSysDir" read into 32 bytes: 30 characters, the separator and the terminator fill them.
    {"RegistryValueAndSeparatorFillTheBuffer", SearchCall::kRegistryFolder, 32,
     {{"KTSysDir", X(30)}}, "", "", X(30) + S},
    {"RegistrySeparatorDoesNotFit", SearchCall::kRegistryFolder, 32, {{"KTSysDir", X(31)}}, "", "", ""},
    {"RegistryValueLeavesNoByteForTheTerminator", SearchCall::kRegistryFolder, 32,
     {{"KTSysDir", X(31) + S}}, "", "", ""},
    {"RegistryValueCarryingItsTerminatorFillsTheBuffer", SearchCall::kRegistryFolder, 32,
     {{"KTSysDir", X(30) + S + '\0'}}, "", "", X(30) + S},
    {"RegistryValueOneByteOver", SearchCall::kRegistryFolder, 32, {{"KTSysDir", X(32) + S}}, "", "", ""},
    {"RegistryBufferOfOneByte", SearchCall::kRegistryFolder, 1, {{"KTSysDir", "C"}}, "", "", ""},
    {"RegistryBufferOfNoBytes", SearchCall::kRegistryFolder, 0, {{"KTSysDir", "C"}}, "", "", ""},
    // The loaded library's folder (its path less the 13 characters of the name) in 32 bytes; one
    // that does not fit passes the search on to the registry.
    {"LoadedFolderFillsTheBuffer", SearchCall::kLibraryFolder, 32, {{"KTSysDir", "C:\\Lib"}}, "",
     X(30) + S + "Kinetrope.kts", X(30) + S},
    {"LoadedFolderOneByteOver", SearchCall::kLibraryFolder, 32, {{"KTSysDir", "C:\\Lib"}}, "",
     X(31) + S + "Kinetrope.kts", P("C:\\Lib{S}")},
    {"SystemFolderAndSeparatorFillTheBuffer", SearchCall::kLibraryFolder, 32, {}, X(30), "", X(30) + S},
    {"SystemFolderSeparatorDoesNotFit", SearchCall::kLibraryFolder, 32, {}, X(31), "", ""},
    {"SystemFolderFillsTheBuffer", SearchCall::kLibraryFolder, 32, {}, X(32), "", ""},
    {"LibraryBufferOfNoBytes", SearchCall::kLibraryFolder, 0, {}, "C:\\Windows", "", ""},
    // The extension folder in 32 bytes: the library folder is looked for in 32 - 10, so that the
    // subfolder's 10 characters fit after it.
    {"ExtensionSubfolderFillsTheBuffer", SearchCall::kExtensionFolder, 32, {}, X(20), "",
     X(20) + S + "Kinetrope" + S},
    {"ExtensionSubfolderDoesNotFit", SearchCall::kExtensionFolder, 32, {}, X(21), "", ""},
    {"ExtensionFolderElsewhereHasNoSubfolder", SearchCall::kExtensionFolder, 32,
     {{"KTSysDir", "C:\\Lib"}}, X(20), "", P("C:\\Lib{S}")},
    {"ExtensionRegistryFolderFillsTheWholeBuffer", SearchCall::kExtensionFolder, 32,
     {{"KTExtDir", X(30)}}, X(20), "", X(30) + S},
    // A buffer larger than a path: the folders are still looked for in the 260 bytes of one.
    {"ExtensionFolderOfAFullPathInALargerBuffer", SearchCall::kExtensionFolder, 300, {}, X(258), "",
     X(258) + S + "Kinetrope" + S},
    {"ExtensionFolderLongerThanAPathInALargerBuffer", SearchCall::kExtensionFolder, 300, {}, X(259),
     "", ""},
    {"ExtensionBufferOfTheSubfolderOnly", SearchCall::kExtensionFolder, 11, {}, "C", "", ""},
    {"ExtensionBufferOfNoBytes", SearchCall::kExtensionFolder, 0, {}, "C:\\Windows", "", ""},
};

void PrintTo(const PathBuildingCase& c, std::ostream* out) { *out << c.name; }

class BindingPathBuilding : public Binding, public ::testing::WithParamInterface<PathBuildingCase> {};

TEST_P(BindingPathBuilding, TheBufferHoldsATerminatedPathOrAnEmptyOneAndNothingPastIt) {
  const PathBuildingCase& c = GetParam();
  os.registry = c.registry;
  os.systemFolder = c.systemFolder;
  os.loadedModulePath = c.loaded;
  for (const auto& [name, value] : c.registry) {
    std::string folder = value.substr(0, value.find('\0'));
    os.folders.insert({folder, folder + S});
  }
  if (!c.systemFolder.empty()) os.folders.insert({c.systemFolder, c.systemFolder + S});
  if (!c.loaded.empty()) os.folders.insert(c.loaded.substr(0, c.loaded.size() - 13));

  constexpr size_t kGuard = 16;
  std::vector<char> buffer(c.size + kGuard, char(hostutil::kPoisonByte));
  bool found = false;
  switch (c.call) {
    case SearchCall::kRegistryFolder: host::ReadRegistryFolder("KTSysDir", buffer.data(), c.size); break;
    case SearchCall::kLibraryFolder: found = host::FindHostLibraryFolder(buffer.data(), c.size); break;
    case SearchCall::kExtensionFolder: host::FindHostExtensionFolder(buffer.data(), c.size); break;
  }
  for (size_t i = c.size; i < buffer.size(); ++i)
    ASSERT_EQ(uint8_t(buffer[i]), hostutil::kPoisonByte) << "byte " << i << " past the buffer was written";
  if (c.size > 0) {
    ASSERT_NE(std::memchr(buffer.data(), '\0', c.size), nullptr) << "not terminated";
    EXPECT_EQ(std::string(buffer.data()), c.expected);
  }
  if (c.call == SearchCall::kLibraryFolder) {
    EXPECT_EQ(found, !c.expected.empty());
  }
  if (c.call == SearchCall::kExtensionFolder && c.size > 10 && !c.registry.count("KTExtDir")) {
    ASSERT_FALSE(os.systemFolderSizes.empty());
    for (size_t asked : os.systemFolderSizes) EXPECT_EQ(asked, std::min<size_t>(c.size - 10, 260));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BindingPathBuilding, ::testing::ValuesIn(kPathBuildingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A test overrides one call of the OS and keeps the rest: here the registry names a folder that
// the fake's own registry lacks, and the folder test, the load, the exports and the version come
// from the fake through the wrapper.
TEST_F(Binding, AWrapperOverridesOneCallAndForwardsTheRest) {
  struct RegistryNamingLib final : host::platform::ForwardingOs {
    using ForwardingOs::ForwardingOs;
    int reads = 0;
    long RegistryValue(const char* name, char* buffer, size_t size) override {
      ++reads;
      if (std::string(name) != "KTSysDir" || size < 6) return -1;
      std::memcpy(buffer, "C:\\Lib", 6);
      return 6;
    }
  } wrapper(os);
  ASSERT_EQ(&wrapper.target(), &os);
  host::platform::SetOsForTesting(&wrapper);
  os.folders = {P("C:\\Lib{S}")};
  os.files[P("C:\\Lib{S}Kinetrope.kts")] = Framework();
  fakeAnswer = 0;  // HostCanReleaseLibrary: keep the reference
  EXPECT_EQ(Operate(), 0);
  EXPECT_TRUE(Bound());
  EXPECT_GE(wrapper.reads, 1);
  EXPECT_EQ(os.registryReads, 0);  // the overridden call never reached the fake
  EXPECT_EQ(os.loadAttempts, std::vector<std::string>{P("C:\\Lib{S}Kinetrope.kts")});
  EXPECT_EQ(os.versionReads, 1);
  EXPECT_EQ(os.references[P("C:\\Lib{S}Kinetrope.kts")], 1);
}

struct GateCase {
  const char* name;
  std::optional<std::pair<uint32_t, uint32_t>> version;
  bool open;
};

const GateCase kGateCases[] = {
    {"Version7_0_1_255IsClosed", {{0x00070000, 0x000101FF}}, false},
    {"Version7_0_2_0IsOpen", {{0x00070000, 0x00020000}}, true},
    {"Version8_0_0_0IsOpen", {{0x00080000, 0x00000000}}, true},
    {"HighBytesAreIgnored", {{0x01070100, 0x01020100}}, true},  // 0x07.0x00.0x02.0x00 in the low bytes
    {"NoVersionIsClosed", std::nullopt, false},
};

void PrintTo(const GateCase& c, std::ostream* out) { *out << c.name; }

class BindingGate : public Binding, public ::testing::WithParamInterface<GateCase> {};

TEST_P(BindingGate, GatedOperationsAnswerTheirFallbacksOnAnOldFramework) {
  const GateCase& c = GetParam();
  UseSystemFolder();
  os.files[kInSystemFolder] = Framework(c.version);
  fakeAnswer = 0;  // HostCanReleaseLibrary: keep the reference
  ASSERT_EQ(Operate(), 0);
  ASSERT_TRUE(Bound());
  int before = fakeDispatches;
  fakeAnswer = 0x1234;
  plugin_abi::ObjectRef constant = host::ObStringConstant("x");
  const void* lookup = host::ObLookupConstant("kOBAllocatorDefault");
  if (c.open) {
    EXPECT_EQ(fakeDispatches, before + 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(constant), 0x1234u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lookup), 0x1234u);
  } else {
    EXPECT_EQ(fakeDispatches, before);  // never reached the framework
    EXPECT_EQ(constant, nullptr);
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(*static_cast<const uint32_t*>(lookup), 0u);
    // Whatever is read through it reads as zero: an allocator (a pointer) and a callbacks
    // record, which the framework reads whole. Under the address sanitizer a smaller block shows.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lookup) % alignof(void*), 0u);
    EXPECT_EQ(*static_cast<const plugin_abi::ObjectRef*>(lookup), nullptr);
    auto* bytes = static_cast<const unsigned char*>(lookup);
    for (size_t i = 0; i < sizeof(plugin_abi::ObCallbacks); ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
  }
  // Read once, remembered for the life of the process.
  EXPECT_EQ(os.versionReads, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BindingGate, ::testing::ValuesIn(kGateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Binding, KeepsItsReferenceWhenTheFrameworkSaysNo) {
  UseSystemFolder();
  os.files[kInSystemFolder] = Framework();
  fakeAnswer = 0;  // HostCanReleaseLibrary: false
  ASSERT_EQ(Operate(), 0);
  EXPECT_EQ(fakeLastSelector, plugin_abi::sel::HostCloseComponent);
  EXPECT_EQ(os.frees, 0);
  EXPECT_EQ(os.references[kInSystemFolder], 1);
}

TEST_F(Binding, ReleasesItsReferenceOnYes) {
  UseSystemFolder();
  os.files[kInSystemFolder] = Framework();
  fakeAnswer = 1;  // HostCanReleaseLibrary: true
  ASSERT_EQ(Operate(), 1);
  EXPECT_EQ(os.frees, 1);
  EXPECT_EQ(os.references[kInSystemFolder], 0);
  // No further search, also after the reference was dropped.
  int calls = os.calls;
  Operate();
  host::ObStringConstant("y");
  EXPECT_EQ(os.calls, calls);
}

TEST_F(Binding, AnOldFrameworkIsNotAskedAndKeepsTheReference) {
  UseSystemFolder();
  os.files[kInSystemFolder] = Framework({{0x00070000, 0x000101FF}});
  fakeAnswer = 1;
  int before = fakeDispatches;
  ASSERT_EQ(Operate(), 1);
  EXPECT_EQ(fakeDispatches, before + 1);  // the operation itself, not HostCanReleaseLibrary
  EXPECT_EQ(os.frees, 0);
}

TEST_F(Binding, RetriesUntilTheLibraryAppearsThenBindsOnce) {
  UseSystemFolder();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(Operate(), plugin_abi::kHostNotLoadedErr);
    EXPECT_EQ(host::ObStringConstant("z"), nullptr);
    // each operation searched both folders, and the gated one searched again for its version check
    EXPECT_EQ(os.loadAttempts.size(), size_t(6 * i));
  }
  os.files[kInSystemFolder] = Framework();
  fakeAnswer = 0;
  EXPECT_EQ(Operate(), 0);
  EXPECT_TRUE(Bound());
  size_t attempts = os.loadAttempts.size();
  int calls = os.calls;
  Operate();
  EXPECT_EQ(os.loadAttempts.size(), attempts);
  EXPECT_EQ(os.calls, calls);
}

TEST_F(Binding, AMissingExportLeavesTheLibraryLoadedAndRetriesTheLookupOnly) {
  UseSystemFolder();
  LibraryFile partial = Framework();
  partial.exports.erase("theKinetropeDispatcher");
  os.files[kInSystemFolder] = partial;
  EXPECT_EQ(Operate(), plugin_abi::kHostNotLoadedErr);
  EXPECT_EQ(Operate(), plugin_abi::kHostNotLoadedErr);
  EXPECT_EQ(os.loadAttempts.size(), 1u);  // loaded once, never again
  EXPECT_EQ(os.frees, 0);                 // and never released under the bound entries
  EXPECT_FALSE(Bound());
  // The entries found stay bound: the with-storage call reaches the framework.
  EXPECT_EQ(PelloquinHostBinding.callComponentFunctionWithStorage, &FakeCallWithStorage);
  EXPECT_EQ(PelloquinHostBinding.dispatcher, &host::NotLoaded);
  // The export appears (a new build dropped in): the next operation binds without loading.
  os.files[kInSystemFolder] = Framework();
  fakeAnswer = 0;
  EXPECT_EQ(Operate(), 0);
  EXPECT_TRUE(Bound());
  EXPECT_EQ(os.loadAttempts.size(), 1u);
}

TEST_F(Binding, TheCallWithStorageRunsTheSearchAndReachesItsOwnExport) {
  UseSystemFolder();
  plugin_abi::ParameterBlock block{};
  EXPECT_EQ(host::CallComponentFunctionWithStorage(nullptr, &block, nullptr), plugin_abi::kHostNotLoadedErr);
  EXPECT_EQ(os.loadAttempts.size(), 2u);  // the hook searched both folders
  os.files[kInSystemFolder] = Framework();
  fakeAnswer = 0;
  int dispatches = fakeDispatches;
  EXPECT_EQ(host::CallComponentFunctionWithStorage(nullptr, &block, nullptr), 0);  // FakeCallWithStorage
  EXPECT_TRUE(Bound());
  EXPECT_EQ(fakeDispatches, dispatches + 1);  // only the release question went to the dispatcher
}

TEST_F(Binding, UnhookedOperationsNeverRunTheSearch) {
  UseSystemFolder();
  os.files[kInSystemFolder] = Framework();
  uint32_t size = 0;
  EXPECT_EQ(host::HostAudioFormatPropertyInfo(0, 0, nullptr, &size), plugin_abi::kHostNotLoadedErr);
  EXPECT_EQ(os.calls, 0);
  fakeAnswer = 0;
  EXPECT_EQ(Operate(), 0);
  fakeAnswer = 7;
  EXPECT_EQ(host::HostAudioFormatPropertyInfo(0, 0, nullptr, &size), 7);
  EXPECT_EQ(fakeLastSelector, plugin_abi::sel::HostAudioFormatPropertyInfo);
}

// A string value is read into the whole buffer (260 - 13 bytes here), its terminator included.
// A folder of 246 characters that already ends in a separator fills it exactly and leaves room for
// the file name: 246 + 13 characters and the terminator make 260.
TEST_F(Binding, ARegistryFolderThatFillsTheBufferWithItsTerminatorIsUsed) {
  std::string folder = std::string(245, 'x') + S;
  os.registry = {{"KTSysDir", folder + '\0'}};  // as a string value is stored, terminator and all
  os.folders = {folder};
  os.files[folder + "Kinetrope.kts"] = Framework();
  EXPECT_EQ(host::HostCloseComponent(nullptr), 0);
  EXPECT_EQ(os.loadAttempts, std::vector<std::string>{folder + "Kinetrope.kts"});
  EXPECT_EQ(PelloquinHostBinding.preCallHook, nullptr);
}

// The framework library is loaded but lacks its dispatcher, and its version opens the gate: a
// constant looked up then must not be an address that cannot be read, since the library's own
// callers read the allocator through it.
TEST_F(Binding, ALookedUpConstantIsReadableWhileTheDispatcherIsUnbound) {
  UseSystemFolder();
  LibraryFile partial = Framework();
  partial.exports.erase("theKinetropeDispatcher");
  os.files[kInSystemFolder] = partial;
  ASSERT_EQ(host::HostCloseComponent(nullptr), plugin_abi::kHostNotLoadedErr);
  const void* slot = host::ObLookupConstant("kOBAllocatorDefault");
  EXPECT_TRUE(slot == nullptr || slot == PelloquinHostBinding.gateFallback)
      << "got " << slot << ", which is NotLoaded's status read as an address";
}

}  // namespace
}  // namespace bindingtest
