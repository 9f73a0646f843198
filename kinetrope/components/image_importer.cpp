// The image importer: HostImporterForDataRef opens, for a file data reference, a component of
// type 'grip' whose subtype is the file's format (PNGf, BMPf, GIFf), with the file's bytes read
// in; the caller closes it with HostCloseComponent. Its parameter-block calls:
//   16 SetOffscreen(world, device)   the world to draw into; null: the current port
//   20 SetBounds(rectangle)          where the whole image goes, scaled to fit; at first the
//                                    image's own size at (0, 0)
//   25 SetQuality(quality)           0 ... 1023
//   15 Draw()                        decodes the file and draws it
// Drawing reduces the image to black and white: a pixel darker than middle grey (its luminance,
// over white where it is transparent, below 128) is black, any other white. Both the image and
// the world are 1-bit, so every quality gives the same pixels.
#include <new>
#include <string>
#include <vector>


#include "kinetrope/components/component_service.h"
#include "kinetrope/movie/data_references.h"
#include "kinetrope/drawing/drawing.h"
#include "kinetrope/drawing/image_codecs.h"
#include "kinetrope/core/ledger.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/core/statuses.h"
#include "kinetrope/core/file_read.h"

namespace kt {
namespace {

using plugin_abi::FourCC;
using plugin_abi::FourCC4;
using plugin_abi::Status;
using plugin_abi::Status16;

constexpr FourCC kImporterType = FourCC4("grip");
constexpr Status16 kFileNotFound = -43;
constexpr int64_t kMaxFileBytes = 64 << 20;
constexpr int32_t kMaxQuality = 1023;

struct Importer {
  std::string path;  // of the file, for messages
  std::vector<uint8_t> file;
  plugin_abi::OffscreenWorld world = nullptr;
  bool hasBounds = false;
  plugin_abi::Rect16 bounds{};
  int32_t quality = 0;
};

Status Draw(Importer& importer) {
  codecs::GrayImage image;
  std::string why;
  if (Status status = codecs::DecodeGray(importer.file.data(), importer.file.size(), &image, &why)) {
    SetFileRefusal(why.empty() ? std::string() : importer.path + ": " + why);
    return status;
  }
  PixelImage* destination = importer.world ? WorldImage(importer.world) : PortImage(CurrentPort());
  if (importer.world && !destination) return plugin_abi::kParamErr;  // the world is gone
  Bitmap bits;
  bits.bounds = {0, 0, int16_t(image.height), int16_t(image.width)};
  bits.rowBytes = (image.width + 7) / 8;
  try {
    bits.bits.assign(size_t(bits.rowBytes) * size_t(image.height), 0);
  } catch (const std::bad_alloc&) {
    return plugin_abi::kMemFullErr;
  }
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      if (image.levels[size_t(y) * size_t(image.width) + size_t(x)] < 128)
        bits.bits[size_t(y) * size_t(bits.rowBytes) + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
  plugin_abi::Rect16 to = importer.hasBounds ? importer.bounds : bits.bounds;
  // The screen has no pixels: drawing there shows nothing.
  if (destination) DrawBitmap(bits, bits.bounds, destination, to, 0, nullptr);
  return 0;
}

Status Dispatch(plugin_abi::ParameterBlock* block, void* storage) {
  auto* importer = static_cast<Importer*>(storage);
  const uintptr_t* p = block->params;
  if (block->selector != plugin_abi::kSelectorOpen && block->selector != plugin_abi::kSelectorClose) {
    if (!importer) return kBadComponentInstance;
    if (Status failure = CheckFailure(ImporterCallSelector(block->selector))) return failure;
  }
  switch (block->selector) {
    case plugin_abi::kSelectorOpen: {
      if (AllocationFails()) return plugin_abi::kMemFullErr;
      auto self = reinterpret_cast<plugin_abi::ComponentInstance>(p[0]);
      SetInstanceStorage(self, new Importer);
      return 0;
    }
    case plugin_abi::kSelectorClose: {
      delete importer;
      SetInstanceStorage(reinterpret_cast<plugin_abi::ComponentInstance>(p[0]), nullptr);
      return 0;
    }
    case plugin_abi::kSelectorCanDo: {
      int16_t s = int16_t(p[0]);
      return s == plugin_abi::kSelectorOpen || s == plugin_abi::kSelectorClose || s == plugin_abi::kSelectorCanDo ||
             s == plugin_abi::kSelectorVersion || s == plugin_abi::kSelectorImporterDraw ||
             s == plugin_abi::kSelectorImporterSetOffscreen || s == plugin_abi::kSelectorImporterSetBounds ||
             s == plugin_abi::kSelectorImporterSetQuality;
    }
    case plugin_abi::kSelectorVersion:
      return 0x00020000;
    case plugin_abi::kSelectorImporterSetOffscreen: {
      auto world = reinterpret_cast<plugin_abi::OffscreenWorld>(p[0]);
      if (world && !WorldImage(world)) return plugin_abi::kParamErr;
      importer->world = world;
      return 0;
    }
    case plugin_abi::kSelectorImporterSetBounds: {
      const auto* r = reinterpret_cast<const plugin_abi::Rect16*>(p[0]);
      if (!r || r->top > r->bottom || r->left > r->right) return plugin_abi::kParamErr;
      importer->bounds = *r;
      importer->hasBounds = true;
      return 0;
    }
    case plugin_abi::kSelectorImporterSetQuality: {
      int32_t quality = int32_t(p[0]);
      if (quality < 0 || quality > kMaxQuality) return plugin_abi::kParamErr;
      importer->quality = quality;
      return 0;
    }
    case plugin_abi::kSelectorImporterDraw:
      return Draw(*importer);
    default:
      return kSelectorNotImplemented;
  }
}

FourCC SubtypeFor(codecs::ImageFormat format) {
  switch (format) {
    case codecs::ImageFormat::kPng: return FourCC4("PNGf");
    case codecs::ImageFormat::kBmp: return FourCC4("BMPf");
    case codecs::ImageFormat::kGif: return FourCC4("GIFf");
    default: return 0;
  }
}

const bool kRegistered = RegisterComponent(kImporterType, FourCC4("PNGf"), &Dispatch, "Kinetrope.kts") &&
                         RegisterComponent(kImporterType, FourCC4("BMPf"), &Dispatch, "Kinetrope.kts") &&
                         RegisterComponent(kImporterType, FourCC4("GIFf"), &Dispatch, "Kinetrope.kts");

// The whole file, or -43 when it cannot be opened or read or is no regular file (a folder, a
// device, a FIFO: refused at once), -108 when it is larger than an importer holds or memory runs
// out; a refusal says why (SetFileRefusal).
Status16 ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  std::string bytes, detail;
  int64_t size = 0;
  FileRead read = ReadRegularFile(path, kMaxFileBytes, &bytes, &detail, &size);
  if (read == FileRead::kRead) {
    try {
      out->assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
      return Status16(plugin_abi::kMemFullErr);
    }
    return 0;
  }
  if (read != FileRead::kNoMemory) SetFileRefusal(FileReadMessage(read, path, detail, size, kMaxFileBytes, "an image file"));
  return read == FileRead::kTooLarge || read == FileRead::kNoMemory ? Status16(plugin_abi::kMemFullErr) : kFileNotFound;
}

// -50 for something that is not a file data reference, -43 for a file that cannot be read,
// kComponentNotFound (-2003) for a file of no format the importer reads, -108 when memory runs
// out (the importer or the bytes it holds).
Status16 OpImporterForDataRef(plugin_abi::Handle dataRef, FourCC type, plugin_abi::ComponentInstance* out) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostImporterForDataRef)) return Status16(injected);
  DataReference ref;
  if (!out || !ReadDataReference(dataRef, type, &ref)) return Status16(plugin_abi::kParamErr);
  SetFileRefusal("");
  std::vector<uint8_t> file;
  if (Status16 status = ReadWholeFile(ref.path, &file)) return status;
  FourCC subtype = SubtypeFor(codecs::Sniff(file.data(), file.size()));
  if (!subtype) {
    SetFileRefusal(ref.path + ": no importer reads it: it is not a PNG, BMP or GIF file");
    return Status16(kComponentNotFound);
  }
  if (AllocationFails()) return Status16(plugin_abi::kMemFullErr);  // the importer's copy of the file
  plugin_abi::ComponentInstance importer = nullptr;
  if (Status status = OpenComponent(kImporterType, subtype, &importer)) return Status16(status);
  auto* opened = static_cast<Importer*>(InstanceStorage(importer));
  opened->file = std::move(file);
  try {
    opened->path = ref.path;
  } catch (const std::bad_alloc&) {
    CloseComponent(importer);
    return Status16(plugin_abi::kMemFullErr);
  }
  *out = importer;
  return 0;
}

}  // namespace

}  // namespace kt

KT_HANDLER(HostImporterForDataRef, &kt::OpImporterForDataRef);
