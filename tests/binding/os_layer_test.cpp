// The library's OS layer on the real system: module paths and registry values at the edge of
// their buffers, the framework file's version (from the stand-in builds, and on POSIX from
// malformed files), and on POSIX the environment variables that stand for the registry values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/platform/os.h"
#include "abi/dynamic_library.h"
#include "pelloquin_version.h"

#if !defined(_WIN32)
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "abi/environment.h"
#endif

namespace oslayer {
namespace {

host::platform::Os& Os() { return host::platform::RealOs(); }

// A module that every test process has loaded.
#if defined(_WIN32)
constexpr char kLoadedModule[] = "kernel32.dll";
#else
constexpr char kLoadedModule[] = "libc.so.6";
#endif

TEST(OsLayer, AModulePathIsReadWhenItFitsExactlyAndNeverCut) {
  host::platform::ModuleHandle module = Os().LoadedModule(kLoadedModule);
  ASSERT_NE(module, nullptr) << kLoadedModule;
  char full[4096];
  size_t length = Os().ModulePath(module, full, sizeof full);
  ASSERT_GT(length, std::strlen(kLoadedModule));
  ASSERT_EQ(std::strlen(full), length);

  std::vector<char> buffer(length + 2, '#');
  // Room for the path and its terminator, and no more.
  EXPECT_EQ(Os().ModulePath(module, buffer.data(), length + 1), length);
  EXPECT_STREQ(buffer.data(), full);
  EXPECT_EQ(buffer[length + 1], '#');  // nothing past the buffer
  // One byte short: unreadable, not a shorter path.
  std::fill(buffer.begin(), buffer.end(), '#');
  EXPECT_EQ(Os().ModulePath(module, buffer.data(), length), 0u);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[length], '#');
}

// The stand-in builds carry their versions: 7.0.2.0, and 7.0.1.255 for the old one.
TEST(OsLayer, ReadsTheFrameworkFilesVersion) {
#if defined(_WIN32)
  const std::string old = hostutil::ExecutableFolder() + "old\\Kinetrope.kts";
#else
  const std::string old = hostutil::ExecutableFolder() + "old/Kinetrope.kts";
#endif
  uint32_t high = 0, low = 0;
  ASSERT_TRUE(Os().FileVersion((hostutil::ExecutableFolder() + "Kinetrope.kts").c_str(), &high, &low));
  EXPECT_EQ(high, 0x00070000u);
  EXPECT_EQ(low, 0x00020000u);
  ASSERT_TRUE(Os().FileVersion(old.c_str(), &high, &low));
  EXPECT_EQ(high, 0x00070000u);
  EXPECT_EQ(low, 0x000100FFu);
  EXPECT_FALSE(Os().FileVersion((hostutil::ExecutableFolder() + "no-such-file.kts").c_str(), &high, &low));
}

#if defined(_WIN32)
// The shipped library and propwin.exe carry the project's version in their version resources,
// as the same read of a file's version finds it.
TEST(OsLayer, TheLibraryAndPropwinCarryTheProjectsVersion) {
  for (const char* name : {"Pelloquin.kpa", "propwin.exe"}) {
    SCOPED_TRACE(name);
    uint32_t high = 0xdeadbeef, low = 0xdeadbeef;
    ASSERT_TRUE(Os().FileVersion((hostutil::ExecutableFolder() + name).c_str(), &high, &low));
    EXPECT_EQ(high, uint32_t(PELLOQUIN_VERSION_MAJOR) << 16 | uint32_t(PELLOQUIN_VERSION_MINOR));
    EXPECT_EQ(low, uint32_t(PELLOQUIN_VERSION_PATCH) << 16);
  }
}
#endif

#if defined(_WIN32)

constexpr char kFrameworkKey[] = "Software\\Veltz Computer, Inc.\\Kinetrope";

// A value of the framework's key that only this test uses.
class RegistryValue : public ::testing::Test {
 protected:
  static constexpr char kName[] = "PelloquinOsLayerTest";
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kFrameworkKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegDeleteValueA(key_, kName);
    RegCloseKey(key_);
  }
  void Set(DWORD type, const std::string& bytes) {
    ASSERT_EQ(RegSetValueExA(key_, kName, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             DWORD(bytes.size())),
              ERROR_SUCCESS);
  }
  HKEY key_ = nullptr;
};

TEST_F(RegistryValue, IsReadWhenItFillsTheBufferAndRefusedOneByteOver) {
  Set(REG_SZ, std::string("C:\\Lib\0", 7));  // a string value, stored with its terminator
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(Os().RegistryValue(kName, buffer, 7), 7);
  EXPECT_EQ(std::string(buffer, 7), std::string("C:\\Lib\0", 7));
  EXPECT_EQ(buffer[7], '#');
  EXPECT_EQ(Os().RegistryValue(kName, buffer, 6), -1);
  // Whatever its type: the bytes of a binary value, no terminator among them.
  Set(REG_BINARY, "C:\\Lib");
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(Os().RegistryValue(kName, buffer, 6), 6);
  EXPECT_EQ(std::string(buffer, 7), "C:\\Lib#");
  EXPECT_EQ(Os().RegistryValue(kName, buffer, 5), -1);
  EXPECT_EQ(Os().RegistryValue("PelloquinOsLayerTestAbsent", buffer, sizeof buffer), -1);
}

#else

// Each registry value is an environment variable of its own.
TEST(OsLayer, RegistryValuesAreTheirEnvironmentVariables) {
  const struct {
    const char* value;
    const char* variable;
    const char* text;
  } kValues[] = {
      {"KTSysDir", "KINETROPE_KTSYSDIR", "/sys/dir"},
      {"Kinetrope.kts folder", "KINETROPE_FOLDER", "/the/folder"},
      {"KTExtDir", "KINETROPE_KTEXTDIR", "/ext"},
  };
  for (const auto& v : kValues) setenv(v.variable, v.text, 1);
  for (const auto& v : kValues) {
    SCOPED_TRACE(v.value);
    char buffer[64] = "";
    long n = Os().RegistryValue(v.value, buffer, sizeof buffer);
    ASSERT_EQ(n, long(std::strlen(v.text)));
    EXPECT_EQ(std::string(buffer, size_t(n)), v.text);
  }
  char buffer[64];
  // No other name reads anything, not even the variable its name would suggest.
  setenv("KINETROPE_KTOTHER", "/other", 1);
  EXPECT_EQ(Os().RegistryValue("KTOther", buffer, sizeof buffer), -1);
  EXPECT_EQ(Os().RegistryValue("KINETROPE_KTSYSDIR", buffer, sizeof buffer), -1);
  // An unset variable is an absent value.
  unsetenv("KINETROPE_FOLDER");
  EXPECT_EQ(Os().RegistryValue("Kinetrope.kts folder", buffer, sizeof buffer), -1);
}

TEST(OsLayer, ARegistryValueIsReadWhenItFillsTheBufferAndRefusedOneByteOver) {
  setenv("KINETROPE_KTEXTDIR", "/lib/ext", 1);  // 8 bytes; a variable carries no terminator
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(Os().RegistryValue("KTExtDir", buffer, 8), 8);
  EXPECT_EQ(std::string(buffer, 9), "/lib/ext#");
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(Os().RegistryValue("KTExtDir", buffer, 7), -1);
  EXPECT_EQ(buffer[0], '#');  // nothing written
}

// One note as it lies in a note section: its header, then its name and its description, each
// padded with zeros to four bytes. The sizes in the header are given apart from the bytes, so
// that a note can state other sizes than those it holds.
std::vector<unsigned char> NoteBytes(const std::string& name, uint32_t nameSize, uint32_t type,
                                     const std::vector<unsigned char>& description,
                                     uint32_t descriptionSize) {
  Elf64_Nhdr note{};  // the same three words in both classes
  static_assert(sizeof(Elf64_Nhdr) == sizeof(Elf32_Nhdr));
  note.n_namesz = nameSize;
  note.n_descsz = descriptionSize;
  note.n_type = type;
  std::vector<unsigned char> bytes(sizeof note);
  std::memcpy(bytes.data(), &note, sizeof note);
  auto append = [&bytes](const unsigned char* data, size_t size) {
    bytes.insert(bytes.end(), data, data + size);
    bytes.resize((bytes.size() + 3) & ~size_t(3), 0);
  };
  append(reinterpret_cast<const unsigned char*>(name.data()), name.size());
  append(description.data(), description.size());
  return bytes;
}

// The description of the version note: the words of 7.0.2.0.
const std::vector<unsigned char> kVersionWords = {0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x00};

std::vector<unsigned char> VersionNote() {
  return NoteBytes(std::string("Kinetrope", sizeof "Kinetrope"), sizeof "Kinetrope", 1, kVersionWords, 8);
}

// A small library file of either ELF class: a null section, a note section holding the notes
// given (the version note alone unless others are), and the section table after it.
template <class Ehdr, class Shdr, class Nhdr>
struct ElfImage {
  static constexpr size_t kNoteAt = sizeof(Ehdr);
  static constexpr size_t kNoteSize = sizeof(Nhdr) + 12 + 8;  // "Kinetrope\0" padded to 12, two words

  static std::vector<unsigned char> Make(unsigned char elfClass,
                                         const std::vector<unsigned char>& notes = VersionNote()) {
    const size_t sectionsAt = kNoteAt + notes.size();
    std::vector<unsigned char> file(sectionsAt + 2 * sizeof(Shdr), 0);
    Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elfClass;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Ehdr);
    header.e_shoff = sectionsAt;
    header.e_shentsize = sizeof(Shdr);
    header.e_shnum = 2;
    std::memcpy(file.data(), &header, sizeof header);
    std::memcpy(file.data() + kNoteAt, notes.data(), notes.size());
    Shdr section{};
    section.sh_type = SHT_NOTE;
    section.sh_offset = kNoteAt;
    section.sh_size = notes.size();
    std::memcpy(file.data() + sectionsAt + sizeof(Shdr), &section, sizeof section);
    return file;
  }
  static Ehdr& Header(std::vector<unsigned char>& file) { return *reinterpret_cast<Ehdr*>(file.data()); }
  static Nhdr& Note(std::vector<unsigned char>& file) {
    return *reinterpret_cast<Nhdr*>(file.data() + kNoteAt);
  }
  static Shdr& NoteSection(std::vector<unsigned char>& file) {
    return *reinterpret_cast<Shdr*>(file.data() + Header(file).e_shoff + sizeof(Shdr));
  }
};

using Elf64 = ElfImage<Elf64_Ehdr, Elf64_Shdr, Elf64_Nhdr>;
using Elf32 = ElfImage<Elf32_Ehdr, Elf32_Shdr, Elf32_Nhdr>;

std::vector<unsigned char> Join(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct VersionFileCase {
  const char* name;
  std::function<std::vector<unsigned char>()> make;
  bool readable;
};

template <class Image>
std::function<std::vector<unsigned char>()> Changed(unsigned char elfClass,
                                                    std::function<void(std::vector<unsigned char>&)> change) {
  return [=] {
    std::vector<unsigned char> file = Image::Make(elfClass);
    change(file);
    return file;
  };
}

const VersionFileCase kVersionFiles[] = {
    {"Elf64WithTheNote", Changed<Elf64>(ELFCLASS64, [](auto&) {}), true},
    {"Elf32WithTheNote", Changed<Elf32>(ELFCLASS32, [](auto&) {}), true},
    {"NotElf", [] { return std::vector<unsigned char>{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}; }, false},
    {"Empty", [] { return std::vector<unsigned char>{}; }, false},
    {"MagicOnly", [] { return std::vector<unsigned char>{0x7F, 'E', 'L', 'F'}; }, false},
    {"UnknownClass", Changed<Elf64>(ELFCLASS64, [](auto& f) { f[EI_CLASS] = 7; }), false},
    {"HeaderCutShort", Changed<Elf64>(ELFCLASS64, [](auto& f) { f.resize(sizeof(Elf64_Ehdr) - 1); }), false},
    {"SectionTableCutShort", Changed<Elf64>(ELFCLASS64, [](auto& f) { f.pop_back(); }), false},
    {"SectionTablePastTheEnd",
     Changed<Elf64>(ELFCLASS64, [](auto& f) { Elf64::Header(f).e_shoff = f.size(); }), false},
    // An offset that wraps around when a section's size is added to it.
    {"SectionTableOffsetWraps",
     Changed<Elf64>(ELFCLASS64, [](auto& f) { Elf64::Header(f).e_shoff = ~uint64_t(0) - 8; }), false},
    {"OtherSectionEntrySize",
     Changed<Elf64>(ELFCLASS64, [](auto& f) { Elf64::Header(f).e_shentsize = sizeof(Elf32_Shdr); }), false},
    {"NoteSectionPastTheEnd",
     Changed<Elf64>(ELFCLASS64, [](auto& f) { Elf64::NoteSection(f).sh_size = f.size(); }), false},
    {"NoteSectionSizeWraps",
     Changed<Elf64>(ELFCLASS64, [](auto& f) { Elf64::NoteSection(f).sh_size = ~uint64_t(0); }), false},
    // The note's words lie beyond its section, although still inside the file.
    {"NoteRunsPastItsSection",
     Changed<Elf64>(ELFCLASS64, [](auto& f) { Elf64::NoteSection(f).sh_size = Elf64::kNoteSize - 4; }), false},
    {"NoteRunsPastItsSection32",
     Changed<Elf32>(ELFCLASS32, [](auto& f) { Elf32::NoteSection(f).sh_size = Elf32::kNoteSize - 4; }), false},
    {"NoteNameSizeWraps",
     Changed<Elf64>(ELFCLASS64, [](auto& f) { Elf64::Note(f).n_namesz = ~uint32_t(0); }), false},
    {"NoteDescriptionTooLong",
     Changed<Elf64>(ELFCLASS64, [](auto& f) { Elf64::Note(f).n_descsz = ~uint32_t(0) - 2; }), false},
    {"NoteOfAnotherName",
     Changed<Elf64>(ELFCLASS64, [](auto& f) { f[Elf64::kNoteAt + sizeof(Elf64_Nhdr)] = 'k'; }), false},
    {"NoteOfAnotherType", Changed<Elf64>(ELFCLASS64, [](auto& f) { Elf64::Note(f).n_type = 2; }), false},
    {"NotANoteSection",
     Changed<Elf64>(ELFCLASS64, [](auto& f) { Elf64::NoteSection(f).sh_type = SHT_PROGBITS; }), false},
    // The note ends one byte past its section; the section that holds it exactly is the first row.
    {"NoteSectionOneByteShort",
     Changed<Elf64>(ELFCLASS64, [](auto& f) { Elf64::NoteSection(f).sh_size = Elf64::kNoteSize - 1; }), false},
    // After a note whose name and description (6 and 3 bytes; 5 and 5) are padded to four bytes each.
    {"AfterANoteOfUnalignedSizes",
     [] { return Elf64::Make(ELFCLASS64, Join(NoteBytes(std::string("Veltz", 6), 6, 1, {1, 2, 3}, 3), VersionNote())); },
     true},
    {"AfterANoteOfUnalignedSizes32",
     [] { return Elf32::Make(ELFCLASS32, Join(NoteBytes(std::string("Velt", 5), 5, 7, {1, 2, 3, 4, 5}, 5), VersionNote())); },
     true},
    // The name without its terminator (9 bytes), although the padding after it reads as one.
    {"NameWithoutItsTerminator",
     [] { return Elf64::Make(ELFCLASS64, NoteBytes("Kinetrope", 9, 1, kVersionWords, 8)); }, false},
    // A description one byte shorter and one byte longer than the two words, with the bytes of
    // the words there all the same.
    {"DescriptionOneByteShort",
     [] { return Elf64::Make(ELFCLASS64, NoteBytes(std::string("Kinetrope", 10), 10, 1, kVersionWords, 7)); },
     false},
    {"DescriptionOneByteLonger",
     [] {
       std::vector<unsigned char> nine = kVersionWords;
       nine.push_back(0);
       return Elf64::Make(ELFCLASS64, NoteBytes(std::string("Kinetrope", 10), 10, 1, nine, 9));
     },
     false},
};

void PrintTo(const VersionFileCase& c, std::ostream* out) { *out << c.name; }

// Writes a file of the test's own into the temporary folder; its path. The process id keeps apart
// the same case run at the same time from another build tree.
std::string WriteTemporaryFile(const std::string& name, const std::vector<unsigned char>& bytes) {
  const std::string path = testing::TempDir() + "os-layer-" + std::to_string(getpid()) + "-" + name + ".kts";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

class OsLayerVersionFile : public ::testing::TestWithParam<VersionFileCase> {};

TEST_P(OsLayerVersionFile, ReadsTheVersionNoteOnlyFromAWellFormedFile) {
  const VersionFileCase& c = GetParam();
  const std::string path = WriteTemporaryFile(c.name, c.make());
  uint32_t high = 0xAAAAAAAA, low = 0xAAAAAAAA;
  bool read = Os().FileVersion(path.c_str(), &high, &low);
  std::remove(path.c_str());
  EXPECT_EQ(read, c.readable);
  if (c.readable) {
    EXPECT_EQ(high, 0x00070000u);
    EXPECT_EQ(low, 0x00020000u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OsLayerVersionFile, ::testing::ValuesIn(kVersionFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads that return fewer bytes than asked, or none, as a file read may: the version is read
// whole from the pieces, and a read that ends before the file's end fails the lookup.
struct PartialRead {
  const char* name;
  size_t mostPerRead;     // the largest piece one read returns
  bool interruptedFirst;  // every read is first interrupted by a signal once (EINTR)
  size_t endsAt;          // the reads find no byte at or past this offset (0: none)
  bool readable;
};

const PartialRead kPartialReads[] = {
    {"SevenBytesAtATime", 7, false, 0, true},
    {"OneByteAtATime", 1, false, 0, true},
    {"InterruptedBeforeEachRead", 1 << 20, true, 0, true},
    {"InterruptedAndSevenBytesAtATime", 7, true, 0, true},
    {"EndsInTheNotes", 7, false, Elf64::kNoteAt + 5, false},
};

void PrintTo(const PartialRead& c, std::ostream* out) { *out << c.name; }

// The read the layer is given: the real pread in pieces, per the current case.
const PartialRead* partialRead = nullptr;
int partialReadCalls = 0;
bool interruptNext = true;

ssize_t ReadInPieces(int fd, void* buffer, size_t size, off_t offset) {
  if (++partialReadCalls > 100000) {  // a caller that never stops asking: give up, and show it
    errno = EIO;
    return -1;
  }
  if (partialRead->interruptedFirst && interruptNext) {
    interruptNext = false;
    errno = EINTR;
    return -1;
  }
  interruptNext = true;
  if (partialRead->endsAt && size_t(offset) >= partialRead->endsAt) return 0;
  size_t piece = std::min(size, partialRead->mostPerRead);
  if (partialRead->endsAt) piece = std::min(piece, partialRead->endsAt - size_t(offset));
  return pread(fd, buffer, piece, offset);
}

class OsLayerPartialRead : public ::testing::TestWithParam<PartialRead> {
 protected:
  void TearDown() override { host::platform::SetPositionedReadForTesting(nullptr); }
};

TEST_P(OsLayerPartialRead, TheVersionIsReadFromThePiecesOfShortReads) {
  const PartialRead& c = GetParam();
  for (unsigned char elfClass : {ELFCLASS64, ELFCLASS32}) {
    SCOPED_TRACE(elfClass == ELFCLASS64 ? "64-bit" : "32-bit");
    const std::string path = WriteTemporaryFile(c.name, elfClass == ELFCLASS64
                                                            ? Elf64::Make(elfClass)
                                                            : Elf32::Make(elfClass));
    partialRead = &c;
    partialReadCalls = 0;
    interruptNext = true;
    host::platform::SetPositionedReadForTesting(&ReadInPieces);
    uint32_t high = 0xAAAAAAAA, low = 0xAAAAAAAA;
    bool read = Os().FileVersion(path.c_str(), &high, &low);
    host::platform::SetPositionedReadForTesting(nullptr);
    std::remove(path.c_str());
    EXPECT_LT(partialReadCalls, 100000) << "kept reading after a read found no byte";
    EXPECT_GT(partialReadCalls, 3);  // the pieces went through the read given
    EXPECT_EQ(read, c.readable);
    if (c.readable) {
      EXPECT_EQ(high, 0x00070000u);
      EXPECT_EQ(low, 0x00020000u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OsLayerPartialRead, ::testing::ValuesIn(kPartialReads),
                         [](const auto& info) { return std::string(info.param.name); });

// In the child: closes standard input, then reads a version and writes a line of debug output,
// each through a file that gets descriptor 0; exits with 0 when both went through.
[[noreturn]] void ReadThroughDescriptorZero(const std::string& library, const std::string& debugFile) {
  close(0);
  int probe = open("/dev/null", O_RDONLY);
  if (probe != 0) {
    std::fprintf(stderr, "the next descriptor is %d, not 0\n", probe);
    std::_Exit(2);
  }
  close(probe);
  uint32_t high = 0, low = 0;
  if (!Os().FileVersion(library.c_str(), &high, &low) || high != 0x00070000u || low != 0x00020000u) {
    std::fprintf(stderr, "no version read through descriptor 0\n");
    std::_Exit(3);
  }
  setenv(plugin_abi::environment::kDebugOutputVariable, debugFile.c_str(), 1);
  Os().ReadDebugSwitch();
  Os().DebugOutput("a line through descriptor 0\n");
  std::_Exit(0);
}

// A host started with its standard input closed: the files the layer opens then get descriptor
// 0, which is a descriptor like any other. Run in a child process, whose descriptors are its own.
TEST(OsLayer, FilesOpenedAsDescriptorZeroAreRead) {
  const std::string library = WriteTemporaryFile("descriptor-zero", Elf64::Make(ELFCLASS64));
  const std::string debugFile = testing::TempDir() + "os-layer-" + std::to_string(getpid()) + "-debug.txt";
  std::remove(debugFile.c_str());
  EXPECT_EXIT(ReadThroughDescriptorZero(library, debugFile), ::testing::ExitedWithCode(0), "");
  std::remove(library.c_str());
  std::ifstream in(debugFile);
  std::string line;
  EXPECT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "a line through descriptor 0");
  std::remove(debugFile.c_str());
}

// The system folder is its variable when that is set, read whole with its terminator or not at
// all; the default folder otherwise.
TEST(OsLayer, TheSystemFolderIsItsVariableWhenSet) {
  const std::string folder = "/opt/kt/system";  // 14 characters
  setenv(plugin_abi::environment::kSystemFolderVariable, folder.c_str(), 1);
  char buffer[32];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(Os().SystemFolder(buffer, folder.size() + 1), folder.size());
  EXPECT_STREQ(buffer, folder.c_str());
  EXPECT_EQ(buffer[folder.size() + 1], '#');
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(Os().SystemFolder(buffer, folder.size()), 0u);
  EXPECT_EQ(buffer[folder.size()], '#');  // nothing written past the buffer
  unsetenv(plugin_abi::environment::kSystemFolderVariable);
  EXPECT_EQ(Os().SystemFolder(buffer, sizeof buffer), std::strlen(plugin_abi::environment::kDefaultSystemFolder));
  EXPECT_STREQ(buffer, plugin_abi::environment::kDefaultSystemFolder);
}

#endif

}  // namespace
}  // namespace oslayer
