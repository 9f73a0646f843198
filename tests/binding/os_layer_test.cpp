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

#if !defined(_WIN32)
#include <elf.h>
#include <unistd.h>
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

// A small library file of either ELF class: a null section, a note section holding the version
// note, and the section table after it.
template <class Ehdr, class Shdr, class Nhdr>
struct ElfImage {
  static constexpr size_t kNoteAt = sizeof(Ehdr);
  static constexpr size_t kNoteSize = sizeof(Nhdr) + 12 + 8;  // "Kinetrope\0" padded to 12, two words
  static constexpr size_t kSectionsAt = kNoteAt + kNoteSize;

  static std::vector<unsigned char> Make(unsigned char elfClass) {
    std::vector<unsigned char> file(kSectionsAt + 2 * sizeof(Shdr), 0);
    Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elfClass;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Ehdr);
    header.e_shoff = kSectionsAt;
    header.e_shentsize = sizeof(Shdr);
    header.e_shnum = 2;
    std::memcpy(file.data(), &header, sizeof header);
    Nhdr note{};
    note.n_namesz = sizeof "Kinetrope";
    note.n_descsz = 8;
    note.n_type = 1;
    std::memcpy(file.data() + kNoteAt, &note, sizeof note);
    std::memcpy(file.data() + kNoteAt + sizeof note, "Kinetrope", sizeof "Kinetrope");
    const uint32_t words[2] = {0x00070000, 0x00020000};
    std::memcpy(file.data() + kNoteAt + sizeof note + 12, words, sizeof words);
    Shdr section{};
    section.sh_type = SHT_NOTE;
    section.sh_offset = kNoteAt;
    section.sh_size = kNoteSize;
    std::memcpy(file.data() + kSectionsAt + sizeof(Shdr), &section, sizeof section);
    return file;
  }
  static Ehdr& Header(std::vector<unsigned char>& file) { return *reinterpret_cast<Ehdr*>(file.data()); }
  static Nhdr& Note(std::vector<unsigned char>& file) {
    return *reinterpret_cast<Nhdr*>(file.data() + kNoteAt);
  }
  static Shdr& NoteSection(std::vector<unsigned char>& file) {
    return *reinterpret_cast<Shdr*>(file.data() + kSectionsAt + sizeof(Shdr));
  }
};

using Elf64 = ElfImage<Elf64_Ehdr, Elf64_Shdr, Elf64_Nhdr>;
using Elf32 = ElfImage<Elf32_Ehdr, Elf32_Shdr, Elf32_Nhdr>;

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
};

void PrintTo(const VersionFileCase& c, std::ostream* out) { *out << c.name; }

class OsLayerVersionFile : public ::testing::TestWithParam<VersionFileCase> {};

TEST_P(OsLayerVersionFile, ReadsTheVersionNoteOnlyFromAWellFormedFile) {
  const VersionFileCase& c = GetParam();
  // The process id keeps apart the same case run at the same time from another build tree.
  const std::string path =
      testing::TempDir() + "os-layer-" + std::to_string(getpid()) + "-" + c.name + ".kts";
  std::vector<unsigned char> bytes = c.make();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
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

#endif

}  // namespace
}  // namespace oslayer
