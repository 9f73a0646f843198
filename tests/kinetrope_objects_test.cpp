// The stand-in's object library (group 0x0032) and memory blocks (group 0x0015), called through
// the handlers that the dispatcher continues in. Every test ends with the ledger where it began.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/allocation_failures.h"
#include "tests/support/expect.h"
#include "tests/support/host.h"

namespace {

using plugin_abi::ObjectRef;
namespace sel = plugin_abi::sel;
namespace sig = plugin_abi::sig;

// The operations, fetched once.
struct Ops {
  // Function pointers typed by the matching sig:: signature. O() starts from a value-initialised
  // Ops, so a field added here without an OP line stays null and the first test that calls it
  // crashes.
  sig::ObRelease* release;
  sig::ObArrayCreateMutable* arrayCreate;
  sig::ObArrayCount* arrayCount;
  sig::ObArrayAt* arrayAt;
  sig::ObArrayAppend* arrayAppend;
  sig::ObArrayRemoveAll* arrayRemoveAll;
  sig::ObDictCreate* dictCreate;
  sig::ObDictCreateMutable* dictCreateMutable;
  sig::ObDictGet* dictGet;
  sig::ObDictApply* dictApply;
  sig::ObDictSet* dictSet;
  sig::ObNumberCreate* numberCreate;
  sig::ObNumberGetValue* numberGet;
  sig::ObNumberCompare* numberCompare;
  sig::ObStringFromPascalBytes* fromPascal;
  sig::ObStringCreateOverBuffer* overBuffer;
  sig::ObStringCopy* copy;
  sig::ObStringCreateWithFormatList* formatList;
  sig::ObMutableStringCreate* mutableCreate;
  sig::ObStringLength* length;
  sig::ObStringGetBytes* getBytes;
  sig::ObStringCreateWithBytes* withBytes;
  sig::ObStringCompare* compare;
  sig::ObMutableStringAppend* append;
  sig::ObStringConstant* constant;
  sig::ObLookupConstant* lookup;
  sig::HostNewHandle* newHandle;
  sig::HostNewHandleClear* newHandleClear;
  sig::HostLockHandle* lockHandle;
  sig::HostUnlockHandle* unlockHandle;
  sig::HostDisposeHandle* disposeHandle;
  sig::HostSetHandleSize* setHandleSize;
  sig::HostHandleSize* handleSize;

  // The two allocators are object references that can be passed straight to a creating operation.
  // The callbacks fields below are addresses of records instead, so the two groups are fetched
  // differently in O().
  ObjectRef defaultAllocator;
  ObjectRef nullAllocator;
  const void* arrayCallbacks;
  const void* keyCallbacks;
  const void* valueCallbacks;
};

// A function-local static, so the lambda runs once and its initialisation is thread-safe. SetUp
// calls O() before any test body, so the two threads of ConcurrentUseOfDifferentObjects find the
// table already filled.
const Ops& O() {
  static const Ops ops = [] {
    auto& H = testhost::Host::Get();
    Ops o{};
// One name picks both the signature and the selector, so a pointer can't be fetched under one
// operation and typed as another. H.Op<sig::ObArrayAt>(sel::ObArrayAt), for example, comes from
// OP(arrayAt, ObArrayAt).
#define OP(field, name) o.field = H.Op<sig::name>(sel::name)
    OP(release, ObRelease); OP(arrayCreate, ObArrayCreateMutable); OP(arrayCount, ObArrayCount);
    OP(arrayAt, ObArrayAt); OP(arrayAppend, ObArrayAppend); OP(arrayRemoveAll, ObArrayRemoveAll);
    OP(dictCreate, ObDictCreate); OP(dictCreateMutable, ObDictCreateMutable); OP(dictGet, ObDictGet);
    OP(dictApply, ObDictApply); OP(dictSet, ObDictSet); OP(numberCreate, ObNumberCreate);
    OP(numberGet, ObNumberGetValue); OP(numberCompare, ObNumberCompare);
    OP(fromPascal, ObStringFromPascalBytes); OP(overBuffer, ObStringCreateOverBuffer);
    OP(copy, ObStringCopy); OP(formatList, ObStringCreateWithFormatList);
    OP(mutableCreate, ObMutableStringCreate); OP(length, ObStringLength);
    OP(getBytes, ObStringGetBytes); OP(withBytes, ObStringCreateWithBytes);
    OP(compare, ObStringCompare); OP(append, ObMutableStringAppend); OP(constant, ObStringConstant);
    OP(lookup, ObLookupConstant); OP(newHandle, HostNewHandle); OP(newHandleClear, HostNewHandleClear);
    OP(lockHandle, HostLockHandle); OP(unlockHandle, HostUnlockHandle);
    OP(disposeHandle, HostDisposeHandle); OP(setHandleSize, HostSetHandleSize);
    OP(handleSize, HostHandleSize);
#undef OP
    // For an allocator the lookup answers the address of a variable that holds the reference, so
    // it takes one dereference to get the object. A null answer here would crash before the first
    // test runs.
    o.defaultAllocator = *static_cast<const ObjectRef*>(o.lookup("kOBAllocatorDefault"));
    o.nullAllocator = *static_cast<const ObjectRef*>(o.lookup("kOBAllocatorNull"));
    // No dereference here: the address of the record is itself what the creating operations take.
    // It matters as an address, because a copy of a record with the same contents is refused.
    o.arrayCallbacks = o.lookup("kOBTypeArrayCallBacks");
    o.keyCallbacks = o.lookup("kOBTypeDictionaryKeyCallBacks");
    o.valueCallbacks = o.lookup("kOBTypeDictionaryValueCallBacks");
    return o;
  }();
  return ops;
}

// Checks at the end of each test that nothing made in it is left alive.
class Objects : public ::testing::Test {
 protected:
  // The order matters: the operation table is fetched and the control state reset before the
  // ledger is read, so whatever those steps change belongs to the starting count and not to the
  // test.
  void SetUp() override {
    (void)O();
    H.kt.ResetControlState();
    live_ = H.kt.LiveTotal();
  }
  // Disarms first: a failed ASSERT leaves a test body at once, and an armed failure left behind
  // would strike in a later test. After that the ledger must stand exactly where SetUp read it, so
  // a leak and a release too many both show up here.
  void TearDown() override {
    H.kt.FailAllocation(0);
    EXPECT_EQ(H.kt.LiveTotal(), live_) << testhost::LiveReport();
  }
  testhost::Host& H = testhost::Host::Get();
  // The ledger total at the start of the test. Tests that count in the middle of their work take
  // their own base, since objects they made earlier are already alive by then.
  int32_t live_ = 0;
};

// Passes the size along with the pointer, so zero bytes inside the string are kept. The last
// argument, 0, says the bytes are not an external representation. The answer is null for bytes
// that the encoding refuses; otherwise the caller owns the string and must release it.
ObjectRef Bytes(const std::string& bytes, uint32_t encoding) {
  return O().withBytes(O().defaultAllocator, reinterpret_cast<const uint8_t*>(bytes.data()),
                       int32_t(bytes.size()), encoding, 0);
}
ObjectRef Utf8(const std::string& text) { return Bytes(text, plugin_abi::kEncodingUTF8); }

// The UTF-16 units of a string, read back with ObStringGetBytes.
std::u16string Units(ObjectRef s) {
  // Lengths and ranges count UTF-16 units while buffer sizes count bytes, so n units need n * 2
  // bytes. "a©" has n = 2 and uses 4 bytes.
  int32_t n = O().length(s);
  std::u16string out(size_t(n), u'\0');
  // Starts at a value that no conversion gives, so a call that doesn't set it fails the check
  // below.
  int32_t used = -1;
  int32_t got = O().getBytes(s, {0, n}, plugin_abi::kEncodingUTF16, 0, 0,
                             reinterpret_cast<uint8_t*>(out.data()), n * 2, &used);
  EXPECT_EQ(got, n);
  EXPECT_EQ(used, n * 2);
  return out;
}

// Converts twice: a null buffer makes the first call measure, and the second fills a string of
// just that size. For "aé" n is 2 and the measured size is 3. A real buffer of size 0 is another
// matter: it converts nothing.
std::string AsUtf8(ObjectRef s) {
  int32_t n = O().length(s);
  int32_t used = 0;
  O().getBytes(s, {0, n}, plugin_abi::kEncodingUTF8, 0, 0, nullptr, 0, &used);
  std::string out(size_t(used), '\0');
  O().getBytes(s, {0, n}, plugin_abi::kEncodingUTF8, 0, 0, reinterpret_cast<uint8_t*>(out.data()), used,
               &used);
  return out;
}

// The pointer must lead to a value of the C type that the type code stands for, because the code
// alone decides how many bytes are read. An unknown code or a null pointer gives null.
ObjectRef Number(int32_t type, const void* value) {
  return O().numberCreate(O().defaultAllocator, type, value);
}
// The address is that of this function's parameter and is dead once it returns, so this helper
// relies on the number taking its value during the call.
ObjectRef Long(int32_t value) { return Number(plugin_abi::kNumberLong, &value); }

// Wraps the va_list operation so that tests can pass plain arguments. The result is owned by the
// caller, and it is null when the format is not a string.
ObjectRef Format(ObjectRef format, ...) {
  va_list ap;
  va_start(ap, format);
  ObjectRef s = O().formatList(O().defaultAllocator, nullptr, format, ap);
  va_end(ap);
  return s;
}
// The same call with a chosen allocator, for the test that compares null, default and
// null-allocator creation. The variadic part can't be forwarded from one function to the other, so
// each has its own va_start and va_end pair.
ObjectRef FormatWith(ObjectRef allocator, ObjectRef format, ...) {
  va_list ap;
  va_start(ap, format);
  ObjectRef s = O().formatList(allocator, nullptr, format, ap);
  va_end(ap);
  return s;
}

// Debug lines in the call log that carry this text.
int CountLogText(testhost::Host& H, const char* text) {
  // Compares the whole text, so a changed wording in the log makes the count 0; checks that expect
  // 0 would then pass without testing anything. It counts over the whole log, so a test that needs
  // an exact number after other noisy calls clears the log first.
  int n = 0;
  for (int32_t i = 0; i < H.kt.LogCount(); ++i) {
    LogRecord r{};
    H.kt.LogAt(i, &r);
    if (r.kind == kLogMisuse && std::strcmp(r.text, text) == 0) ++n;
  }
  return n;
}

// ---- Encodings ---------------------------------------------------------------------------------

struct ByteRow {
  uint32_t encoding;
  uint8_t byte;
  char16_t unit;  // 0 = not valid in the encoding
};

// The rows take bytes on which the encodings differ. Byte 0x80 is Ä in Classic Roman, € in Windows
// Latin-1 and invalid in ASCII, while Classic Roman has its € at 0xDB.
TEST_F(Objects, EncodingTableSingleBytes) {
  const ByteRow rows[] = {
      {plugin_abi::kEncodingClassicRoman, 0xA9, u'\u00A9'},  // ©, the annotation user-data types
      {plugin_abi::kEncodingClassicRoman, 0x41, u'A'},
      {plugin_abi::kEncodingClassicRoman, 0x80, u'\u00C4'},
      {plugin_abi::kEncodingClassicRoman, 0xA5, u'\u2022'},
      {plugin_abi::kEncodingClassicRoman, 0xCA, u'\u00A0'},
      {plugin_abi::kEncodingClassicRoman, 0xDB, u'\u20AC'},
      {plugin_abi::kEncodingClassicRoman, 0xF0, u'\uF8FF'},
      {plugin_abi::kEncodingClassicRoman, 0xFF, u'\u02C7'},
      {plugin_abi::kEncodingWindowsLatin1, 0x80, u'\u20AC'},
      {plugin_abi::kEncodingWindowsLatin1, 0x8A, u'\u0160'},
      {plugin_abi::kEncodingWindowsLatin1, 0x99, u'\u2122'},
      {plugin_abi::kEncodingWindowsLatin1, 0x9F, u'\u0178'},
      {plugin_abi::kEncodingWindowsLatin1, 0x81, u'\u0081'},
      {plugin_abi::kEncodingWindowsLatin1, 0xA9, u'\u00A9'},
      {plugin_abi::kEncodingWindowsLatin1, 0xE9, u'\u00E9'},
      {plugin_abi::kEncodingASCII, 0x7F, u'\u007F'},
      {plugin_abi::kEncodingASCII, 0x80, 0},
      {plugin_abi::kEncodingASCII, 0xA9, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "encoding 0x" << std::hex << row.encoding << " byte 0x"
                                      << int(row.byte));
    // A string of one char given by count, so the conversion sees exactly this byte and no
    // terminator.
    ObjectRef s = Bytes(std::string(1, char(row.byte)), row.encoding);
    if (row.unit == 0) {
      // A refused byte gives no object, so there is nothing to read back or release and the row
      // ends here.
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Units(s), std::u16string(1, row.unit));
    // And back: the character converts to the same byte.
    uint8_t back = 0;
    int32_t used = 0;
    // The loss byte is 0, so a character that the encoding lacked would answer 0 converted. With a
    // loss byte a wrong table entry could pass for a successful conversion.
    EXPECT_EQ(O().getBytes(s, {0, 1}, row.encoding, 0, 0, &back, 1, &used), 1);
    EXPECT_EQ(back, row.byte);
    O().release(s);
  }
}

// Invariants of the one-byte tables: every byte is valid, no two bytes share a character, and all
// 256 round-trip.
TEST_F(Objects, EncodingTablesRoundTrip) {
  for (uint32_t encoding : {plugin_abi::kEncodingClassicRoman, plugin_abi::kEncodingWindowsLatin1}) {
    SCOPED_TRACE(::testing::Message() << "encoding 0x" << std::hex << encoding);
    std::string all;
    // The run begins with byte 0, so the string also shows that creation goes by the count and
    // doesn't stop at a zero.
    for (int b = 0; b < 256; ++b) all.push_back(char(b));
    ObjectRef s = Bytes(all, encoding);
    ASSERT_NE(s, nullptr);
    // One unit for each byte. This has to hold before the loops below, which index units by byte
    // value up to 0x7F, and it makes the range {0, 256} valid for the conversion back.
    ASSERT_EQ(O().length(s), 256);
    std::u16string units = Units(s);
    // Below 0x80 both encodings agree with ASCII, so byte and unit have the same number.
    for (int b = 0; b < 0x80; ++b) EXPECT_EQ(units[size_t(b)], char16_t(b));
    // Sorting brings equal units side by side, where adjacent_find sees them. Two bytes with the
    // same character would make the way back ambiguous, and one of them could not round-trip.
    std::vector<char16_t> sorted(units.begin(), units.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a character twice";
    uint8_t back[256];
    int32_t used = 0;
    EXPECT_EQ(O().getBytes(s, {0, 256}, encoding, 0, 0, back, 256, &used), 256);
    EXPECT_EQ(used, 256);
    EXPECT_EQ(std::memcmp(back, all.data(), 256), 0);
    O().release(s);
  }
}

TEST_F(Objects, MultiByteValidity) {
  struct Row {
    uint32_t encoding;
    // A std::string built with an explicit count where a row holds zero bytes, since the plain
    // literal constructor would stop at the first one. The literal of the marked row is split
    // before "a" because a is a hex digit and would be taken into the escape.
    std::string bytes;
    // Only rows marked external have a leading byte order mark taken off, and their UTF-16 is
    // big-endian unless a mark says otherwise. "\xFE\xFF\0a" therefore has length 1, the mark not
    // counted.
    bool external;
    // Counted in UTF-16 units, not characters or bytes: the four bytes of U+1F600 give 2.
    int32_t length;  // -1 = refused
  } rows[] = {
      {plugin_abi::kEncodingUTF8, "\xE2\x82\xAC", false, 1},
      {plugin_abi::kEncodingUTF8, "\xF0\x9F\x98\x80", false, 2},   // outside the BMP: a surrogate pair
      {plugin_abi::kEncodingUTF8, "\xC0\x80", false, -1},          // overlong
      {plugin_abi::kEncodingUTF8, "\xED\xA0\x80", false, -1},      // a surrogate
      {plugin_abi::kEncodingUTF8, "\xE2\x82", false, -1},          // cut short
      {plugin_abi::kEncodingUTF8, "\xF5\x80\x80\x80", false, -1},  // above U+10FFFF
      {plugin_abi::kEncodingUTF8, "\xA9", false, -1},              // a lone continuation byte
      {plugin_abi::kEncodingUTF8, "\xEF\xBB\xBF" "a", true, 1},    // external: the mark is dropped
      {plugin_abi::kEncodingUTF8, std::string("a\0b", 3), false, 3},
      {plugin_abi::kEncodingUTF16, std::string("a\0b\0", 4), false, 2},
      {plugin_abi::kEncodingUTF16, std::string("a\0b", 3), false, -1},      // odd count
      {plugin_abi::kEncodingUTF16, std::string("\xFE\xFF\0a", 4), true, 1},  // big-endian mark
      {plugin_abi::kEncodingUTF16, std::string("\0a", 2), true, 1},         // external, no mark: big-endian
      {plugin_abi::kEncodingUTF8, "", false, 0},
      {0x12345678, "a", false, -1},                         // unknown encoding
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "encoding 0x" << std::hex << row.encoding << " bytes "
                                      << ::testing::PrintToString(row.bytes));
    ObjectRef s = O().withBytes(O().defaultAllocator, reinterpret_cast<const uint8_t*>(row.bytes.data()),
                                int32_t(row.bytes.size()), row.encoding, row.external);
    if (row.length < 0) {
      // The whole input is refused, with no partial string up to the bad byte.
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(O().length(s), row.length);
    O().release(s);
  }
  // UTF-16 that isn't external is read in the machine's own byte order, so units laid out by the
  // compiler go in as they are. The two units are 4 bytes, and é comes out as the two UTF-8 bytes
  // C3 A9.
  std::u16string units = u"a\u00E9";
  ObjectRef s = O().withBytes(nullptr, reinterpret_cast<const uint8_t*>(units.data()), 4,
                              plugin_abi::kEncodingUTF16, 0);
  EXPECT_EQ(AsUtf8(s), "a\xC3\xA9");
  O().release(s);
}

// ---- ObStringGetBytes --------------------------------------------------------------------------

TEST_F(Objects, GetBytesLossByte) {
  // The literal is split after the euro sign because c and d are hex digits and would lengthen the
  // last escape.
  ObjectRef s = Utf8("ab\xE2\x82\xAC" "cd");  // "ab€cd"
  ASSERT_EQ(O().length(s), 5);
  struct Row {
    uint32_t encoding;
    // With 0 the conversion stops before the first character that the encoding lacks. Any other
    // value stands in for that character and the conversion goes on, so in ASCII '?' turns the 5
    // units into the 5 bytes "ab?cd".
    uint8_t loss;
    // Units taken from the string, which differs from the bytes written: in UTF-8 the 5 units here
    // become 7 bytes.
    int32_t converted;
    std::string bytes;
  } rows[] = {
      {plugin_abi::kEncodingASCII, 0, 2, "ab"},  // € ends the conversion
      {plugin_abi::kEncodingASCII, '?', 5, "ab?cd"},
      {plugin_abi::kEncodingClassicRoman, 0, 5, "ab\xDB" "cd"},
      {plugin_abi::kEncodingWindowsLatin1, 0, 5, "ab\x80" "cd"},
      {plugin_abi::kEncodingUTF8, 0, 5, "ab\xE2\x82\xAC" "cd"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "encoding 0x" << std::hex << row.encoding << " loss "
                                      << int(row.loss));
    uint8_t buffer[16];
    // The longest result is 7 bytes, so the 16 leave poison behind it in every row, and
    // buffer[used] below is inside the array.
    std::memset(buffer, testhost::kPoisonByte, sizeof buffer);
    int32_t used = -1;
    EXPECT_EQ(O().getBytes(s, {0, 5}, row.encoding, row.loss, 0, buffer, 16, &used), row.converted);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size_t(used)), row.bytes);
    EXPECT_EQ(buffer[used], testhost::kPoisonByte) << "written past the bytes used";
    // Measuring gives the same answers.
    int32_t measured = -1;
    // A null buffer sets no limit, so the size of 0 that goes with it is not taken as a full
    // buffer.
    EXPECT_EQ(O().getBytes(s, {0, 5}, row.encoding, row.loss, 0, nullptr, 0, &measured), row.converted);
    EXPECT_EQ(measured, used);
  }
  // A character that the encoding lacks at the start converts nothing.
  ObjectRef cjk = Utf8("\xE6\x97\xA5x");
  int32_t used = -1;
  EXPECT_EQ(O().getBytes(cjk, {0, 2}, plugin_abi::kEncodingWindowsLatin1, 0, 0, nullptr, 0, &used), 0);
  EXPECT_EQ(used, 0);
  O().release(cjk);
  O().release(s);
}

TEST_F(Objects, GetBytesNeverPastTheBuffer) {
  ObjectRef s = Utf8("a\xC2\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // a © € 😀: 1+2+3+4 bytes, 5 units
  ASSERT_EQ(O().length(s), 5);
  struct Row {
    // Only whole characters are written. Size 5 holds a and © in 3 bytes but not the 3 bytes of €,
    // so 2 units are converted. From size 9 to 10 the count jumps from 3 to 5, because the last
    // character is a surrogate pair and is taken as one piece.
    int32_t size, converted, used;
  } rows[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 2, 3}, {5, 2, 3}, {6, 3, 6}, {9, 3, 6}, {10, 5, 10}, {12, 5, 10}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "buffer size " << row.size);
    uint8_t buffer[16];
    // Poison in all 16 bytes, past row.size as well, so the loop at the end of the row sees both
    // an overrun of the given size and a character written in part between used and size.
    std::memset(buffer, testhost::kPoisonByte, sizeof buffer);
    int32_t used = -1;
    EXPECT_EQ(O().getBytes(s, {0, 5}, plugin_abi::kEncodingUTF8, 0, 0, buffer, row.size, &used), row.converted);
    EXPECT_EQ(used, row.used);
    for (int i = row.used; i < 16; ++i) ASSERT_EQ(buffer[i], testhost::kPoisonByte) << "byte " << i << " written";
  }
  // A sub-range, and ranges outside the string.
  int32_t used = -1;
  // Start 1 and length 2 take in © and €: 2 units and 2 + 3 = 5 bytes.
  EXPECT_EQ(O().getBytes(s, {1, 2}, plugin_abi::kEncodingUTF8, 0, 0, nullptr, 0, &used), 2);
  EXPECT_EQ(used, 5);
  // A range that goes past the end is refused as a whole and not cut to fit: {4, 2} would end at 6
  // in a string of 5 units, though its first unit exists.
  for (plugin_abi::ObRange bad : {plugin_abi::ObRange{-1, 1}, plugin_abi::ObRange{0, 6}, plugin_abi::ObRange{4, 2}, plugin_abi::ObRange{0, -1}}) {
    // Set back to -1 each time, which shows that a refused range still writes 0 to the used count.
    used = -1;
    EXPECT_EQ(O().getBytes(s, bad, plugin_abi::kEncodingUTF8, 0, 0, nullptr, 0, &used), 0);
    EXPECT_EQ(used, 0);
  }
  O().release(s);
}

// ---- Strings -----------------------------------------------------------------------------------

TEST_F(Objects, OverBufferStringReadsTheCallersBytes) {
  // An array and not a pointer to a literal, because the test changes these bytes while the string
  // is reading them. It has to outlive the string.
  char buffer[] = "abc\xA9";
  ObjectRef s = O().overBuffer(O().defaultAllocator, buffer, plugin_abi::kEncodingClassicRoman, O().nullAllocator);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Units(s), u"abc\u00A9");
  // A string made this way is a view: the change shows in the next read of s without any call that
  // tells the string about it.
  buffer[1] = 'X';  // not copied: the string reads the buffer as it is now
  EXPECT_EQ(Units(s), u"aXc\u00A9");
  // Taken between the two writes, so the copy must show the X of the first and not the Z of the
  // second.
  ObjectRef copy = O().copy(O().defaultAllocator, s);  // a copy is decoupled from the buffer
  buffer[0] = 'Z';
  EXPECT_EQ(Units(copy), u"aXc\u00A9");
  EXPECT_EQ(Units(s), u"ZXc\u00A9");
  O().release(copy);
  O().release(s);  // with kOBAllocatorNull the buffer stays the caller's
  EXPECT_EQ(std::string(buffer), "ZXc\xA9");
  EXPECT_EQ(CountLogText(H, "ObStringCreateOverBuffer with a deallocator other than kOBAllocatorNull"), 0);

  // Bytes not valid in the encoding, a null buffer, a deallocator that is not an allocator.
  char ascii[] = "\x80";
  // Validity is checked when the string is made: 0x80 is not ASCII, so no object comes back,
  // although the bytes are read again later for each use.
  EXPECT_EQ(O().overBuffer(nullptr, ascii, plugin_abi::kEncodingASCII, O().nullAllocator), nullptr);
  EXPECT_EQ(O().overBuffer(nullptr, nullptr, plugin_abi::kEncodingASCII, O().nullAllocator), nullptr);
  ObjectRef number = Long(1);
  EXPECT_EQ(O().overBuffer(nullptr, buffer, plugin_abi::kEncodingASCII, number), nullptr);
  O().release(number);

  // A deallocator that would free the buffer is noted (the model never frees a caller's buffer).
  char text[] = "text";
  // The string is still made, so the choice of deallocator is answered with a log line and not
  // with a failure. The log isn't cleared in this test and held 0 such lines above, so the count
  // of 1 belongs to this string.
  ObjectRef freeing = O().overBuffer(nullptr, text, plugin_abi::kEncodingUTF8, O().defaultAllocator);
  ASSERT_NE(freeing, nullptr);
  O().release(freeing);
  EXPECT_EQ(CountLogText(H, "ObStringCreateOverBuffer with a deallocator other than kOBAllocatorNull"), 1);
}

TEST_F(Objects, MutableCopyPascalCompare) {
  // The first byte is the length. The X lies behind the 5 counted letters and must not appear in
  // the string.
  const uint8_t lengthPrefixed[] = {5, 'h', 'e', 'l', 'l', 'o', 'X'};
  ObjectRef hello = O().fromPascal(O().defaultAllocator, lengthPrefixed, plugin_abi::kEncodingASCII);
  EXPECT_EQ(AsUtf8(hello), "hello");
  const uint8_t empty[] = {0};
  ObjectRef none = O().fromPascal(nullptr, empty, plugin_abi::kEncodingASCII);
  EXPECT_EQ(O().length(none), 0);

  // A maximum length of 0 means no limit; three appends of 5 units bring this string to 15.
  ObjectRef m = O().mutableCreate(O().defaultAllocator, 0);
  O().append(m, hello);
  O().append(m, hello);
  EXPECT_EQ(AsUtf8(m), "hellohello");
  ObjectRef frozen = O().copy(O().defaultAllocator, m);
  // Changing the original after the copy shows that the two share no text: m goes on to 15 units
  // while frozen stays at 10.
  O().append(m, hello);
  O().append(frozen, hello);  // an immutable copy: nothing appended
  EXPECT_EQ(AsUtf8(frozen), "hellohello");
  EXPECT_EQ(O().length(m), 15);

  // The limit of 7 is in units. After the first append the string has 5, and 5 + 5 = 10 would pass
  // it, so the second append is dropped whole; the text is not filled up to "hellohe".
  ObjectRef limited = O().mutableCreate(nullptr, 7);
  O().append(limited, hello);
  O().append(limited, hello);  // would pass 7: nothing appended
  EXPECT_EQ(AsUtf8(limited), "hello");

  struct Row {
    const char* a;
    const char* b;
    // With 0 the order goes by character value: "ABC" is below "abc" as 0x41 is below 0x61, and é
    // (0xE9) comes after f (0x66). With 1 case is ignored, and "ABC" equals "abc".
    uint32_t options;
    int32_t expected;
  } rows[] = {{"abc", "abc", 0, 0}, {"abc", "abd", 0, -1}, {"abd", "abc", 0, 1}, {"ab", "abc", 0, -1},
              {"abc", "ab", 0, 1}, {"ABC", "abc", 0, -1}, {"ABC", "abc", 1, 0}, {"", "", 0, 0},
              {"\xC3\xA9", "f", 0, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.a << " vs " << row.b << " options " << row.options);
    ObjectRef a = Utf8(row.a), b = Utf8(row.b);
    EXPECT_EQ(O().compare(a, b, row.options), row.expected);
    O().release(a);
    O().release(b);
  }
  for (ObjectRef s : {hello, none, m, frozen, limited}) O().release(s);
}

TEST_F(Objects, FormatListReadsTheOneIntegerWhateverTheFormatHolds) {
  // Every caller passes one 32-bit integer; a format that asks for more, or for another kind of
  // argument, still reads only that one.
  struct Case {
    // A star neither reads a width from the arguments nor sets one: with 9, "%*d" gives "9".
    // Length modifiers don't change the value either, so "%hhd" prints 300 in full and not its low
    // byte, 44. "%%" gives one percent sign, while an unknown conversion and a lone percent sign
    // at the end are kept as text.
    const char* format;
    // One 32-bit value serves all conversions in the row. For -42 the unsigned ones show 2^32 - 42
    // = 4294967254, which is ffffffd6 in hex.
    int32_t value;
    const char* expected;
  };
  const Case cases[] = {
      {"%d|%i|%u|%x|%X|%o", -42, "-42|-42|4294967254|ffffffd6|FFFFFFD6|37777777726"},
      {"%d\n", 1234, "1234\n"},
      {"%s, %@, %c, %p, %f, %S", 7, "7, 7, 7, 7, 7, 7"},
      {"%d %d %d", 3, "3 3 3"},
      {"%5d|%-3d|%03d|%+d|%.3d|%#x|%#d", 5, "    5|5  |005|+5|005|0x5|5"},
      {"%ld %lld %hhd %zu %Lf", 300, "300 300 300 300 300"},
      {"%*d|%.*d|%-*s", 9, "9|9|9"},
      {"100%% %y and %", 1, "100% %y and %"},
      {"no conversion", 8, "no conversion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // A constant belongs to the library, so unlike s it isn't released in the loop.
    ObjectRef f = O().constant(c.format);
    ObjectRef s = Format(f, c.value);
    EXPECT_EQ(AsUtf8(s), c.expected);
    O().release(s);
  }
  ObjectRef seven = Long(7);
  ObjectRef d = O().constant("%d");
  EXPECT_EQ(Format(seven, 1), nullptr) << "a format that is not a string";
  // No argument list is given, so the options have to be refused before an argument is read.
  EXPECT_EQ(O().formatList(nullptr, seven, d, nullptr), nullptr) << "options that are not a dictionary";
  O().release(seven);
}

// ---- Constants ---------------------------------------------------------------------------------

TEST_F(Objects, Constants) {
  // The same text gives the same object for the life of the library, so tests may compare
  // constants by pointer and call constant() again wherever they need one.
  ObjectRef a = O().constant("albm");
  EXPECT_EQ(O().constant("albm"), a) << "interned";
  EXPECT_NE(O().constant("albx"), a);
  EXPECT_EQ(AsUtf8(a), "albm");
  EXPECT_EQ(H.kt.LiveTotal(), live_) << "constants are not in the ledger";
  // Two releases, where an ordinary object with one reference would be dead after the first and
  // the second would be logged. The count of 0 below shows that a constant takes neither path.
  O().release(a);
  O().release(a);
  EXPECT_EQ(AsUtf8(a), "albm") << "release of a constant does nothing";
  EXPECT_EQ(CountLogText(H, "ObRelease of a dead object"), 0);

  EXPECT_NE(O().defaultAllocator, nullptr);
  EXPECT_NE(O().nullAllocator, nullptr);
  EXPECT_NE(O().defaultAllocator, O().nullAllocator);
  // The address is stable from one lookup to the next, as O() needs, since it keeps the looked-up
  // addresses for the whole run.
  EXPECT_EQ(O().lookup("kOBAllocatorDefault"), O().lookup("kOBAllocatorDefault"));
  const void* callbacks[] = {O().arrayCallbacks, O().keyCallbacks, O().valueCallbacks};
  for (const void* c : callbacks) EXPECT_NE(c, nullptr);
  EXPECT_NE(callbacks[0], callbacks[1]);
  EXPECT_NE(callbacks[1], callbacks[2]);
  EXPECT_EQ(O().lookup("kOBAllocatorSystem"), nullptr);
  EXPECT_EQ(O().lookup(""), nullptr);
  EXPECT_EQ(O().lookup(nullptr), nullptr);
  // The allocator is an object too, and releasing it must not take it away: the tests that follow
  // go on using the same reference.
  O().release(O().defaultAllocator);
  EXPECT_EQ(*static_cast<const ObjectRef*>(O().lookup("kOBAllocatorDefault")), O().defaultAllocator);
  // The null allocator cannot allocate.
  EXPECT_EQ(O().arrayCreate(O().nullAllocator, 0, nullptr), nullptr);
}

// ---- Ownership -----------------------------------------------------------------------------------

// What an operation hands out is owned as the operation list says: a Created object is one more
// in the ledger until the caller releases it; a Borrowed one is not the caller's to count.
TEST_F(Objects, WhatAnOperationHandsOutIsOwnedAsTheOperationListSays) {
  // Searches the operation list by name. A name that isn't in it records a failure and answers
  // None, which the ASSERT in the loop then refuses, so a renamed operation can't slip through as
  // one that hands out nothing.
  auto ownershipOf = [](const char* name) {
    for (const auto& op : plugin_abi::kOperations)
      if (std::strcmp(op.name, name) == 0) return op.ownership;
    ADD_FAILURE() << name << " is not in the operation list";
    return plugin_abi::Ownership::None;
  };
  // Made before the loop takes its counts, so that the two borrowing reads have something to
  // answer with and these objects don't disturb the difference of 0 or 1 for each case.
  ObjectRef element = Utf8("element"), key = Utf8("key");
  ObjectRef array = O().arrayCreate(O().defaultAllocator, 0, O().arrayCallbacks);
  ObjectRef dict = O().dictCreateMutable(O().defaultAllocator, 0, O().keyCallbacks, O().valueCallbacks);
  O().arrayAppend(array, element);
  O().dictSet(dict, key, element);
  // Static, so the bytes outlive any string made over them.
  static const char kBuffer[] = "over a buffer";
  const uint8_t pascalBytes[] = {2, 'h', 'i'};
  int32_t seven = 7;
  // Brings objects and handles to one pointer type, so a single std::function type fits all the
  // cases.
  auto object = [](ObjectRef o) { return static_cast<const void*>(o); };
  auto releaseObject = [](const void* o) { O().release(static_cast<ObjectRef>(o)); };
  // The const that the common pointer type added has to be cast away again, because a Handle is
  // not a pointer to const.
  auto disposeHandle = [](const void* h) { O().disposeHandle(static_cast<plugin_abi::Handle>(const_cast<void*>(h))); };
  struct Case {
    const char* operation;
    std::function<const void*()> call;
    std::function<void(const void*)> release;  // for what the caller owns; null for a borrowed one
  };
  const Case cases[] = {
      {"ObArrayCreateMutable",
        [&] { return object(O().arrayCreate(O().defaultAllocator, 0, O().arrayCallbacks)); }, releaseObject},
      {"ObDictCreateMutable",
        [&] { return object(O().dictCreateMutable(O().defaultAllocator, 0, nullptr, nullptr)); }, releaseObject},
      {"ObDictCreate",
        [&] { return object(O().dictCreate(O().defaultAllocator, nullptr, nullptr, 0, nullptr, nullptr)); }, releaseObject},
      {"ObNumberCreate",
        [&] { return object(O().numberCreate(O().defaultAllocator, plugin_abi::kNumberLong, &seven)); }, releaseObject},
      {"ObStringCreateWithBytes", [&] { return object(Utf8("bytes")); }, releaseObject},
      {"ObStringFromPascalBytes",
        [&] { return object(O().fromPascal(O().defaultAllocator, pascalBytes, plugin_abi::kEncodingUTF8)); }, releaseObject},
      {"ObStringCreateOverBuffer",
        [&] { return object(O().overBuffer(O().defaultAllocator, kBuffer, plugin_abi::kEncodingUTF8, O().nullAllocator)); }, releaseObject},
      {"ObStringCopy", [&] { return object(O().copy(O().defaultAllocator, element)); }, releaseObject},
      {"ObStringCreateWithFormatList", [&] { return object(Format(O().constant("%d"), 7)); }, releaseObject},
      {"ObMutableStringCreate", [&] { return object(O().mutableCreate(O().defaultAllocator, 0)); }, releaseObject},
      {"ObStringConstant", [&] { return object(O().constant("owned by the library")); }, nullptr},
      {"ObLookupConstant", [&] { return O().lookup("kOBAllocatorDefault"); }, nullptr},
      {"ObArrayAt", [&] { return O().arrayAt(array, 0); }, nullptr},
      {"ObDictGet", [&] { return O().dictGet(dict, key); }, nullptr},
      {"HostNewHandle", [&] { return static_cast<const void*>(O().newHandle(8)); }, disposeHandle},
      {"HostNewHandleClear", [&] { return static_cast<const void*>(O().newHandleClear(8)); }, disposeHandle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    plugin_abi::Ownership ownership = ownershipOf(c.operation);
    ASSERT_NE(ownership, plugin_abi::Ownership::None) << "it hands out an object";
    // Taken anew for each case, so an object left over by one case is reported there and doesn't
    // shift the counts of the next.
    int32_t before = H.kt.LiveTotal();
    const void* out = c.call();
    ASSERT_NE(out, nullptr);
    // The listed ownership is tested against the ledger: Created must raise it by exactly 1, and
    // anything else that hands out a pointer must leave it alone. A constant made here for the
    // first time also gives 0.
    EXPECT_EQ(H.kt.LiveTotal() - before, ownership == plugin_abi::Ownership::Created ? 1 : 0) << testhost::LiveReport();
    if (ownership == plugin_abi::Ownership::Created && c.release) c.release(out);
    // Back to the start for both kinds: a created object is gone after one release, so it was
    // handed out with one reference.
    EXPECT_EQ(H.kt.LiveTotal(), before) << testhost::LiveReport();
  }
  // What was borrowed is still there, held by its owner.
  EXPECT_EQ(O().arrayAt(array, 0), element);
  EXPECT_EQ(O().dictGet(dict, key), element);
  for (ObjectRef o : {dict, array, key, element}) O().release(o);
}

// ---- Numbers -----------------------------------------------------------------------------------

TEST_F(Objects, NumberConversions) {
  int32_t i32 = -7;
  int64_t big = int64_t(1) << 40;
  float f = 1.5f;
  double d = 2.5, whole = 3.0;
  int ni = 9;
  int16_t i16 = -300;
  struct Row {
    int32_t type;
    const void* value;
    int32_t asType;
    // False when the value did not survive the conversion whole. 2.5 read as an integer gives 2,
    // and 2^40 read as a 32-bit integer stops at 2147483647; both are written out and answered
    // with 0. 3.0 has no fraction to lose and counts as exact.
    bool exact;
    double expected;  // as read back
  } rows[] = {
      {3, &i32, 10, true, -7},     {10, &i32, 3, true, -7},  {10, &i32, 4, true, -7},
      {10, &i32, 13, true, -7},    {4, &big, 10, false, 2147483647.0}, {4, &big, 4, true, 1099511627776.0},
      {12, &f, 13, true, 1.5},     {13, &d, 10, false, 2},   {13, &whole, 10, true, 3},
      {9, &ni, 10, true, 9},       {13, &d, 12, true, 2.5},  {10, &i32, 1, true, -7},
      {2, &i16, 10, true, -300},   {5, &f, 13, true, 1.5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "type " << row.type << " as " << row.asType);
    ObjectRef n = Number(row.type, row.value);
    ASSERT_NE(n, nullptr);
    union {
      int8_t i8;
      int32_t i32;
      int64_t i64;
      float f;
      double d;
    } out;
    // Clears the widest integer member, so bytes that a narrower result doesn't write are zero and
    // not left from the row before.
    out.i64 = 0;
    EXPECT_EQ(O().numberGet(n, row.asType, &out) != 0, row.exact);
    // The result must be read through the member that matches the type asked for, since the
    // operation writes just that many bytes. A new row with another floating or 64-bit type needs
    // its own branch, or it falls through to i32.
    double got = row.asType == 1 ? out.i8 : row.asType == 4 ? double(out.i64) : row.asType == 12 ? out.f
               : row.asType == 13 ? out.d : out.i32;
    EXPECT_EQ(got, row.expected);
    O().release(n);
  }
  EXPECT_EQ(Number(99, &i32), nullptr) << "unknown number type";
  EXPECT_EQ(Number(10, nullptr), nullptr);

  ObjectRef five = Long(5), six = Long(6);
  double fd = 5.0;
  ObjectRef fiveD = Number(13, &fd);
  // Numbers compare by value across their types: the integer 5 and the double 5.0 are equal.
  EXPECT_EQ(O().numberCompare(five, fiveD, nullptr), 0);
  EXPECT_EQ(O().numberCompare(five, six, nullptr), -1);
  EXPECT_EQ(O().numberCompare(six, fiveD, nullptr), 1);
  for (ObjectRef n : {five, six, fiveD}) O().release(n);
}

// ---- Wrong kinds -------------------------------------------------------------------------------

// Every operation given an object of another kind, a pointer that is no object, or a released
// object answers its failure value and changes nothing.
TEST_F(Objects, WrongKindsAnswerFailure) {
  ObjectRef str = Utf8("text");
  ObjectRef num = Long(3);
  ObjectRef arr = O().arrayCreate(nullptr, 0, O().arrayCallbacks);
  ObjectRef dict = O().dictCreateMutable(nullptr, 0, O().keyCallbacks, O().valueCallbacks);
  ObjectRef dead = Long(4);
  // This was its last reference, so the pointer now names an object that is not alive. The rows
  // below pass it on without reading through it.
  O().release(dead);
  uint8_t noise[64];
  // A fixed pattern and not a random one, so a failure repeats. The row uses noise + 8, which
  // leaves 8 bytes before it and 56 behind it inside the array for code that looks around the
  // pointer.
  for (size_t i = 0; i < sizeof noise; ++i) noise[i] = uint8_t(i * 37 + 11);
  // Read after the release of dead. Several calls below answer nothing, and this count is compared
  // again at the end to show that they neither kept nor dropped a reference.
  const int32_t liveBefore = H.kt.LiveTotal();

  struct Row {
    const char* what;
    ObjectRef ref;
    // A true flag skips the operations that would rightly accept the object. The allocator, noise,
    // dead and null rows have none set and go through all four groups.
    bool isString, isNumber, isArray, isDict;
  } rows[] = {
      {"string", str, true, false, false, false},
      {"number", num, false, true, false, false},
      {"array", arr, false, false, true, false},
      {"dictionary", dict, false, false, false, true},
      {"allocator", O().defaultAllocator, false, false, false, false},
      {"random bytes", reinterpret_cast<ObjectRef>(noise + 8), false, false, false, false},
      {"released object", dead, false, false, false, false},
      {"null", nullptr, false, false, false, false},
  };
  // Captures nothing so that it converts to a plain function pointer; the counter comes in through
  // the context argument.
  auto called = [](const void*, const void*, void* ctx) { ++*static_cast<int*>(ctx); };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ObjectRef x = row.ref;
    if (!row.isArray) {
      EXPECT_EQ(O().arrayCount(x), 0);
      EXPECT_EQ(O().arrayAt(x, 0), nullptr);
      O().arrayAppend(x, str);
      O().arrayRemoveAll(x);
    }
    if (!row.isDict) {
      EXPECT_EQ(O().dictGet(x, str), nullptr);
      O().dictSet(x, str, num);
      int calls = 0;
      O().dictApply(x, called, &calls);
      EXPECT_EQ(calls, 0);
    }
    if (!row.isNumber) {
      // Poisoned first, so a failing read is seen to leave the caller's variable alone and not to
      // write a 0.
      int32_t out = testhost::Poisoned<int32_t>();
      EXPECT_EQ(O().numberGet(x, 10, &out), 0);
      EXPECT_TRUE(testhost::IsPoisoned(out)) << "written";
      // The wrong kind is tried on both sides, and the answer must not be 0, because 0 would say
      // the two are equal.
      EXPECT_NE(O().numberCompare(x, num, nullptr), 0);
      EXPECT_NE(O().numberCompare(num, x, nullptr), 0);
    }
    if (!row.isString) {
      EXPECT_EQ(O().length(x), 0);
      int32_t used = testhost::Poisoned<int32_t>();
      uint8_t buffer[4];
      std::memset(buffer, testhost::kPoisonByte, sizeof buffer);
      // A loss byte is given, yet nothing is written: the failure comes from the object's kind
      // before any character is replaced.
      EXPECT_EQ(O().getBytes(x, {0, 1}, plugin_abi::kEncodingUTF8, '?', 0, buffer, 4, &used), 0);
      EXPECT_EQ(buffer[0], testhost::kPoisonByte);
      EXPECT_NE(O().compare(x, str, 0), 0);
      EXPECT_NE(O().compare(str, x, 0), 0);
      EXPECT_EQ(O().copy(nullptr, x), nullptr);
      EXPECT_EQ(Format(x, 1), nullptr);
      // Wrong target, then wrong source. The check of str after the loop, still "text", shows that
      // the second call appended nothing.
      O().append(x, str);
      O().append(str, x);
    }
    // As an allocator or a callbacks record. A record is read, as the framework reads it: a
    // released object is no memory to read, so it is tried as an allocator only.
    if (x != O().defaultAllocator && x != nullptr) {
      EXPECT_EQ(O().arrayCreate(x, 0, nullptr), nullptr);
      EXPECT_EQ(O().numberCreate(x, 10, &liveBefore), nullptr);
      // The one byte, noise[0] = 11, is valid UTF-8, so the refusal comes from the allocator and
      // not from the text.
      EXPECT_EQ(O().withBytes(x, noise, 1, plugin_abi::kEncodingUTF8, 0), nullptr);
      if (x != dead) {
        EXPECT_EQ(O().arrayCreate(nullptr, 0, x), nullptr);
        EXPECT_EQ(O().dictCreateMutable(nullptr, 0, x, nullptr), nullptr);
      }
    }
  }
  // Callback records swapped: refused.
  EXPECT_EQ(O().dictCreateMutable(nullptr, 0, O().valueCallbacks, O().keyCallbacks), nullptr);
  EXPECT_EQ(O().arrayCreate(nullptr, 0, O().keyCallbacks), nullptr);
  // Retaining containers refuse what is not an object.
  O().arrayAppend(arr, noise + 8);
  // A bad key with a good value, then a good key with a bad value. Neither may leave half an entry
  // behind, which the lookup of str and the ledger count below confirm.
  O().dictSet(dict, noise + 8, num);
  O().dictSet(dict, str, noise + 8);
  EXPECT_EQ(O().arrayCount(arr), 0);
  EXPECT_EQ(O().dictGet(dict, str), nullptr);
  EXPECT_EQ(Units(str), u"text");
  EXPECT_EQ(H.kt.LiveTotal(), liveBefore);

  // Releasing what is not alive is ignored and noted.
  H.kt.ClearLog();
  O().release(dead);
  O().release(reinterpret_cast<ObjectRef>(noise + 8));
  EXPECT_EQ(CountLogText(H, "ObRelease of a dead object"), 2);
  for (ObjectRef o : {str, num, arr, dict}) O().release(o);
}

// ---- Containers --------------------------------------------------------------------------------

TEST_F(Objects, ArrayRetainsWithCallbacksOnly) {
  ObjectRef retaining = O().arrayCreate(O().defaultAllocator, 0, O().arrayCallbacks);
  ObjectRef raw = O().arrayCreate(O().defaultAllocator, 0, nullptr);
  ASSERT_NE(retaining, nullptr);
  ASSERT_NE(raw, nullptr);
  // Both arrays are counted in base. That is why the ledger stands at base - 1 once the retaining
  // one is gone.
  const int32_t base = H.kt.LiveTotal();

  ObjectRef a = Long(1);
  O().arrayAppend(retaining, a);
  O().arrayAppend(retaining, nullptr);  // a null element is kept, not retained
  O().release(a);  // the array holds the only reference now
  EXPECT_EQ(H.kt.LiveTotal(), base + 1);
  EXPECT_EQ(O().arrayCount(retaining), 2);
  // The pointer a is still good after its release because the array's reference keeps the object
  // alive.
  EXPECT_EQ(O().arrayAt(retaining, 0), a);
  EXPECT_EQ(O().arrayAt(retaining, 1), nullptr);
  // Just past the end and before the start both answer null, the same as the null element at index
  // 1, so the count is what tells them apart.
  EXPECT_EQ(O().arrayAt(retaining, 2), nullptr);
  EXPECT_EQ(O().arrayAt(retaining, -1), nullptr);
  O().arrayRemoveAll(retaining);
  EXPECT_EQ(H.kt.LiveTotal(), base) << "RemoveAll released the element";
  EXPECT_EQ(O().arrayCount(retaining), 0);

  ObjectRef b = Long(2);
  // The same object twice: the array takes two references, but the ledger counts objects, so it
  // rises by 1. Releasing the array has to give back both for the count to reach base - 1.
  O().arrayAppend(retaining, b);
  O().arrayAppend(retaining, b);
  O().release(b);
  EXPECT_EQ(H.kt.LiveTotal(), base + 1);
  O().release(retaining);  // the array's references go with it
  EXPECT_EQ(H.kt.LiveTotal(), base - 1);

  // Without callbacks: raw values, never retained or released.
  ObjectRef c = Long(3);
  O().arrayAppend(raw, c);
  // Not an address of anything. A raw array has to carry such a value without looking at what it
  // points to.
  O().arrayAppend(raw, reinterpret_cast<const void*>(uintptr_t(0x1234)));
  O().release(c);
  EXPECT_EQ(H.kt.LiveTotal(), base - 1) << "the raw array kept no reference";
  EXPECT_EQ(O().arrayAt(raw, 1), reinterpret_cast<const void*>(uintptr_t(0x1234)));
  // By now c is dead and still listed in the array. If RemoveAll released its elements, the log
  // check below would find it.
  O().arrayRemoveAll(raw);
  EXPECT_EQ(CountLogText(H, "ObRelease of a dead object"), 0);

  // A capacity limit: appends to a full array are ignored.
  ObjectRef two = O().arrayCreate(nullptr, 2, nullptr);
  for (uintptr_t v = 1; v <= 3; ++v) O().arrayAppend(two, reinterpret_cast<const void*>(v));
  EXPECT_EQ(O().arrayCount(two), 2);
  EXPECT_EQ(O().arrayCreate(nullptr, -1, nullptr), nullptr);
  O().release(two);
  O().release(raw);
}

TEST_F(Objects, DictionaryKeysAndRetention) {
  ObjectRef dict = O().dictCreateMutable(nullptr, 0, O().keyCallbacks, O().valueCallbacks);
  // Includes the dictionary itself, so base + 2 below is one key and one value, and base - 1 at
  // the end means the dictionary went too.
  const int32_t base = H.kt.LiveTotal();
  ObjectRef key = Utf8("anno");
  ObjectRef value = O().arrayCreate(nullptr, 0, O().arrayCallbacks);
  O().dictSet(dict, key, value);
  O().release(key);
  O().release(value);
  EXPECT_EQ(H.kt.LiveTotal(), base + 2) << "key and value retained";

  ObjectRef sameText = Utf8("anno");  // another object, the same text
  // With key callbacks the keys compare by their text, so another object with the same letters
  // finds the entry.
  EXPECT_EQ(O().dictGet(dict, sameText), value);
  EXPECT_EQ(O().dictGet(dict, O().constant("anno")), value);
  EXPECT_EQ(O().dictGet(dict, O().constant("valu")), nullptr);

  ObjectRef replacement = Long(5);
  // The key is already there, so this changes the entry and adds none. Key and replacement make
  // base + 2 again, which also shows that the dictionary let go of the old array.
  O().dictSet(dict, sameText, replacement);  // replaces the value; the old one goes
  O().release(replacement);
  O().release(sameText);
  EXPECT_EQ(H.kt.LiveTotal(), base + 2);
  EXPECT_EQ(O().dictGet(dict, O().constant("anno")), replacement);

  // Number keys compare by value.
  ObjectRef k1 = Long(10), k2 = Long(10);
  double tenD = 10.0;
  ObjectRef k3 = Number(13, &tenD);
  // Constants are not in the ledger, so only k1 is added to the count: with the first key and the
  // replacement that makes base + 3.
  O().dictSet(dict, k1, O().constant("ten"));
  EXPECT_EQ(O().dictGet(dict, k2), O().constant("ten"));
  // A double key finds an entry set under an integer, as 10.0 and 10 are equal by value.
  EXPECT_EQ(O().dictGet(dict, k3), O().constant("ten"));
  for (ObjectRef k : {k1, k2, k3}) O().release(k);
  EXPECT_EQ(H.kt.LiveTotal(), base + 3);
  O().release(dict);
  EXPECT_EQ(H.kt.LiveTotal(), base - 1) << "the dictionary and all it held";

  // Without key callbacks keys compare by raw value and nothing is retained.
  ObjectRef plain = O().dictCreateMutable(nullptr, 0, nullptr, nullptr);
  ObjectRef a = Utf8("k"), b = Utf8("k");
  // The values are small integers in pointer form, which is allowed here because without value
  // callbacks nothing is retained or read.
  O().dictSet(plain, a, reinterpret_cast<const void*>(uintptr_t(1)));
  EXPECT_EQ(O().dictGet(plain, a), reinterpret_cast<const void*>(uintptr_t(1)));
  EXPECT_EQ(O().dictGet(plain, b), nullptr);
  // The dictionary still holds this pointer when the object dies, so releasing it afterwards must
  // not touch its keys.
  O().release(a);
  O().release(b);
  O().release(plain);
}

// Lookups find the first entry whose key equals the one asked for as the key is now: number keys
// of equal value whatever their type, keys whose text changed after they were set, and every key
// of a large dictionary, whose entries keep the order in which they were set.
TEST_F(Objects, DictionaryLookupsFollowKeyEqualityAsItIsNow) {
  ObjectRef dict = O().dictCreateMutable(nullptr, 0, O().keyCallbacks, O().valueCallbacks);
  // An interned constant for each number: the same n gives the same pointer, so results compare
  // with ==, and nothing has to be released.
  auto value = [](uintptr_t n) { return O().constant(("v" + std::to_string(n)).c_str()); };

  // The second NaN has the other sign and another payload argument, so a comparison of bits would
  // tell it from the first. Likewise 0.0 and -0.0 are equal in value but not in bits.
  double zero = 0.0, negativeZero = -0.0, nan = std::nan(""), otherNan = -std::nan("1"), twoAndHalf = 2.5;
  // 2^53 + 1 = 9007199254740993 has no exact double. If an integer were compared with a double by
  // converting it, it would round to 2^53 and the last lookup would wrongly find it.
  int64_t big = (int64_t(1) << 53) + 1;
  double bigAsDouble = double(int64_t(1) << 53);
  ObjectRef numbers[] = {Number(13, &zero), Number(13, &nan), Number(13, &twoAndHalf), Number(4, &big)};
  // The index is also the value's number, so zero is stored with v0, the NaN with v1, 2.5 with v2
  // and the big integer with v3. These four are the first entries in the order checked at the end.
  for (size_t i = 0; i < std::size(numbers); ++i) O().dictSet(dict, numbers[i], value(i));
  struct Lookup {
    const char* what;
    ObjectRef key;
    ObjectRef found;
  } lookups[] = {
      {"-0.0 equals 0.0", Number(13, &negativeZero), value(0)},
      {"the integer 0 equals 0.0", Long(0), value(0)},
      {"every NaN equals every NaN", Number(13, &otherNan), value(1)},
      {"2.5 as a float", [] { float f = 2.5f; return Number(12, &f); }(), value(2)},
      {"2^53 + 1 is not 2^53", Number(13, &bigAsDouble), nullptr},
  };
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(l.what);
    EXPECT_EQ(O().dictGet(dict, l.key), l.found);
    O().release(l.key);
  }

  // A mutable string and a string over a buffer as keys: found by their text as it is at the
  // lookup, not as it was at the set; when two keys come to have the same text, the earlier one.
  ObjectRef grows = O().mutableCreate(nullptr, 0);
  // At the time it is set this key reads "ab", so the later set of "abc" finds no equal key and
  // makes an entry of its own.
  O().append(grows, O().constant("ab"));
  char buffer[] = "xy";
  ObjectRef over = O().overBuffer(nullptr, buffer, plugin_abi::kEncodingASCII, O().nullAllocator);
  O().dictSet(dict, grows, value(10));
  O().dictSet(dict, over, value(11));
  O().dictSet(dict, O().constant("abc"), value(12));
  // Changes the keys inside the dictionary without telling it. An index built from the text at the
  // time of the set would miss both entries now.
  O().append(grows, O().constant("c"));
  buffer[1] = 'z';
  EXPECT_EQ(O().dictGet(dict, O().constant("abc")), value(10)) << "the earlier of two equal keys";
  EXPECT_EQ(O().dictGet(dict, O().constant("ab")), nullptr);
  EXPECT_EQ(O().dictGet(dict, O().constant("xz")), value(11));
  EXPECT_EQ(O().dictGet(dict, O().constant("xy")), nullptr);
  // A set searches the same way as a lookup: the buffer's key now reads "xz" and is the one found.
  // No entry is added, which the size check at the end depends on.
  O().dictSet(dict, O().constant("xz"), value(13));  // replaces the value of the buffer's key
  EXPECT_EQ(O().dictGet(dict, over), value(13));

  // Many keys: each found, none lost to another, and in the order of their setting.
  constexpr int kMany = 3000;
  for (int i = 0; i < kMany; ++i) {
    // Odd numbers go in as integers and even ones as text. None of them equals a key set earlier,
    // so each adds an entry. The dictionary holds its own reference, and the key can be released
    // at once.
    ObjectRef key = i % 2 ? Long(i) : Utf8("key " + std::to_string(i));
    // Starts at v100, clear of the values v0 to v13 used above, so a wrong hit on an older entry
    // can't look right.
    O().dictSet(dict, key, value(100 + uintptr_t(i)));
    O().release(key);
  }
  for (int i = 0; i < kMany; ++i) {
    // A new object with the same contents, so the hit comes from key equality and not from the
    // pointer.
    ObjectRef key = i % 2 ? Long(i) : Utf8("key " + std::to_string(i));
    ASSERT_EQ(O().dictGet(dict, key), value(100 + uintptr_t(i))) << i;
    O().release(key);
  }
  std::vector<ObjectRef> order;
  // The lambda captures nothing and gets the vector through the context argument, in the order in
  // which dictApply visits the entries.
  O().dictApply(dict, [](const void*, const void* v, void* c) {
    static_cast<std::vector<ObjectRef>*>(c)->push_back(static_cast<ObjectRef>(v));
  }, &order);
  // 4 numbers, 3 string keys and 3000 more make 3007. It must be an ASSERT because the next lines
  // index into the vector.
  ASSERT_EQ(order.size(), size_t(std::size(numbers) + 3 + kMany));
  // Index 4 is the first entry after the numbers, the growing string. It keeps its place although
  // its text has changed since.
  EXPECT_EQ(order[std::size(numbers)], value(10));
  EXPECT_EQ(order.back(), value(100 + kMany - 1));
  for (ObjectRef n : numbers) O().release(n);
  O().release(grows);
  O().release(over);
  O().release(dict);
}

// A null allocator is the default one: every creating operation makes its object with it.
TEST_F(Objects, ANullAllocatorIsTheDefault) {
  ObjectRef text = Utf8("text");
  int32_t seven = 7;
  const uint8_t counted[] = {2, 'h', 'i'};
  struct Row {
    // The creation takes its allocator as a parameter, so each row runs with null, with the
    // default and with the null allocator.
    const char* what;
    std::function<ObjectRef(ObjectRef allocator)> make;
    int32_t kind;
  } rows[] = {
      {"array", [](ObjectRef a) { return O().arrayCreate(a, 0, O().arrayCallbacks); }, kObjectArray},
      {"mutable dictionary",
       [](ObjectRef a) { return O().dictCreateMutable(a, 0, O().keyCallbacks, O().valueCallbacks); },
       kObjectDictionary},
      {"dictionary", [](ObjectRef a) { return O().dictCreate(a, nullptr, nullptr, 0, nullptr, nullptr); },
       kObjectDictionary},
      {"number", [&](ObjectRef a) { return O().numberCreate(a, plugin_abi::kNumberLong, &seven); }, kObjectNumber},
      {"string with bytes",
       [&](ObjectRef a) { return O().withBytes(a, counted + 1, 2, plugin_abi::kEncodingASCII, 0); }, kObjectString},
      {"string from Pascal bytes", [&](ObjectRef a) { return O().fromPascal(a, counted, plugin_abi::kEncodingASCII); },
       kObjectString},
      {"string over a buffer",
       [](ObjectRef a) { return O().overBuffer(a, "over", plugin_abi::kEncodingASCII, O().nullAllocator); },
       kObjectString},
      {"string copy", [&](ObjectRef a) { return O().copy(a, text); }, kObjectString},
      {"mutable string", [](ObjectRef a) { return O().mutableCreate(a, 0); }, kObjectString},
      {"formatted string", [](ObjectRef a) { return FormatWith(a, O().constant("%d"), 3); },
       kObjectString},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (ObjectRef allocator : {ObjectRef(nullptr), O().defaultAllocator}) {
      ObjectRef made = row.make(allocator);
      ASSERT_NE(made, nullptr) << (allocator ? "default allocator" : "null allocator");
      // The kind is checked as well as the pointer, so an operation that answers some other object
      // is caught.
      EXPECT_EQ(H.kt.ObjectKind(made), row.kind);
      O().release(made);
    }
    // Nothing comes back, so there is nothing to release.
    EXPECT_EQ(row.make(O().nullAllocator), nullptr) << "kOBAllocatorNull cannot allocate";
  }
  O().release(text);
}

// An all-zero callbacks record, as a framework older than the version gate passes on for every
// callbacks constant, names no callbacks: the container keeps raw pointers and no references.
// Any other record than the standard one is still refused.
TEST_F(Objects, AnAllZeroCallbacksRecordMakesAContainerThatKeepsNoReferences) {
  const plugin_abi::ObCallbacks zero{};
  // Taken before the three containers are made, so base + 3 further down is the containers alone.
  const int32_t base = H.kt.LiveTotal();
  ObjectRef array = O().arrayCreate(nullptr, 0, &zero);
  ObjectRef dict = O().dictCreateMutable(nullptr, 0, &zero, &zero);
  // The value 5 in pointer form leads to no object. Retaining it or comparing it as one would read
  // bad memory, so the entry in fixed also proves that no callbacks are at work.
  const void* key = reinterpret_cast<const void*>(uintptr_t(5));
  ObjectRef fixed = O().dictCreate(nullptr, &key, &key, 1, &zero, &zero);
  ASSERT_NE(array, nullptr);
  ASSERT_NE(dict, nullptr);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(O().dictGet(fixed, key), key);

  ObjectRef element = Long(1);
  ObjectRef name = Utf8("name");
  O().arrayAppend(array, element);
  O().arrayAppend(array, reinterpret_cast<const void*>(uintptr_t(0x1234)));  // a raw value
  O().dictSet(dict, name, element);
  EXPECT_EQ(O().arrayCount(array), 2);
  EXPECT_EQ(O().dictGet(dict, name), element);
  EXPECT_EQ(O().dictGet(dict, O().constant("name")), nullptr) << "keys compare by raw value";
  // The element and the name had one reference each, the caller's, so both die here while the
  // containers still hold their pointers. From now on those pointers may be compared but not read.
  O().release(element);
  O().release(name);
  EXPECT_EQ(H.kt.LiveTotal(), base + 3) << "neither container kept a reference";
  // Removing and releasing must pass over the dead pointers; a release of one would show in the
  // log.
  O().arrayRemoveAll(array);
  for (ObjectRef o : {array, dict, fixed}) O().release(o);
  EXPECT_EQ(CountLogText(H, "ObRelease of a dead object"), 0) << "nothing released twice";

  // A record that is not all zero and not the standard one: refused, even with the standard
  // record's contents.
  plugin_abi::ObCallbacks other = *static_cast<const plugin_abi::ObCallbacks*>(O().arrayCallbacks);
  EXPECT_EQ(O().arrayCreate(nullptr, 0, &other), nullptr);
  plugin_abi::ObCallbacks versionOnly{};
  // One field that isn't zero is enough to keep a record from counting as all zero.
  versionOnly.version = 1;
  EXPECT_EQ(O().arrayCreate(nullptr, 0, &versionOnly), nullptr);
  // The zero record is accepted in either place, so here the value record causes the refusal and
  // in the next call the key record does.
  EXPECT_EQ(O().dictCreateMutable(nullptr, 0, &zero, &versionOnly), nullptr);
  EXPECT_EQ(O().dictCreate(nullptr, nullptr, nullptr, 0, &versionOnly, &zero), nullptr);
}

// A null key is never stored and never found, whatever the dictionary's callbacks.
TEST_F(Objects, ANullKeyIsNeverStoredNorFound) {
  const plugin_abi::ObCallbacks zero{};
  const void* one = reinterpret_cast<const void*>(uintptr_t(1));
  struct Row {
    const char* what;
    const void* keyCallbacks;
    const void* valueCallbacks;
  } rows[] = {
      {"standard callbacks", O().keyCallbacks, O().valueCallbacks},
      {"no callbacks", nullptr, nullptr},
      {"all-zero records", &zero, &zero},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ObjectRef value = Long(2);
    ObjectRef dict = O().dictCreateMutable(nullptr, 0, row.keyCallbacks, row.valueCallbacks);
    ASSERT_NE(dict, nullptr);
    // Ignored without an error; the entry count of 1 below shows that it left nothing behind.
    O().dictSet(dict, nullptr, value);
    O().dictSet(dict, O().constant("k"), value);
    EXPECT_EQ(O().dictGet(dict, nullptr), nullptr);
    // Works without key callbacks too, where keys compare by pointer, because the constant "k" is
    // the same object each time it is asked for.
    EXPECT_EQ(O().dictGet(dict, O().constant("k")), value);
    int entries = 0;
    O().dictApply(dict, [](const void* k, const void*, void* n) {
      EXPECT_NE(k, nullptr);
      ++*static_cast<int*>(n);
    }, &entries);
    EXPECT_EQ(entries, 1);
    // In the rows without callbacks the dictionary holds no reference to the value, so the
    // caller's own one has to last until the lookups are done.
    O().release(dict);
    O().release(value);
  }
  // Made from arrays: an entry with a null key is passed over (refused with key callbacks).
  const void* keys[] = {nullptr, one};
  const void* values[] = {one, one};
  // Two pairs go in and one entry comes out: the null key is dropped and the pair after it is
  // still taken.
  ObjectRef made = O().dictCreate(nullptr, keys, values, 2, nullptr, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(O().dictGet(made, nullptr), nullptr);
  EXPECT_EQ(O().dictGet(made, one), one);
  int entries = 0;
  O().dictApply(made, [](const void*, const void*, void* n) { ++*static_cast<int*>(n); }, &entries);
  EXPECT_EQ(entries, 1);
  O().release(made);
}

TEST_F(Objects, ImmutableDictionaryAndApply) {
  // The solo record: track ids and flags as raw words, no callbacks.
  const void* keys[] = {reinterpret_cast<const void*>(uintptr_t(3)), reinterpret_cast<const void*>(uintptr_t(1)),
                        reinterpret_cast<const void*>(uintptr_t(2))};
  const void* values[] = {reinterpret_cast<const void*>(uintptr_t(1)), reinterpret_cast<const void*>(uintptr_t(0)),
                          reinterpret_cast<const void*>(uintptr_t(1))};
  // The keys are given as 3, 1, 2 and must be visited in that order; the check of seen would fail
  // for a sorted or hashed order.
  ObjectRef record = O().dictCreate(O().defaultAllocator, keys, values, 3, nullptr, nullptr);
  ASSERT_NE(record, nullptr);
  std::vector<std::pair<uintptr_t, uintptr_t>> seen;
  O().dictApply(record, [](const void* k, const void* v, void* ctx) {
    static_cast<decltype(seen)*>(ctx)->emplace_back(uintptr_t(k), uintptr_t(v));
  }, &seen);
  EXPECT_EQ(seen, (std::vector<std::pair<uintptr_t, uintptr_t>>{{3, 1}, {1, 0}, {2, 1}}));
  // The value stored for key 1 is 0, which reads back as null, the same answer as for a missing
  // key. That the entry exists shows in seen, as {1, 0}.
  EXPECT_EQ(O().dictGet(record, keys[1]), values[1]);
  O().dictSet(record, keys[0], nullptr);  // immutable: nothing done
  EXPECT_EQ(O().dictGet(record, keys[0]), values[0]);
  // A null applier has nothing to call, and the call simply returns.
  O().dictApply(record, nullptr, nullptr);
  O().release(record);

  // Null arrays are refused with a count of 1 but accepted with 0, as the empty dictionary below
  // shows. A negative count is refused even when the arrays are there.
  EXPECT_EQ(O().dictCreate(nullptr, nullptr, nullptr, 1, nullptr, nullptr), nullptr);
  EXPECT_EQ(O().dictCreate(nullptr, keys, values, -1, nullptr, nullptr), nullptr);
  ObjectRef empty = O().dictCreate(nullptr, nullptr, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(empty, nullptr);
  O().release(empty);

  // With callbacks: an applier that releases the dictionary's last reference is safe.
  ObjectRef dict = O().dictCreateMutable(nullptr, 0, O().keyCallbacks, O().valueCallbacks);
  ObjectRef v = Long(1);
  O().dictSet(dict, O().constant("a"), v);
  O().dictSet(dict, O().constant("b"), v);
  // From here the dictionary holds the only references to v, one for each of its two entries.
  O().release(v);
  struct Ctx {
    ObjectRef dict;
    int calls;
  } ctx{dict, 0};
  O().dictApply(dict, [](const void*, const void* value, void* c) {
    auto* x = static_cast<Ctx*>(c);
    // Drops the last reference in the middle of the walk. dictApply must hold the dictionary until
    // it is done, or this callback and the next would read a dead value. The test has no release
    // of its own afterwards, and TearDown checks that the dictionary is gone.
    if (x->calls++ == 0) O().release(x->dict);
    int32_t n = 0;
    EXPECT_NE(O().numberGet(static_cast<ObjectRef>(value), 10, &n), 0) << "the value is still alive";
  }, &ctx);
  EXPECT_EQ(ctx.calls, 2);
}

// ---- Allocation failure ------------------------------------------------------------------------

// A scenario that makes one of everything, in the rounds of the one allocation-failure loop:
// every failed creation answers null, one null for each injected failure, and after cleanup
// nothing is left.
TEST_F(Objects, AllocationFailureRounds) {
  int rounds = 0;
  testhost::ForEachAllocationFailure(
      testhost::StandInAllocations(),
      [&] {
        std::vector<ObjectRef> made;
        int nulls = 0;
        // Sorts each result: an object goes on the list for cleanup, a null is counted. The caller
        // still gets the pointer, to decide whether the steps that need it can run.
        auto keep = [&](ObjectRef o) {
          if (o) made.push_back(o);
          else ++nulls;
          return o;
        };
        ObjectRef dict = keep(O().dictCreateMutable(O().defaultAllocator, 0, O().keyCallbacks, O().valueCallbacks));
        ObjectRef arr = keep(O().arrayCreate(O().defaultAllocator, 0, O().arrayCallbacks));
        ObjectRef key = keep(Utf8("anno"));
        // Steps with a missing part are skipped. Their own failures aren't counted in nulls, so an
        // injected failure that landed in a set or an append would break the equality below.
        if (dict && key && arr) O().dictSet(dict, key, arr);
        ObjectRef num = keep(Long(7));
        if (arr && num) O().arrayAppend(arr, num);
        keep(O().fromPascal(nullptr, reinterpret_cast<const uint8_t*>("\x02hi"), plugin_abi::kEncodingASCII));
        ObjectRef m = keep(O().mutableCreate(nullptr, 0));
        if (m && key) O().append(m, key);
        // Copying a null string answers null without any injected failure, so the call is made
        // only when m exists; otherwise one failure would be counted twice.
        if (m) keep(O().copy(nullptr, m));
        keep(Format(O().constant("%d"), 7));
        char buffer[] = "over";
        keep(O().overBuffer(nullptr, buffer, plugin_abi::kEncodingASCII, O().nullAllocator));
        const void* ks[] = {reinterpret_cast<const void*>(uintptr_t(1))};
        keep(O().dictCreate(nullptr, ks, ks, 1, nullptr, nullptr));
        // Handles aren't objects and can't go through keep, so they are counted here and disposed
        // of by hand.
        plugin_abi::Handle h = O().newHandle(8);
        if (!h) ++nulls;
        plugin_abi::Handle c = O().newHandleClear(4);
        if (!c) ++nulls;
        // Growing from 8 to 64 bytes needs an allocation. The operation reports no result, so the
        // size read back is what tells whether it failed.
        if (h) O().setHandleSize(h, 64);
        int32_t hsize = h ? O().handleSize(h) : 0;
        // Read before the cleanup, when the steps that can fail have been made.
        int32_t injected = H.kt.AllocationsInjected();
        if (h && hsize != 64) ++nulls;  // a failed resize leaves the block as it was
        if (h) {
          EXPECT_TRUE(hsize == 64 || hsize == 8) << hsize;
        }
        EXPECT_EQ(nulls, injected) << "each injected failure gives exactly one failed creation";
        for (ObjectRef o : made) O().release(o);
        // Either handle can be null in a round where its creation failed; disposing of null is
        // ignored.
        O().disposeHandle(h);
        O().disposeHandle(c);
        // The same status whatever failed, because the scenario checks the outcome itself.
        return plugin_abi::Status(plugin_abi::kNoErr);
      },
      [&](const testhost::FailureRound& round, plugin_abi::Status) {
        EXPECT_EQ(H.kt.LiveTotal(), live_) << testhost::LiveReport();
        // Repeated rounds aren't counted, so the total checked below is of distinct ones.
        if (!round.repeat) ++rounds;
      },
      100);
  // A scenario that allocated hardly anything would pass every check above, so the number of
  // rounds has to show that many creations were really made to fail.
  EXPECT_GT(rounds, 10);
  EXPECT_EQ(CountLogText(H, "ObRelease of a dead object"), 0);
}

// ---- Memory blocks -----------------------------------------------------------------------------

TEST_F(Objects, MemoryBlocks) {
  const int32_t handles = H.kt.LiveCount(kLiveHandle);
  plugin_abi::Handle h = O().newHandle(16);
  ASSERT_NE(h, nullptr);
  // A handle points to a pointer to the block. The test reads through *h anew after each resize,
  // because a resize may move the block and change that inner pointer.
  ASSERT_NE(*h, nullptr);
  EXPECT_EQ(O().handleSize(h), 16);
  EXPECT_EQ(H.kt.LiveCount(kLiveHandle), handles + 1);
  std::memcpy(*h, "0123456789abcdef", 16);
  O().lockHandle(h);
  O().setHandleSize(h, 4096);  // locked: still works
  EXPECT_EQ(O().handleSize(h), 4096);
  EXPECT_EQ(std::memcmp(*h, "0123456789abcdef", 16), 0);
  O().unlockHandle(h);
  O().unlockHandle(h);  // one unlock too many: harmless
  // Shrinking cuts from the end: the first 3 of the old bytes remain.
  O().setHandleSize(h, 3);
  EXPECT_EQ(O().handleSize(h), 3);
  EXPECT_EQ(std::memcmp(*h, "012", 3), 0);
  // A negative size is ignored and the block stays at 3 bytes.
  O().setHandleSize(h, -1);
  EXPECT_EQ(O().handleSize(h), 3);
  // Growing is an allocation: when it fails the block stays as it was; shrinking never fails.
  H.kt.FailAllocation(1);
  O().setHandleSize(h, 100000);
  EXPECT_EQ(H.kt.AllocationsInjected(), 1);
  EXPECT_EQ(O().handleSize(h), 3);
  EXPECT_EQ(std::memcmp(*h, "012", 3), 0);
  // Arms again and starts the injected count over: it was 1 above and is 0 after the shrink. The
  // failure is still waiting then, and newHandleClear below runs into it.
  H.kt.FailAllocation(1);
  O().setHandleSize(h, 2);
  EXPECT_EQ(H.kt.AllocationsInjected(), 0);
  EXPECT_EQ(O().handleSize(h), 2);
  EXPECT_EQ(O().newHandleClear(8), nullptr) << "the first allocation after arming fails";
  H.kt.FailAllocation(0);

  plugin_abi::Handle z = O().newHandleClear(100);
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ((*z)[i], 0);
  // A size of 0 still gives a block that is counted as live and has to be disposed of; it isn't
  // the null that a negative size gives.
  plugin_abi::Handle empty = O().newHandle(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(O().handleSize(empty), 0);
  EXPECT_EQ(O().newHandle(-1), nullptr);

  // Has the shape of a handle, a pointer to a pointer, but was not made by newHandle. The
  // operations must tell it from a real one without changing its contents.
  char* notABlock[1] = {nullptr};
  EXPECT_EQ(O().handleSize(notABlock), 0);
  EXPECT_EQ(O().handleSize(nullptr), 0);
  O().lockHandle(notABlock);
  O().setHandleSize(notABlock, 10);
  EXPECT_EQ(notABlock[0], nullptr);

  H.kt.ClearLog();
  O().disposeHandle(nullptr);  // ignored, not noted
  O().disposeHandle(h);
  O().disposeHandle(h);  // not alive any more: ignored and noted, never freed twice
  O().disposeHandle(notABlock);
  // The two lines are the second disposal of h and the one of notABlock. The null disposed of
  // first adds none.
  EXPECT_EQ(CountLogText(H, "HostDisposeHandle of a dead block"), 2);
  EXPECT_EQ(O().handleSize(h), 0);
  O().disposeHandle(z);
  O().disposeHandle(empty);
  EXPECT_EQ(H.kt.LiveCount(kLiveHandle), handles);
}

// ---- Threads -----------------------------------------------------------------------------------

// Two threads make, fill and release their own objects at once (as the sampler does beside the
// calling thread); the shared registry and ledger stay consistent.
TEST_F(Objects, ConcurrentUseOfDifferentObjects) {
  // Both threads add to it, so it must be atomic. Failures are counted here and checked after the
  // join.
  std::atomic<int> failures{0};
  // The seeds 0 and 100000 give the threads the values 0 to 1999 and 100000 to 101999. The ranges
  // don't overlap, so a number that came from the other thread would be seen.
  auto work = [&](int seed) {
    for (int i = 0; i < 2000; ++i) {
      ObjectRef arr = O().arrayCreate(nullptr, 0, O().arrayCallbacks);
      ObjectRef n = Long(seed + i);
      O().arrayAppend(arr, n);
      // Drops the caller's reference, so the read further down works on an object that only the
      // array keeps alive.
      O().release(n);
      // Both threads ask for the same constant at the same time, so here they do share an object.
      ObjectRef s = Format(O().constant("%d"), i);
      O().arrayAppend(arr, s);
      O().release(s);
      int32_t v = 0;
      // The element is read back by value: a failed read and a value from elsewhere both count.
      if (!O().numberGet(static_cast<ObjectRef>(O().arrayAt(arr, 0)), 10, &v) || v != seed + i) ++failures;
      plugin_abi::Handle h = O().newHandle(32);
      O().setHandleSize(h, 64);
      O().disposeHandle(h);
      // Takes the number and the string with it, so a round leaves nothing behind.
      O().release(arr);
    }
  };
  std::thread other(work, 100000);
  work(0);
  // The join has to come before the check and before TearDown, which would otherwise read the
  // ledger while the other thread still has objects alive.
  other.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
