// The hint track panel: the statistics a hint track stores in its `hinf` user-data item, as two
// parallel multi-line texts, one label line and one value line per record the panel knows. The
// texts are built when the window names the target (ttkn) and are read through cust/lbls and
// cust/vals; labels and value formats are string resources of the host application.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>

#include "framework/entry.h"
#include "framework/property.h"
#include "framework/stale_list.h"
#include "host/operations.h"
#include "host/platform/os.h"

namespace panels::hint {
namespace {

using namespace plugin_abi;
using framework::GetCall;
using framework::kForward;
using framework::PanelInstance;
using framework::SetCall;

// Allocated zero-filled by Open, owned by the instance, freed by Close.
struct HintPanelInstance {
  PanelInstance head;
  int32_t targetToken;     // set through ttkn; -1 at Open
  ObjectRef labelsText;    // owned until the next ttkn set or Close; null until a build made it
  ObjectRef valuesText;    // the same, line for line with labelsText
};

static_assert(std::is_standard_layout_v<HintPanelInstance> && offsetof(HintPanelInstance, head) == 0);

// String resources of the host application: the label of each record type and the formats of
// the values (each with one integer argument).
enum : uint32_t {
  kAverageRateLabel = 20901,   // totl
  kPeakRateLabel = 20902,      // maxr
  kPacketCountLabel = 20903,   // npck
  kPayloadLabel = 20904,       // payt
  kLargestPacketLabel = 20905, // pmax
  kLongestPacketLabel = 20906, // dmax
  kRateFormat = 20907,         // totl, maxr: bits per second
  kDurationFormat = 20908,     // dmax: milliseconds
  kSizeFormat = 20909,         // pmax: bytes
};

// A string resource is read into this many UTF-16 units at most, its terminator included.
constexpr int32_t kResourceCapacity = 1024;

// Records: a big-endian size (header included) and type, then the data.
constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kOneNumberSize = 12;    // header and one 32-bit number
constexpr uint32_t kTwoNumbersSize = 16;
constexpr uint32_t kPayloadTextAt = 12;    // payt: a length byte, then that many characters
constexpr uint32_t kPeakRatePeriod = 1000; // maxr: only the peak over one second is shown

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The host application's string resource as a new string; a missing resource is an empty
// string. Null only when the string cannot be made. +1: caller releases.
ObjectRef LoadApplicationString(uint32_t id, ObjectRef allocator) {
  char16_t buffer[kResourceCapacity];
  int32_t units = host::platform::CurrentOs().ApplicationString(id, buffer, kResourceCapacity);
  if (units < 0 || units >= kResourceCapacity) units = 0;
  return host::ObStringCreateWithBytes(allocator, reinterpret_cast<const uint8_t*>(buffer),
                                       int32_t(2 * units), kEncodingUTF16, 0);
}

// What the lines of one build are made with; the three strings are borrowed.
struct Build {
  ObjectRef allocator;
  ObjectRef labels;   // mutable
  ObjectRef values;   // mutable
  ObjectRef newline;  // null when it cannot be had: then no record adds lines
  Track track;
};

// Appends the line of label `labelId` and the line of `value` (released here), which ends its
// own line when `valueEndsLine`. A record whose value text, label or line end cannot be made adds
// neither line, so that the two texts stay line for line.
void AddLines(const Build& b, uint32_t labelId, ObjectRef value, bool valueEndsLine) {
  if (!value) return;
  ObjectRef label = b.newline ? LoadApplicationString(labelId, b.allocator) : nullptr;
  if (label) {
    host::ObMutableStringAppend(b.labels, label);
    host::ObMutableStringAppend(b.labels, b.newline);
    host::ObMutableStringAppend(b.values, value);
    if (!valueEndsLine) host::ObMutableStringAppend(b.values, b.newline);
    host::ObRelease(label);
  }
  host::ObRelease(value);
}

// The value text of `number` with the host application's format `formatId`. +1, or null.
ObjectRef FormatNumber(const Build& b, uint32_t formatId, int32_t number) {
  ObjectRef format = LoadApplicationString(formatId, b.allocator);
  if (!format) return nullptr;
  ObjectRef text = host::ObStringCreateWithFormat(b.allocator, nullptr, format, number);
  host::ObRelease(format);
  return text;
}

// The track's duration in seconds: duration over the movie's time scale, both signed, as a
// division in double precision would give it (a zero time scale gives an infinity, or no number
// when the duration is zero too).
double TrackSeconds(Track track) {
  double duration = double(host::HostTrackDuration(track));
  double scale = double(host::HostMovieTimeScale(host::HostTrackMovie(track)));
  if (scale != 0) return duration / scale;
  if (duration == 0) return std::numeric_limits<double>::quiet_NaN();
  return duration > 0 ? std::numeric_limits<double>::infinity()
                      : -std::numeric_limits<double>::infinity();
}

// The average rate of `bytes` in bits per second over `seconds` (more than 0): the bit count
// within 32 bits, divided and truncated; the quotient is taken as a 64-bit integer, saturated,
// and its low 32 bits are the rate passed to the format.
int32_t AverageRate(uint32_t bytes, double seconds) {
  double quotient = std::trunc(double(uint32_t(bytes * 8u)) / seconds);
  int64_t whole = quotient >= 9223372036854775808.0 ? std::numeric_limits<int64_t>::max()
                                                    : int64_t(quotient);
  return int32_t(uint32_t(uint64_t(whole)));
}

// Adds the lines of one record of `size` bytes (at least its header lies within the item;
// the fields each type reads are checked against `size`).
void AddRecordLines(const Build& b, const uint8_t* record, uint32_t size, FourCC type) {
  if (type == FourCC4("totl")) {
    if (size < kOneNumberSize) return;
    double seconds = TrackSeconds(b.track);
    if (!(seconds > 0)) return;  // also no number
    int32_t rate = AverageRate(BigEndian32(record + 8), seconds);
    AddLines(b, kAverageRateLabel, FormatNumber(b, kRateFormat, rate), false);
  } else if (type == FourCC4("maxr")) {
    if (size < kTwoNumbersSize || BigEndian32(record + 8) != kPeakRatePeriod) return;
    AddLines(b, kPeakRateLabel, FormatNumber(b, kRateFormat, int32_t(BigEndian32(record + 12))), false);
  } else if (type == FourCC4("npck")) {
    if (size < kOneNumberSize) return;
    ObjectRef format = host::ObStringConstant("%d\n");
    ObjectRef text = format ? host::ObStringCreateWithFormat(b.allocator, nullptr, format,
                                                             int32_t(BigEndian32(record + 8)))
                            : nullptr;
    AddLines(b, kPacketCountLabel, text, true);
  } else if (type == FourCC4("payt")) {
    // The length byte and the characters it counts lie within the record.
    if (size < kPayloadTextAt + 1 || record[kPayloadTextAt] > size - (kPayloadTextAt + 1)) return;
    AddLines(b, kPayloadLabel,
             host::ObStringFromPascalBytes(b.allocator, record + kPayloadTextAt, kEncodingASCII), false);
  } else if (type == FourCC4("pmax")) {
    if (size < kOneNumberSize) return;
    AddLines(b, kLargestPacketLabel, FormatNumber(b, kSizeFormat, int32_t(BigEndian32(record + 8))), false);
  } else if (type == FourCC4("dmax")) {
    if (size < kOneNumberSize) return;
    AddLines(b, kLongestPacketLabel, FormatNumber(b, kDurationFormat, int32_t(BigEndian32(record + 8))), false);
  }
}

// Walks the records of an item of `total` bytes. Offsets and sizes are 32-bit, as in the
// framework's own item: a record must fit in what is left (so that no size can wrap the offset
// back into the item); a size of 0 or one past the end stops the walk; a size smaller than the
// header is passed over like any other.
void ReadRecords(const Build& b, const uint8_t* item, uint32_t total) {
  uint32_t offset = 0;
  while (total - offset > kHeaderSize) {
    const uint8_t* record = item + offset;
    uint32_t size = BigEndian32(record);
    if (size == 0 || size > total - offset) break;
    AddRecordLines(b, record, size, BigEndian32(record + 4));
    offset += size;
  }
}

// Reads the target track's hinf item into the two mutable strings.
Status ReadItem(Build* b, Token token, Handle block) {
  FourCC kind = 0;
  Status status = host::HostGetTypedProperty(token, FourCC4("objt"), FourCC4("clas"),
                                             FourCC4("code"), &kind, sizeof kind, 0, 0, 0);
  if (status != kNoErr) return status;
  if (kind != FourCC4("trak")) return kParamErr;
  void* track = nullptr;
  status = host::HostGetTypedProperty(token, FourCC4("objt"), FourCC4("self"), FourCC4("opaq"),
                                      &track, sizeof track, 0, 0, 0);
  if (status != kNoErr) return status;
  b->track = static_cast<Track>(track);
  UserData userData = host::HostTrackUserData(b->track);
  if (!userData) return kGenericErr;
  status = host::HostGetUserDataItem(userData, block, FourCC4("hinf"), 1);
  if (status != kNoErr) return status;

  host::HostLockHandle(block);
  int32_t size = host::HostHandleSize(block);
  if (size > 0 && *block) ReadRecords(*b, reinterpret_cast<const uint8_t*>(*block), uint32_t(size));
  host::HostUnlockHandle(block);
  return kNoErr;
}

// Builds both texts for the target token; they stay null when the build fails.
Status BuildTexts(HintPanelInstance* panel) {
  Build b{};
  b.allocator = framework::DefaultAllocator();
  Handle block = host::HostNewHandle(0);
  b.labels = host::ObMutableStringCreate(b.allocator, 0);
  b.values = host::ObMutableStringCreate(b.allocator, 0);
  b.newline = host::ObStringConstant("\n");
  Status status = (block && b.labels && b.values) ? ReadItem(&b, panel->targetToken, block)
                                                  : kGenericErr;
  if (block) host::HostDisposeHandle(block);
  if (status == kNoErr) {
    ObjectRef labels = host::ObStringCopy(b.allocator, b.labels);
    ObjectRef values = host::ObStringCopy(b.allocator, b.values);
    if (labels && values) {
      panel->labelsText = labels;
      panel->valuesText = values;
    } else {  // both or neither
      if (labels) host::ObRelease(labels);
      if (values) host::ObRelease(values);
      status = kGenericErr;
    }
  }
  if (b.labels) host::ObRelease(b.labels);
  if (b.values) host::ObRelease(b.values);
  return status;
}

void ReleaseTexts(HintPanelInstance* panel) {
  if (panel->labelsText) host::ObRelease(panel->labelsText);
  if (panel->valuesText) host::ObRelease(panel->valuesText);
  panel->labelsText = nullptr;
  panel->valuesText = nullptr;
}

// ---- row handlers ------------------------------------------------------------------------------

// The panel's own strings, lent without a new reference (possibly null).
Status GetLabels(HintPanelInstance* panel, const GetCall& call) {
  framework::PutObject(call.buffer, panel->labelsText);
  return kNoErr;
}
Status GetValues(HintPanelInstance* panel, const GetCall& call) {
  framework::PutObject(call.buffer, panel->valuesText);
  return kNoErr;
}

// Any other property of class cust that the base helper's info lets through: nothing to write.
Status GetOtherCustom(HintPanelInstance*, const GetCall&) { return kNoErr; }

// A new target: the texts are built anew for it (the build's status is not reported; the set
// goes on to the base helper).
void Retarget(PanelInstance* record, const SetCall&) {
  auto* panel = reinterpret_cast<HintPanelInstance*>(record);
  ReleaseTexts(panel);
  BuildTexts(panel);
}

constexpr framework::PropertyRow kRows[] = {
#include "panels/hint/properties.def"
};

const framework::OffTableHandler kOffTable[] = {
    {framework::OnlyClass(FourCC4("cust")), 0, 0, framework::Get<&GetOtherCustom>(), nullptr},
};

Status Prepare(PanelInstance* record) {
  reinterpret_cast<HintPanelInstance*>(record)->targetToken = -1;
  return kNoErr;
}

void Release(PanelInstance* record) { ReleaseTexts(reinterpret_cast<HintPanelInstance*>(record)); }

Status Open(PanelInstance*, ComponentInstance self) {
  return framework::OpenInstance(self, sizeof(HintPanelInstance), &Prepare);
}

Status Close(PanelInstance* storage, ComponentInstance self) {
  return framework::CloseInstance(storage, self, &Release);
}

}  // namespace

const framework::PanelProperties kProperties = {
    framework::RowsOf<kRows>(), kOffTable, int(std::size(kOffTable)),
    {offsetof(HintPanelInstance, targetToken), framework::AnyClass(), &Retarget}, nullptr};

}  // namespace panels::hint

PELLOQUIN_COMPONENT(hint, &panels::hint::Open, &panels::hint::Close, panels::hint::kProperties,
                    PELLOQUIN_FORWARD_MARK, PELLOQUIN_FORWARD_MARK)
